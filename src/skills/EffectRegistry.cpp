#include "skills/EffectRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "battle/Attribute.h"
#include "battle/StaticRun.h"
#include "skills/SkillBook.h"

namespace skills {

using battle::Attribute;
using battle::HealContext;
using battle::HitContext;
using battle::Hook;
using battle::StaticRun;

namespace {

std::string Key(const EffectRow& row) {
  return std::to_string(row.id);
}

// A table number as a whole one, truncated toward zero.
int64_t Whole(double v) {
  return StaticRun::TruncSat(v);
}

// The hero itself (not a companion) hit by an attacker.
bool HeroStruck(const HitContext& hit) {
  return hit.target.wtype == 1 && hit.target.call_type <= 0 && hit.attacker;
}

void OrdinaryKind(const EffectRow& row, HitContext& hit);

// Whether `unit` holds, after talent `key` in its talent order, another talent that changes
// the kind of its ordinary attack.
bool LaterKindHeld(const Attribute& unit, const std::string& key) {
  bool after = false;
  for (auto it = unit.tal.begin(); it != unit.tal.end(); ++it) {
    // A plain name: clang 14 cannot capture a structured binding in a lambda.
    const std::string& k = it.key();
    if (after && std::ranges::any_of(EffectRegistry::Rows(), [&](const EffectRow& r) {
          const HitEffect* f = std::get_if<HitEffect>(&r.effect);
          return f && *f == OrdinaryKind && Key(r) == k;
        }))
      return true;
    if (k == key) after = true;
  }
  return false;
}

// Talent `id` of the striker makes its ordinary attack of kind `param`. An enemy walks its
// talents and the one held last decides; the player's side knows only frost (523).
void OrdinaryKind(const EffectRow& row, HitContext& hit) {
  const std::string key = Key(row);
  if (!hit.attacker || !hit.attacker->HasTal(key)) return;
  if (hit.attacker->wtype == 1) {
    if (row.id == 523) hit.att_type = row.param;
    return;
  }
  if (!LaterKindHeld(*hit.attacker, key)) hit.att_type = row.param;
}

// Talent `id`: its value in percent is the chance that a hit does nothing. Once one talent
// made the hit immune, the next draws nothing.
void ChanceImmunity(const EffectRow& row, HitContext& hit) {
  const std::string key = Key(row);
  if (hit.immune || !hit.target.HasTal(key)) return;
  const int r = hit.target.Random(1, 101);
  hit.immune = hit.target.TalValue(key) >= static_cast<float>(r);
}

// Skill `id` in the hero's bar sends num + num_lv × level percent of the hit back to the
// attacker as damage of kind `param`.
void ReflectShare(const EffectRow& row, HitContext& hit) {
  if (!HeroStruck(hit)) return;
  const auto lv = hit.target.SkillBarLevel(row.id);
  if (!lv) return;
  const SkillDef* def = SkillBook::Current().Find(row.id);
  if (!def) return;
  const int64_t pct = Whole(def->num) + Whole(def->num_lv) * static_cast<int64_t>(*lv);
  const int back = StaticRun::Sat(static_cast<int64_t>(hit.damage) * pct / 100);
  if (back >= 1) hit.attacker->DamageEntry(back, row.param, 1);
}

// Buff `id` on the hero sends its amount back to the attacker as damage of kind `param`.
void ReflectBuff(const EffectRow& row, HitContext& hit) {
  if (!HeroStruck(hit)) return;
  const auto amount = hit.target.BuffAmount(row.id);
  if (!amount) return;
  const int back = StaticRun::TruncSat(*amount);
  if (back >= 1) hit.attacker->DamageEntry(back, row.param, 1);
}

// Buff `id`'s layers on an enemy or companion take the hit first, one point each.
void LayerAbsorb(const EffectRow& row, HitContext& hit) {
  if (hit.target.wtype == 1) return;
  const auto ceng = hit.target.BuffLayers(row.id);
  if (!ceng) return;
  const int before = hit.damage;
  hit.damage = std::max(0, StaticRun::Sat(static_cast<int64_t>(hit.damage) - *ceng));
  hit.target.BuffAddCeng(row.id, before, 2);
}

// Talent `id`: its value in percent of what went past the shield goes back to the attacker as
// damage of kind `param`.
void Thorns(const EffectRow& row, HitContext& hit) {
  const std::string key = Key(row);
  if (!hit.target.HasTal(key) || !hit.attacker) return;
  const int pct = StaticRun::TruncSat(hit.target.TalValue(key));
  const int thorns = StaticRun::Sat(static_cast<int64_t>(pct) * hit.rest / 100);
  if (thorns >= 1) hit.attacker->DamageEntry(thorns, row.param, 1);
}

// Talent `id`: once the unit, still alive, is at or below `param` percent of its maximum life,
// the talent is spent and the unit gives itself buff `id`.
void LowLifeBuff(const EffectRow& row, HitContext& hit) {
  Attribute& unit = hit.target;
  const std::string key = Key(row);
  if (!unit.HasTal(key) || unit.life <= 0) return;
  const int max = unit.GetMaxAttr(1);
  const int64_t pct = max > 0 ? static_cast<int64_t>(unit.life) * 100 / max : 0;
  if (pct > row.param) return;
  unit.tal.erase(key);
  unit.BuffSelf(row.id, row.grant.ico, row.grant.type, row.grant.turns);
}

// Skill `id` in the hero's bar turns overheal into energy, as far as the bar has room.
void OverhealToEnergy(const EffectRow& row, HealContext& heal) {
  Attribute& unit = heal.target;
  if (!unit.IsHero() || !unit.SkillBarLevel(row.id)) return;
  const int64_t room = static_cast<int64_t>(unit.GetMaxAttr(2)) - unit.neng;
  const int gain = StaticRun::Sat(
      std::clamp<int64_t>(std::min(room, heal.excess), 0, std::numeric_limits<int32_t>::max()));
  if (gain > 0) unit.SkillConsume(gain, 2);
  heal.excess = std::max<int64_t>(0, heal.excess - gain);
}

// Talent `id`: its value in percent of the overheal becomes the hero's shield, at least 1.
void OverhealToShield(const EffectRow& row, HealContext& heal) {
  const std::string key = Key(row);
  if (heal.excess < 1 || !heal.target.HasTal(key)) return;
  const int n = StaticRun::TruncSat(static_cast<double>(heal.target.TalValue(key)) *
                                    static_cast<double>(heal.excess) / 100.0);
  if (Attribute* hero = heal.target.Hero()) hero->ShieldHandle(std::max(n, 1), 2);
}

// Talent `id` multiplies the shield's ceiling by `param`.
void ShieldCap(const EffectRow& row, HealContext& heal) {
  if (heal.target.HasTal(Key(row)))
    heal.cap = StaticRun::Sat(static_cast<int64_t>(heal.cap) * row.param);
}

// Within a hook, rows act in the order written.
const EffectRow kRows[] = {
    {523, Hook::kOrdinaryAttack, OrdinaryKind, 4},  // frost
    {527, Hook::kOrdinaryAttack, OrdinaryKind, 2},  // poison
    {539, Hook::kOrdinaryAttack, OrdinaryKind, 3},  // fire
    {540, Hook::kOrdinaryAttack, OrdinaryKind, 1},  // lightning
    {9, Hook::kHitTaken, ChanceImmunity},
    {555, Hook::kHitTaken, ChanceImmunity},
    {324, Hook::kHitLanded, ReflectShare, 4},  // frost
    {340, Hook::kHitLanded, ReflectBuff, 3},   // fire
    {1, Hook::kHitLanded, LayerAbsorb},
    {4, Hook::kShieldAbsorbed, Thorns, 6},
    {520, Hook::kHitSettled, LowLifeBuff, 20, {360, 3, 3}},
    {328, Hook::kOverheal, OverhealToEnergy},
    {67, Hook::kOverheal, OverhealToShield},
    {13, Hook::kShieldGain, ShieldCap, 2},
};

}  // namespace

std::span<const EffectRow> EffectRegistry::Rows() {
  return kRows;
}

}  // namespace skills
