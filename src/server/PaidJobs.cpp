#include "server/PaidJobs.h"

#include <deque>
#include <map>
#include <memory>
#include <utility>

#include "server/ServerAction.h"

namespace server {

using platform::Engine;
using platform::Promise;

namespace {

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
    platform::FormFields form = std::move(next.job.form);
    form.insert(form.begin(), {"username", engine->store().GetString("username")});
    const Overlay overlay = next.job.tapped ? Overlay::kShown : Overlay::kQuiet;
    platform::HttpReply reply =
        co_await Exchange(*engine, next.job.endpoint, std::move(form), overlay);
    if (!next.job.apply(*engine, reply)) continue;
    if (!next.job.receipt.empty()) engine->store().SetInt(next.job.receipt, 1);
    // What the server took or gave reaches storage before anything else happens.
    engine->store().Sync();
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

bool StaticPaidJobs::Busy(const Engine& engine) {
  return Running().contains(&engine);
}

}  // namespace server
