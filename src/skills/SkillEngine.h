#pragma once
#include "battle/SkillHooks.h"

namespace skills {

// The battle's hooks, dispatched to the effect registry: at each hook every row of that hook
// acts, in the registry's order.
class SkillEngine : public battle::SkillHooks {
 public:
  void OnHit(battle::Hook hook, battle::HitContext& hit) override;
  void OnHeal(battle::Hook hook, battle::HealContext& heal) override;
  void OnUnit(battle::Hook hook, battle::UnitContext& unit) override;
  // Buffs act through their table (BuffTable), one row per buff id.
  void OnBuff(battle::Hook hook, battle::BuffContext& buff) override;
  battle::BuffLayers LayersOf(int buff_id) const override;

  // The one engine the app installs.
  static SkillEngine& Instance();
};

}  // namespace skills
