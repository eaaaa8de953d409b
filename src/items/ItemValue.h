#pragma once
#include <algorithm>
#include <charconv>
#include <climits>
#include <optional>
#include <string>

#include "platform/Json.h"

namespace items {

// Whole part of a table number; nothing for text or a value beyond int.
inline std::optional<int> Whole(const platform::Json& v) {
  if (!v.is_number()) return std::nullopt;
  const double d = v.is_number_integer() ? static_cast<double>(v.get<int64_t>()) : v.get<double>();
  if (!(d > INT_MIN && d < INT_MAX)) return std::nullopt;
  return static_cast<int>(d);
}

// A number or a numeric text as a whole number (ids are stored either way); `fallback` else.
inline int IdOf(const platform::Json& v, int fallback = 0) {
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    try {
      size_t used = 0;
      const int n = std::stoi(s, &used);
      return used == s.size() ? n : fallback;
    } catch (const std::exception&) {
      return fallback;
    }
  }
  return Whole(v).value_or(fallback);
}

// Socket values and ids as the tables key them: "" for an empty socket.
inline std::string KeyOf(const platform::Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (const std::optional<int> n = Whole(v)) return std::to_string(*n);
  return "";
}

// Plain decimal, the shortest that reads back the same: 15, 0.8, 99.5.
inline std::string PlainNumber(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buf, end) : "0";
}

// Member `key` of an object; null for anything missing.
inline const platform::Json& Member(const platform::Json& obj, const std::string& key) {
  static const platform::Json none;
  if (!obj.is_object()) return none;
  auto it = obj.find(key);
  return it == obj.end() ? none : *it;
}

// Socket values in key order joined with "_": the key of the runeword they spell.
inline std::string SocketKey(const platform::Json& hole) {
  std::string key;
  bool first = true;
  for (const auto& [slot, value] : hole.items()) {
    if (!first) key += "_";
    key += KeyOf(value);
    first = false;
  }
  return key;
}

// An item's base value in single precision: the template's `num` raised by entry "1" (a
// percentage, at least 1 whenever the entry is there).
inline float BaseValue(const platform::Json& item, const platform::Json& templ) {
  const platform::Json& num = Member(templ, "num");
  float v = num.is_number() ? num.get<float>() : 0.0f;
  if (const platform::Json& p = Member(Member(item, "extra"), "1"); p.is_number())
    v += std::max(v * p.get<float>() / 100, 1.0f);
  return v;
}

}  // namespace items
