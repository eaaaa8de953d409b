#include "gameserver/Save.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "gameserver/Form.h"

namespace gs {
namespace {

using Json = nlohmann::ordered_json;

// The parser is iterative but dumping and destroying recurse: refuse deep nesting first.
bool DepthWithin(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // An escaped character cannot end the string: in "a\"{" the brace is still text and adds
        // no depth.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      if (++depth > limit) return false;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return true;
}

std::optional<Json> ParseObject(std::string_view text) {
  if (text.size() > kMaxSaveBytes || !DepthWithin(text, kMaxSaveDepth)) return std::nullopt;
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  return doc;
}

// A count beyond its bound becomes the bound, the way the game reads it; text that is no
// number is left to the game's own reader. True when the value changed.
bool HoldTo(Json& value, SaveBound bound) {
  double n = 0;
  if (value.is_number()) {
    n = value.get<double>();
  } else if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    auto parsed = ParseInt(text);
    if (!parsed) return false;
    n = static_cast<double>(*parsed);
  } else {
    return false;
  }
  if (n < static_cast<double>(bound.low)) {
    value = bound.low;
  } else if (n > static_cast<double>(bound.high)) {
    value = bound.high;
  } else {
    return false;
  }
  return true;
}

bool HoldCounts(Json& doc) {
  bool changed = false;
  auto hold = [&changed](Json& parent, const char* key, SaveBound bound) {
    auto it = parent.find(key);
    if (it != parent.end()) changed = HoldTo(*it, bound) || changed;
  };
  hold(doc, "max_skill", kMaxSkillBound);
  hold(doc, "back_num", kBackNumBound);
  for (const char* units : {"user", "mer"}) {
    auto group = doc.find(units);
    if (group == doc.end() || !group->is_object()) continue;
    for (Json& unit : *group)
      if (unit.is_object()) hold(unit, "lv", kUnitLevelBound);
  }
  return changed;
}

}  // namespace

std::optional<CheckedSave> CheckSave(std::string_view text, int vip) {
  if (text.find('|') != std::string_view::npos) return std::nullopt;
  auto doc = ParseObject(text);
  if (!doc) return std::nullopt;
  CheckedSave out;
  auto user = doc->find("user");
  if (user != doc->end() && user->is_object()) {
    for (const char* id : {"1", "2", "3", "4"}) out.heroes += user->contains(id) ? 1 : 0;
  }
  auto res = doc->find("resource");
  if (res != doc->end() && res->is_object()) {
    auto lv = res->find("3");
    if (lv != res->end() && lv->is_number_integer()) {
      out.premium_dungeon = std::max<int64_t>(0, lv->get<int64_t>());
    }
  }
  const bool held = HoldCounts(*doc);
  auto it = doc->find("vip");
  if (!held && it != doc->end() && it->is_number_integer() && it->get<int64_t>() == vip) {
    out.body = text;
  } else {
    (*doc)["vip"] = vip;
    out.body = doc->dump();
  }
  return out;
}

std::optional<std::string> NormalizeSave(std::string_view text, int vip) {
  auto save = CheckSave(text, vip);
  if (!save) return std::nullopt;
  return std::move(save->body);
}

bool ValidName(std::string_view name) {
  auto units = Utf16Length(name);
  if (!units || *units < 5 || *units > 32) return false;
  for (char c : name) {
    // Plain char may be signed; UTF-8 bytes from 0x80 up would then be negative and be refused as
    // control characters.
    auto u = static_cast<unsigned char>(c);
    if (c == '_' || c == '|' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

// Refuses the guest prefix whatever follows it, digits or not.
bool RegistrableName(std::string_view name) {
  constexpr std::string_view kGuest = "游客";
  return ValidName(name) && !name.starts_with(kGuest);
}

// The minimum counts UTF-16 units, the maximum counts bytes.
bool ValidPassword(std::string_view password) {
  auto units = Utf16Length(password);
  return units && *units >= 5 && password.size() <= 256;
}

}  // namespace gs
