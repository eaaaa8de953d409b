#include "server/PaidJobs.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "core/StaticSave.h"
#include "platform/Json.h"

#include "server/ServerAction.h"
#include "server/StaticServer.h"

namespace server {

using platform::Engine;
using platform::Json;
using platform::Promise;

namespace {

// The exchange whose answer has not come yet, kept until one does: the next start sends it again.
constexpr const char* kPendingKey = "paid_exchange";
// A lost answer is asked for once more at once, with the same request id.
constexpr int kTries = 2;

// 128 bits from the system's random source: the server keeps the first answer to each.
std::string NewRequestId() {
  std::random_device device;
  std::string id;
  for (int i = 0; i < 4; ++i) {
    char word[9];
    std::snprintf(word, sizeof word, "%08x", static_cast<unsigned>(device()));
    id += word;
  }
  return id;
}

void Keep(platform::Store& store, const StaticPaidJobs::Job& job) {
  Json form = Json::array();
  for (const auto& [key, value] : job.form) form.push_back({key, value});
  Json pending = {{"endpoint", job.endpoint}, {"form", form}, {"receipt", job.receipt}};
  store.SetString(kPendingKey, pending.dump());
  // Kept before the request leaves: a game killed while it is on its way still resends it.
  store.Commit();
}

// The balance each kept exchange answers with as its second field: the account check brought
// the balances before the server may have acted on the kept request.
std::optional<std::string> BalanceKey(const std::string& endpoint) {
  if (endpoint == "upmasonry") return "masonry";
  if (endpoint == "savetalent") return "talent";
  return std::nullopt;
}

// The exchange kept by an earlier start, as a quiet job that settles its balance and receipt.
std::optional<StaticPaidJobs::Job> Kept(const platform::Store& store) {
  const Json pending = core::StaticSave::Value(store, kPendingKey, Json::object());
  if (!pending.is_object() || !pending.contains("endpoint") || !pending.contains("form") ||
      !pending.contains("receipt") || !pending["endpoint"].is_string() ||
      !pending["form"].is_array() || !pending["receipt"].is_string()) {
    return std::nullopt;
  }
  StaticPaidJobs::Job job;
  job.endpoint = pending["endpoint"].get<std::string>();
  job.receipt = pending["receipt"].get<std::string>();
  for (const Json& field : pending["form"]) {
    if (!field.is_array() || field.size() != 2 || !field[0].is_string() || !field[1].is_string())
      return std::nullopt;
    job.form.emplace_back(field[0].get<std::string>(), field[1].get<std::string>());
  }
  job.tapped = false;
  job.apply = [balance = BalanceKey(job.endpoint)](Engine& engine,
                                                   const platform::HttpReply& reply) {
    const std::vector<std::string> f = StaticServer::Split(reply.body, '_');
    if (reply.network_error || f.size() < 2 || f[0] != "1") return false;
    const std::optional<int64_t> value = StaticServer::ToInt(f[1]);
    if (balance && value) engine.store().SetInt(*balance, *value);
    return true;
  };
  return job;
}

struct Queued {
  StaticPaidJobs::Job job;
  Promise<bool> done;
};

// The jobs waiting on one engine, owned by the routine that sends them; it is listed only while
// that routine lives, which ends at the latest with the engine.
struct Queue {
  explicit Queue(const Engine* e) : engine(e) {}
  ~Queue();
  const Engine* engine;
  std::deque<Queued> jobs;
};

std::map<const Engine*, Queue*>& Running() {
  static std::map<const Engine*, Queue*> running;
  return running;
}

Queue::~Queue() {
  Running().erase(engine);
}

platform::Routine Drain(Engine* engine, std::unique_ptr<Queue> queue) {
  while (!queue->jobs.empty()) {
    Queued next = std::move(queue->jobs.front());
    queue->jobs.pop_front();
    platform::Store& store = engine->store();
    const bool unnumbered =
        std::none_of(next.job.form.begin(), next.job.form.end(),
                     [](const auto& field) { return field.first == "request_id"; });
    if (unnumbered) next.job.form.emplace_back("request_id", NewRequestId());
    Keep(store, next.job);
    const Overlay overlay = next.job.tapped ? Overlay::kShown : Overlay::kQuiet;
    platform::HttpReply reply;
    for (int tries = 0; tries < kTries && reply.network_error; ++tries) {
      platform::FormFields form = next.job.form;
      form.insert(form.begin(), {"username", store.GetString("username")});
      reply = co_await Exchange(*engine, next.job.endpoint, std::move(form), overlay);
    }
    if (!reply.network_error) store.DeleteKey(kPendingKey);
    if (!next.job.apply(*engine, reply)) continue;
    if (!next.job.receipt.empty()) store.SetInt(next.job.receipt, 1);
    // What the server took or gave reaches storage before anything else happens.
    store.Sync();
    next.done.Set(true);
  }
}

}  // namespace

platform::Pending<bool> StaticPaidJobs::Run(Engine& engine, Job job) {
  Promise<bool> done;
  platform::Pending<bool> result = done.pending();
  auto running = Running().find(&engine);
  if (running != Running().end()) {
    if (job.tapped) {
      ServerAction::SayBusy(engine);
    } else {
      running->second->jobs.push_back({std::move(job), std::move(done)});
    }
    return result;
  }
  auto queue = std::make_unique<Queue>(&engine);
  queue->jobs.push_back({std::move(job), std::move(done)});
  Running()[&engine] = queue.get();
  // Owned by the store, which every scene shares: only the engine's end stops it.
  engine.scheduler().Start(&engine.store(), Drain(&engine, std::move(queue)));
  return result;
}

void StaticPaidJobs::Resume(Engine& engine) {
  if (!engine.store().HasKey(kPendingKey)) return;
  if (std::optional<Job> kept = Kept(engine.store())) {
    Run(engine, std::move(*kept));
  } else {
    engine.store().DeleteKey(kPendingKey);
  }
}

bool StaticPaidJobs::Busy(const Engine& engine) {
  return Running().contains(&engine);
}

}  // namespace server
