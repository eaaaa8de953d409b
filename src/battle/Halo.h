#pragma once
#include "battle/Attribute.h"
#include "platform/Component.h"

namespace battle {

// The battle-wide aura modifiers of one battle scene. Every field starts at 0 with the scene;
// aura skills, enemy auras and the difficulty raise them, and whoever raised one takes it back.
class Halo : public platform::Component {
 public:
  static Halo* Instance;
  ~Halo() override;
  void Loaded() override;
  void Start() override;

  // What the stat formulas read; zeros outside a battle scene.
  AuraModifiers Modifiers() const;
  static AuraModifiers Current();

  // An enemy's aura `id` of strength v (its skill value): applied as the whole part of v and
  // recorded in the enemy's `haloSkill`, so its withdrawal takes back the same amount. Ids
  // without an aura change nothing.
  static void AddEnemyHalo(Attribute& enemy, int id, float v);
  // Takes back every aura the enemy recorded and empties the record, so a second call (death
  // after a replacement) takes nothing back twice.
  static void DelHalo(Attribute& enemy);
  // Takes back the auras a dying companion's talents gave the player's side.
  static void DieTalHalo(const Attribute& unit);

  int enemy_att_per = 0;
  int enemy_ordinary_res1 = 0, enemy_ordinary_res2 = 0, enemy_ordinary_res3 = 0;
  // Turns added to the cooldown of every player skill.
  int enemy_skill_time = 0;
  float enemy_def_per = 0;
  float user_def_per = 0, user_att_per = 0;
  float user_resistance1 = 0, user_resistance2 = 0, user_resistance3 = 0, user_resistance4 = 0;
  float user_ordinary_res2 = 0;
  float user_five_life = 0;
  int user_vulnerability = 0;
  float user_att_life = 0;
  // Raised by the combo aura; whether the second-hit roll adds it is the ordinary attack's call.
  float user_combo = 0;

 private:
  static void EnemyAura(int id, float amount, int sign);
};

}  // namespace battle
