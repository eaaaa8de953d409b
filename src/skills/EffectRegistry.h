#pragma once
#include <span>
#include <string>
#include <variant>

#include "battle/SkillHooks.h"

namespace skills {

struct EffectRow;

// One function per effect family; the row gives the id it reads its numbers from, who holds it
// and the family's parameter.
using HitEffect = void (*)(const EffectRow& row, battle::HitContext& hit);
using HealEffect = void (*)(const EffectRow& row, battle::HealContext& heal);
using UnitEffect = void (*)(const EffectRow& row, battle::UnitContext& unit);

// Who holds the id a row acts for, and so where the effect finds it and reads its strength.
enum class Holder : uint8_t {
  kTalent,      // key id of the unit's `tal`: a talent, or an enemy's skill at its level
  kFeature,     // key "fea" + id of the unit's `tal`
  kBarSkill,    // a slot of the hero's skill bar, at its level
  kBuff,        // a buff on the unit, its amount or its layers
  kOnAttack,    // the on-attack entry that fired
  kEnemySkill,  // a skill icon of the dying enemy
};

// Which side's units a row acts for.
enum class Side : uint8_t { kAny, kEnemy };

// An id acting at one hook. An id acting at several hooks has one row per hook.
struct EffectRow {
  int id = 0;  // skill, buff or talent id; a feature's number
  battle::Hook hook{};
  Holder holder = Holder::kTalent;
  std::variant<HitEffect, HealEffect, UnitEffect> effect;
  int param = 0;  // the family's own number: a damage kind, a factor, a life percentage
  // The buff a family gives, for the families that give one.
  struct Grant {
    int ico = 0, type = 0, turns = 0;
    int buff = 0;  // its id, where it is not the row's
  } grant{};
  Side side = Side::kAny;
  // The holder's key in `tal` or an effect's id as text, made once with the table.
  std::string key{};
};

// The effects of skills, buffs and talents by id, in the order they act at a hook.
class EffectRegistry {
 public:
  // Every row, grouped by hook; within a hook in the order written.
  static std::span<const EffectRow> Rows();
  // The rows of one hook, sorted out once.
  static std::span<const EffectRow> At(battle::Hook hook);
};

}  // namespace skills
