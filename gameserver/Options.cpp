/*
 * Supplies wall-clock seconds, the game-day number and the premium paid per vip.
 */
#include "gameserver/Options.h"

#include <chrono>

namespace gs {

int64_t SystemClock::Now() const {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int64_t DayNumber(int64_t unix_seconds, int utc_offset_hours) {
  int64_t local = unix_seconds + int64_t{utc_offset_hours} * 3600;
  int64_t day = local / 86400;
  // Division truncates toward zero, so a negative remainder steps back: local -1 gives 0, then day
  // -1.
  if (local % 86400 < 0) --day;
  return day;
}

int SignInPremium(int vip) {
  switch (vip) {
    case 1:
      return 75;
    case 2:
      return 100;
    case 3:
      return 150;
    default:
      return 50;
  }
}

}  // namespace gs
