#include "skills/EnemySkills.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "battle/AttRunLv.h"
#include "battle/Buff.h"
#include "battle/Enemy.h"
#include "battle/EnemySkill.h"
#include "battle/Halo.h"
#include "battle/RunSkills.h"
#include "battle/SkillBook.h"
#include "battle/StaticRun.h"
#include "battle/User.h"
#include "platform/Engine.h"
#include "skills/StaticSkill.h"

namespace skills {

using battle::AttRunLv;
using battle::Buff;
using battle::Enemy;
using battle::EnemySkill;
using battle::Halo;
using battle::SkillDef;
using battle::User;

namespace {

// Damage kinds.
constexpr int kLightning = 1, kPoison = 2, kFire = 3, kCold = 4, kPhysical = 8;
// Buff kinds.
constexpr int kShield = 1, kHarmful = 2, kHelpful = 3;
// Under this debuff an enemy's actives neither fire nor cool down.
constexpr int kSilence = 319;

int Whole(float v) {
  return StaticSkill::Whole(v);
}

// One use of an enemy's skill: its values at the level, its owner and the unit it reaches.
struct EnemyCast {
  const SkillDef& skill;
  int lv;
  Enemy& owner;
  User* target;        // the single target; each unit in turn for an area row
  EnemySkill* icon;    // null without a scene
  float v = 0, u = 0;  // the first and second value at the level
  int A = 0;           // the owner's attack
  float attnum = 0;    // v × A / 100
  int dealt = 0;       // damage kept for life steal

  // A hit of the owner on the target.
  void Hit(int amount, int kind) {
    if (target) dealt += target->OrdinaryInjury(amount, kind, owner);
  }
  // A hit that has no attacker (no reflections, no critical draw).
  void BlindHit(int amount, int kind) {
    if (target) dealt += target->GetInjury(amount, kind, 1, nullptr);
  }
  void TargetBuff(int id, int ico, int turns, float value) const {
    if (target)
      Buff::BuffAdd(id, ico, kHarmful, target->BuffRow(), nullptr, target, turns, value, 0, 0, 0);
  }
  void OwnerBuff(int id, int ico, int turns, float value) const {
    Buff::BuffAdd(id, ico, kHelpful, owner.DeBuffRow(), &owner, nullptr, turns, value, 0, 0, 0);
  }
  void Dot(int amount) const {
    if (target)
      StaticSkill::SkillAddBuff(target->BuffRow(), skill, lv, nullptr, &owner, target, amount);
  }
};

// ---- Rows ----

// How a row's number is worked out from the cast.
enum class Amount {
  kV,          // v
  kWholeV,     // (int)v
  kU,          // u
  kFixed,      // the row's n
  kLifeShare,  // the owner's maximum life × n / 100
  kAttnum,     // (int)attnum
  kVTimesA,    // (int)(v × A)
  kAttShare,   // A × n / 100
};

float AmountOf(const EnemyCast& c, Amount a, float n) {
  switch (a) {
    case Amount::kV:
      return c.v;
    case Amount::kWholeV:
      return static_cast<float>(Whole(c.v));
    case Amount::kU:
      return c.u;
    case Amount::kFixed:
      return n;
    case Amount::kLifeShare:
      return static_cast<float>(int64_t{c.owner.max_life} * Whole(n) / 100);
    case Amount::kAttnum:
      return static_cast<float>(Whole(c.attnum));
    case Amount::kVTimesA:
      return static_cast<float>(Whole(c.v * static_cast<float>(c.A)));
    case Amount::kAttShare:
      return static_cast<float>(int64_t{c.A} * Whole(n) / 100);
  }
  return 0;
}

struct Params {
  int kind = 0;  // a damage kind, a stat code
  Amount amount = Amount::kFixed;
  float n = 0;
  int turns = 0;
};

using Family = void (*)(EnemyCast&, const Params&);

struct Row {
  int id;
  Family fn;
  Params p;
};

// ---- At the set-up ----

void OwnerStat(EnemyCast& c, const Params& p) {
  c.owner.AddAttr(p.kind, AmountOf(c, p.amount, p.n));
}

void Engage(EnemyCast& c, const Params&) {
  c.owner.AttRun(1);
}

void Aura(EnemyCast& c, const Params&) {
  StaticEnemySkill::RaiseAura(c.owner, c.skill.id, c.v);
}

// Stat codes of the owner's changes.
constexpr int kCrit = 5, kReduce = 7, kLifeSteal = 11, kDodge = 13, kMaxLifeBonus = 15,
              kResLightning = 21, kResFire = 22, kResCold = 23, kResPoison = 24, kResAll = 25,
              kCombo = 26, kAddLightning = 27, kAddFire = 28, kAddCold = 29, kDefPer = 32;

const Row kStartRows[] = {
    {505, Engage, {}},
    {506, OwnerStat, {kLifeSteal, Amount::kV}},
    {508, OwnerStat, {kReduce, Amount::kWholeV}},
    {511, OwnerStat, {kMaxLifeBonus, Amount::kLifeShare, 35}},
    {511, OwnerStat, {kReduce, Amount::kFixed, 20}},
    {512, OwnerStat, {kCrit, Amount::kV}},
    {526, OwnerStat, {kResPoison, Amount::kFixed, 50}},
    {530, OwnerStat, {kCombo, Amount::kWholeV}},
    {532, Aura, {}},
    {534, OwnerStat, {kResAll, Amount::kFixed, 30}},
    {534, OwnerStat, {kReduce, Amount::kFixed, 30}},
    {536, OwnerStat, {kResFire, Amount::kFixed, 35}},
    {536, OwnerStat, {kAddFire, Amount::kFixed, 35}},
    {536, OwnerStat, {kCrit, Amount::kFixed, 10}},
    {542, OwnerStat, {kResCold, Amount::kFixed, 50}},
    {542, OwnerStat, {kAddCold, Amount::kWholeV}},
    {543, Aura, {}},
    {544, OwnerStat, {kResLightning, Amount::kFixed, 50}},
    {546, OwnerStat, {kDodge, Amount::kFixed, 25}},
    {547, Aura, {}},
    {553, Aura, {}},
    {554, OwnerStat, {kDefPer, Amount::kU}},
    {556, OwnerStat, {kAddLightning, Amount::kWholeV}},
    {557, Aura, {}},
};

// What each enemy aura raises on the scene's Halo: per point of its whole value, plus a fixed
// part.
struct AuraRow {
  int id;
  Halo::Stat stat;
  float per_point;
  float fixed;
};
const AuraRow kAuraRows[] = {
    {532, Halo::kEnemyAttPer, 1, 0},      {532, Halo::kEnemyOrdinaryRes2, 0, 10},
    {543, Halo::kUserDefPer, -1, 0},      {547, Halo::kUserResistance1, -1, 0},
    {547, Halo::kUserResistance2, -1, 0}, {547, Halo::kUserResistance3, -1, 0},
    {547, Halo::kUserResistance4, -1, 0}, {553, Halo::kUserResistance4, -1, 0},
    {557, Halo::kEnemySkillTime, 1, 0},
};

// ---- Every turn (passives) ----

void PassiveDot(EnemyCast& c, const Params&) {
  c.Dot(0);
}

void RallySlots(EnemyCast&, const Params&) {
  AttRunLv* run = AttRunLv::Instance;
  if (!run) return;
  for (const char* s : {"Y1", "Y2", "Y3", "Y4"})
    if (Enemy* e = run->SlotEnemy(s); e && e->Alive() && e->node()->Shown()) e->AttRun(1);
}

// The hero loses energy: a whole amount, or (n > 0) n % of its maximum.
void DrainEnergy(EnemyCast& c, const Params& p) {
  AttRunLv* run = AttRunLv::Instance;
  User* hero = run ? run->Hero() : nullptr;
  if (!hero) return;
  const int amount =
      p.n > 0 ? static_cast<int>(int64_t{hero->GetMaxAttr(2)} * Whole(p.n) / 100) : Whole(c.v);
  hero->SkillConsume(amount, 1);
}

const Row kPassiveRows[] = {
    {501, PassiveDot, {}}, {502, PassiveDot, {}},  {522, PassiveDot, {}},
    {509, RallySlots, {}}, {510, DrainEnergy, {}},
};

// ---- When an active fires ----

void Strike(EnemyCast& c, const Params& p) {
  for (int i = 0; i < std::max(p.turns, 1); ++i) c.Hit(Whole(AmountOf(c, p.amount, p.n)), p.kind);
}

void Debuff(EnemyCast& c, const Params& p) {
  c.TargetBuff(c.skill.id, c.skill.ico, p.turns, p.n);
}

void SelfBuff(EnemyCast& c, const Params& p) {
  c.OwnerBuff(c.skill.id, c.skill.ico, p.turns, AmountOf(c, p.amount, p.n));
}

void Shared(EnemyCast& c, const Params&) {
  if (c.target) c.dealt += StaticSkill::AllSkillRun(c.skill, c.lv, 4, nullptr, &c.owner, *c.target);
}

// (int)v blind hits of the attack, then the target's skills are sealed.
void Seal(EnemyCast& c, const Params& p) {
  for (int i = 0; i < Whole(c.v); ++i) c.BlindHit(c.A, kPhysical);
  c.TargetBuff(c.skill.id, c.skill.ico, p.turns, 0);
}

// A life potion goes, else an energy potion, else a blind hit of twice the attack.
void StealPotion(EnemyCast& c, const Params&) {
  platform::Store& store = c.owner.engine().store();
  bool taken = false;
  for (const char* key : {"m1", "m2"})
    if (!taken && store.GetInt(key) > 0) {
      store.SetInt(key, store.GetInt(key) - 1);
      taken = true;
    }
  if (!taken) c.BlindHit(battle::StaticRun::Sat(int64_t{c.A} * 2), kPhysical);
  if (AttRunLv* run = AttRunLv::Instance) run->UserRef();
}

// Fire hits of a quarter of the attack, then the target's base defence falls by 15 %.
void LavaBurst(EnemyCast& c, const Params&) {
  for (int i = 0; i < Whole(c.v); ++i) c.Hit(c.A * 25 / 100, kFire);
  if (c.target) c.target->AddAttr(2, static_cast<float>(-std::max(c.target->def * 15 / 100, 1)));
}

// Five times on a target below 20 % of its life; poison of 15 % of the damage dealt.
void VenomBite(EnemyCast& c, const Params&) {
  if (!c.target) return;
  const float attnum = c.target->GetMinLife() < 0.2f ? c.attnum * 5 : c.attnum;
  c.Hit(Whole(attnum), kPhysical);
  c.Dot(c.dealt * 15 / 100);
}

void OwnShield(EnemyCast& c, const Params&) {
  const int points = c.owner.GetMaxAttr(1) / 10;
  if (Buff* b = Buff::Find(c.owner.DeBuffRow(), kShield)) {
    b->AddCeng(points, 1);
    return;
  }
  Buff::BuffAdd(kShield, c.skill.ico, kShield, c.owner.DeBuffRow(), nullptr, nullptr, 0,
                static_cast<float>(points), 0, 0, 0);
}

// The hero's bar cools down that much longer.
void LengthenHeroCooldowns(EnemyCast& c, const Params& p) {
  AttRunLv* run = AttRunLv::Instance;
  if (run && c.target && c.target->IsHero()) run->Skills().LengthenCooldowns(p.turns);
}

// Ignores physical (a roll of 1) or magic (2) damage for a while.
void ElementShield(EnemyCast& c, const Params& p) {
  const int roll = c.owner.Random(1, 3);
  c.OwnerBuff(c.skill.id, roll == 1 ? 266 : 371, p.turns, static_cast<float>(roll));
}

void AreaDot(EnemyCast& c, const Params& p) {
  c.Dot(Whole(AmountOf(c, p.amount, p.n)));
}

// The unit's first helpful buff ends.
void Dispel(EnemyCast& c, const Params&) {
  if (!c.target) return;
  for (Buff* b : Buff::List(c.target->BuffRow()))
    if (b->type != kHarmful) {
      b->Die();
      return;
    }
}

const Row kCastRows[] = {
    {531, Shared, {}},
    {513, Seal, {0, Amount::kFixed, 0, 4}},
    {516, StealPotion, {}},
    {518, LavaBurst, {}},
    {521, VenomBite, {}},
    {528, Strike, {kCold, Amount::kVTimesA}},
    {528, Debuff, {0, Amount::kFixed, 0, 4}},
    {529, OwnShield, {}},
    {535, Strike, {kPhysical, Amount::kAttnum}},
    {559, Strike, {kPhysical, Amount::kAttnum}},
    {537, Strike, {kFire, Amount::kVTimesA}},
    {541, Strike, {kCold, Amount::kVTimesA}},
    {541, LengthenHeroCooldowns, {0, Amount::kFixed, 0, 3}},
    {549, DrainEnergy, {0, Amount::kFixed, 15}},
    {550, Strike, {kFire, Amount::kAttnum}},
    {550, Debuff, {0, Amount::kFixed, 30, 4}},
    {552, Strike, {kFire, Amount::kAttnum}},
    {552, SelfBuff, {0, Amount::kU, 0, 3}},
    {558, ElementShield, {0, Amount::kFixed, 0, 4}},
};

// Area rows act on every living companion, then on the hero.
const Row kAreaRows[] = {
    {524, Strike, {kPhysical, Amount::kAttnum}},  {524, AreaDot, {0, Amount::kAttShare, 10}},
    {533, Strike, {kPoison, Amount::kAttnum}},    {533, AreaDot, {0, Amount::kAttShare, 20}},
    {538, Strike, {kFire, Amount::kAttnum}},      {538, Dispel, {}},
    {545, Strike, {kLightning, Amount::kAttnum}}, {548, Strike, {kLightning, Amount::kAttnum}},
    {548, Strike, {kFire, Amount::kAttnum}},      {549, Strike, {kFire, Amount::kAttnum}},
    {551, Strike, {kPhysical, Amount::kAttnum}},  {551, Debuff, {0, Amount::kFixed, 20, 4}},
};

template <size_t N>
bool RunRows(const Row (&rows)[N], EnemyCast& c) {
  bool any = false;
  for (const Row& row : rows)
    if (row.id == c.skill.id) {
      row.fn(c, row.p);
      any = true;
    }
  return any;
}

EnemyCast MakeCast(const SkillDef& skill, int lv, Enemy& owner, User* target, EnemySkill* icon) {
  EnemyCast c{skill, lv, owner, target, icon};
  c.v = skill.Num(lv);
  c.u = skill.NumC(lv);
  c.A = owner.GetMaxAttr(3);
  c.attnum = c.v * static_cast<float>(c.A) / 100;
  return c;
}

// Where a unit's animation plays: the hero's picture, a companion's card.
platform::Node* Anchor(const User& unit) {
  return unit.IsHero() && unit.node() ? unit.node()->FindOrNull("User") : unit.node();
}

void Anim(const EnemyCast& c) {
  platform::Node* at = c.skill.type == 1               ? (c.icon ? c.icon->node() : nullptr)
                       : c.skill.type == 3 && c.target ? Anchor(*c.target)
                                                       : nullptr;
  if (at) StaticSkill::UserAnimRun(at, c.skill, c.skill.x, c.skill.y);
}

bool HasAreaRows(int id) {
  return std::ranges::any_of(kAreaRows, [id](const Row& r) { return r.id == id; });
}

void Fire(EnemySkill& icon, const SkillDef& skill, Enemy& owner, User& target) {
  EnemyCast c = MakeCast(skill, icon.lv, owner, &target, &icon);
  if (HasAreaRows(skill.id)) {
    auto area = [&c](User* unit) {
      c.target = unit;
      RunRows(kAreaRows, c);
      Anim(c);
    };
    if (AttRunLv* run = AttRunLv::Instance) {
      for (User* u : run->Companions())
        if (u->Active()) area(u);
      if (User* hero = run->Hero()) area(hero);
    }
    c.target = &target;
    RunRows(kCastRows, c);
  } else {
    RunRows(kCastRows, c);
    Anim(c);
  }
  if (owner.att_life > 0)
    owner.Treatment(static_cast<int>(static_cast<double>(owner.att_life) * c.dealt / 100));
}

}  // namespace

void StaticEnemySkill::Start(Enemy& enemy, const SkillDef& skill, int lv, platform::Node* icon) {
  EnemyCast c = MakeCast(skill, lv, enemy, nullptr, icon ? icon->Get<EnemySkill>() : nullptr);
  RunRows(kStartRows, c);
}

bool StaticEnemySkill::Run(Enemy& enemy, User& target) {
  const bool silenced = Buff::Find(enemy.DeBuffRow(), kSilence) != nullptr;
  for (EnemySkill* icon : enemy.SkillIcons()) {
    const SkillDef* skill = battle::SkillBook::Current().Find(icon->id);
    if (!skill) continue;
    if (icon->Passive()) {
      EnemyCast c = MakeCast(*skill, icon->lv, enemy, &target, icon);
      RunRows(kPassiveRows, c);
      continue;
    }
    if (silenced) continue;
    if (icon->cooling > 0) {
      icon->SetCooling(icon->cooling - 1);
      continue;
    }
    Fire(*icon, *skill, enemy, target);
    icon->SetCooling(skill->enemy_cooling_time);
    return true;
  }
  return false;
}

bool StaticEnemySkill::RaiseAura(battle::Attribute& enemy, int id, float v) {
  if (std::ranges::none_of(kAuraRows, [id](const AuraRow& r) { return r.id == id; })) return false;
  if (!enemy.haloSkill.is_object()) enemy.haloSkill = platform::Json::object();
  const int amount = Whole(v);
  enemy.haloSkill[std::to_string(id)] = amount;
  Halo* halo = Halo::Instance;
  if (!halo) return true;
  const battle::ModifierSource source{battle::ModifierSource::Kind::kAura, enemy.UnitNumber(), id};
  halo->RemoveModifiers(source);
  for (const AuraRow& r : kAuraRows)
    if (r.id == id)
      halo->AddModifier(source, r.stat, r.per_point * static_cast<float>(amount) + r.fixed);
  return true;
}

}  // namespace skills
