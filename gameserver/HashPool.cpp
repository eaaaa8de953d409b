#include "gameserver/HashPool.h"

#include <sys/resource.h>
#include <unistd.h>

namespace gs {

HashPool::HashPool(int threads, int queue)
    : capacity_(static_cast<size_t>(threads + queue)), share_(static_cast<size_t>(threads)) {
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

bool HashPool::Run(const std::function<void()>& job, const std::string& caller) {
  Job j{&job, false, nullptr};
  std::unique_lock lock(mutex_);
  if (queue_.size() + running_ >= capacity_) return false;
  size_t& mine = per_caller_[caller];
  if (mine >= share_) return false;
  ++mine;
  queue_.push_back(&j);
  wake_.notify_one();
  finished_.wait(lock, [&j] { return j.done; });
  if (--per_caller_[caller] == 0) per_caller_.erase(caller);
  if (j.error) std::rethrow_exception(j.error);
  return true;
}

void HashPool::Loop() {
  // Below the I/O threads and the workers: when the CPUs are short, hashing waits.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    Job* j = queue_.front();
    queue_.pop_front();
    ++running_;
    lock.unlock();
    ++runs_;
    try {
      (*j->fn)();
    } catch (...) {
      j->error = std::current_exception();
    }
    lock.lock();
    --running_;
    j->done = true;
    finished_.notify_all();
  }
}

}  // namespace gs
