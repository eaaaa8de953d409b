#include "gameserver/Metrics.h"

#include <array>
#include <cstdio>
#include <mutex>

namespace gs {
namespace {

// Seconds; the fast path is around a millisecond, a password hash near 100 ms.
constexpr std::array<double, 12> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                             0.05,   0.1,   0.25,   0.5,   1,    2.5};
// The answers the server gives; anything else is counted as "other".
constexpr std::array<int, 9> kStatuses = {200, 400, 401, 404, 405, 413, 500, 503, 0};

std::string_view EndpointName(std::string_view target) {
  target = target.substr(0, target.find('?'));
  std::string_view name = target.substr(target.rfind('/') + 1);
  bool plain = !name.empty() && name.size() <= 24;
  for (char c : name) plain = plain && c >= 'a' && c <= 'z';
  return plain ? name : "other";
}

void Escaped(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
}

void Line(std::string& out, std::string_view name, std::string_view labels, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", value);
  out += name;
  if (!labels.empty()) {
    out += '{';
    out += labels;
    out += '}';
  }
  out += ' ';
  out += buf;
  out += '\n';
}

}  // namespace

struct Metrics::Endpoint {
  std::array<std::atomic<uint64_t>, kStatuses.size()> answers{};
  std::array<std::atomic<uint64_t>, kBuckets.size()> buckets{};
  std::atomic<uint64_t> count{0};
  std::atomic<uint64_t> micros{0};
};

Metrics& Metrics::Get() {
  static Metrics metrics;
  return metrics;
}

Metrics::Endpoint& Metrics::Find(std::string_view name) {
  {
    std::shared_lock lock(mutex_);
    auto it = endpoints_.find(name);
    if (it != endpoints_.end()) return *it->second;
  }
  std::unique_lock lock(mutex_);
  if (endpoints_.size() >= kMaxEndpoints && !endpoints_.contains(name)) name = "other";
  auto& slot = endpoints_[std::string(name)];
  if (!slot) slot = std::make_unique<Endpoint>();
  return *slot;
}

void Metrics::Request(std::string_view target, int status, double seconds) {
  // Unrouted paths share one label, so callers cannot invent series.
  Endpoint& e = Find(status == 404 ? "other" : EndpointName(target));
  size_t s = 0;
  while (s + 1 < kStatuses.size() && kStatuses[s] != status) ++s;
  ++e.answers[s];
  for (size_t b = 0; b < kBuckets.size(); ++b) {
    if (seconds <= kBuckets[b]) {
      ++e.buckets[b];
      break;
    }
  }
  ++e.count;
  e.micros += static_cast<uint64_t>(seconds * 1e6);
}

void Metrics::LimitTripped(std::string_view limit) {
  std::unique_lock lock(mutex_);
  auto it = limits_.find(limit);
  if (it == limits_.end()) it = limits_.emplace(std::string(limit), 0).first;
  ++it->second;
}

void Metrics::DbError() {
  ++db_errors_;
}
void Metrics::DbRetry() {
  ++db_retries_;
}
void Metrics::ConnectionOpened() {
  ++connections_;
  ++connections_total_;
}
void Metrics::ConnectionClosed() {
  --connections_;
}

std::string Metrics::Text() const {
  std::string out;
  std::shared_lock lock(mutex_);
  out += "# HELP gameserver_requests_total Requests answered, by endpoint and HTTP status.\n";
  out += "# TYPE gameserver_requests_total counter\n";
  for (const auto& [name, e] : endpoints_) {
    for (size_t s = 0; s < kStatuses.size(); ++s) {
      uint64_t n = e->answers[s];
      if (n == 0) continue;
      std::string labels = "endpoint=\"" + name + "\",code=\"";
      labels += kStatuses[s] ? std::to_string(kStatuses[s]) : "other";
      labels += '"';
      Line(out, "gameserver_requests_total", labels, static_cast<double>(n));
    }
  }
  out += "# HELP gameserver_request_seconds Time from a request read whole to its answer.\n";
  out += "# TYPE gameserver_request_seconds histogram\n";
  for (const auto& [name, e] : endpoints_) {
    std::string label = "endpoint=\"" + name + "\"";
    uint64_t cumulative = 0;
    for (size_t b = 0; b < kBuckets.size(); ++b) {
      cumulative += e->buckets[b];
      char le[32];
      std::snprintf(le, sizeof le, "%g", kBuckets[b]);
      Line(out, "gameserver_request_seconds_bucket", label + ",le=\"" + le + "\"",
           static_cast<double>(cumulative));
    }
    Line(out, "gameserver_request_seconds_bucket", label + ",le=\"+Inf\"",
         static_cast<double>(e->count.load()));
    Line(out, "gameserver_request_seconds_sum", label, static_cast<double>(e->micros) / 1e6);
    Line(out, "gameserver_request_seconds_count", label, static_cast<double>(e->count.load()));
  }
  out += "# HELP gameserver_limit_refusals_total Requests or connections a limit refused.\n";
  out += "# TYPE gameserver_limit_refusals_total counter\n";
  for (const auto& [limit, n] : limits_) {
    std::string label = "limit=\"";
    Escaped(label, limit);
    label += '"';
    Line(out, "gameserver_limit_refusals_total", label, static_cast<double>(n));
  }
  out += "# HELP gameserver_db_errors_total Database errors met by requests.\n";
  out += "# TYPE gameserver_db_errors_total counter\n";
  Line(out, "gameserver_db_errors_total", "", static_cast<double>(db_errors_.load()));
  out += "# HELP gameserver_db_retries_total Requests run again after a lost connection.\n";
  out += "# TYPE gameserver_db_retries_total counter\n";
  Line(out, "gameserver_db_retries_total", "", static_cast<double>(db_retries_.load()));
  out += "# HELP gameserver_connections Open client connections.\n";
  out += "# TYPE gameserver_connections gauge\n";
  Line(out, "gameserver_connections", "", static_cast<double>(connections_.load()));
  out += "# HELP gameserver_connections_total Client connections accepted.\n";
  out += "# TYPE gameserver_connections_total counter\n";
  Line(out, "gameserver_connections_total", "", static_cast<double>(connections_total_.load()));
  return out;
}

}  // namespace gs
