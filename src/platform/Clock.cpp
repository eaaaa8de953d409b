/*
 * Reads the system's wall clock as UTC seconds or as a local date.
 */
#include "platform/Clock.h"

#include <ctime>

namespace platform {
namespace {
class SystemClock : public Clock {
 public:
  int64_t UtcSeconds() const override { return static_cast<int64_t>(std::time(nullptr)); }
  LocalDate Today() const override {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0: 124 and 2 mean March 2024.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  }
};
}  // namespace

std::unique_ptr<Clock> MakeSystemClock() {
  return std::make_unique<SystemClock>();
}

}  // namespace platform
