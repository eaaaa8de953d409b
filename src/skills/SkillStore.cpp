#include "skills/SkillStore.h"

#include <string>
#include <utility>

#include "core/StaticSave.h"

namespace skills {

using platform::Json;

namespace {

constexpr const char* kKey = "skill";

// The document as last read or written, kept parsed: a cooldown tick changes one number of it
// and writes it back through the same buffer. Parsed again whenever the store holds another
// text (a new run, a resume, a write from elsewhere). Main thread only.
struct Kept {
  std::string text;
  Json slots = Json::object();
};

Kept& Current(const platform::Store& store) {
  static Kept kept;
  if (!store.TextEquals(kKey, kept.text)) {
    kept.text = store.GetString(kKey);
    kept.slots = core::StaticSave::ParseValue(kKey, kept.text, Json::object());
  }
  return kept;
}

void Write(platform::Store& store, Kept& kept) {
  platform::DumpInto(kept.slots, kept.text);
  store.SetString(kKey, kept.text);
}

}  // namespace

Json SkillStore::Read(const platform::Store& store) {
  return Current(store).slots;
}

void SkillStore::Put(platform::Store& store, int id, int lv, int max_lv, int num) {
  Kept& kept = Current(store);
  kept.slots[std::to_string(id)] = {{"lv", lv}, {"max_lv", max_lv}, {"num", num}};
  Write(store, kept);
}

void SkillStore::Set(platform::Store& store, int id, const char* field, const Json& value) {
  Kept& kept = Current(store);
  auto it = kept.slots.find(std::to_string(id));
  if (it == kept.slots.end() || !it->is_object()) return;
  // A slot's refresh that changed nothing writes nothing.
  if (const auto held = it->find(field); held != it->end() && *held == value) return;
  (*it)[field] = value;
  Write(store, kept);
}

void SkillStore::Erase(platform::Store& store, int id) {
  Kept& kept = Current(store);
  if (kept.slots.erase(std::to_string(id)) > 0) Write(store, kept);
}

}  // namespace skills
