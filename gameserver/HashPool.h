#pragma once
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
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
  // `queue` jobs are already waiting.
  bool Run(const std::function<void()>& job);

 private:
  struct Job {
    const std::function<void()>* fn;
    bool done = false;
    std::exception_ptr error;
  };
  void Loop();

  size_t queue_limit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::deque<Job*> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace gs
