#pragma once
#include "platform/Json.h"
#include "platform/Store.h"

namespace skills {

// The run-state key "skill": the hero's slots as id → {"lv", "max_lv", "num" (cooldown left)},
// in the order the slots were made, "undo" ([code, amount] pairs: what the slot gave the hero,
// taken back when it is deleted) and "paid" (true while its necromancy points are paid for a
// cast still to come). "" (a fresh run) reads as no slots.
class SkillStore {
 public:
  static platform::Json Read(const platform::Store& store);
  static void Put(platform::Store& store, int id, int lv, int max_lv, int num);
  // One field of the id's entry; an id without an entry is left out.
  static void Set(platform::Store& store, int id, const char* field, const platform::Json& value);
  static void Erase(platform::Store& store, int id);
};

}  // namespace skills
