#pragma once
#include <memory>
#include <optional>
#include <string>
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
  // The text as a document: nothing when it is not a JSON object or nests deeper than the game
  // server accepts (dumping such a document would overflow the stack).
  static std::optional<Json> Parse(std::string_view text);
  // Every other JSON value of the store is read through these, under the same depth limit: the
  // value when it parses and is of the kind of `fallback` (an object or an array); `fallback`
  // when the text is empty, and also, with a log line naming `key`, when it is damaged.
  static Json Value(const platform::Store& store, std::string_view key, Json fallback);
  static Json ParseValue(std::string_view key, std::string_view text, Json fallback);
  // A read-only copy of the document as the store holds it now, shared with the other lookers
  // and parsed again only when its text changed (a kill looks at the save; parsing a late-game
  // save costs ~0.4 ms). Null when absent or not an object. A view stays as it was for as long
  // as it is held, whatever is written or peeked meanwhile; main thread only.
  using View = std::shared_ptr<const Json>;
  static View Peek(const platform::Store& store, std::string_view key = "user_system");
  static void Write(platform::Store& store, const Json& doc, std::string_view key = "user_system");
  // Integer value of a field written as a number or as its decimal text ("def_user": 1 or "2").
  static std::optional<int> ToInt(const Json& value);

  // The one reader of the chosen hero (`def_user`, a record of `user`) and mercenary (`def_mer`,
  // a record of `mer`): the id when it is a whole number of the game's ids, as a number or its
  // decimal text, naming a record of the save; nothing otherwise.
  enum class Unit { kHero, kMercenary };
  static std::optional<int> Chosen(const Json& doc, Unit unit);
  // Chosen as the key of its record ("1"), or "" when the choice does not resolve.
  static std::string ChosenKey(const Json& doc, Unit unit);
  // Points each choice that does not resolve at the first record that does; false, with the
  // document unchanged, when a unit has no such record at all.
  static bool ResolveChosen(Json& doc);
};

}  // namespace core
