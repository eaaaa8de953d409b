#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace gs {

// The process's counters, shown at /metrics in the Prometheus text format. Labels are bounded:
// at most kMaxEndpoints endpoint names, the rest counted as "other".
class Metrics {
 public:
  static constexpr size_t kMaxEndpoints = 32;
  static Metrics& Get();

  // A request answered: its path's last part names the endpoint.
  void Request(std::string_view target, int status, double seconds);
  void LimitTripped(std::string_view limit);
  void DbError();
  void DbRetry();
  void ConnectionOpened();
  void ConnectionClosed();

  std::string Text() const;

  struct Endpoint;

 private:
  Endpoint& Find(std::string_view name);
  mutable std::shared_mutex mutex_;
  std::map<std::string, std::unique_ptr<Endpoint>, std::less<>> endpoints_;
  std::map<std::string, uint64_t, std::less<>> limits_;
  std::atomic<uint64_t> db_errors_{0};
  std::atomic<uint64_t> db_retries_{0};
  std::atomic<int64_t> connections_{0};
  std::atomic<uint64_t> connections_total_{0};
};

}  // namespace gs
