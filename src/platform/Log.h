#pragma once
#include <string_view>

namespace platform {

// One line per call on standard error. Tests may capture the lines.
enum class LogLevel { kDebug, kInfo, kError };
void Log(LogLevel level, std::string_view line);
inline void LogInfo(std::string_view line) {
  Log(LogLevel::kInfo, line);
}
inline void LogError(std::string_view line) {
  Log(LogLevel::kError, line);
}
inline void LogDebug(std::string_view line) {
  Log(LogLevel::kDebug, line);
}

// Tests install a sink to see what was logged; null restores standard error.
using LogSink = void (*)(LogLevel, std::string_view);
void SetLogSink(LogSink sink);
void SetLogQuiet(bool quiet);  // drop debug and info lines (headless runs, benchmarks)

}  // namespace platform
