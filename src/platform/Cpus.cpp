/*
 * Works out how many CPUs may be used: the count in the affinity mask, lowered by the tightest
 * cgroup quota. CgroupQuota reads the process's cgroup lines, walks each path up to the root of
 * its hierarchy and keeps the least limit. A quota file that cannot be read or parsed sets no
 * limit.
 */
#include "platform/Cpus.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace platform {
namespace {

std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

std::optional<long long> Number(std::string_view text) {
  long long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number: "100000" passes, "12x" does not.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

void Lower(std::optional<int>& least, std::optional<int> quota) {
  if (quota && (!least || *quota < *least)) least = quota;
}

// A limit set on any cgroup from this one up to the root of the hierarchy applies.
std::vector<std::string> SelfAndParents(const std::string& root, std::string path) {
  // For the path "/a/b" this lists root/a/b, root/a and root.
  std::vector<std::string> dirs;
  for (;;) {
    dirs.push_back(root + path);
    if (path.empty() || path == "/") break;
    path.erase(path.find_last_of('/'));
  }
  return dirs;
}

std::optional<int> CgroupQuota() {
  std::optional<int> least;
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  while (std::getline(in, line)) {
    // "<id>:<controllers>:<path>"; v2 has id 0 and no controllers.
    const size_t first = line.find(':');
    const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (controllers.empty()) {
      for (const std::string& dir : SelfAndParents("/sys/fs/cgroup", path))
        Lower(least, QuotaCpus(FirstLine(dir + "/cpu.max")));
      continue;
    }
    // v1 can join controllers: for "cpu,cpuacct" the loop finds "cpu" among the parts, while the
    // joined text serves as the folder name below.
    std::stringstream names(controllers);
    std::string name;
    bool cpu = false;
    while (std::getline(names, name, ',')) cpu = cpu || name == "cpu";
    if (!cpu) continue;
    for (const std::string& dir : SelfAndParents("/sys/fs/cgroup/" + controllers, path)) {
      const auto quota = Number(FirstLine(dir + "/cpu.cfs_quota_us"));
      const auto period = Number(FirstLine(dir + "/cpu.cfs_period_us"));
      if (quota && period) Lower(least, QuotaCpus(*quota, *period));
    }
  }
  return least;
}

}  // namespace

std::optional<int> QuotaCpus(long long quota_us, long long period_us) {
  if (quota_us <= 0 || period_us <= 0) return std::nullopt;
  // 150000 over 100000 gives 249999 / 100000, so 2 CPUs. The cap keeps the result within int.
  return static_cast<int>(std::min<long long>((quota_us + period_us - 1) / period_us, 1 << 20));
}

std::optional<int> QuotaCpus(std::string_view cpu_max) {
  const size_t space = cpu_max.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const auto quota = Number(cpu_max.substr(0, space));  // "max" is no number: no limit
  const auto period = Number(cpu_max.substr(space + 1));
  if (!quota || !period) return std::nullopt;
  return QuotaCpus(*quota, *period);
}

int UsableCpus() {
  int cpus = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = CPU_COUNT(&set);
  // A failed affinity call leaves 0, which is taken as one CPU.
  if (cpus <= 0) cpus = 1;
  if (const auto quota = CgroupQuota()) cpus = std::min(cpus, *quota);
  return std::max(cpus, 1);
}

int BackgroundThreads() {
  // One or two usable CPUs give one thread, three or more give two.
  return std::clamp(UsableCpus() - 1, 1, 2);
}

}  // namespace platform
