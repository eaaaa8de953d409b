#include "skills/StaticPassive.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string>

#include "battle/Enemy.h"
#include "battle/SkillDef.h"
#include "battle/User.h"
#include "skills/Skill.h"
#include "skills/StaticAura.h"
#include "skills/StaticSkill.h"

namespace skills {

using battle::ModifierSource;
using battle::SkillDef;
using battle::User;

namespace {

// What learning and each level-up give the owner's stats.
enum class Gain : uint8_t {
  kNone,
  kValue,  // the value (on learning) or the step (on a level-up)
  kWhole,  // the same taken whole
  kOnce,   // `once` on learning, whatever the level; level-ups give nothing
};

using SlotEffect = void (*)(Skill& slot, User& owner, battle::Enemy* enemy, float v);

struct PassiveRow {
  int id;
  Gain gain = Gain::kNone;
  std::initializer_list<int> codes{};
  float once = 0;
  bool noted = false;  // its level noted in the owner's `tal`, its aura raised
  SlotEffect turn = nullptr;
  SlotEffect kill = nullptr;
  bool mercenary_kill = true;  // the kill row acts in a mercenary's slots too
};

void Energy(Skill& /*slot*/, User& owner, battle::Enemy* /*enemy*/, float v) {
  owner.SkillConsume(StaticSkill::Whole(v), 2);
}

void Regenerate(Skill& slot, User& owner, battle::Enemy* /*enemy*/, float v) {
  owner.Treatment(
      StaticSkill::Whole(StaticSkill::NumMaxAtt(owner, v, static_cast<float>(slot.lv * 2), 3)));
}

void Toxin(Skill& slot, User& owner, battle::Enemy* enemy, float /*v*/) {
  const SkillDef* row = slot.Row();
  if (enemy && row && enemy->node())
    StaticSkill::SkillAddBuff(enemy->node()->FindOrNull("DeBuff"), *row, slot.lv, enemy, nullptr,
                              &owner, 0);
}

// Heals the owner by the value's whole part in percent of its maximum life.
void KillHeal(Skill& /*slot*/, User& owner, battle::Enemy* /*enemy*/, float v) {
  owner.Treatment(static_cast<int>(int64_t{owner.GetMaxAttr(1)} * StaticSkill::Whole(v) / 100));
}

// Maximum life or energy (one draw of two) grows by the value in percent of attack, as the
// slot's own gain.
void KillGrowth(Skill& slot, User& owner, battle::Enemy* /*enemy*/, float v) {
  const int roll = owner.Random(1, 3);
  slot.AddOwnerStat(roll == 1 ? 3 : 4, static_cast<float>(StaticSkill::Whole(StaticSkill::NumMaxAtt(
                                           owner, v, static_cast<float>(slot.lv), 3))));
}

const PassiveRow kPassives[] = {
    {309, Gain::kWhole, {15}},
    {310, Gain::kWhole, {4}},
    {311, Gain::kWhole, {16}},
    {327, Gain::kWhole, {7}},
    {342, Gain::kValue, {32}},
    {343, Gain::kValue, {5}},
    {346, Gain::kValue, {31}},
    {324, Gain::kOnce, {32}, 3},
    {534, Gain::kOnce, {7, 25}, 30},
    {55, Gain::kNone, {}, 0, true},
    {347, Gain::kNone, {}, 0, true},
    {350, Gain::kNone, {}, 0, true},
    {523, Gain::kNone, {}, 0, true},
    {307, Gain::kNone, {}, 0, false, Energy},
    {308, Gain::kNone, {}, 0, false, Regenerate},
    {501, Gain::kNone, {}, 0, false, Toxin},
    {502, Gain::kNone, {}, 0, false, Toxin},
    {329, Gain::kNone, {}, 0, false, nullptr, KillHeal},
    {306, Gain::kNone, {}, 0, false, nullptr, KillGrowth, false},
};

const PassiveRow* Find(int id) {
  const auto* it = std::ranges::find(kPassives, id, &PassiveRow::id);
  return it != std::end(kPassives) ? it : nullptr;
}

float Value(const Skill& slot) {
  const SkillDef* row = slot.Row();
  return row ? StaticSkill::LevelNum(static_cast<float>(row->num), static_cast<float>(row->num_lv),
                                     slot.lv)
             : 0.0f;
}

void Give(Skill& slot, bool learning) {
  const PassiveRow* row = Find(slot.id);
  const SkillDef* def = slot.Row();
  User* owner = slot.Owner();
  if (!row || !def || !owner || !slot.Passive()) return;
  if (row->noted) {
    owner->tal[std::to_string(slot.id)] = slot.lv;
    owner->Persist("tal");
    StaticAura::Raise(*owner, ModifierSource::Kind::kAura, slot.id, slot.lv);
  }
  float amount = 0;
  switch (row->gain) {
    case Gain::kNone:
      return;
    case Gain::kOnce:
      amount = learning ? row->once : 0;
      break;
    case Gain::kValue:
    case Gain::kWhole:
      amount = learning ? Value(slot) : static_cast<float>(def->num_lv);
      if (row->gain == Gain::kWhole) amount = static_cast<float>(StaticSkill::Whole(amount));
      break;
  }
  if (amount == 0) return;
  for (int code : row->codes) slot.AddOwnerStat(code, amount);
}

}  // namespace

void StaticPassive::Learned(Skill& slot) {
  Give(slot, true);
}

void StaticPassive::Raised(Skill& slot) {
  Give(slot, false);
}

void StaticPassive::Removed(Skill& slot) {
  const PassiveRow* row = Find(slot.id);
  User* owner = slot.Owner();
  if (!row || !row->noted || !owner) return;
  owner->tal.erase(std::to_string(slot.id));
  owner->Persist("tal");
  StaticAura::Withdraw(*owner, ModifierSource::Kind::kAura, slot.id);
}

void StaticPassive::Turn(Skill& slot, battle::Enemy* enemy) {
  const PassiveRow* row = Find(slot.id);
  User* owner = slot.Owner();
  if (row && row->turn && owner) row->turn(slot, *owner, enemy, Value(slot));
}

void StaticPassive::Kill(Skill& slot, bool hero) {
  const PassiveRow* row = Find(slot.id);
  User* owner = slot.Owner();
  if (row && row->kill && owner && (hero || row->mercenary_kill) && slot.Passive())
    row->kill(slot, *owner, nullptr, Value(slot));
}

std::vector<int> StaticPassive::Ids() {
  std::vector<int> ids;
  for (const PassiveRow& row : kPassives) ids.push_back(row.id);
  return ids;
}

}  // namespace skills
