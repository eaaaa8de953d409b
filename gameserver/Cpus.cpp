#include "gameserver/Cpus.h"

#include <sched.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "gameserver/Form.h"

namespace gs {
namespace {

int AffinityCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

std::string ReadLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The tightest quota on the way from this process's cgroup up to the root (cgroup v2).
std::optional<int> CgroupCpus() {
  std::ifstream in("/proc/self/cgroup");
  std::string line, path;
  while (std::getline(in, line)) {
    if (line.starts_with("0::")) path = line.substr(3);
  }
  if (path.empty()) return std::nullopt;
  std::optional<int> best;
  for (;;) {
    auto quota = QuotaCpus(ReadLine("/sys/fs/cgroup" + path + "/cpu.max"));
    if (quota && (!best || *quota < *best)) best = quota;
    if (path == "/" || path.empty()) break;
    size_t slash = path.rfind('/');
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
  return best;
}

}  // namespace

std::optional<int> QuotaCpus(std::string_view cpu_max) {
  size_t space = cpu_max.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  auto quota = ParseInt(cpu_max.substr(0, space));
  auto period = ParseInt(cpu_max.substr(space + 1));
  if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
  return static_cast<int>(std::max<int64_t>(1, (*quota + *period - 1) / *period));
}

int UsableCpus() {
  int cpus = AffinityCpus();
  if (auto quota = CgroupCpus()) cpus = std::min(cpus, *quota);
  return cpus;
}

}  // namespace gs
