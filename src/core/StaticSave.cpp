/*
 * Turns texts of the store into JSON documents and back, and reads integers from loosely typed
 * fields. Read gives the caller a document of its own to change and hand to Write, while Peek
 * shares one parsed copy per key until the text differs. Both treat empty text, broken JSON and
 * non-objects alike, as no document.
 */
#include "core/StaticSave.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>

namespace core {

namespace {

std::optional<Json> ParseObject(const std::string& text) {
  if (text.empty()) return std::nullopt;
  // With exceptions turned off, a syntax error gives a discarded value, which the next line tests.
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  return doc;
}

}  // namespace

std::optional<Json> StaticSave::Read(const platform::Store& store, std::string_view key) {
  return ParseObject(store.GetString(key));
}

StaticSave::View StaticSave::Peek(const platform::Store& store, std::string_view key) {
  struct Cached {
    std::string text;
    View doc;
  };
  static std::map<std::string, Cached, std::less<>> cache;
  auto it = cache.find(key);
  // A new entry holds empty text and a null document, which is also what empty text parses to.
  if (it == cache.end()) it = cache.emplace(std::string(key), Cached{}).first;
  Cached& c = it->second;
  // Compared in place: a late-game save is copied out only when it changed.
  if (!store.TextEquals(key, c.text)) {
    c.text = store.GetString(key);
    std::optional<Json> doc = ParseObject(c.text);
    // A new document, never a change to the old one: views handed out earlier keep theirs.
    c.doc = doc ? std::make_shared<const Json>(std::move(*doc)) : nullptr;
  }
  return c.doc;
}

void StaticSave::Write(platform::Store& store, const Json& doc, std::string_view key) {
  // Invalid UTF-8 is replaced on output; the default handler would throw and nothing would be
  // stored.
  store.SetString(key, doc.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<int> StaticSave::ToInt(const Json& value) {
  constexpr int64_t kMin = std::numeric_limits<int>::min();
  constexpr int64_t kMax = std::numeric_limits<int>::max();
  if (value.is_number_integer()) {
    // Unsigned values are capped before the cast, as a large one would turn negative as int64_t.
    if (value.is_number_unsigned())
      return static_cast<int>(std::min<uint64_t>(value.get<uint64_t>(), kMax));
    return static_cast<int>(std::clamp<int64_t>(value.get<int64_t>(), kMin, kMax));
  }
  if (value.is_number()) {
    const double v = value.get<double>();
    if (std::isnan(v)) return std::nullopt;
    return static_cast<int>(std::clamp<double>(v, kMin, kMax));
  }
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    int64_t out = 0;
    // The whole text must be a number: "12a" gives nothing. "3000000000" is clamped to 2147483647,
    // but text beyond 64 bits also gives nothing.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (ec == std::errc() && end == s.data() + s.size())
      return static_cast<int>(std::clamp(out, kMin, kMax));
  }
  return std::nullopt;
}

}  // namespace core
