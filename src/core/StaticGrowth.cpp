#include "core/StaticGrowth.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace core {

namespace {

double Number(const platform::Json& obj, const std::string& key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_number() ? it->get<double>() : 0.0;
}

}  // namespace

double StaticGrowth::Growth(double per_level, int lv) {
  double sum = 0;
  for (int i = 2; i <= lv; ++i) sum += per_level * ((i - 1) / 5 + 1);
  return sum;
}

double StaticGrowth::StatAt(const platform::Json& row, const char* stat, int lv) {
  return Number(row, stat) + Growth(Number(row, std::string("lv_") + stat), lv);
}

int StaticGrowth::Built(const platform::Json& row, const char* stat, int lv, int64_t count) {
  constexpr double kLow = std::numeric_limits<int32_t>::min();
  constexpr double kHigh = std::numeric_limits<int32_t>::max();
  const double grown = StatAt(row, stat, lv);
  const int64_t base = std::isnan(grown) ? 0 : static_cast<int64_t>(std::clamp(grown, kLow, kHigh));
  const int64_t sum =
      base + std::clamp<int64_t>(count, static_cast<int64_t>(kLow), static_cast<int64_t>(kHigh));
  return static_cast<int>(
      std::clamp<int64_t>(sum, static_cast<int64_t>(kLow), static_cast<int64_t>(kHigh)));
}

}  // namespace core
