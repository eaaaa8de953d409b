#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace gs {

// Password hashes (argon2id, 64 MiB and ~100 ms of CPU each) run here, on low-priority threads,
// so a flood of logins or registrations neither ties up the workers nor takes the CPU from the
// I/O threads. Waiting jobs are kept per caller (a network) and taken in turn, one from each, so
// a flood from one caller delays another by at most one hash a turn; when the queue is full, a
// newcomer displaces the newest job of the caller holding the most, so no caller is shut out.
// A job that waited past `max_wait`, or whose caller has left, is refused when its turn comes:
// its client has given up (its time-out is 30 s), so hashing it would only delay those still
// waiting.
class HashPool {
 public:
  using Clock = std::chrono::steady_clock;
  HashPool(int threads, int queue, Clock::duration max_wait = std::chrono::seconds(25));
  ~HashPool();
  HashPool(const HashPool&) = delete;
  HashPool& operator=(const HashPool&) = delete;

  // Queues `job` and returns at once. False, without queueing it, when the queue is full and
  // `caller` already holds as many waiting jobs as anyone. A job queued and later displaced, or
  // that waited too long, gets `refused` run instead, on a pool thread; so does one for which
  // `gone` (asked when its turn comes, when given) answers true. Nothing waits on a thread while
  // queued. None of them may throw.
  bool Submit(const std::string& caller, std::function<void()> job, std::function<void()> refused,
              std::function<bool()> gone = {});
  // Runs `job` on a pool thread and returns once it has run, or runs it at once when called
  // from one; false when it was refused or displaced, without running it.
  bool Run(const std::function<void()>& job, const std::string& caller = {});
  // Jobs run by Run so far (the hashes).
  uint64_t runs() const { return runs_.load(); }

 private:
  struct Job {
    std::function<void()> run;
    std::function<void()> refused;
    std::function<bool()> gone;
    Clock::time_point queued;
  };
  bool TakeRoom(const std::string& caller);
  Job Next();
  void Loop();

  size_t room_;  // threads + queue
  Clock::duration max_wait_;
  size_t waiting_ = 0;
  size_t running_ = 0;
  std::unordered_map<std::string, std::deque<Job>> jobs_;  // per caller, oldest first
  std::deque<std::string> turns_;                          // callers with jobs, next first
  std::vector<Job> displaced_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::atomic<uint64_t> runs_{0};
  std::vector<std::thread> threads_;
};

}  // namespace gs
