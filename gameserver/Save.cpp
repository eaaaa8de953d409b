#include "gameserver/Save.h"

#include <nlohmann/json.hpp>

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

}  // namespace

std::optional<std::string> NormalizeSave(std::string_view text, int vip) {
  if (text.find('|') != std::string_view::npos) return std::nullopt;
  auto doc = ParseObject(text);
  if (!doc) return std::nullopt;
  auto it = doc->find("vip");
  if (it != doc->end() && it->is_number_integer() && it->get<int64_t>() == vip) {
    return std::string(text);
  }
  (*doc)["vip"] = vip;
  return doc->dump();
}

int OwnedHeroes(std::string_view save) {
  auto doc = ParseObject(save);
  if (!doc) return 0;
  auto user = doc->find("user");
  if (user == doc->end() || !user->is_object()) return 0;
  int count = 0;
  for (const char* id : {"1", "2", "3", "4"}) {
    if (user->contains(id)) ++count;
  }
  return count;
}

int64_t ResourceLevel(std::string_view save, const char* dungeon) {
  auto doc = ParseObject(save);
  if (!doc) return 0;
  auto res = doc->find("resource");
  if (res == doc->end() || !res->is_object()) return 0;
  auto lv = res->find(dungeon);
  if (lv == res->end() || !lv->is_number_integer()) return 0;
  int64_t level = lv->get<int64_t>();
  return level > 0 ? level : 0;
}

std::optional<size_t> Utf16Length(std::string_view text) {
  size_t units = 0;
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    int len;
    uint32_t cp;
    if (c < 0x80) {
      len = 1;
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return std::nullopt;
    }
    if (i + len > text.size()) return std::nullopt;
    for (int k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    units += cp >= 0x10000 ? 2 : 1;
    i += len;
  }
  return units;
}

bool ValidName(std::string_view name) {
  auto units = Utf16Length(name);
  if (!units || *units < 5 || *units > 32) return false;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (c == '_' || c == '|' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

bool ValidPassword(std::string_view password) {
  auto units = Utf16Length(password);
  return units && *units >= 5 && password.size() <= 256;
}

}  // namespace gs
