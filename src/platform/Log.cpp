/*
 * Sends each line to the installed sink or, without one, to stderr with a level tag, with atomics
 * letting settings change while other threads log.
 */
#include "platform/Log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace platform {
namespace {
std::atomic<LogSink> g_sink{nullptr};
std::atomic<bool> g_quiet{false};
std::mutex g_mutex;
}  // namespace

void Log(LogLevel level, std::string_view line) {
  // One load serves test and call; sinks get every level, even when quiet, without the mutex.
  if (LogSink sink = g_sink.load()) {
    sink(level, line);
    return;
  }
  if (level != LogLevel::kError && g_quiet.load()) return;
  const char* tag = level == LogLevel::kError  ? "error"
                    : level == LogLevel::kInfo ? "info"
                                               : "debug";
  std::lock_guard lock(g_mutex);
  // A string_view need not end in NUL, hence the explicit length.
  std::fprintf(stderr, "[%s] %.*s\n", tag, static_cast<int>(line.size()), line.data());
}

void SetLogSink(LogSink sink) {
  g_sink.store(sink);
}
void SetLogQuiet(bool quiet) {
  g_quiet.store(quiet);
}

}  // namespace platform
