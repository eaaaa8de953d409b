#include "core/StaticGrowth.h"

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

}  // namespace core
