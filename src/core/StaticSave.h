#pragma once
#include <optional>
#include <string_view>

#include "platform/Json.h"
#include "platform/Store.h"

namespace core {

using platform::Json;

// Documents of the store. Nothing is cached: each operation parses its own copy and stores it
// compactly before it returns.
class StaticSave {
 public:
  // The parsed document, or nothing when it is absent or not a JSON object.
  static std::optional<Json> Read(const platform::Store& store,
                                  std::string_view key = "user_system");
  static void Write(platform::Store& store, const Json& doc, std::string_view key = "user_system");
  // Integer value of a field written as a number or as its decimal text ("def_user": 1 or "2").
  static std::optional<int> ToInt(const Json& value);
};

}  // namespace core
