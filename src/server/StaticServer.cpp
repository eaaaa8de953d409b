#include "server/StaticServer.h"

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
    none.Set(platform::HttpReply{true, 0, {}});
    return none;
  }
  return engine.http()->Post(ServerConfig::Current().base_url + "/api/index/" + endpoint, fields);
}

std::vector<std::string> StaticServer::Split(std::string_view text, char separator) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    out.emplace_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

std::optional<int64_t> StaticServer::ToInt(std::string_view text) {
  int64_t value = 0;
  if (text.empty() || text.front() == '+') return std::nullopt;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool StaticServer::IsSaveDocument(std::string_view text) {
  const platform::Json doc = platform::Json::parse(text, nullptr, false);
  return !doc.is_discarded() && doc.is_object();
}

size_t StaticServer::Utf16Length(std::string_view text) {
  size_t units = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;
    units += c >= 0xF0 ? 2 : 1;  // characters beyond the basic plane take two units
  }
  return units;
}

}  // namespace server
