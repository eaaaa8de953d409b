#pragma once
#include <vector>

namespace battle {
class Enemy;
}

namespace skills {

class Skill;

// What a passive slot does at its moments: learned, raised by a level, removed, each turn of
// its owner and when an enemy is killed. One row per id; ids without a row do nothing.
class StaticPassive {
 public:
  // Learned at its level: the value at that level. Raised to its level: the step of one level
  // (`num_lv`). Stats go to the owner as the slot's own, so removing the slot takes them back;
  // an aura and the level note in the owner's `tal` are what the level gives.
  static void Learned(Skill& slot);
  static void Raised(Skill& slot);
  // The slot goes: its aura and its note go with it (its stats go with its source).
  static void Removed(Skill& slot);
  // Its owner's turn against `enemy` (null when none is engaged).
  static void Turn(Skill& slot, battle::Enemy* enemy);
  // An enemy died; `hero` whether the slot is in the hero's bar (a mercenary's kill rows are
  // fewer).
  static void Kill(Skill& slot, bool hero);
  // The ids with a row.
  static std::vector<int> Ids();
};

}  // namespace skills
