#include "gameserver/Config.h"

#include <fstream>
#include <sstream>

namespace gs {
namespace {

enum class Kind { kValue, kSwitch };

struct Setting {
  std::string_view name;
  Kind kind;
};

// Every flag that configures the running server; the support commands (--ban, --backup…) are
// one-off actions and stay on the command line.
constexpr Setting kSettings[] = {
    {"listen", Kind::kValue},        {"db", Kind::kValue},
    {"cert", Kind::kValue},          {"key", Kind::kValue},
    {"self-signed", Kind::kValue},   {"utc-offset", Kind::kValue},
    {"io-threads", Kind::kValue},    {"workers", Kind::kValue},
    {"port-file", Kind::kValue},     {"limit", Kind::kValue},
    {"drain-seconds", Kind::kValue}, {"db-retry-seconds", Kind::kValue},
    {"fast-hash", Kind::kSwitch},    {"trust-forwarded", Kind::kSwitch},
    {"access-log", Kind::kSwitch},
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

[[noreturn]] void Fail(int line, const std::string& problem) {
  throw ConfigError("config line " + std::to_string(line) + ": " + problem);
}

}  // namespace

std::vector<std::string> ConfigFlags(std::string_view text) {
  std::vector<std::string> flags;
  int number = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    if (line.empty() || line.front() == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) Fail(number, "want NAME = VALUE");
    std::string_view name = Trim(line.substr(0, eq));
    std::string_view value = Trim(line.substr(eq + 1));
    const Setting* setting = nullptr;
    for (const Setting& s : kSettings) {
      if (s.name == name) setting = &s;
    }
    if (!setting) Fail(number, "unknown setting " + std::string(name));
    std::string flag = "--" + std::string(name);
    if (setting->kind == Kind::kSwitch) {
      if (value != "true" && value != "false") Fail(number, flag + " wants true or false");
      if (value == "true") flags.push_back(flag);
      continue;
    }
    if (value.empty()) Fail(number, flag + " needs a value");
    flags.push_back(flag);
    flags.emplace_back(value);
  }
  return flags;
}

std::vector<std::string> ReadConfigFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw ConfigError("cannot read config " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return ConfigFlags(text.str());
}

}  // namespace gs
