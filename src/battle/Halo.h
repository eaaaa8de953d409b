#pragma once
#include "battle/Attribute.h"
#include "platform/Component.h"

namespace battle {

// The battle-wide aura modifiers of one battle scene. Every field starts at 0 with the scene;
// aura skills, enemy auras and the difficulty raise them through records of their source, as
// the units' stats are raised, and removing the source takes back what it raised.
class Halo : public platform::Component {
 public:
  // The fields by code, for the records.
  enum Stat : int {
    kEnemyAttPer,
    kEnemyOrdinaryRes1,
    kEnemyOrdinaryRes2,
    kEnemyOrdinaryRes3,
    kEnemySkillTime,
    kEnemyDefPer,
    kUserDefPer,
    kUserAttPer,
    kUserResistance1,
    kUserResistance2,
    kUserResistance3,
    kUserResistance4,
    kUserOrdinaryRes2,
    kUserFiveLife,
    kUserVulnerability,
    kUserAttLife,
    kUserCombo,
  };

  static Halo* Instance;
  ~Halo() override;
  void Loaded() override;
  void Start() override;
  // Every field by name, for the headless driver: a resume must raise the same auras again.
  Json State() const override;

  // What the stat formulas read; zeros outside a battle scene.
  AuraModifiers Modifiers() const;
  static AuraModifiers Current();

  // Adds `amount` to a field (the whole part for whole-number fields) and records it under
  // `source`; RemoveModifiers takes back what the source added, newest first, once.
  void AddModifier(const ModifierSource& source, Stat stat, float amount);
  void RemoveModifiers(const ModifierSource& source);
  const ModifierList& ModifierRecords() const { return modifiers_; }
  // Takes back every aura the unit raised (its death, its replacement).
  static void WithdrawAuras(const Attribute& unit);

  // Withdraws every aura of the enemy (raised by its skills, noted in its `haloSkill`) and
  // empties its note, so a second call (death after a replacement) takes nothing back twice.
  static void DelHalo(Attribute& enemy);
  // Takes back the auras a dying companion raised, its talent auras among them (each raised
  // under the companion's aura source).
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
  ModifierList modifiers_;
};

}  // namespace battle
