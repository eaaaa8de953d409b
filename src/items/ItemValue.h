#pragma once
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

}  // namespace items
