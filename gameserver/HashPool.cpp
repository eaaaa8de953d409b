#include "gameserver/HashPool.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <exception>

namespace gs {
namespace {

thread_local bool on_pool_thread = false;

}  // namespace

HashPool::HashPool(int threads, int queue, Clock::duration max_wait)
    : room_(static_cast<size_t>(std::max(threads, 0) + std::max(queue, 0))), max_wait_(max_wait) {
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Loop(); });
}

HashPool::~HashPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

// With the lock held: whether `caller` may add a job, displacing another caller's newest when
// the queue is full and that caller holds more than `caller` would.
bool HashPool::TakeRoom(const std::string& caller) {
  if (waiting_ + running_ < room_) return true;
  auto mine = jobs_.find(caller);
  size_t held = mine == jobs_.end() ? 0 : mine->second.size();
  auto most = std::max_element(jobs_.begin(), jobs_.end(), [](const auto& a, const auto& b) {
    return a.second.size() < b.second.size();
  });
  if (most == jobs_.end() || most->second.size() <= held + 1) return false;
  displaced_.push_back(std::move(most->second.back()));
  most->second.pop_back();
  if (most->second.empty()) {
    turns_.erase(std::find(turns_.begin(), turns_.end(), most->first));
    jobs_.erase(most);
  }
  --waiting_;
  return true;
}

bool HashPool::Submit(const std::string& caller, std::function<void()> job,
                      std::function<void()> refused, std::function<bool()> gone) {
  {
    std::lock_guard lock(mutex_);
    if (threads_.empty() || !TakeRoom(caller)) return false;
    auto& mine = jobs_[caller];
    if (mine.empty()) turns_.push_back(caller);
    mine.push_back({std::move(job), std::move(refused), std::move(gone), Clock::now()});
    ++waiting_;
  }
  wake_.notify_all();
  return true;
}

bool HashPool::Run(const std::function<void()>& job, const std::string& caller) {
  if (on_pool_thread) {
    ++runs_;
    job();
    return true;
  }
  std::mutex m;
  std::condition_variable cv;
  enum { kWaiting, kRan, kRefused } state = kWaiting;
  std::exception_ptr error;
  auto finish = [&](auto outcome) {
    std::lock_guard lock(m);
    state = outcome;
    cv.notify_one();
  };
  bool queued = Submit(
      caller,
      [&] {
        ++runs_;
        try {
          job();
        } catch (...) {
          error = std::current_exception();
        }
        finish(kRan);
      },
      [&] { finish(kRefused); });
  if (!queued) return false;
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return state != kWaiting; });
  if (error) std::rethrow_exception(error);
  return state == kRan;
}

// With the lock held and a job waiting: the oldest job of the caller whose turn it is.
HashPool::Job HashPool::Next() {
  std::string caller = std::move(turns_.front());
  turns_.pop_front();
  auto mine = jobs_.find(caller);
  Job job = std::move(mine->second.front());
  mine->second.pop_front();
  if (mine->second.empty()) {
    jobs_.erase(mine);
  } else {
    turns_.push_back(std::move(caller));
  }
  --waiting_;
  return job;
}

void HashPool::Loop() {
  // Below the I/O threads and the workers: when the CPUs are short, hashing waits.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
  on_pool_thread = true;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || waiting_ > 0 || !displaced_.empty(); });
    if (!displaced_.empty()) {
      std::vector<Job> refused = std::move(displaced_);
      displaced_.clear();
      lock.unlock();
      for (Job& j : refused) j.refused();
      lock.lock();
      continue;
    }
    if (waiting_ == 0) return;
    Job job = Next();
    ++running_;
    lock.unlock();
    if (Clock::now() - job.queued > max_wait_ || (job.gone && job.gone())) {
      job.refused();
    } else {
      job.run();
    }
    lock.lock();
    --running_;
  }
}

}  // namespace gs
