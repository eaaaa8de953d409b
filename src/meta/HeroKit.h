#pragma once
// What the hero page's files share: the page's nodes, its texts and the save's numbers.
#include <cstdint>
#include <optional>
#include <string>

#include "core/Home.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/Widgets.h"

namespace meta::hero_kit {

using platform::Json;
using platform::Node;

inline Node* SceneNode(platform::Engine& engine, const std::string& path) {
  Node* scene = engine.Scene();
  return scene ? scene->FindOrNull(path) : nullptr;
}

inline void SetText(Node* root, const std::string& path, const std::string& text) {
  Node* at = root ? root->Find(path) : nullptr;
  if (auto* label = at ? at->GetInChildren<platform::Label>() : nullptr) label->SetText(text);
}

// The home screen's top bar: premium, gold and stones as they are now.
inline void RefTop() {
  if (core::Home* home = core::Home::Instance) home->RefTop();
}

inline void Say(const std::string& text) {
  if (core::Tool* tool = core::Tool::Instance) tool->NoText(text);
}

// A number of the save, written as a number or as text; `fallback` when it is neither.
inline int64_t Num(const Json& v, int64_t fallback = 0) {
  const std::optional<int> n = core::StaticSave::ToInt(v);
  return n ? *n : fallback;
}

inline int64_t Int(const Json& obj, const char* key, int64_t fallback = 0) {
  if (!obj.is_object()) return fallback;
  auto it = obj.find(key);
  return it == obj.end() ? fallback : Num(*it, fallback);
}

// The hero's record in the save, null when the hero is not owned.
inline Json* Record(Json& save, const std::string& hero) {
  auto users = save.find("user");
  if (users == save.end() || !users->is_object()) return nullptr;
  auto it = users->find(hero);
  return it != users->end() && it->is_object() ? &*it : nullptr;
}

inline const Json* TableRow(const char* section, const std::string& id) {
  const core::Tool* tool = core::Tool::Instance;
  if (!tool || !tool->userJob) return nullptr;
  auto sec = tool->userJob->find(section);
  if (sec == tool->userJob->end()) return nullptr;
  auto it = sec->find(id);
  return it != sec->end() ? &*it : nullptr;
}

// An id written as text, as a number.
inline int IdNum(const std::string& id, int fallback = 1) {
  return core::StaticSave::ToInt(Json(id)).value_or(fallback);
}

inline std::string Text(const Json& v) {
  return v.is_string() ? v.get<std::string>() : v.is_null() ? "" : v.dump();
}

}  // namespace meta::hero_kit
