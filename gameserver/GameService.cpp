#include "gameserver/GameService.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "gameserver/Crypto.h"
#include "gameserver/Endpoints.h"
#include "gameserver/Schema.h"

namespace gs {
namespace {

using EndpointFn = std::string (*)(Ctx&);

struct Endpoint {
  EndpointFn fn;
  // Does nothing outside its one write transaction: the whole request can run on the thread
  // that groups write transactions.
  bool write_only = false;
};

const std::unordered_map<std::string_view, Endpoint>& Endpoints() {
  static const std::unordered_map<std::string_view, Endpoint> table = {
      {"formallogin", {FormalLogin}},
      {"formalzc", {FormalZc}},
      {"savemembercode", {SaveMemberCode}},
      {"savememberlog", {SaveMemberLog}},
      {"refusernew", {RefUserNew}},
      {"zdmember", {ZdMember}},
      {"savenum", {SaveNum, true}},
      {"savesweeping", {SaveSweeping, true}},
      {"savetalent", {SaveTalent, true}},
      {"upmasonry", {UpMasonry, true}},
      {"secretrealmcs", {SecretRealmCs, true}},
      {"secretrealmlvrun", {SecretRealmLvRun, true}},
      {"newtalentcz", {NewTalentCz}},
      {"getslny", {GetSlny}},
  };
  return table;
}

void LogFailure(std::string_view endpoint, const char* what) {
  // Never the form: it may hold a password.
  std::fprintf(stderr, "gameserver: %.*s failed: %s\n", static_cast<int>(endpoint.size()),
               endpoint.data(), what);
}

int HashSlots(const GameOptions& opt) {
  if (opt.hash_slots > 0) return opt.hash_slots;
  return static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
}

}  // namespace

struct GameService::Impl {
  Impl(Database& db, const Clock& clock, GameOptions options)
      : pool(db), clock(clock), opt(options), hash_slots(HashSlots(opt)) {}
  ConnPool pool;
  const Clock& clock;
  GameOptions opt;
  std::counting_semaphore<> hash_slots;
  std::string dummy_hash;

  // Requests queued by HandleLater use this object until they are answered.
  std::mutex mutex;
  std::condition_variable idle;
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
    std::unique_lock lock(mutex);
    idle.wait(lock, [this] { return queued == 0; });
  }
};

GameService::GameService(Database& db, const Clock& clock, GameOptions options)
    : impl_(std::make_unique<Impl>(db, clock, options)) {
  crypto::Init();
  impl_->dummy_hash = crypto::HashPassword(crypto::NewToken(), impl_->opt.fast_hash);
  auto conn = impl_->pool.Acquire();
  MigrateSchema(*conn);
}

GameService::~GameService() = default;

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
  try {
    auto conn = impl_->pool.Acquire();
    int64_t now = impl_->clock.Now();
    Ctx ctx{*conn,
            *form,
            impl_->opt,
            now,
            DayNumber(now, impl_->opt.utc_offset_hours),
            remote,
            impl_->hash_slots,
            impl_->dummy_hash};
    return {200, it->second.fn(ctx)};
  } catch (const std::exception& e) {
    LogFailure(endpoint, e.what());
    return {500, ""};
  }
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
};

}  // namespace

bool GameService::HandleLater(std::string_view endpoint, std::string_view body,
                              std::string_view remote, std::function<void(Reply)> reply) {
  Impl& impl = *impl_;
  if (!impl.pool.database().GroupsWrites()) return false;
  auto it = Endpoints().find(endpoint);
  if (it == Endpoints().end() || !it->second.write_only) return false;
  auto form = Form::Parse(body);
  if (!form) return false;  // Handle answers that
  auto q = std::make_shared<Queued>(Queued{std::move(*form),
                                           std::string(endpoint),
                                           std::string(remote),
                                           impl.clock.Now(),
                                           it->second.fn,
                                           std::move(reply),
                                           {}});
  auto work = [q, &impl](DbConn& db) {
    Ctx ctx{db,
            q->form,
            impl.opt,
            q->now,
            DayNumber(q->now, impl.opt.utc_offset_hours),
            q->remote,
            impl.hash_slots,
            impl.dummy_hash};
    q->body = q->fn(ctx);
    return true;
  };
  auto done = [q, &impl](std::exception_ptr error) {
    Reply r{200, std::move(q->body)};
    if (error) {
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

}  // namespace gs
