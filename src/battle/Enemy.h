#pragma once
#include <string>
#include <utility>
#include <vector>
#include "platform/ChildList.h"
#include "platform/Fields.h"

#include "battle/Attribute.h"
#include "battle/EnemySkill.h"

namespace battle {

class User;

// One monster, in a slot "Y1".."Y4" or on the boss position. The object is reused for every
// enemy its slot receives.
class Enemy : public Attribute {
 public:
  static const platform::Fields& Declared();
  void OnTap() override;

  void InitializationGo(const Json& userjob, int boss);
  void SaveSkill(const Json& skills, platform::Node* tr);
  void SaveSkillRun(platform::Node* tr, const std::string& id, int lv);
  // Its skill icons in the order they act, ended ones left out.
  platform::ChildList<EnemySkill> SkillIcons() const;
  // What its skills are now: id, level, turns left and cooldown length, in that order.
  std::vector<EnemySkill::State> SkillList() const;
  void UserRef();
  void RefUser() override { UserRef(); }
  void AttRun(int atype);
  // One player turn against this enemy.
  void ClickRun();
  void Ordinary();
  void OrdinaryRun();
  // [damage, died]
  std::pair<int, int> OrdinaryInjury(int att_num, int type, User* user, int fatal);
  std::pair<int, int> GetInjury(int att_num, int type, int is_fatal, User* user);
  void GetEquip();
  // Chance in 100000 that its death drops an item (a tenth of it for a material).
  int DropChance() const;
  void DieSkill();
  void DelHalo();
  void AddAllEnemy(int type, int num);
  // Takes this enemy out of play without a death: disengaged, auras withdrawn, debuffs
  // removed without their end effects, hidden. Used when its slot gets something else.
  void Retire();
  // Its death after its loot: the kill and the slot's refill come once the death has shown
  // (also for a resumed enemy that was dying, whose loot is in the store already).
  void StartDeath();

  // The slot or boss position this enemy stands in.
  platform::Node* Slot() const;
  platform::Node* DeBuffRow() const;
  bool Alive() const { return life > 0 && isoverdie == 0; }

  bool isAtt = false;
  int isboss = 0;
  Json enemyjob = Json::object();
  int enemyId = 0;
  int isoverdie = 0;

 protected:
  AuraModifiers Aura() const override;
  platform::Node* BuffHolder() const override { return DeBuffRow(); }
  int DamageEntry(int att_num, int att_type, int is_fatal) override;

 private:
  platform::Routine RunDie(uint64_t generation);
  void AfterDeath();
  // Bumped whenever the object gets a new enemy, so a death routine of the previous one
  // does nothing.
  uint64_t generation_ = 0;
};

}  // namespace battle
