#pragma once
#include "battle/Modifier.h"

namespace battle {
class Attribute;
class StatGrant;
struct LearnedSkill;
}  // namespace battle

namespace skills {

// The battle-wide auras of the player's side: passives, talent skills and worn equipment raise
// them on the scene's Halo under the unit's source, and the unit's `tal` notes their levels so a
// resumed run raises them again on the new scene's Halo, which starts at 0.
class StaticAura {
 public:
  // Whether skill `id` raises an aura; `item` for the auras equipment can carry.
  static bool IsAura(int id, bool item = false);
  // Raises the aura of skill `id` at level `lv` under the unit's source of `kind` (kAura or
  // kItemAura), in place of what that source raised before: the aura is always what its level
  // gives, however it got there. Ids without an aura and a scene without a Halo raise nothing.
  static void Raise(const battle::Attribute& unit, battle::ModifierSource::Kind kind, int id,
                    int lv);
  // Takes back what the unit's source of `kind` for aura `id` raised.
  static void Withdraw(const battle::Attribute& unit, battle::ModifierSource::Kind kind, int id);

  // The aura of skill `id` at level `lv` that worn equipment gives the grant's unit. A build
  // raises it and notes it in the unit's `tal` as "halo<id>"; a resume raises it from that note
  // (CacheTalSkill). Ids equipment cannot carry do nothing.
  static void EquipSkillHalo(battle::StatGrant& grant, int id, int lv);
  // A resumed hero's entry of its `tal`: the equipment aura or the aura of a passive or talent
  // skill it notes is raised again, once; a talent skill's stats are recorded, not applied again.
  static void CacheTalSkill(battle::StatGrant& hero, const battle::LearnedSkill& skill);
};

}  // namespace skills
