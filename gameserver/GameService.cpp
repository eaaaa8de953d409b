#include "gameserver/GameService.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "gameserver/Address.h"
#include "gameserver/Crypto.h"
#include "gameserver/Endpoints.h"
#include "gameserver/JsonLog.h"
#include "gameserver/Metrics.h"
#include "gameserver/Schema.h"
#include "gameserver/Trip.h"
#include "platform/Cpus.h"

namespace gs {
namespace {

using EndpointFn = std::string (*)(Ctx&);

struct Endpoint {
  EndpointFn fn;
  // Does nothing outside its one write transaction: the whole request can run on the thread
  // that groups write transactions.
  bool write_only = false;
  // Keeps the answer of a request with a `request_id` in the transaction that applied it.
  bool numbered = false;
  // Hashes a password: the whole request waits its turn in the hash pool, holding no worker.
  bool hashes = false;
};

const std::unordered_map<std::string_view, Endpoint>& Endpoints() {
  static const std::unordered_map<std::string_view, Endpoint> table = {
      {"formallogin", {FormalLogin, false, false, true}},
      {"formalzc", {FormalZc, false, false, true}},
      {"savemembercode", {SaveMemberCode}},
      {"savememberlog", {SaveMemberLog}},
      {"refusernew", {RefUserNew}},
      {"zdmember", {ZdMember}},
      {"savenum", {SaveNum, true, true}},
      {"savesweeping", {SaveSweeping, true, true}},
      {"savetalent", {SaveTalent, true, true}},
      {"upmasonry", {UpMasonry, true, true}},
      {"secretrealmcs", {SecretRealmCs, true, true}},
      {"secretrealmlvrun", {SecretRealmLvRun, true, true}},
      {"newtalentcz", {NewTalentCz, false, true}},
      {"getslny", {GetSlny, false, true}},
  };
  return table;
}

void LogFailure(std::string_view endpoint, const char* what) {
  // Never the form: it may hold a password.
  LogLine("error", "request failed", {{"endpoint", std::string(endpoint)}, {"error", what}});
}

// Waits between tries on a lost database: a failover takes seconds, so back off to 1 s.
std::chrono::milliseconds RetryPause(int attempt) {
  return std::chrono::milliseconds(std::min(1000, 50 << std::min(attempt, 5)));
}

// One per usable CPU: the hash threads run below everything else, so they take only what the
// I/O threads and workers leave.
int HashSlots(const GameOptions& opt) {
  if (opt.hash_slots > 0) return opt.hash_slots;
  return std::max(1, platform::UsableCpus());
}

int HashQueue(const GameOptions& opt) {
  return opt.hash_queue > 0 ? opt.hash_queue : 512;
}

}  // namespace

struct GameService::Impl {
  Impl(Database& db, const Clock& clock, GameOptions options)
      : pool(db),
        clock(clock),
        opt(options),
        hasher(HashSlots(opt), HashQueue(opt), std::chrono::seconds(opt.hash_wait_seconds)) {}
  ConnPool pool;
  const Clock& clock;
  GameOptions opt;
  HashPool hasher;
  std::string dummy_hash;

  // Old rows are removed hourly by every server on the database, ended throttle windows every
  // minute.
  std::thread tidier;
  std::mutex tidy_mutex;
  std::condition_variable tidy_wake;
  bool stopping = false;
  void TidyLoop(GameService& service) {
    std::unique_lock lock(tidy_mutex);
    for (int minute = 1;; ++minute) {
      if (tidy_wake.wait_for(lock, std::chrono::minutes(1), [this] { return stopping; })) return;
      lock.unlock();
      try {
        if (minute % 60 == 0) {
          service.Tidy();
        } else {
          service.SweepThrottles();
        }
      } catch (const std::exception& e) {
        LogFailure("tidy", e.what());
      }
      lock.lock();
    }
  }

  // One request, on the calling thread. A connection lost on the way is tried again where the
  // request provably did not commit (`numbered`: its answer is kept with what it applied).
  Reply Answer(std::string_view endpoint, EndpointFn fn, const Form& form,
               const std::string& caller, bool numbered) {
    const auto give_up =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(opt.db_retry_ms);
    for (int attempt = 0;; ++attempt) {
      std::optional<ConnPool::Lease> conn;
      uint64_t commits = 0;
      try {
        conn.emplace(pool.Acquire());
        commits = (*conn)->commits();
        int64_t now = clock.Now();
        Ctx ctx{**conn, pool.database(), form,      opt, now, DayNumber(now, opt.utc_offset_hours),
                caller, hasher,          dummy_hash};
        std::string body = fn(ctx);
        return {ctx.token_refused ? 401 : 200, std::move(body)};
      } catch (const Busy&) {
        return {503, ""};
      } catch (const DbLost& e) {
        Metrics::Get().DbError();
        bool committed = conn && (*conn)->commits() != commits;
        conn.reset();
        pool.DropIdle();
        auto pause = RetryPause(attempt);
        if (!MayRetry(e, committed, numbered) ||
            std::chrono::steady_clock::now() + pause > give_up) {
          LogFailure(endpoint, e.what());
          return {500, ""};
        }
        Metrics::Get().DbRetry();
        LogLine("warn", "database connection lost: trying again",
                {{"endpoint", std::string(endpoint)}, {"error", e.what()}});
        std::this_thread::sleep_for(pause);
      } catch (const std::exception& e) {
        if (dynamic_cast<const DbError*>(&e)) Metrics::Get().DbError();
        LogFailure(endpoint, e.what());
        return {500, ""};
      }
    }
  }

  // Requests queued by HandleLater use this object until they are answered.
  std::mutex mutex;
  std::condition_variable idle;
  // Guarded by mutex.
  int queued = 0;
  void Started() {
    std::lock_guard lock(mutex);
    ++queued;
  }
  void Finished() {
    std::lock_guard lock(mutex);
    if (--queued == 0) idle.notify_all();
  }
  ~Impl() {
    {
      std::lock_guard lock(tidy_mutex);
      stopping = true;
    }
    tidy_wake.notify_all();
    if (tidier.joinable()) tidier.join();
    // The callbacks of queued requests hold a plain reference to this object, so it must not go
    // while one is outstanding.
    std::unique_lock lock(mutex);
    idle.wait(lock, [this] { return queued == 0; });
  }
};

GameService::GameService(Database& db, const Clock& clock, GameOptions options)
    : impl_(std::make_unique<Impl>(db, clock, options)) {
  crypto::Init();
  impl_->dummy_hash = crypto::HashPassword(crypto::NewToken(), impl_->opt.fast_hash);
  {
    auto conn = impl_->pool.Acquire();
    MigrateSchema(*conn);
  }
  // Started last, since the thread uses impl_ and the migrated tables.
  impl_->tidier = std::thread([this] { impl_->TidyLoop(*this); });
}

// Defined here, where Impl is complete, as unique_ptr needs that to delete it.
GameService::~GameService() = default;

void GameService::Tidy(Guests guests) {
  const GameOptions& opt = impl_->opt;
  int64_t now = impl_->clock.Now();
  auto conn = impl_->pool.Acquire();
  DbConn& db = *conn;
  {
    Transaction tx(db, true);
    db.Exec("DELETE FROM throttles WHERE window_end <= ?", {now});
    db.Exec("DELETE FROM retired_tokens WHERE retired_at <= ?",
            {now - int64_t{opt.retired_token_days} * 86400});
    db.Exec("DELETE FROM save_audit WHERE at <= ?", {now - int64_t{opt.audit_keep_days} * 86400});
    db.Exec("DELETE FROM request_replies WHERE at <= ?", {now - int64_t{opt.request_keep_seconds}});
    tx.Commit();
  }
  // Guests neither checked in nor saving for guest_keep_days that never had a balance change:
  // nothing of theirs is in the ledger, so nothing of the economy goes with them. A batch per
  // transaction.
  int64_t last_day = DayNumber(now, opt.utc_offset_hours) - opt.guest_keep_days;
  int64_t last_save = now - int64_t{opt.guest_keep_days} * 86400;
  const std::string idle =
      " FROM accounts WHERE pw_hash IS NULL AND last_check_day < ?"
      " AND NOT EXISTS (SELECT 1 FROM ledger WHERE ledger.account_id = accounts.id)"
      " AND NOT EXISTS (SELECT 1 FROM cloud_saves WHERE cloud_saves.account_id = accounts.id"
      " AND cloud_saves.updated_at > ?)";
  if (guests == Guests::kCapped) {
    int64_t found = db.Exec("SELECT COUNT(*)" + idle, {last_day, last_save}).rows[0][0].Int();
    int64_t all = db.Exec("SELECT COUNT(*) FROM accounts").rows[0][0].Int();
    if (found > std::max<int64_t>(10, all * opt.guest_tidy_percent / 100)) {
      std::fprintf(stderr,
                   "gameserver: tidy: %lld idle guests of %lld accounts is more than a pass may"
                   " remove: none removed (check the clock; gameserver --remove-idle-guests"
                   " removes them)\n",
                   static_cast<long long>(found), static_cast<long long>(all));
      return;
    }
  }
  for (;;) {
    Transaction tx(db, true);
    auto ids = db.Exec("SELECT id" + idle + " LIMIT 500", {last_day, last_save});
    if (ids.empty()) return;
    for (const auto& row : ids.rows) {
      int64_t id = row[0].Int();
      for (const char* sql :
           {"DELETE FROM cloud_saves WHERE account_id = ?",
            "DELETE FROM daily_counts WHERE account_id = ?",
            "DELETE FROM pending_grants WHERE account_id = ?",
            "DELETE FROM retired_tokens WHERE account_id = ?",
            "DELETE FROM request_replies WHERE account_id = ?",
            "DELETE FROM save_audit WHERE account_id = ?", "DELETE FROM accounts WHERE id = ?"}) {
        db.Exec(sql, {id});
      }
    }
    tx.Commit();
  }
}

void GameService::SweepThrottles() {
  auto conn = impl_->pool.Acquire();
  Transaction tx(*conn, true);
  conn->Exec("DELETE FROM throttles WHERE window_end <= ?", {impl_->clock.Now()});
  tx.Commit();
}

uint64_t GameService::PasswordHashes() const {
  return impl_->hasher.runs();
}

ConnPool& GameService::pool() {
  return impl_->pool;
}
const GameOptions& GameService::options() const {
  return impl_->opt;
}

Reply GameService::Handle(std::string_view endpoint, std::string_view body,
                          std::string_view remote) {
  auto it = Endpoints().find(endpoint);
  if (it == Endpoints().end()) return {404, ""};
  auto form = Form::Parse(body);
  if (!form) return {400, ""};
  return impl_->Answer(endpoint, it->second.fn, *form, AddressKey(remote),
                       it->second.numbered && !form->Get("request_id").empty());
}

namespace {

// What a queued request keeps until its transaction has ended.
struct Queued {
  Form form;
  std::string endpoint;
  std::string remote;
  int64_t now;
  EndpointFn fn;
  std::function<void(Reply)> reply;
  std::string body;
  std::string request_id;  // for the log lines written after the commit, on another thread
  bool token_refused = false;
};

}  // namespace

bool GameService::HandleLater(std::string_view endpoint, std::string_view body,
                              std::string_view remote, std::function<void(Reply)> reply,
                              std::function<bool()> gone) {
  Impl& impl = *impl_;
  auto it = Endpoints().find(endpoint);
  if (it == Endpoints().end()) return false;
  if (it->second.hashes) {
    return HashLater(endpoint, body, remote, std::move(reply), std::move(gone));
  }
  if (!impl.pool.database().GroupsWrites() || !it->second.write_only) return false;
  auto form = Form::Parse(body);
  if (!form) return false;  // Handle answers that
  auto q = std::make_shared<Queued>(Queued{std::move(*form),
                                           std::string(endpoint),
                                           AddressKey(remote),
                                           impl.clock.Now(),
                                           it->second.fn,
                                           std::move(reply),
                                           {},
                                           std::string(RequestScope::Current())});
  auto work = [q, &impl](DbConn& db) {
    Ctx ctx{db,
            impl.pool.database(),
            q->form,
            impl.opt,
            q->now,
            DayNumber(q->now, impl.opt.utc_offset_hours),
            q->remote,
            impl.hasher,
            impl.dummy_hash};
    q->body = q->fn(ctx);
    q->token_refused = ctx.token_refused;
    return true;
  };
  auto done = [q, &impl](std::exception_ptr error) {
    Reply r{q->token_refused ? 401 : 200, std::move(q->body)};
    RequestScope scope(q->request_id);
    if (error) {
      Metrics::Get().DbError();
      r = {500, ""};
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        LogFailure(q->endpoint, e.what());
      } catch (...) {
        LogFailure(q->endpoint, "unknown error");
      }
    }
    q->reply(std::move(r));
    impl.Finished();
  };
  impl.Started();
  try {
    impl.pool.database().WriteLater(std::move(work), std::move(done));
  } catch (const std::exception& e) {
    LogFailure(endpoint, e.what());
    q->reply({500, ""});
    impl.Finished();
  }
  return true;
}

bool GameService::HashLater(std::string_view endpoint, std::string_view body,
                            std::string_view remote, std::function<void(Reply)> reply,
                            std::function<bool()> gone) {
  Impl& impl = *impl_;
  auto form = Form::Parse(body);
  if (!form) return false;  // Handle answers that
  auto q = std::make_shared<Queued>(Queued{std::move(*form),
                                           std::string(endpoint),
                                           AddressKey(remote),
                                           0,
                                           Endpoints().find(endpoint)->second.fn,
                                           std::move(reply),
                                           {},
                                           std::string(RequestScope::Current())});
  auto answer = [q, &impl] {
    RequestScope scope(q->request_id);
    q->reply(impl.Answer(q->endpoint, q->fn, q->form, q->remote, false));
    impl.Finished();
  };
  auto refuse = [q, &impl] {
    Trip(
        "password hash queue full, waited too long or caller gone: login or registration "
        "answered 503");
    q->reply({503, ""});
    impl.Finished();
  };
  impl.Started();
  if (!impl.hasher.Submit(NetworkKey(q->remote), answer, refuse, std::move(gone))) refuse();
  return true;
}

}  // namespace gs
