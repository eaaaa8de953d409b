#pragma once
#include <cstdint>
#include <memory>

namespace platform {

struct LocalDate {
  int year = 1970, month = 1, day = 1;
};

// Wall time for dates and time stamps. Game time (waits, countdowns) is the engine's frame clock.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t UtcSeconds() const = 0;
  virtual LocalDate Today() const = 0;
};

std::unique_ptr<Clock> MakeSystemClock();

// A clock that tests and scripted runs set by hand.
class FixedClock : public Clock {
 public:
  int64_t UtcSeconds() const override { return utc; }
  LocalDate Today() const override { return today; }
  int64_t utc = 1700000000;
  LocalDate today{2024, 3, 7};
};

}  // namespace platform
