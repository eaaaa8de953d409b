#include "skills/EquipAura.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>

#include "battle/Halo.h"
#include "battle/StatGrant.h"
#include "battle/UnitHooks.h"
#include "battle/User.h"
#include "core/StaticSave.h"
#include "skills/StaticSkill.h"

namespace skills {

using battle::Halo;
using core::StaticSave;

namespace {

// The aura skills equipment can carry, the Halo fields they raise and the sign of each.
struct AuraRow {
  int id;
  float sign;
  std::initializer_list<Halo::Stat> stats;
};
const AuraRow kAuras[] = {
    {543, -1, {Halo::kEnemyDefPer}},
    {350,
     1,
     {Halo::kUserResistance1, Halo::kUserResistance2, Halo::kUserResistance3,
      Halo::kUserResistance4, Halo::kUserDefPer}},
    {347, 1, {Halo::kUserFiveLife}},
};

void Raise(battle::StatGrant& grant, int id, int lv) {
  Halo* halo = Halo::Instance;
  if (!halo) return;
  for (const AuraRow& row : kAuras) {
    if (row.id != id) continue;
    const float v = StaticSkill::GetMaxSkillNum(id, lv);
    const battle::ModifierSource source = grant.Source(battle::ModifierSource::Kind::kAura, id);
    for (Halo::Stat stat : row.stats) halo->AddModifier(source, stat, row.sign * v);
  }
}

bool IsAura(int id) {
  return std::any_of(std::begin(kAuras), std::end(kAuras),
                     [id](const AuraRow& row) { return row.id == id; });
}

}  // namespace

void EquipSkillHalo(battle::StatGrant& grant, int id, int lv) {
  if (grant.moment() == battle::StatGrant::Moment::kResume || !IsAura(id)) return;
  battle::User& unit = grant.unit();
  unit.tal["halo" + std::to_string(id)] = lv;
  unit.Persist("tal");  // the hero's resume reads it back
  Raise(grant, id, lv);
}

void ResumeSkillHalo(battle::StatGrant& hero, const battle::LearnedSkill& skill) {
  if (!skill.aura) return;
  const std::optional<int> id = StaticSave::ToInt(platform::Json(skill.id));
  if (id && IsAura(*id)) Raise(hero, *id, skill.lv);
}

}  // namespace skills
