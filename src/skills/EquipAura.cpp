#include "skills/EquipAura.h"

#include <initializer_list>

#include "battle/Halo.h"
#include "battle/StatGrant.h"
#include "battle/User.h"
#include "skills/StaticSkill.h"

namespace skills {

using battle::Halo;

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

}  // namespace

void EquipSkillHalo(battle::StatGrant& grant, int id, int lv) {
  Halo* halo = Halo::Instance;
  if (!halo) return;
  for (const AuraRow& row : kAuras) {
    if (row.id != id) continue;
    const float v = StaticSkill::GetMaxSkillNum(id, lv);
    const battle::ModifierSource source = grant.Source(battle::ModifierSource::Kind::kAura, id);
    for (Halo::Stat stat : row.stats) halo->AddModifier(source, stat, row.sign * v);
  }
}

}  // namespace skills
