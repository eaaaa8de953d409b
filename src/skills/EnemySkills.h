#pragma once

namespace platform {
class Node;
}

namespace battle {
class Attribute;
class Enemy;
class User;
struct SkillDef;
}  // namespace battle

namespace skills {

// The enemies' skills, filling battle::UnitHooks: what each id does when its enemy is set up,
// on each of its turns (passives) and when it fires (actives).
class StaticEnemySkill {
 public:
  // The skill's permanent effects as its enemy is set up: stat changes on the enemy, auras.
  static void Start(battle::Enemy& enemy, const battle::SkillDef& skill, int lv,
                    platform::Node* icon);
  // One enemy turn on `target`: passives act, the first ready active fires (later skills
  // neither act nor count down), the others count down. True when an active fired. Under
  // the silence debuff no active fires or counts down.
  static bool Run(battle::Enemy& enemy, battle::User& target);
  // Aura `id` of strength v: the whole part of v under the source (aura, enemy, id), noted in
  // the enemy's `haloSkill`; the same aura again replaces the earlier one. False for an id
  // that is no aura.
  static bool RaiseAura(battle::Attribute& enemy, int id, float v);
};

}  // namespace skills
