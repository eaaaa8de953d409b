#pragma once
#include "platform/Component.h"

namespace battle {

// One skill of an enemy: its icon under the enemy's "Buffs", with the cooldown overlay "Image"
// (filling from the bottom) and the turns left "Num". What a skill does is the skills'
// business (UnitHooks::enemy_skill_start / enemy_skill_run); this holds its state.
class EnemySkill : public platform::Component {
 public:
  // What the enemy's skill list shows for one skill.
  struct State {
    int id = 0;
    int lv = 0;
    int cooling = 0;       // turns left, 0 = ready
    int cooling_time = 0;  // the row's enemy_cooling_time
    bool operator==(const State&) const = default;
  };

  void Set(int skill_id, int level, int skill_type, int length);
  // Turns left; the label and the overlay follow.
  void SetCooling(int turns);
  bool Passive() const { return type == 2; }
  State Look() const { return {id, lv, cooling, cooling_time}; }

  int id = 0;
  int lv = 1;
  int type = 0;  // the row's type: 2 passive, 1 or 3 active
  int cooling = 0;
  int cooling_time = 0;
};

}  // namespace battle
