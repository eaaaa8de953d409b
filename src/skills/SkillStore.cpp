#include "skills/SkillStore.h"

#include <string>

namespace skills {

using platform::Json;

namespace {

constexpr const char* kKey = "skill";

void Write(platform::Store& store, const Json& slots) {
  store.SetString(kKey, slots.dump());
}

}  // namespace

Json SkillStore::Read(const platform::Store& store) {
  Json slots = Json::parse(store.GetString(kKey), nullptr, false);
  return slots.is_object() ? slots : Json::object();
}

void SkillStore::Put(platform::Store& store, int id, int lv, int max_lv, int num) {
  Json slots = Read(store);
  slots[std::to_string(id)] = {{"lv", lv}, {"max_lv", max_lv}, {"num", num}};
  Write(store, slots);
}

void SkillStore::Set(platform::Store& store, int id, const char* field, const Json& value) {
  Json slots = Read(store);
  auto it = slots.find(std::to_string(id));
  if (it == slots.end() || !it->is_object()) return;
  (*it)[field] = value;
  Write(store, slots);
}

void SkillStore::Erase(platform::Store& store, int id) {
  Json slots = Read(store);
  if (slots.erase(std::to_string(id)) > 0) Write(store, slots);
}

}  // namespace skills
