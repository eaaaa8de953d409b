#pragma once
#include <optional>
#include <string_view>

namespace gs {

// CPUs this process may actually run on: its affinity mask, lowered by a cgroup CPU quota. A
// 2-core container on a big host gets 2, not the host's count.
int UsableCpus();

// A cgroup v2 "cpu.max" line ("150000 100000" → 2, rounded up; "max 100000" → nullopt).
std::optional<int> QuotaCpus(std::string_view cpu_max);

}  // namespace gs
