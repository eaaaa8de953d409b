#include "platform/Cpus.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <string>
#include <thread>

#include "TestWorld.h"

namespace {

TEST(Cpus, QuotasRoundUpToWholeCpus) {
  const struct {
    const char* cpu_max;
    std::optional<int> want;
  } v2[] = {
      {"max 100000", std::nullopt}, {"100000 100000", 1},         {"150000 100000", 2},
      {"50000 100000", 1},          {"400000 100000", 4},         {"", std::nullopt},
      {"max", std::nullopt},        {"abc 100000", std::nullopt},
  };
  for (const auto& c : v2) EXPECT_EQ(platform::QuotaCpus(c.cpu_max), c.want) << c.cpu_max;
  EXPECT_EQ(platform::QuotaCpus(-1, 100000), std::nullopt);
  EXPECT_EQ(platform::QuotaCpus(250000, 100000), 3);
  EXPECT_EQ(platform::QuotaCpus(100000, 0), std::nullopt);
}

size_t ThreadsOfThisProcess() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    ++n;
  return n;
}

// Runs `body` on a thread allowed on the first `cpus` CPUs of this process only; the threads it
// starts inherit the mask.
template <typename Body>
void OnCpus(int cpus, Body body) {
  std::thread pinned([&] {
    cpu_set_t allowed, set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cpus; ++cpu)
      if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &set), ++taken;
    ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
    body();
  });
  pinned.join();
}

// An affinity mask is honoured: on one CPU the engine starts one worker; on four (a phone's
// share) no more than two.
TEST(Cpus, WorkersFollowTheAffinityMask) {
  OnCpus(1, [] {
    EXPECT_EQ(platform::UsableCpus(), 1);
    const size_t before = ThreadsOfThisProcess();
    TestWorld world;
    EXPECT_EQ(ThreadsOfThisProcess(), before + 1);
  });
  if (std::thread::hardware_concurrency() < 4) return;
  OnCpus(4, [] {
    EXPECT_LE(platform::UsableCpus(), 4);
    const size_t before = ThreadsOfThisProcess();
    TestWorld world;
    EXPECT_GE(ThreadsOfThisProcess(), before + 1);
    EXPECT_LE(ThreadsOfThisProcess(), before + 2);
  });
}

}  // namespace
