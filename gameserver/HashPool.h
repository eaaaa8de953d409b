#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace gs {

// Password hashes (argon2id, 64 MiB and ~100 ms of CPU each) run here, on a few low-priority
// threads with a short queue, so a flood of logins or registrations neither ties up every
// worker nor takes the CPU from the I/O threads.
class HashPool {
 public:
  HashPool(int threads, int queue);
  ~HashPool();
  HashPool(const HashPool&) = delete;
  HashPool& operator=(const HashPool&) = delete;

  // Runs `job` on a pool thread and returns once it has run; false, without running it, when
  // every thread is busy and `queue` jobs are already waiting, or when `caller` already has as
  // many jobs running or waiting as there are threads: no one caller fills the pool for all.
  bool Run(const std::function<void()>& job, const std::string& caller = {});
  // Jobs run so far.
  uint64_t runs() const { return runs_.load(); }

 private:
  struct Job {
    const std::function<void()>* fn;
    bool done = false;
    std::exception_ptr error;
  };
  void Loop();

  size_t capacity_;  // threads + queue
  size_t share_;     // what one caller may hold of it
  size_t running_ = 0;
  std::unordered_map<std::string, size_t> per_caller_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::deque<Job*> queue_;
  bool stopping_ = false;
  std::atomic<uint64_t> runs_{0};
  std::vector<std::thread> threads_;
};

}  // namespace gs
