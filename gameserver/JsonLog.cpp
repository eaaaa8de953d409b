#include "gameserver/JsonLog.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>

namespace gs {
namespace {

thread_local std::string_view current_request;

void Quote(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  out += '"';
}

std::string NowUtc() {
  auto now = std::chrono::system_clock::now();
  std::time_t secs = std::chrono::system_clock::to_time_t(now);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms.count()));
  return buf;
}

}  // namespace

std::string LogJson(std::string_view ts, std::string_view level, std::string_view msg,
                    std::string_view request_id, const LogFields& fields) {
  std::string out = "{\"ts\":";
  Quote(out, ts);
  out += ",\"level\":";
  Quote(out, level);
  out += ",\"msg\":";
  Quote(out, msg);
  if (!request_id.empty()) {
    out += ",\"request_id\":";
    Quote(out, request_id);
  }
  for (const auto& [key, value] : fields) {
    out += ',';
    Quote(out, key);
    out += ':';
    Quote(out, value);
  }
  out += "}\n";
  return out;
}

void LogLine(std::string_view level, std::string_view msg, const LogFields& fields) {
  std::string line = LogJson(NowUtc(), level, msg, current_request, fields);
  // One write per line, so lines from several threads never interleave.
  ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

RequestScope::RequestScope(std::string_view id) : previous_(current_request) {
  current_request = id;
}

RequestScope::~RequestScope() {
  current_request = previous_;
}

std::string_view RequestScope::Current() {
  return current_request;
}

std::string RequestId(std::string_view given) {
  bool usable = !given.empty() && given.size() <= 64;
  for (char c : given) {
    usable = usable && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                        (c >= 'A' && c <= 'Z') || c == '-');
  }
  if (usable) return std::string(given);
  // A random start per process and a counter: unique without a lock or a syscall per request.
  static const uint64_t base = std::random_device{}() * 0x9E3779B97F4A7C15ull;
  static std::atomic<uint64_t> next{0};
  char buf[20];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(base + next++));
  return buf;
}

}  // namespace gs
