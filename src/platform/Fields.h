#pragma once
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/Actions.h"
#include "platform/Color.h"
#include "platform/Json.h"

namespace platform {

class Component;
class Engine;

// Reads a field's value into `out`; false (and `out` untouched) when the value has the wrong type.
template <class T>
bool ReadField(const Json& v, T& out) {
  if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) return false;
    out = v.get<bool>();
  } else if constexpr (std::is_enum_v<T>) {
    std::underlying_type_t<T> raw{};
    if (!ReadField(v, raw)) return false;
    out = static_cast<T>(raw);
  } else if constexpr (std::is_integral_v<T>) {
    if (!v.is_number_integer()) return false;
    if (v.is_number_unsigned()) {
      const uint64_t u = v.get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<T>::max())) return false;
      out = static_cast<T>(u);
    } else {
      const int64_t s = v.get<int64_t>();
      if (s < 0 && !std::is_signed_v<T>) return false;
      if constexpr (std::is_signed_v<T>)
        if (s < std::numeric_limits<T>::min() || s > std::numeric_limits<T>::max()) return false;
      out = static_cast<T>(s);
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!v.is_number()) return false;
    out = v.get<T>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) return false;
    out = v.get<std::string>();
  } else if constexpr (std::is_same_v<T, Color>) {
    if (!v.is_string()) return false;
    out = ParseColor(v.get<std::string>(), out);
  } else {
    static_assert(std::is_same_v<T, Json>, "no reader for this field type");
    out = v;
  }
  return true;
}

template <class T>
constexpr const char* FieldTypeName() {
  if constexpr (std::is_same_v<T, bool>) return "bool";
  if constexpr (std::is_enum_v<T> || std::is_integral_v<T>) return "whole number";
  if constexpr (std::is_floating_point_v<T>) return "number";
  if constexpr (std::is_same_v<T, std::string>) return "text";
  if constexpr (std::is_same_v<T, Color>) return "colour";
  return "JSON";
}

std::string ColorText(Color c);

// The fields a component reads from scene data, declared once: the engine loads them (defaults
// for absent keys), reports keys nobody declared and values of the wrong type, and the headless
// driver lists them (`fields NAME`).
class Fields {
 public:
  struct Declaration {
    std::string key;
    std::string type;
    Json fallback;
    // Sets the member from `value`, or to the default when it is null; false on a wrong type.
    std::function<bool(Component&, const Json* value)> load;
    // Kind fields: the tap action table their value is looked up in.
    const ActionsBase* actions = nullptr;
    std::function<TapKind(const Component&)> kind;
  };

  template <class C, class T, class D>
  Fields& Add(const char* key, T C::*member, D fallback) {
    const T def = static_cast<T>(fallback);
    Json doc;
    if constexpr (std::is_same_v<T, Color>) {
      doc = ColorText(def);
    } else if constexpr (std::is_enum_v<T>) {
      doc = static_cast<std::underlying_type_t<T>>(def);
    } else {
      doc = def;
    }
    Declaration field;
    field.key = key;
    field.type = FieldTypeName<T>();
    field.fallback = std::move(doc);
    field.load = [member, def](Component& c, const Json* value) {
      T& m = static_cast<C&>(c).*member;
      m = def;
      return !value || ReadField(*value, m);
    };
    declarations_.push_back(std::move(field));
    return *this;
  }
  // A whole-number field naming a tap action of `actions` (Settings/actions.json); its default
  // is kind 0, "Nothing".
  template <class C>
  Fields& Kind(const char* key, TapKind C::*member, const ActionsBase& actions) {
    Declaration field;
    field.key = key;
    field.type = FieldTypeName<int>();
    field.fallback = 0;
    field.load = [member](Component& c, const Json* value) {
      int number = 0;
      const bool ok = !value || ReadField(*value, number);
      static_cast<C&>(c).*member = TapKind(ok ? number : 0);
      return ok;
    };
    field.actions = &actions;
    field.kind = [member](const Component& c) { return static_cast<const C&>(c).*member; };
    declarations_.push_back(std::move(field));
    return *this;
  }

  const std::vector<Declaration>& declarations() const { return declarations_; }
  // Loads `data` into `c`; every problem is logged with the text of `where` ("in FILE at
  // PATH"), asked for only when there is a problem.
  void Apply(Component& c, const Json& data, const std::string& component,
             const std::function<std::string()>& where) const;
  // name, type and default of each field, for the docs.
  Json Describe() const;

 private:
  std::vector<Declaration> declarations_;
};

// The declaration of a component that takes no fields.
const Fields& NoFields();

}  // namespace platform
