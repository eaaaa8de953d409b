#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gs {

using LogFields = std::vector<std::pair<std::string_view, std::string>>;

// The server's log: one JSON object per line on stderr, {"ts","level","msg",...}, with the
// request id of the request this thread is serving (see RequestScope) when there is one.
void LogLine(std::string_view level, std::string_view msg, const LogFields& fields = {});

// The line LogLine writes, without the time: for tests and for LogLine itself.
std::string LogJson(std::string_view ts, std::string_view level, std::string_view msg,
                    std::string_view request_id, const LogFields& fields);

// While alive, this thread's log lines carry `id`.
class RequestScope {
 public:
  explicit RequestScope(std::string_view id);
  ~RequestScope();
  RequestScope(const RequestScope&) = delete;
  RequestScope& operator=(const RequestScope&) = delete;
  static std::string_view Current();

 private:
  std::string_view previous_;
};

// An id from the caller (X-Request-Id, e.g. set by the balancer) when it is 1..64 of
// [0-9A-Za-z-], otherwise a new one: 16 hex digits, unique per process.
std::string RequestId(std::string_view given);

}  // namespace gs
