#pragma once
#include <optional>
#include <string_view>

namespace platform {

// CPUs this thread may run on: its affinity mask, lowered to a CPU quota of its cgroup (v2
// `cpu.max`, v1 `cpu.cfs_quota_us`) rounded up. At least 1.
int UsableCpus();

// Threads a pool of ours may start: one CPU stays for the main thread, and never more than two,
// since a phone shares its 4-8 cores with everything else running on it.
int BackgroundThreads();

// Whole CPUs a quota allows, rounded up; nothing when there is no limit. v2 takes the text of
// `cpu.max` ("max 100000", "150000 100000"), v1 the quota and period in µs (quota -1 = none).
std::optional<int> QuotaCpus(std::string_view cpu_max);
std::optional<int> QuotaCpus(long long quota_us, long long period_us);

}  // namespace platform
