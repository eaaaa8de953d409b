#include "platform/Fields.h"

#include <cstdio>

#include "platform/Log.h"

namespace platform {

std::string ColorText(Color c) {
  char text[10];
  std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", c.r, c.g, c.b, c.a);
  return text;
}

void Fields::Apply(Component& c, const Json& data, const std::string& component,
                   const std::string& where) const {
  for (const Spec& spec : specs_) {
    auto it = data.find(spec.key);
    const Json* value = it == data.end() ? nullptr : &*it;
    if (!spec.load(c, value))
      LogError("field \"" + spec.key + "\" of " + component + " should be " + spec.type + where);
  }
  for (auto it = data.begin(); it != data.end(); ++it) {
    if (it.key() == "component") continue;
    bool known = false;
    for (const Spec& spec : specs_) known = known || spec.key == it.key();
    if (!known) LogError("unknown field \"" + it.key() + "\" of " + component + where);
  }
}

const Fields& NoFields() {
  static const Fields none;
  return none;
}

Json Fields::Describe() const {
  Json out = Json::array();
  for (const Spec& spec : specs_)
    out.push_back({{"field", spec.key}, {"type", spec.type}, {"default", spec.fallback}});
  return out;
}

}  // namespace platform
