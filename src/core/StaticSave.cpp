#include "core/StaticSave.h"

#include <charconv>
#include <map>
#include <string>

namespace core {

std::optional<Json> StaticSave::Read(const platform::Store& store, std::string_view key) {
  const std::string text = store.GetString(key);
  if (text.empty()) return std::nullopt;
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  return doc;
}

const Json* StaticSave::Peek(const platform::Store& store, std::string_view key) {
  struct View {
    std::string text;
    std::optional<Json> doc;
  };
  static std::map<std::string, View, std::less<>> views;
  std::string text = store.GetString(key);
  auto it = views.find(key);
  if (it == views.end()) it = views.emplace(std::string(key), View{}).first;
  View& v = it->second;
  if (!v.doc || v.text != text) {
    v.doc = Read(store, key);
    v.text = std::move(text);
  }
  return v.doc ? &*v.doc : nullptr;
}

void StaticSave::Write(platform::Store& store, const Json& doc, std::string_view key) {
  store.SetString(key, doc.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<int> StaticSave::ToInt(const Json& value) {
  if (value.is_number_integer()) return static_cast<int>(value.get<int64_t>());
  if (value.is_number()) return static_cast<int>(value.get<double>());
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    int out = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (ec == std::errc() && end == s.data() + s.size()) return out;
  }
  return std::nullopt;
}

}  // namespace core
