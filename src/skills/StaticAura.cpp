#include "skills/StaticAura.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>

#include "battle/Halo.h"
#include "battle/SkillBook.h"
#include "battle/StatGrant.h"
#include "battle/UnitHooks.h"
#include "battle/User.h"
#include "core/StaticSave.h"
#include "skills/StaticSkill.h"
#include "skills/StaticTalent.h"

namespace skills {

using battle::Halo;
using battle::ModifierSource;

namespace {

// The aura skills, the Halo fields they raise by their value and the sign of each. A feature
// adds `fea_amount` to one more field (55 with fea10: 8 life steal, as the feature's card
// says), once whatever the level: the live run and a resumed one hold the same.
struct AuraRow {
  int id;
  float sign;
  std::initializer_list<Halo::Stat> stats;
  bool item = false;  // equipment can carry it
  int fea = 0;
  Halo::Stat fea_stat = Halo::kUserAttLife;
  float fea_amount = 0;
};
const AuraRow kAuras[] = {
    {55, 1, {Halo::kUserAttPer}, false, 10, Halo::kUserAttLife, 8},
    {56, 1, {Halo::kUserCombo}},
    {68, 1, {Halo::kUserOrdinaryRes2}},
    {347, 1, {Halo::kUserFiveLife}, true},
    {350,
     1,
     {Halo::kUserResistance1, Halo::kUserResistance2, Halo::kUserResistance3,
      Halo::kUserResistance4, Halo::kUserDefPer},
     true},
    {543, -1, {Halo::kEnemyDefPer}, true},
};

const AuraRow* Find(int id) {
  const auto* it = std::ranges::find(kAuras, id, &AuraRow::id);
  return it != std::end(kAuras) ? it : nullptr;
}

}  // namespace

bool StaticAura::IsAura(int id, bool item) {
  const AuraRow* row = Find(id);
  return row && (!item || row->item);
}

void StaticAura::Raise(const battle::Attribute& unit, ModifierSource::Kind kind, int id, int lv) {
  Halo* halo = Halo::Instance;
  const AuraRow* row = Find(id);
  if (!halo || !row) return;
  const ModifierSource source{kind, unit.UnitNumber(), id};
  halo->RemoveModifiers(source);
  const float v = StaticSkill::GetMaxSkillNum(id, lv);
  for (Halo::Stat stat : row->stats) halo->AddModifier(source, stat, row->sign * v);
  if (row->fea && StaticSkill::HasFea(unit, row->fea))
    halo->AddModifier(source, row->fea_stat, row->fea_amount);
}

void StaticAura::Withdraw(const battle::Attribute& unit, ModifierSource::Kind kind, int id) {
  if (Halo* halo = Halo::Instance) halo->RemoveModifiers({kind, unit.UnitNumber(), id});
}

void StaticAura::EquipSkillHalo(battle::StatGrant& grant, int id, int lv) {
  if (grant.moment() == battle::StatGrant::Moment::kResume || !IsAura(id, true)) return;
  battle::User& unit = grant.unit();
  unit.tal["halo" + std::to_string(id)] = lv;
  unit.Persist("tal");  // the hero's resume reads it back
  Raise(unit, ModifierSource::Kind::kItemAura, id, lv);
}

void StaticAura::CacheTalSkill(battle::StatGrant& hero, const battle::LearnedSkill& skill) {
  const std::optional<int> id = core::StaticSave::ToInt(platform::Json(skill.id));
  if (!id) return;
  if (skill.aura) {
    if (IsAura(*id, true)) Raise(hero.unit(), ModifierSource::Kind::kItemAura, *id, skill.lv);
    return;
  }
  if (const battle::SkillDef* row = battle::SkillBook::Current().Find(*id); row && row->type == 4)
    StaticTalent::AddTalSkill(hero, *row, skill.lv);
  else
    Raise(hero.unit(), ModifierSource::Kind::kAura, *id, skill.lv);
}

}  // namespace skills
