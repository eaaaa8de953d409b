#pragma once
#include <memory>
#include <optional>
#include <string_view>

#include "platform/Json.h"
#include "platform/Store.h"

namespace core {

using platform::Json;

// Documents of the store. Writers parse their own copy and store it compactly before they
// return; readers that only look may share one parse.
class StaticSave {
 public:
  // The parsed document, or nothing when it is absent or not a JSON object.
  static std::optional<Json> Read(const platform::Store& store,
                                  std::string_view key = "user_system");
  // A read-only copy of the document as the store holds it now, shared with the other lookers
  // and parsed again only when its text changed (a kill looks at the save; parsing a late-game
  // save costs ~0.4 ms). Null when absent or not an object. A view stays as it was for as long
  // as it is held, whatever is written or peeked meanwhile; main thread only.
  using View = std::shared_ptr<const Json>;
  static View Peek(const platform::Store& store, std::string_view key = "user_system");
  static void Write(platform::Store& store, const Json& doc, std::string_view key = "user_system");
  // Integer value of a field written as a number or as its decimal text ("def_user": 1 or "2").
  static std::optional<int> ToInt(const Json& value);
};

}  // namespace core
