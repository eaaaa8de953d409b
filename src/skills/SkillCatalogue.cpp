#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "battle/AttRunLv.h"
#include "battle/AudioAtt.h"
#include "battle/Buff.h"
#include "battle/Enemy.h"
#include "battle/SkillHooks.h"
#include "battle/StaticRun.h"
#include "battle/StaticUser.h"
#include "battle/User.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "platform/Engine.h"
#include "skills/Skill.h"
#include "skills/StaticSkill.h"

namespace skills {

using battle::SkillDef;

namespace {

using battle::Buff;
using battle::Enemy;
using battle::User;

// Damage kinds.
constexpr int kLightning = 1, kFire = 3, kCold = 4, kPhysical = 8;
// Buff kinds.
constexpr int kHarmful = 2, kHelpful = 3;

// One use of a skill: its values at the level and who its effects reach.
struct Cast {
  const SkillDef& skill;
  int lv;
  User& user;
  Enemy* enemy;
  // Null when the use comes from an on-hit trigger, so test it before touching a cooldown.
  Skill* trskill;
  // The skill's first and second value at lv, filled in by SkillClickRun before any effect runs.
  float r = 0, u = 0;
  float I = 0;  // r percent of the caster's attack
  // Set together with ben_row before the first effect, and it may be the caster itself. Effects
  // use it without a null test.
  User* ben = nullptr;
  platform::Node* ben_row = nullptr;
  // The last hit: damage dealt and whether it killed.
  int dealt = 0;
  bool killed = false;

  // The stat kinds used here are 1 for maximum life, 3 for attack and 4 for defence.
  int Att() const { return user.GetMaxAttr(3); }
  // att × (int)n / 100 in integers.
  int AttPercent(float n) const {
    // The percent loses its fraction before the 64-bit product is divided: attack 200 at 12.5
    // percent gives 200 × 12 / 100 = 24.
    return battle::StaticRun::Sat(int64_t{Att()} * StaticSkill::Whole(n) / 100);
  }
  // The upper bound is exclusive. In Chance, 30 percent therefore wins on the rolls 1 to 30, 0
  // percent never wins and 100 percent always does.
  int Roll() const { return user.Random(1, 101); }
  // A chance in percent against a roll of 1–100.
  bool Chance(float percent) const { return percent >= static_cast<float>(Roll()); }
  // Talent skill `id`'s strength, none when the caster has not learned it.
  std::optional<float> Tal(int id) const {
    // An unlearned talent gives nullopt rather than 0, so callers can skip its effect and its roll
    // altogether.
    std::optional<int> k = StaticSkill::TalLevel(user, id);
    if (!k) return std::nullopt;
    return StaticSkill::GetTalNum(id, *k);
  }
  bool Fea(int n) const { return StaticSkill::HasFea(user, n); }
  int Duration(int d) const { return StaticSkill::Duration(skill, d); }

  // Both results are cleared first, so a cast without a target leaves 0 and false instead of an
  // earlier hit's numbers. Each call overwrites them: after several hits dealt holds the last one,
  // not the sum.
  void Hit(int amount, int kind, int fatal = 0) {
    dealt = 0;
    killed = false;
    if (!enemy) return;
    const auto [d, died] = enemy->OrdinaryInjury(amount, kind, &user, fatal);
    dealt = d;
    killed = died != 0;
  }
  void Heal(User& who, float amount) const { who.Treatment(StaticSkill::Whole(amount)); }
  void Shield(float points) const { StaticSkill::HdCeng(user, points); }
  // A helpful buff on the beneficiary's row, owned by `owner`.
  void SelfBuff(int id, float value, int turns, User& owner, float num_c = 0) const {
    // Goes through SkillBuffRun, so when the row already has a buff of this id only its turns are
    // set again and the new value is dropped. Use GiveBuff or BuffAdd where the value has to
    // follow.
    StaticSkill::SkillBuffRun(id, skill.ico, kHelpful, ben_row, value, nullptr, &owner, turns,
                              num_c, 0, 0);
  }
  void Debuff(Enemy& target, int id, int ico, float value, int turns) const {
    StaticSkill::SkillBuffRun(id, ico, kHarmful, target.DeBuffRow(), value, &target, &user, turns,
                              0, 0, 1);
  }
  // Aims at the cast's own target and does nothing without one. ShadowStep uses the other overload
  // to reach several enemies.
  void Debuff(int id, int ico, float value, int turns) const {
    if (enemy) Debuff(*enemy, id, ico, value, turns);
  }
};

int Whole(float v) {
  return StaticSkill::Whole(v);
}
float F(int v) {
  return static_cast<float>(v);
}

// ---- Run and item skills: rows of a few families ----

// What a row's buff is worth.
enum class Value { kR, kRWhole, kU, kFixed };
// Who a row's heal reaches and what it is a percent of.
enum class HealOf { kCasterStat, kBenStat, kCasterAtt, kDealt, kBenMaxLife };

// The settings of one table row. Rows name only the fields they change, and designated
// initializers must keep the order of declaration here, so moving a field breaks the rows that set
// it.
struct Params {
  int kind = 0;   // damage kind
  float n = 0;    // an attack multiple, a fixed buff value
  int stat = 0;   // stat kind of a percent heal or poison
  int floor = 0;  // the floor per level
  int buff = 0;   // 0: the skill's own id
  int ico = 0;    // 0: the skill's icon
  int turns = 0;  // 0: the row's time
  Value value = Value::kR;
  HealOf heal = HealOf::kCasterStat;
  int fea = 0;              // only with this feature
  bool chance = false;      // only when u ≥ a roll
  bool owner_ben = false;   // the beneficiary owns the buff, not the caster
  bool with_u = false;      // the second value as the buff's second value
  bool first_only = false;  // the first harmful buff only
};

using Family = void (*)(Cast&, const Params&);

float BuffValue(const Cast& c, const Params& p) {
  switch (p.value) {
    case Value::kR:
      return c.r;
    case Value::kRWhole:
      return F(Whole(c.r));
    case Value::kU:
      return c.u;
    case Value::kFixed:
      return p.n;
  }
  return 0;
}
int BuffId(const Cast& c, const Params& p) {
  return p.buff ? p.buff : c.skill.id;
}
int BuffIco(const Cast& c, const Params& p) {
  return p.ico ? p.ico : c.skill.ico;
}

void DamageI(Cast& c, const Params& p) {
  c.Hit(Whole(c.I), p.kind);
}
void DamageAttPercent(Cast& c, const Params& p) {
  c.Hit(c.AttPercent(c.r), p.kind);
}
// n is a multiple of the attack, not a percent: 2 deals twice the attack.
void DamageAttTimes(Cast& c, const Params& p) {
  c.Hit(battle::StaticRun::TruncSat(static_cast<double>(c.Att()) * p.n), p.kind);
}

// The floor grows with the level: floor 2 at level 4 heals at least 8. Both stat heals measure the
// caster's stat, even when the beneficiary receives the life; only kBenMaxLife measures the
// beneficiary.
void HealFamily(Cast& c, const Params& p) {
  switch (p.heal) {
    case HealOf::kCasterStat:
      c.Heal(c.user, StaticSkill::NumMaxAtt(c.user, c.r, F(c.lv * p.floor), p.stat));
      break;
    case HealOf::kBenStat:
      c.Heal(*c.ben, StaticSkill::NumMaxAtt(c.user, c.r, F(c.lv * p.floor), p.stat));
      break;
    case HealOf::kCasterAtt:
      // This heal takes its percent from u, because r already sets the damage in the row before
      // it.
      c.Heal(c.user, F(c.AttPercent(c.u)));
      break;
    case HealOf::kDealt:
      // Needs a damage row of the same id earlier in the table, as 301 has; otherwise dealt is
      // still 0.
      c.Heal(c.user, F(c.dealt));
      break;
    case HealOf::kBenMaxLife:
      c.Heal(*c.ben, F(battle::StaticRun::Sat(int64_t{c.ben->GetMaxAttr(1)} * Whole(c.r) / 100)));
      break;
  }
}

void SelfBuff(Cast& c, const Params& p) {
  c.SelfBuff(BuffId(c, p), BuffValue(c, p), c.Duration(p.turns), p.owner_ben ? *c.ben : c.user,
             p.with_u ? c.u : 0);
}

// A helpful buff made anew or refreshed with its value (not only its turns).
void GiveBuff(Cast& c, const Params& p) {
  Buff::BuffAdd(BuffId(c, p), BuffIco(c, p), kHelpful, c.ben_row, nullptr, &c.user,
                c.Duration(p.turns), BuffValue(c, p), 0, 0, 0);
}

void Debuff(Cast& c, const Params& p) {
  // The roll comes before the target test inside Cast::Debuff, so a chance row draws a random
  // number even when there is no enemy.
  if (p.chance && !c.Chance(c.u)) return;
  c.Debuff(BuffId(c, p), BuffIco(c, p), BuffValue(c, p), c.Duration(p.turns));
}

// Poison or bleeding of a percent of the caster's attack, with a floor per level.
void Dot(Cast& c, const Params& p) {
  // With floor 5 at level 3 the amount is at least 15: attack 100 at 10 percent gives 10 and is
  // raised to 15, attack 200 gives 20. Toxin adds it to a buff of the same id that is already
  // running.
  if (!c.enemy) return;
  StaticSkill::Toxin(Whole(StaticSkill::NumMaxAtt(c.user, c.r, F(c.lv * p.floor), p.stat)),
                     *c.enemy, &c.user, p.buff, p.ico);
}

// Harmful buffs off the beneficiary's row: all of them, or the first.
void Cleanse(Cast& c, const Params& p) {
  for (Buff* b : Buff::List(c.ben_row)) {
    if (b->type != kHarmful) continue;
    b->Die();
    // Helpful buffs are passed over without counting, so this stops after the first harmful one
    // wherever it stands in the row.
    if (p.first_only) return;
  }
}

// The null enemyrun selects the branch of AllSkillRun in which the user strikes the enemy.
void Shared(Cast& c, const Params&) {
  StaticSkill::AllSkillRun(c.skill, c.lv, c.Duration(0), c.enemy, nullptr, c.user);
}

// The summon function is a template argument, so each instance has the plain Family signature that
// the table stores.
template <void (*Raise)(User&, const SkillDef&, int)>
void Summon(Cast& c, const Params&) {
  Raise(c.user, c.skill, c.lv);
}

// ---- Run skills with a rule of their own ----

void RefreshEnemy(Cast& c) {
  // Called after an effect has written the enemy's fields directly. It does not test the pointer,
  // so callers return early without a target.
  c.enemy->UserRef();
}

void ArmourBreak(Cast& c, const Params&) {  // 302
  if (!c.enemy) return;
  // Attack 200 at 10 percent takes 20 + 5 = 25 off add_def. The damage row of 302 comes first, so
  // its hit still meets the old armour.
  c.enemy->add_def -= Whole(StaticSkill::NumMaxAtt(c.user, c.r, 1, 3)) + 5;
  RefreshEnemy(c);
}

void SwapAttDef(Cast& c, const Params&) {  // 303
  if (!c.enemy) return;
  // Both values are copied before either is overwritten. Attack ends up at least 1: an enemy with
  // attack 40 and defence 0 gets attack 1 and defence 40.
  const int old_att = c.enemy->att, old_def = c.enemy->def;
  c.enemy->att = old_def < 2 ? 1 : old_def;
  c.enemy->def = old_att;
  RefreshEnemy(c);
}

void StealArmour(Cast& c, const Params&) {  // 304
  if (!c.enemy) return;
  // The larger of r percent of the enemy's defence and 3 per level: defence 200 at 10 percent and
  // level 5 gives max(20, 15) = 20. The enemy loses the whole part, while the helpful buff carries
  // x itself.
  const float x = std::max(c.r * F(c.enemy->GetMaxAttr(4)) / 100, F(c.lv * 3));
  c.enemy->add_def -= Whole(x);
  RefreshEnemy(c);
  Buff::BuffAdd(c.skill.id, c.skill.ico, kHelpful, c.ben_row, nullptr, &c.user, c.Duration(0), x, 0,
                0, 0);
}

void HalveArmour(Cast& c, const Params&) {  // 313
  if (!c.enemy) return;
  const int def = c.enemy->GetMaxAttr(4);
  // Takes half the defence, rounded down, but never less than 5: 31 loses 15, and 9 loses 5.
  c.enemy->add_def -= def < 10 ? 5 : def / 2;
  RefreshEnemy(c);
}

void LifeToEnergy(Cast& c, const Params&) {  // 314
  // Spends at most 30 life and leaves at least 1: life 31 spends 30, life 12 spends 11, and life 1
  // spends nothing and ends here.
  const int n = c.user.life > 30 ? 30 : c.user.life - 1;
  if (n <= 0) return;
  c.user.LifeDel(n, "-");
  c.user.SkillConsume(Whole(c.r * F(n)), 2);
}

void DoublePoison(Cast& c, const Params&) {  // 316
  if (!c.enemy) return;
  // Adding the buff's own count to itself doubles it, so 12 becomes 24. Without buff 501 on the
  // enemy nothing happens.
  if (Buff* b = Buff::Find(c.enemy->DeBuffRow(), 501)) b->AddCeng(b->ceng, 1);
}

void Recoil(Cast& c, const Params&) {  // 317
  c.Hit(Whole(c.I), kPhysical);
  // The caster takes the full computed I, not what the enemy really lost, and is spared when the
  // hit killed or there was no target.
  if (c.enemy && !c.killed) c.user.GetInjury(Whole(c.I), kPhysical, 1, nullptr);
}

void Execute(Cast& c, const Params&) {  // 318
  if (!c.enemy) return;
  // Below 30 percent life r is tripled. Cross-multiplying in 64 bits avoids a rounded percentage:
  // 29 of 100 compares 2900 < 3000 and triples, while exactly 30 does not.
  const float r =
      int64_t{c.enemy->life} * 100 < int64_t{c.enemy->GetMaxAttr(1)} * 30 ? c.r * 3 : c.r;
  c.Hit(c.AttPercent(r), kPhysical);
}

void SilenceTurns(Cast& c, const Params&) {  // 319
  // Here r is the number of turns, not a strength. A value below 1 becomes 0, and Duration then
  // falls back to the skill's own time.
  c.Debuff(c.skill.id, c.skill.ico, 0, c.Duration(Whole(c.r)));
}

void BurstPoison(Cast& c, const Params&) {  // 325
  if (!c.enemy) return;
  Buff* b = Buff::Find(c.enemy->DeBuffRow(), 501);
  if (!b) return;
  // The count is copied before Die ends the buff. With 12 stacks and r 5 the burst is 60.
  const int64_t stacks = b->ceng;
  b->Die();
  c.enemy->GetInjury(battle::StaticRun::Sat(stacks * Whole(c.r)), 2, 1, nullptr);
}

void Disengage(Cast& c, const Params&) {  // 326
  if (c.enemy) c.enemy->AttRun(0);
}

// One effect of a skill. SkillClickRun tests p.fea before calling fn, so the families themselves
// ignore it.
struct Row {
  int id;
  Family fn;
  Params p;
};

// Rows of one id run in order; a hit's result is there for the rows after it.
const Row kRows[] = {
    {14, SelfBuff, {}},
    {27, SelfBuff, {}},
    {46, SelfBuff, {}},
    {63, SelfBuff, {}},
    {73, SelfBuff, {}},
    {40, Debuff, {.value = Value::kRWhole}},
    {25, Summon<StaticSkill::SummonSkeleton>, {}},
    {39, Summon<StaticSkill::SummonDragon>, {}},
    {301, DamageI, {.kind = kPhysical}},
    {301, HealFamily, {.heal = HealOf::kDealt}},
    {302, DamageAttTimes, {.kind = kPhysical, .n = 1}},
    {302, ArmourBreak, {}},
    {303, SwapAttDef, {}},
    {304, StealArmour, {}},
    {305, Dot, {.stat = 3, .floor = 5, .buff = 501, .ico = 150}},
    {308, HealFamily, {.stat = 3, .floor = 2}},
    {312, HealFamily, {.stat = 1, .floor = 10}},
    {313, HalveArmour, {}},
    {314, LifeToEnergy, {}},
    {316, DoublePoison, {}},
    {317, Recoil, {}},
    {318, Execute, {}},
    {319, DamageAttTimes, {.kind = kPhysical, .n = 2}},
    {319, SilenceTurns, {}},
    {320, Shared, {}},
    {321, Cleanse, {}},
    {322, GiveBuff, {}},
    {325, BurstPoison, {}},
    {326, DamageI, {.kind = kPhysical}},
    {326, Disengage, {}},
    {330, DamageAttTimes, {.kind = kCold, .n = 1}},
    {330, Debuff, {.value = Value::kRWhole}},
    {336, Dot, {.stat = 3, .floor = 10, .buff = 502, .ico = 21}},
    {338, Summon<StaticSkill::SummonWolf>, {}},
    {339, DamageAttPercent, {.kind = kLightning}},
    {339, Debuff, {.ico = 369, .turns = 2, .value = Value::kRWhole}},
    {340, SelfBuff, {}},
    {341, DamageAttPercent, {.kind = kFire}},
    {344, DamageAttPercent, {.kind = kLightning}},
    {344, Debuff, {.ico = 369, .turns = 3, .value = Value::kRWhole, .chance = true}},
    {345, HealFamily, {.stat = 3, .floor = 8, .heal = HealOf::kBenStat}},
    {345, Cleanse, {.fea = 6, .first_only = true}},
    {348, SelfBuff, {.turns = 5, .owner_ben = true}},
    {349, HealFamily, {.stat = 1, .floor = 10}},
    {349, SelfBuff, {.with_u = true}},
    {351, DamageAttPercent, {.kind = kLightning}},
    {351, HealFamily, {.heal = HealOf::kCasterAtt}},
    {352, HealFamily, {.heal = HealOf::kBenMaxLife}},
    {352, SelfBuff, {.turns = 3, .fea = 16, .owner_ben = true}},
    {354, SelfBuff, {}},
    {531, Shared, {}},
    {535, DamageI, {.kind = kPhysical}},
    {550, DamageI, {.kind = kFire}},
    {550, Debuff, {.n = 30, .turns = 4, .value = Value::kFixed}},
    {552, DamageI, {.kind = kFire}},
    {552, SelfBuff, {.turns = 4, .value = Value::kU, .owner_ben = true}},
};

// ---- Class skills shaped by talents and features ----

// max(1, defence × 15 / 100): what feature 1 adds to a shield.
int Fea1Shield(const Cast& c) {
  return std::max(1, c.user.GetMaxAttr(4) * 15 / 100);
}

// Adds up to three parts and grants them as one shield, so the fraction is dropped once. Talent 7
// measures the battle hero's maximum life, not the caster's, because no unit is passed to
// NumMaxAtt; its level is the floor, and the whole amount when there is no hero.
void IronWall(Cast& c) {  // 1
  float points = c.r;
  if (std::optional<int> k = StaticSkill::TalLevel(c.user, 7))
    points += StaticSkill::NumMaxAtt(StaticSkill::GetTalNum(7, *k), F(*k), 1, nullptr);
  if (c.Fea(1)) points += F(Fea1Shield(c));
  c.Shield(points);
}

void Whirlwind(Cast& c) {  // 2
  std::optional<float> six = c.Tal(17);
  // Rolled once per cast, and only with talent 17 learned.
  const int hits = six && c.Chance(*six) ? 6 : 3;
  std::optional<float> bleed = c.Tal(6);
  float b = 0;
  for (int i = 0; i < hits; ++i) {
    c.Hit(Whole(c.I), kPhysical);
    // A kill ends the cast at once, skipping the remaining hits and the bleeding.
    if (c.killed) return;
    // The bleeding gathers a percent of what each hit really dealt: three hits of 40 at 10 percent
    // give 12.
    if (bleed) b += *bleed * F(c.dealt) / 100;
  }
  // A set bleed proves that talent 6 has a level, so the optional can be read without a test. That
  // level is the least the bleeding can be.
  if (bleed) b = std::max(b, F(*StaticSkill::TalLevel(c.user, 6)));
  if (b > 0 && c.enemy) StaticSkill::Toxin(Whole(b), *c.enemy, nullptr, 502, 21);
}

void ShadowStrike(Cast& c) {  // 3
  c.Hit(Whole(c.I), kPhysical);
  const int d = c.dealt;
  if (std::optional<float> t = c.Tal(21); t && c.Chance(*t) && c.enemy)
    Buff::BuffAdd(507, 10, kHarmful, c.enemy->DeBuffRow(), c.enemy, nullptr, 0, 3, 0, 0, 1);
  // Fired from an on-hit trigger there is no slot whose cooldown could be cleared.
  if (std::optional<float> t = c.Tal(20); t && c.Chance(*t) && c.trskill) c.trskill->ClearCooling();
  // The talent's level itself is the amount, with no roll and no strength lookup.
  if (std::optional<int> k = StaticSkill::TalLevel(c.user, 31)) c.user.SkillConsume(*k, 2);
  // The shield is a percent of the damage dealt, at least 1: 80 dealt at 15 percent gives 12.
  if (std::optional<int> k = StaticSkill::TalLevel(c.user, 34))
    c.Shield(F(std::max(1, d * Whole(StaticSkill::GetTalNum(34, *k)) / 100)));
  if (c.Fea(2)) c.SelfBuff(3, c.r, 4, c.user);
  c.user.SpeCk(1);
}

void Fortitude(Cast& c) {  // 10
  const int max_life = c.user.GetMaxAttr(1);
  if (std::optional<float> t = c.Tal(11)) c.Heal(c.user, F(max_life * Whole(*t) / 100));
  // Works from the skill's own time, since talent 18 lengthens it by 2: a time of 3 becomes 5. The
  // same talent adds a shield of a tenth of maximum life, so 450 life gives 45.
  int turns = c.skill.time;
  if (c.Tal(18)) {
    c.Shield(F(max_life / 10 + (c.Fea(1) ? Fea1Shield(c) : 0)));
    turns += 2;
  }
  Buff::BuffAdd(10, c.skill.ico, kHelpful, c.ben_row, nullptr, &c.user, turns, c.r, 0, 0, 0);
}

void Venom(Cast& c) {  // 19
  float r = c.r;
  // r is already a poison amount, not a percent of attack. Talent 22 adds a share of attack, at
  // least 1: r 12 with 5 percent of attack 200 gives 22.
  if (std::optional<float> t = c.Tal(22)) r += std::max(1.0f, *t * F(c.Att()) / 100);
  if (c.enemy) StaticSkill::Toxin(Whole(r), *c.enemy, &c.user, 501, 150);
  c.user.SpeCk(1);
}

void ShadowStep(Cast& c) {  // 29
  const int turns = c.Duration(0);
  // Comes before the battle lookup, so the beneficiary gets the buff even when no battle is
  // running.
  Buff::BuffAdd(29, c.skill.ico, kHelpful, c.ben_row, nullptr, &c.user, turns, c.r, 0, 0, 0);
  battle::AttRunLv* run = battle::AttRunLv::Instance;
  if (!run) return;
  auto curse = [&](Enemy* e) {
    // The curse has an id of its own, apart from the helpful buff 29, and skips empty slots and
    // enemies whose isAtt is off.
    if (e && e->isAtt) c.Debuff(*e, 10029, c.skill.ico, c.r, turns);
  };
  // While the boss is shown it is the only one cursed; the four slots are not looked at.
  if (run->BossShown()) {
    curse(run->BossEnemy());
    return;
  }
  for (const char* slot : {"Y1", "Y2", "Y3", "Y4"}) curse(run->SlotEnemy(slot));
}

void BoneSpear(Cast& c) {  // 42
  c.Hit(Whole(c.I), kPhysical);
  // The poison follows the damage dealt, so the hit must come first: 90 dealt at 10 percent gives
  // 9, and a hit that deals 0 still gives 1.
  if (std::optional<float> t = c.Tal(43); t && c.enemy)
    StaticSkill::Toxin(Whole(std::max(1.0f, *t * F(c.dealt) / 100)), *c.enemy, &c.user, 501, 150);
}

void HolyStrike(Cast& c) {  // 52
  c.Hit(Whole(c.I) + (c.Fea(11) ? c.Att() / 2 : 0), 6);
  const int d = c.dealt;
  if (std::optional<float> t = c.Tal(54); t && c.Chance(*t)) c.user.SkillConsume(20, 2);
  if (std::optional<float> t = c.Tal(57)) c.Heal(c.user, F(d * Whole(*t) / 100));
  // The talent's strength is only the chance; the debuff's value is the whole part of the skill's
  // own r.
  if (std::optional<float> t = c.Tal(61); t && c.Chance(*t)) c.Debuff(61, 84, F(Whole(c.r)), 4);
  std::optional<float> t64 = c.Tal(64);
  // Talent 64 also needs skill 63 among the caster's active skills. The shield goes to the
  // battle's hero, whoever struck, and is a percent of the damage: 12 percent of 50 gives 6.
  if (t64 && c.user.activeSkill.is_object() && c.user.activeSkill.contains("63"))
    if (battle::AttRunLv* run = battle::AttRunLv::Instance; run && run->Hero())
      StaticSkill::HdCeng(*run->Hero(), *t64 * F(d) / 100);
}

void HealingLight(Cast& c) {  // 53
  c.Heal(*c.ben, StaticSkill::NumMaxAtt(c.user, c.r, F(c.lv * 5), 1));
  // Owned by the beneficiary rather than the caster, and added with BuffAdd.
  if (std::optional<float> t = c.Tal(59))
    Buff::BuffAdd(59, 138, kHelpful, c.ben_row, nullptr, c.ben, 5, *t, 0, 0, 0);
}

void Unyielding(Cast& c) {  // 69
  // u is used twice: as the buff's second value here and as the percent of maximum life healed
  // below.
  c.SelfBuff(69, c.r, c.Duration(0), c.user, c.u);
  c.Heal(c.user, StaticSkill::NumMaxAtt(c.user, c.u, 1, 1));
  // Needs an id other than 69: under the same id SkillBuffRun would find the buff just made and
  // only reset its turns.
  if (c.Fea(14)) c.SelfBuff(20014, c.r, 3, c.user);
}

void Finisher(Cast& c) {  // 71
  const int charges = c.user.engine().store().GetInt32("spe_num2");
  // Base 300 percent plus the whole part of r per charge: 4 charges at r 25 give 400, so attack 50
  // hits for 200.
  const int64_t percent = int64_t{charges} * Whole(c.r) + 300;
  c.Hit(battle::StaticRun::Sat(int64_t{c.Att()} * percent / 100), kPhysical, c.Fea(12) ? 20 : 0);
  // Uses the count read at the start, so the charges taken are exactly those that went into the
  // hit.
  c.user.SpeCk(-charges);
  if (std::optional<float> t = c.Tal(72); t && c.Chance(*t)) c.Debuff(72, 202, F(Whole(c.r)), 3);
}

struct ClassSkill {
  int id;
  void (*fn)(Cast&);
};
// None of these ids has a row in kRows, so a skill runs either its function here or its rows
// there.
const ClassSkill kClassSkills[] = {
    {1, IronWall},      {2, Whirlwind},   {3, ShadowStrike}, {10, Fortitude},
    {19, Venom},        {29, ShadowStep}, {42, BoneSpear},   {52, HolyStrike},
    {53, HealingLight}, {69, Unyielding}, {71, Finisher},
};

// Skills whose whole effect is a shield on their caster.
constexpr int kShieldOnly[] = {1};

// The ally that receives the helpful effects: the caster, or the one with the lowest life when
// the player switched this skill to it.
User& Beneficiary(User& user, int id) {
  const core::StaticSave::View save = core::StaticSave::Peek(user.engine().store());
  // The hero and the companion keep separate switches. A switch is on when the skill's id is
  // present as a key; its value is not read.
  const char* key = user.IsHero() ? "user_sk_def" : "mer_sk_def";
  if (!save || !save->contains(key) || !(*save)[key].is_object() ||
      !(*save)[key].contains(std::to_string(id)))
    return user;
  User* low = battle::StaticUser::MinLifeUser();
  // With no lowest-life unit to be found, the caster keeps the effect.
  return low ? *low : user;
}

}  // namespace

bool StaticSkill::CastIsIdle(int id, battle::Attribute& user) {
  if (std::find(std::begin(kShieldOnly), std::end(kShieldOnly), id) == std::end(kShieldOnly))
    return false;
  battle::HealContext gain{user, 0, user.GetMaxAttr(1)};
  battle::SkillHooks::Heal(battle::Hook::kShieldGain, gain);
  return user.shield >= gain.cap;
}

void StaticSkill::SkillClickRun(const SkillDef& skill, int level, int type, battle::User& user,
                                int id, battle::Enemy* enemy, Skill* trskill) {
  Cast c{skill, level, user, enemy, trskill};
  c.r = skill.Num(level);
  c.u = skill.NumC(level);
  c.I = c.r * F(c.Att()) / 100;
  c.ben = &Beneficiary(user, id);
  c.ben_row = c.ben->BuffRow();
  platform::Node* anchor =
      c.ben->IsHero() && c.ben->node() ? c.ben->node()->FindOrNull("User") : c.ben->node();
  if (type == 1) UserAnimRun(anchor, skill, skill.x, skill.y);
  if (skill.audio > 0) battle::AudioAtt::Pay(skill.audio);
  for (const ClassSkill& s : kClassSkills)
    if (s.id == id) s.fn(c);
  for (const Row& row : kRows)
    if (row.id == id && (row.p.fea == 0 || c.Fea(row.p.fea))) row.fn(c, row.p);
  if (battle::AttRunLv* run = battle::AttRunLv::Instance) run->UserRef();
}

}  // namespace skills
