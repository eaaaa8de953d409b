#pragma once
#include <cstdint>

#include "platform/Json.h"

namespace core {

// A hero's or a mercenary's stat at a level, from its table row: the one rule the hero page, the
// mercenary page and a run's unit build share.
class StaticGrowth {
 public:
  // Growth over levels 2..lv of a per-level value: levels 2–5 once, 6–10 twice, …
  static double Growth(double per_level, int lv);
  // `stat` of `row` ("att", "def", "life", "neng") at level `lv`: the level-1 value plus the
  // growth of "lv_" + stat, before truncation.
  static double StatAt(const platform::Json& row, const char* stat, int lv);
  // The stat a run builds the unit with: StatAt truncated, plus the record's enhancement `count`
  // of that stat, saturated to 32 bits.
  static int Built(const platform::Json& row, const char* stat, int lv, int64_t count);
};

}  // namespace core
