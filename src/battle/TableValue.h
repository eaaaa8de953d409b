#pragma once
#include <string>

#include "battle/StaticRun.h"
#include "platform/Json.h"

namespace battle {

// The tables and the save write numbers and ids either as JSON numbers or as their decimal text.

// A number truncated toward zero and saturated to 32 bits, or decimal text; else `fallback`.
inline int TableInt(const platform::Json& v, int fallback = 0) {
  if (v.is_number()) return StaticRun::TruncSat(v.get<double>());
  if (v.is_string()) {
    try {
      return std::stoi(v.get<std::string>());
    } catch (...) {
    }
  }
  return fallback;
}

// Member `key` of `obj` as TableInt reads it; 0 when `obj` is no object or lacks the member.
inline int TableMemberInt(const platform::Json& obj, const std::string& key) {
  if (!obj.is_object()) return 0;
  auto it = obj.find(key);
  return it == obj.end() ? 0 : TableInt(*it);
}

// An id or a picture key as text: text as it is, a number as its integer; "" for anything else.
inline std::string TableId(const platform::Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
  if (v.is_number()) return std::to_string(static_cast<int64_t>(v.get<double>()));
  return "";
}

}  // namespace battle
