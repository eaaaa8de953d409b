#include "server/StaticServer.h"

#include <algorithm>
#include <charconv>

#include "platform/Json.h"
#include "server/ServerConfig.h"

namespace server {

ServerConfig& ServerConfig::Current() {
  static ServerConfig config;
  return config;
}

platform::Pending<platform::HttpReply> StaticServer::Send(platform::Engine& engine,
                                                          const std::string& endpoint,
                                                          platform::FormFields fields) {
  if (endpoint != "formallogin" && endpoint != "formalzc")
    fields.emplace_back("logintime", engine.store().GetString("logintime"));
  if (!engine.http()) {
    platform::Pending<platform::HttpReply> none;
    // Without a transport the result is already set, so callers meet the same network_error branch
    // as after a failed request.
    none.Set(platform::HttpReply{true, 0, {}});
    return none;
  }
  return engine.http()->Post(ServerConfig::Current().base_url + "/api/index/" + endpoint, fields);
}

bool StaticServer::Busy(const platform::HttpReply& reply) {
  return !reply.network_error && reply.status == 503;
}

bool StaticServer::Accepted(const platform::HttpReply& reply) {
  return !reply.network_error && reply.status >= 200 && reply.status < 300;
}

float StaticServer::BusyPause(int tries) {
  return static_cast<float>(std::min(60, 5 << std::clamp(tries, 0, 4)));
}

std::vector<std::string> StaticServer::Split(std::string_view text, char separator) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    // "1__7" gives "1", "" and "7", and empty text gives one empty field, so callers may read f[0]
    // without a size check.
    out.emplace_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

std::optional<int64_t> StaticServer::ToInt(std::string_view text) {
  int64_t value = 0;
  if (text.empty() || text.front() == '+') return std::nullopt;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing text ("12x") leaves end short of the text's end, and overflow sets ec; both are
  // refused.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool StaticServer::IsSaveDocument(std::string_view text) {
  const platform::Json doc = platform::Json::parse(text, nullptr, false);
  return !doc.is_discarded() && doc.is_object();
}

std::optional<size_t> StaticServer::Utf16Length(std::string_view text) {
  size_t units = 0;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const int len = c < 0x80             ? 1
                    : (c & 0xE0) == 0xC0 ? 2
                    : (c & 0xF0) == 0xE0 ? 3
                    : (c & 0xF8) == 0xF0 ? 4
                                         : 0;
    if (len == 0 || i + len > text.size()) return std::nullopt;
    // Keeps the payload bits of the lead byte: for C3 A9, 0xC3 & 0x1F is 3, and the next byte
    // makes it 0xE9.
    uint32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // C0 AF, for example, decodes to 0x2F, below the two-byte minimum of 0x80.
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    units += cp >= 0x10000 ? 2 : 1;  // characters beyond the basic plane take two units
    i += len;
  }
  return units;
}

const char* StaticServer::CredentialFault(std::string_view name, std::string_view password) {
  const std::optional<size_t> name_units = Utf16Length(name);
  const std::optional<size_t> password_units = Utf16Length(password);
  if (!name_units || !password_units) return "账号或密码含有无法识别的字符";
  if (*name_units < 5 || *password_units < 5) return "账号或密码长度太短";
  if (*name_units > 32) return "账号太长：最多32个字符，表情等符号算2个";
  for (char c : name) {
    // Unsigned, so that bytes of multibyte characters, 0x80 and up, do not look like control
    // characters where char is signed.
    const auto u = static_cast<unsigned char>(c);
    if (c == '_' || c == '|') return "账号不能包含“_”或“|”";
    if (u < 0x20 || u == 0x7F) return "账号不能包含控制字符";
  }
  if (password.size() > 256) return "密码太长：最多256字节";
  return nullptr;
}

}  // namespace server
