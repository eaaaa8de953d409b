#include "skills/EffectRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "battle/AttRunLv.h"
#include "battle/Attribute.h"
#include "battle/Buff.h"
#include "battle/Enemy.h"
#include "battle/RunSkills.h"
#include "battle/SkillBook.h"
#include "battle/StaticRun.h"
#include "battle/TableValue.h"
#include "battle/User.h"
#include "core/Tool.h"

namespace skills {

using battle::Attribute;
using battle::AttRunLv;
using battle::Buff;
using battle::Enemy;
using battle::HealContext;
using battle::HitContext;
using battle::Hook;
using battle::SkillBook;
using battle::SkillDef;
using battle::StaticRun;
using battle::TableInt;
using battle::UnitContext;
using battle::User;
using platform::Json;

namespace {

std::string Key(const EffectRow& row) {
  return (row.feature ? "fea" : "") + std::to_string(row.id);
}

// A draw as the units make it: from the shared services, the lowest value without them.
int Draw(int min, int max) {
  return core::Tool::Instance ? core::Tool::Instance->GetRandom(min, max) : min;
}

// The value of skill `id`'s row at level `lv`, in single precision; 0 without the row.
float RowValue(int id, int lv) {
  const SkillDef* def = SkillBook::Current().Find(id);
  return def ? Attribute::LevelValue(static_cast<float>(def->num), static_cast<float>(def->num_lv),
                                     lv)
             : 0.0f;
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

// Skill `id` in the hero's bar: the enemy the player's turn was on grows more vulnerable by
// num + num_lv × level (num and num_lv taken whole).
void TurnVulnerability(const EffectRow& row, UnitContext& turn) {
  if (!turn.other) return;
  const auto lv = turn.other->SkillBarLevel(row.id);
  const SkillDef* def = lv ? SkillBook::Current().Find(row.id) : nullptr;
  if (!def) return;
  Attribute& enemy = turn.unit;
  enemy.vulnerability = StaticRun::Sat(static_cast<int64_t>(enemy.vulnerability) + Whole(def->num) +
                                       Whole(def->num_lv) * *lv);
  enemy.RefUser();
}

// Talent `id` of an enemy: its ordinary attack is `param` hits, each the talent's value times
// its attack.
void SplitAttack(const EffectRow& row, UnitContext& attack) {
  Attribute& enemy = attack.unit;
  const std::string key = Key(row);
  if (!enemy.HasTal(key)) return;
  const float v = RowValue(row.id, TableInt(enemy.tal[key]));
  attack.hits = row.param;
  attack.hit = StaticRun::TruncSat(static_cast<double>(v) * enemy.GetMaxAttr(3));
}

// Talent `id` of an enemy: an attack of one hit lengthens the hero's cooldowns by `param` turns
// at the talent's value in percent of chance (one draw 1–100).
void LengthenCooldowns(const EffectRow& row, UnitContext& attack) {
  Attribute& enemy = attack.unit;
  const std::string key = Key(row);
  if (attack.hits != 1 || !enemy.HasTal(key)) return;
  const float chance = RowValue(row.id, TableInt(enemy.tal[key]));
  if (static_cast<float>(Draw(1, 101)) <= chance)
    if (AttRunLv* run = AttRunLv::Instance) run->Skills().LengthenCooldowns(row.param);
}

// Talent `id` of an enemy: after its turn every active unit of the player's side takes the
// talent's value in percent of the enemy's attack (at least 1) as damage of kind `param`.
void Volley(const EffectRow& row, UnitContext& turn) {
  AttRunLv* run = AttRunLv::Instance;
  Attribute& enemy = turn.unit;
  const std::string key = Key(row);
  if (!run || !run->RunOn() || !enemy.HasTal(key)) return;
  run->TalAtt(std::max(1, StaticRun::TruncSat(static_cast<double>(enemy.TalValue(key)) *
                                              enemy.GetMaxAttr(3) / 100)),
              row.param);
}

// The number of on-attack effect `id` when it is the one that fired.
std::optional<double> FiredNum(const EffectRow& row, const UnitContext& fired) {
  if (fired.id != Key(row) || !fired.other || !fired.record) return std::nullopt;
  const Json& rec = *fired.record;
  return rec.value("num", Json(0)).is_number() ? rec["num"].get<double>() : 0.0;
}

// On-attack effect `id`: the enemy struck loses its number in percent of its defence.
void DefenceShred(const EffectRow& row, UnitContext& fired) {
  const auto num = FiredNum(row, fired);
  if (!num) return;
  Attribute& enemy = *fired.other;
  enemy.def = StaticRun::Sat(static_cast<int64_t>(enemy.def) -
                             StaticRun::TruncSat(*num * enemy.GetMaxAttr(4) / 100));
  enemy.RefUser();
}

// On-attack effect `id`: the enemy struck takes its number in percent of the striker's attack
// as damage of kind `param`.
void AttackShare(const EffectRow& row, UnitContext& fired) {
  const auto num = FiredNum(row, fired);
  auto* enemy = dynamic_cast<Enemy*>(fired.other);
  auto* user = dynamic_cast<User*>(&fired.unit);
  if (!num || !enemy || !user) return;
  enemy->OrdinaryInjury(StaticRun::TruncSat(*num * user->GetMaxAttr(3) / 100), row.param, user, 0);
}

// On-attack effect `id`: the striker's first buff of kind `param` ends, and no further effect
// fires this attack.
void Cleanse(const EffectRow& row, UnitContext& fired) {
  auto* user = dynamic_cast<User*>(&fired.unit);
  if (!FiredNum(row, fired) || !user) return;
  for (Buff* b : Buff::List(user->BuffRow()))
    if (b->type == row.param) {
      b->Die();
      break;
    }
  fired.kept = true;
}

// Feature `id` of the hero: once, the fallen hero comes back with `param` % of its maximum
// life and gains the `grant` buff.
void FeatureRevive(const EffectRow& row, UnitContext& fall) {
  auto* hero = dynamic_cast<User*>(&fall.unit);
  const std::string key = Key(row);
  if (fall.kept || !hero || !hero->HasTal(key)) return;
  hero->tal.erase(key);
  hero->Persist("tal");
  hero->life = StaticRun::Sat(static_cast<int64_t>(hero->GetMaxAttr(1)) * row.param / 100);
  if (AttRunLv* run = AttRunLv::Instance)
    run->PlayAnim("Anim/Buff/18", hero->node() ? hero->node()->FindOrNull("User") : nullptr);
  Buff::BuffAdd(row.grant.buff, row.grant.ico, row.grant.type, hero->BuffRow(), nullptr, hero,
                row.grant.turns, 0, 0, 0, 0);
  fall.kept = true;
}

// Talent `id` of a player-side unit saves it from death once: it heals `param` % of its
// maximum life (and lives on at 1 at least), and the hero's bar gains buff `id` (`grant`) of
// the talent's strength.
void LastStand(const EffectRow& row, UnitContext& death) {
  auto* user = dynamic_cast<User*>(&death.unit);
  const std::string key = Key(row);
  if (death.kept || !user || !user->HasTal(key)) return;
  const float amount = user->TalValue(key);
  user->Treatment(StaticRun::Sat(static_cast<int64_t>(user->GetMaxAttr(1)) * row.param / 100));
  user->life = std::max(user->life, 1);
  AttRunLv* run = AttRunLv::Instance;
  if (User* hero = run ? run->Hero() : user)
    Buff::BuffAdd(row.id, row.grant.ico, row.grant.type, hero->BuffRow(), nullptr, user,
                  row.grant.turns, amount, 0, 0, 0);
  user->tal.erase(key);
  // Only the hero's talents live in the store.
  user->Persist("tal");
  user->Refresh();
  death.kept = true;
}

// Talent `id` of the hero: a fallen companion comes back with half its maximum life at the
// talent's value in percent of chance (one draw 0–9999 against value × 100).
void CompanionRescue(const EffectRow& row, UnitContext& death) {
  auto* user = dynamic_cast<User*>(&death.unit);
  if (death.kept || !user || user->IsHero()) return;
  AttRunLv* run = AttRunLv::Instance;
  Attribute* hero = run ? run->Hero() : nullptr;
  const std::string key = Key(row);
  if (!hero || !hero->HasTal(key)) return;
  if (static_cast<double>(hero->TalValue(key)) * 100 < Draw(0, 10000)) return;
  user->life = user->GetMaxAttr(1) / 2;
  user->RefUser();
  death.kept = true;
}

// The value of the dying enemy's skill `id` (its level from `tal`, 1 without), taken whole,
// when the skill's icon is the one dispatched.
std::optional<int> DeathValue(const EffectRow& row, UnitContext& death) {
  const std::string key = Key(row);
  if (death.id != key) return std::nullopt;
  const Json& level =
      death.unit.tal.is_object() && death.unit.tal.contains(key) ? death.unit.tal[key] : Json(1);
  return StaticRun::TruncSat(RowValue(row.id, TableInt(level, 1)));
}

// Skill `id` of a dying enemy: the first unit of the player's side gains that many layers of
// buff `id` (of kind `param`).
void DeathCurse(const EffectRow& row, UnitContext& death) {
  const auto v = DeathValue(row, death);
  AttRunLv* run = AttRunLv::Instance;
  User* target = v && run ? run->GetUser(1) : nullptr;
  if (!target) return;
  platform::Node* buffs = target->BuffRow();
  if (Buff* b = Buff::Find(buffs, row.id)) {
    b->AddCeng(*v, 1);
    return;
  }
  const SkillDef* def = SkillBook::Current().Find(row.id);
  Buff::BuffAdd(row.id, def ? def->ico : 0, row.param, buffs, nullptr, target, *v,
                static_cast<float>(*v), 0, 0, 0);
}

// Skill `id` of a dying enemy: every living slot enemy gains that much attack (`param` 1) or
// defence (2).
void DeathRally(const EffectRow& row, UnitContext& death) {
  const auto v = DeathValue(row, death);
  if (auto* enemy = dynamic_cast<Enemy*>(&death.unit); v && enemy)
    enemy->AddAllEnemy(row.param, *v);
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
    {323, Hook::kPlayerTurn, TurnVulnerability},
    {514, Hook::kEnemyAttack, SplitAttack, 3},
    {515, Hook::kEnemyAttack, LengthenCooldowns, 1},
    {525, Hook::kEnemyTurn, Volley, 6},  // pure
    {554, Hook::kEnemyTurn, Volley, 3},  // fire
    {60, Hook::kOnAttack, DefenceShred},
    {63, Hook::kOnAttack, AttackShare, 6},  // pure
    {66, Hook::kOnAttack, Cleanse, 2},      // debuffs
    {15, Hook::kRevive, FeatureRevive, 20, {81, 3, 4, 20015}, true},
    {33, Hook::kDeath, LastStand, 15, {313, 3, 10}},
    {76, Hook::kDeath, CompanionRescue},
    {507, Hook::kDeath, DeathCurse, 2},
    {504, Hook::kDeath, DeathRally, 2},
    {503, Hook::kDeath, DeathRally, 1},
};

}  // namespace

std::span<const EffectRow> EffectRegistry::Rows() {
  return kRows;
}

}  // namespace skills
