#include "skills/EffectRegistry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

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
    if (after &&
        std::ranges::any_of(EffectRegistry::At(Hook::kOrdinaryAttack), [&](const EffectRow& r) {
          const HitEffect* f = std::get_if<HitEffect>(&r.effect);
          return f && *f == OrdinaryKind && r.key == k;
        }))
      return true;
    if (k == key) after = true;
  }
  return false;
}

// Talent `id` of the striker makes its ordinary attack of kind `param`. An enemy walks its
// talents and the one held last decides; the player's side knows only the rows of any side.
void OrdinaryKind(const EffectRow& row, HitContext& hit) {
  if (!hit.attacker || !hit.attacker->HasTal(row.key)) return;
  if (hit.attacker->wtype == 1) {
    if (row.side == Side::kAny) hit.att_type = row.param;
    return;
  }
  if (!LaterKindHeld(*hit.attacker, row.key)) hit.att_type = row.param;
}

// Talent `id`: its value in percent is the chance that a hit does nothing. Once one talent
// made the hit immune, the next draws nothing.
void ChanceImmunity(const EffectRow& row, HitContext& hit) {
  if (hit.immune || !hit.target.HasTal(row.key)) return;
  const int r = hit.target.Random(1, 101);
  hit.immune = hit.target.TalValue(row.key) >= static_cast<float>(r);
}

// The holder's strength taken whole: a bar skill's num + num_lv × level (each taken whole), a
// talent's value, a buff's amount; none when the unit does not hold it.
std::optional<int64_t> WholeStrength(const EffectRow& row, const Attribute& unit) {
  switch (row.holder) {
    case Holder::kBarSkill: {
      const auto lv = unit.SkillBarLevel(row.id);
      const SkillDef* def = lv ? SkillBook::Current().Find(row.id) : nullptr;
      if (!def) return std::nullopt;
      return Whole(def->num) + Whole(def->num_lv) * static_cast<int64_t>(*lv);
    }
    case Holder::kBuff: {
      const auto amount = unit.BuffAmount(row.id);
      if (!amount) return std::nullopt;
      return StaticRun::TruncSat(*amount);
    }
    case Holder::kTalent:
    case Holder::kFeature:
      if (!unit.HasTal(row.key)) return std::nullopt;
      return StaticRun::TruncSat(unit.TalValue(row.key));
    default:
      return std::nullopt;
  }
}

// The hit goes back to the attacker as damage of kind `param`: a buff's amount as it is, a
// talent's or a bar skill's strength in percent of the hit (of what passed the shield once it
// took its part). Bar skills and buffs answer for the hero itself only.
void Reflect(const EffectRow& row, HitContext& hit) {
  if (!hit.attacker || (row.holder != Holder::kTalent && !HeroStruck(hit))) return;
  const auto strength = WholeStrength(row, hit.target);
  if (!strength) return;
  const int of = row.hook == Hook::kShieldAbsorbed ? hit.rest : hit.damage;
  const int64_t back =
      row.holder == Holder::kBuff ? *strength : static_cast<int64_t>(of) * *strength / 100;
  if (back >= 1) hit.attacker->DamageEntry(StaticRun::Sat(back), row.param, 1);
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

// Talent `id`: once the unit, still alive, is at or below `param` percent of its maximum life,
// the talent is spent and the unit gives itself buff `id`.
void LowLifeBuff(const EffectRow& row, HitContext& hit) {
  Attribute& unit = hit.target;
  if (!unit.HasTal(row.key) || unit.life <= 0) return;
  const int max = unit.GetMaxAttr(1);
  const int64_t pct = max > 0 ? static_cast<int64_t>(unit.life) * 100 / max : 0;
  if (pct > row.param) return;
  unit.tal.erase(row.key);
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
  if (heal.excess < 1 || !heal.target.HasTal(row.key)) return;
  const int n = StaticRun::TruncSat(static_cast<double>(heal.target.TalValue(row.key)) *
                                    static_cast<double>(heal.excess) / 100.0);
  if (Attribute* hero = heal.target.Hero()) hero->ShieldHandle(std::max(n, 1), 2);
}

// Talent `id` multiplies the shield's ceiling by `param`.
void ShieldCap(const EffectRow& row, HealContext& heal) {
  if (heal.target.HasTal(row.key))
    heal.cap = StaticRun::Sat(static_cast<int64_t>(heal.cap) * row.param);
}

// Skill `id` in the hero's bar: the enemy the player's turn was on grows more vulnerable by
// num + num_lv × level (num and num_lv taken whole).
void TurnVulnerability(const EffectRow& row, UnitContext& turn) {
  const auto strength = turn.other ? WholeStrength(row, *turn.other) : std::nullopt;
  if (!strength) return;
  Attribute& enemy = turn.unit;
  enemy.vulnerability = StaticRun::Sat(static_cast<int64_t>(enemy.vulnerability) + *strength);
  enemy.RefUser();
}

// Talent `id` of an enemy: its ordinary attack is `param` hits, each the talent's value times
// its attack.
void SplitAttack(const EffectRow& row, UnitContext& attack) {
  Attribute& enemy = attack.unit;
  if (!enemy.HasTal(row.key)) return;
  const float v = RowValue(row.id, TableInt(enemy.tal[row.key]));
  attack.hits = row.param;
  attack.hit = StaticRun::TruncSat(static_cast<double>(v) * enemy.GetMaxAttr(3));
}

// Talent `id` of an enemy: an attack of one hit lengthens the hero's cooldowns by `param` turns
// at the talent's value in percent of chance (one draw 1–100).
void LengthenCooldowns(const EffectRow& row, UnitContext& attack) {
  Attribute& enemy = attack.unit;
  if (attack.hits != 1 || !enemy.HasTal(row.key)) return;
  const float chance = RowValue(row.id, TableInt(enemy.tal[row.key]));
  if (static_cast<float>(Draw(1, 101)) <= chance)
    if (AttRunLv* run = AttRunLv::Instance) run->Skills().LengthenCooldowns(row.param);
}

// Talent `id` of an enemy: after its turn every active unit of the player's side takes the
// talent's value in percent of the enemy's attack (at least 1) as damage of kind `param`.
void Volley(const EffectRow& row, UnitContext& turn) {
  AttRunLv* run = AttRunLv::Instance;
  Attribute& enemy = turn.unit;
  if (!run || !run->RunOn() || !enemy.HasTal(row.key)) return;
  run->TalAtt(std::max(1, StaticRun::TruncSat(static_cast<double>(enemy.TalValue(row.key)) *
                                              enemy.GetMaxAttr(3) / 100)),
              row.param);
}

// The number of on-attack effect `id` when it is the one that fired.
std::optional<double> FiredNum(const EffectRow& row, const UnitContext& fired) {
  if (fired.id != row.key || !fired.other || !fired.record) return std::nullopt;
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
  if (fall.kept || !hero || !hero->HasTal(row.key)) return;
  hero->tal.erase(row.key);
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
  if (death.kept || !user || !user->HasTal(row.key)) return;
  const float amount = user->TalValue(row.key);
  user->Treatment(StaticRun::Sat(static_cast<int64_t>(user->GetMaxAttr(1)) * row.param / 100));
  user->life = std::max(user->life, 1);
  AttRunLv* run = AttRunLv::Instance;
  if (User* hero = run ? run->Hero() : user)
    Buff::BuffAdd(row.id, row.grant.ico, row.grant.type, hero->BuffRow(), nullptr, user,
                  row.grant.turns, amount, 0, 0, 0);
  user->tal.erase(row.key);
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
  if (!hero || !hero->HasTal(row.key)) return;
  if (static_cast<double>(hero->TalValue(row.key)) * 100 < Draw(0, 10000)) return;
  user->life = user->GetMaxAttr(1) / 2;
  user->RefUser();
  death.kept = true;
}

// The value of the dying enemy's skill `id` (its level from `tal`, 1 without), taken whole,
// when the skill's icon is the one dispatched.
std::optional<int> DeathValue(const EffectRow& row, UnitContext& death) {
  if (death.id != row.key) return std::nullopt;
  const Json& level = death.unit.tal.is_object() && death.unit.tal.contains(row.key)
                          ? death.unit.tal[row.key]
                          : Json(1);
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

using H = Holder;

// Within a hook, rows act in the order written.
const EffectRow kRows[] = {
    {523, Hook::kOrdinaryAttack, H::kTalent, OrdinaryKind, 4},                    // frost
    {527, Hook::kOrdinaryAttack, H::kTalent, OrdinaryKind, 2, {}, Side::kEnemy},  // poison
    {539, Hook::kOrdinaryAttack, H::kTalent, OrdinaryKind, 3, {}, Side::kEnemy},  // fire
    {540, Hook::kOrdinaryAttack, H::kTalent, OrdinaryKind, 1, {}, Side::kEnemy},  // lightning
    {9, Hook::kHitTaken, H::kTalent, ChanceImmunity},
    {555, Hook::kHitTaken, H::kTalent, ChanceImmunity},
    {324, Hook::kHitLanded, H::kBarSkill, Reflect, 4},  // frost
    {340, Hook::kHitLanded, H::kBuff, Reflect, 3},      // fire
    {1, Hook::kHitLanded, H::kBuff, LayerAbsorb},
    {4, Hook::kShieldAbsorbed, H::kTalent, Reflect, 6},  // pure
    {520, Hook::kHitSettled, H::kTalent, LowLifeBuff, 20, {360, 3, 3}},
    {328, Hook::kOverheal, H::kBarSkill, OverhealToEnergy},
    {67, Hook::kOverheal, H::kTalent, OverhealToShield},
    {13, Hook::kShieldGain, H::kTalent, ShieldCap, 2},
    {323, Hook::kPlayerTurn, H::kBarSkill, TurnVulnerability},
    {514, Hook::kEnemyAttack, H::kTalent, SplitAttack, 3},
    {515, Hook::kEnemyAttack, H::kTalent, LengthenCooldowns, 1},
    {525, Hook::kEnemyTurn, H::kTalent, Volley, 6},  // pure
    {554, Hook::kEnemyTurn, H::kTalent, Volley, 3},  // fire
    {60, Hook::kOnAttack, H::kOnAttack, DefenceShred},
    {63, Hook::kOnAttack, H::kOnAttack, AttackShare, 6},  // pure
    {66, Hook::kOnAttack, H::kOnAttack, Cleanse, 2},      // debuffs
    {15, Hook::kRevive, H::kFeature, FeatureRevive, 20, {81, 3, 4, 20015}},
    {33, Hook::kDeath, H::kTalent, LastStand, 15, {313, 3, 10}},
    {76, Hook::kDeath, H::kTalent, CompanionRescue},
    {507, Hook::kDeath, H::kEnemySkill, DeathCurse, 2},
    {504, Hook::kDeath, H::kEnemySkill, DeathRally, 2},
    {503, Hook::kDeath, H::kEnemySkill, DeathRally, 1},
};

constexpr size_t kHooks = static_cast<size_t>(Hook::kBuffEnd) + 1;

// The rows with their keys, grouped by hook once: a hit walks only its hook's rows and makes
// no text.
struct Table {
  std::vector<EffectRow> rows;
  std::array<std::span<const EffectRow>, kHooks> at{};

  Table() : rows(std::begin(kRows), std::end(kRows)) {
    for (EffectRow& r : rows)
      r.key = (r.holder == Holder::kFeature ? "fea" : "") + std::to_string(r.id);
    std::ranges::stable_sort(rows, {}, [](const EffectRow& r) { return r.hook; });
    // Sorted by hook, each hook's rows follow the previous hook's.
    size_t first = 0;
    for (size_t h = 0; h < kHooks; ++h) {
      size_t last = first;
      while (last < rows.size() && rows[last].hook == static_cast<Hook>(h)) ++last;
      at[h] = std::span<const EffectRow>(rows.data() + first, last - first);
      first = last;
    }
  }
};

const Table& TheTable() {
  static const Table table;
  return table;
}

}  // namespace

std::span<const EffectRow> EffectRegistry::Rows() {
  return TheTable().rows;
}

std::span<const EffectRow> EffectRegistry::At(Hook hook) {
  const size_t h = static_cast<size_t>(hook);
  return h < kHooks ? TheTable().at[h] : std::span<const EffectRow>{};
}

}  // namespace skills
