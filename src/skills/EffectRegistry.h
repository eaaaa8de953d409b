#pragma once
#include <span>
#include <variant>

#include "battle/SkillHooks.h"

namespace skills {

struct EffectRow;

// One function per effect family; the row gives the id it reads its numbers from and the
// family's parameter.
using HitEffect = void (*)(const EffectRow& row, battle::HitContext& hit);
using HealEffect = void (*)(const EffectRow& row, battle::HealContext& heal);
using UnitEffect = void (*)(const EffectRow& row, battle::UnitContext& unit);

// An id acting at one hook. An id acting at several hooks has one row per hook.
struct EffectRow {
  int id = 0;  // skill, buff or talent id; a feature's number (key "fea" + id) when `feature`
  battle::Hook hook{};
  std::variant<HitEffect, HealEffect, UnitEffect> effect;
  int param = 0;  // the family's own number: a damage kind, a factor, a life percentage
  // The buff a family gives, for the families that give one.
  struct Grant {
    int ico = 0, type = 0, turns = 0;
    int buff = 0;  // its id, where it is not the row's
  } grant{};
  bool feature = false;
};

// The effects of skills, buffs and talents by id, in the order they act at a hook.
class EffectRegistry {
 public:
  static std::span<const EffectRow> Rows();
};

}  // namespace skills
