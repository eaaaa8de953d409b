#include "gameserver/Trip.h"

#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "gameserver/JsonLog.h"
#include "gameserver/Metrics.h"

namespace gs {

void Trip(const char* limit) {
  using Clock = std::chrono::steady_clock;
  struct Count {
    long refused = 0;
    Clock::time_point logged{};
  };
  static std::mutex mutex;
  static std::map<std::string, Count> counts;
  Metrics::Get().LimitTripped(limit);
  std::lock_guard lock(mutex);
  Count& c = counts[limit];
  ++c.refused;
  auto now = Clock::now();
  if (c.logged != Clock::time_point{} && now - c.logged < std::chrono::seconds(10)) return;
  LogLine("warn", "limit", {{"limit", limit}, {"refused", std::to_string(c.refused)}});
  c.refused = 0;
  c.logged = now;
}

}  // namespace gs
