#pragma once
#include "battle/RunSkills.h"
#include "platform/ChildList.h"
#include "platform/Node.h"

namespace battle {
class AttRunLv;
}

namespace skills {

class Skill;

// The skills of the player's side during one run: the hero's skill bar, the companions' hidden
// slot rows, their per-turn step, casts and kill triggers.
class RunSkillSystem : public battle::RunSkills {
 public:
  explicit RunSkillSystem(battle::AttRunLv& run) : run_(run) {}

  void AddSkill(battle::User& unit, int id, int lv) override;
  void CacheSkill(battle::User& hero) override;
  void SkillTimeDel(battle::Enemy& enemy) override;
  bool GetWzSkill(int id, battle::Enemy& enemy) override;
  bool AutoSkill(const platform::Json& skillauto, int& armed) override;
  void EnemyDieSkill(battle::Enemy& enemy) override;
  std::optional<int> SkillBarLevel(int id) const override;
  void LengthenCooldowns(int turns) override;
  void SkillClickRun(int id, int lv, battle::User& user, battle::Enemy* enemy) override;
  void CancelAim() override;
  bool RemoveSkill(int id) override;
  // Between-wave offers and upgrades (RunSkillOffers.cpp).
  void OfferSkills(platform::Node& list, int num1, int num2, int num3, int type) override;
  void ShowOffers(platform::Node& list, const std::vector<Offer>& offers) override;
  Take TakeSkill(int id) override;
  void UpgradeEntries(platform::Node& list) override;
  void RefillFreeSlots() override { SkillAdd(); }

  // The companions' turn: each living companion acts once per unit of its stack.
  void UsersAtt(battle::Enemy* en);
  // One companion's action: its slots in order, then an ordinary attack when none was cast.
  void SkillAtt(battle::User& us, battle::Enemy* en, int istype);
  // The bar's free positions: `max_skill` minus the run skills held.
  void SkillAdd();

  // The slots of a row (the hero's skill bar, a companion's "Call/Skills"), in order.
  static platform::ChildList<Skill> Slots(const platform::Node* row);
  platform::ChildList<Skill> Bar() const;
  Skill* BarSlot(int id) const;

 private:
  // The slot row of `unit`: the skill bar for the hero, "Call/Skills" for a companion.
  platform::Node* SlotRow(battle::User& unit) const;
  // A new slot object named by the id, with the row's icon.
  Skill* NewSlot(battle::User& unit, int id, int ico);
  void Necromancy();

  battle::AttRunLv& run_;
};

}  // namespace skills
