#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Engine.h"
#include "platform/Http.h"

namespace server {

constexpr const char* kClientVersion = "1.02";
// Said while the same request waits to be sent to a busy server again.
constexpr const char* kRetryingText = "服务器繁忙，正在重试…";

// The wire side of every exchange: the form, the login token, the reply grammar.
class StaticServer {
 public:
  // Posts base URL + "/api/index/" + endpoint. Every endpoint but login and registration also
  // carries the stored login token as the last field `logintime`.
  static platform::Pending<platform::HttpReply> Send(platform::Engine& engine,
                                                     const std::string& endpoint,
                                                     platform::FormFields fields);
  // The server answered that it cannot take the request now (HTTP 503): nothing was done, and
  // the same request may be sent again later.
  static bool Busy(const platform::HttpReply& reply);
  // An answer with a 2xx status, which alone may carry an acceptance; refusals of the token
  // (401), a busy server (503) and server faults come with other statuses.
  static bool Accepted(const platform::HttpReply& reply);
  // How long to wait before sending a busy server the same request again, after `tries`
  // earlier retries: 5 s, doubling up to a minute, so that a crowd of devices thins out.
  static float BusyPause(int tries);
  static std::vector<std::string> Split(std::string_view text, char separator);
  // A whole decimal integer (optional leading "-"), nothing else.
  static std::optional<int64_t> ToInt(std::string_view text);
  // Whether a reply's save is a JSON object at all; one nested too deep to play is still taken,
  // so that the save's own reader sends it to the repair instead of a refusal.
  static bool IsSaveDocument(std::string_view text);
  // Text length as the server counts it: 16-bit units; none when the text is not UTF-8.
  static std::optional<size_t> Utf16Length(std::string_view text);
  // What the server would refuse in a typed account name or password, as the login panel says
  // it; null when both are acceptable. Names: 5 to 32 units, no "_", "|" or control character
  // ("_" and "|" separate the fields of the replies). Passwords: 5 units, at most 256 bytes.
  static const char* CredentialFault(std::string_view name, std::string_view password);
};

}  // namespace server
