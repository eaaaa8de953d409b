#pragma once
#include <cstdint>
#include <random>

namespace platform {

// The one random source of the game. The same seed gives the same sequence on every machine
// (no standard distributions, whose output differs between libraries).
class Random {
 public:
  explicit Random(uint64_t seed) : engine_(seed) {}
  void Seed(uint64_t seed) { engine_.seed(seed); }
  // Uniform integer in [min, max); equal bounds give min.
  int Range(int min, int max);
  // Uniform real in [0, 1).
  double Unit();
  uint64_t Next() { return engine_(); }

 private:
  std::mt19937_64 engine_;
};

}  // namespace platform
