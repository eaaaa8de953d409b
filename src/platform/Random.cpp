/*
 * Turns raw 64-bit outputs of the engine into bounded integers and into reals made from the top 53
 * bits.
 */
#include "platform/Random.h"

namespace platform {

int Random::Range(int min, int max) {
  if (max <= min) return min;
  // Widened first, because max - min can overflow an int.
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
  // Rejection keeps every value equally likely.
  const uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  uint64_t x;
  do x = engine_();
  while (x >= limit);
  return static_cast<int>(min + static_cast<int64_t>(x % span));
}

double Random::Unit() {
  return static_cast<double>(engine_() >> 11) * 0x1.0p-53;
}

}  // namespace platform
