/*
 * Matches scene data to declared fields in two passes, first loading each declaration, then
 * reporting leftover keys; problems are logged and the loop goes on.
 */
#include "platform/Fields.h"

#include <cstdio>

#include "platform/Log.h"

namespace platform {

std::string ColorText(Color c) {
  // Nine characters plus the terminator: 255, 128, 0, 255 gives "#FF8000FF".
  char text[10];
  std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", c.r, c.g, c.b, c.a);
  return text;
}

void Fields::Apply(Component& c, const Json& data, const std::string& component,
                   const std::function<std::string()>& where) const {
  for (const Declaration& field : declarations_) {
    auto it = data.find(field.key);
    // Null for an absent key makes load set the default and succeed, so only wrong types are
    // reported.
    const Json* value = it == data.end() ? nullptr : &*it;
    if (!field.load(c, value))
      LogError("field \"" + field.key + "\" of " + component + " should be " + field.type +
               where());
  }
  for (auto it = data.begin(); it != data.end(); ++it) {
    // Shares the object with the fields but is never declared as unknown.
    if (it.key() == "component") continue;
    bool known = false;
    for (const Declaration& field : declarations_) known = known || field.key == it.key();
    if (!known) LogError("unknown field \"" + it.key() + "\" of " + component + where());
  }
}

const Fields& NoFields() {
  // Lives until exit, so pointers kept by RegisterDeclared stay valid.
  static const Fields none;
  return none;
}

Json Fields::Describe() const {
  Json out = Json::array();
  for (const Declaration& field : declarations_)
    out.push_back({{"field", field.key}, {"type", field.type}, {"default", field.fallback}});
  return out;
}

}  // namespace platform
