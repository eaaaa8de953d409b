#include "skills/BuffTable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "battle/Attribute.h"
#include "battle/Buff.h"
#include "battle/Enemy.h"
#include "battle/SkillBook.h"
#include "battle/StaticRun.h"

namespace skills {

using battle::Attribute;
using battle::Buff;
using battle::BuffContext;
using battle::BuffLayers;
using battle::Hook;
using battle::SkillBook;
using battle::SkillDef;
using battle::StaticRun;
using platform::Json;

namespace {

float Whole(float v) {
  return static_cast<float>(StaticRun::TruncSat(v));
}

// The strength of talent `k` of the owner, none when the owner lacks it.
std::optional<float> Tal(const Attribute* owner, int k) {
  if (!owner || !owner->HasTal(std::to_string(k))) return std::nullopt;
  return owner->TalValue(std::to_string(k));
}

// The two values of talent `k`'s row at the owner's level ({num, num_c}, the second 0 without
// `num_c`), none without the talent.
std::optional<std::pair<float, float>> TalJob(const Attribute* owner, int k) {
  const std::string key = std::to_string(k);
  if (!owner || !owner->HasTal(key)) return std::nullopt;
  const SkillDef* def = SkillBook::Current().Find(k);
  if (!def) return std::pair<float, float>{0.0f, 0.0f};
  const Json& level = owner->tal[key];
  const int lv = level.is_number() ? StaticRun::TruncSat(level.get<double>()) : 0;
  const float num =
      Attribute::LevelValue(static_cast<float>(def->num), static_cast<float>(def->num_lv), lv);
  const float num_c = def->has_num_c ? Attribute::LevelValue(static_cast<float>(def->num_c),
                                                             static_cast<float>(def->num_lv_c), lv)
                                     : 0.0f;
  return std::pair<float, float>{num, num_c};
}

std::optional<float> AmountOf(const BuffChange& c, const BuffContext& b) {
  const Attribute* owner = b.buff.user();
  switch (c.amount) {
    case BuffAmount::kFixed:
      return c.value;
    case BuffAmount::kNum:
      return c.value * b.num;
    case BuffAmount::kNumWhole:
      return c.value * Whole(b.num);
    case BuffAmount::kNumC:
      return c.value * b.num_c;
    case BuffAmount::kTal:
      if (auto t = Tal(owner, c.tal)) return c.value * *t;
      return std::nullopt;
    case BuffAmount::kTalJob:
    case BuffAmount::kTalJobC:
      if (auto j = TalJob(owner, c.tal))
        return c.value * (c.amount == BuffAmount::kTalJob ? j->first : j->second);
      return std::nullopt;
  }
  return std::nullopt;
}

void ApplyChange(const BuffChange& c, BuffContext& b) {
  const auto amount = AmountOf(c, b);
  if (!amount) return;
  const bool on_carrier =
      c.on == BuffOn::kCarrier || (c.on == BuffOn::kCarrierElseOwner && b.buff.enemy());
  b.buff.Apply(on_carrier, c.code, *amount);
}

void SetMarker(Json& markers, int id, bool on) {
  const std::string key = std::to_string(id);
  if (on)
    markers[key] = 1;
  else if (markers.is_object())
    markers.erase(key);
}

void Markers(BuffMarker marker, BuffContext& b) {
  Attribute* owner = b.buff.user();
  Attribute* carrier = b.buff.enemy();
  const int id = b.buff.id;
  switch (marker) {
    case BuffMarker::kNone:
      break;
    case BuffMarker::kStun:
      if (carrier) SetMarker(carrier->dizziness, id, b.on);
      break;
    case BuffMarker::kImmune:
      if (owner) {
        SetMarker(owner->physical_immunity, id, b.on);
        SetMarker(owner->magic_immunity, id, b.on);
      }
      break;
    case BuffMarker::kSkillLock:
      if (owner) owner->skillrun = b.on;
      break;
    case BuffMarker::kImmuneByKind:
      if (carrier)
        SetMarker(b.buff.att_num == 1 ? carrier->physical_immunity : carrier->magic_immunity, id,
                  b.on);
      break;
  }
}

// ---- Start functions: what a start does beyond plain changes ---------------------------------

// The owner gains an on-attack effect for as long as the buff lives: a 30 % chance of the
// buff's number in percent of its attack.
void GrantOnAttack(const BuffRow&, BuffContext& b) {
  if (Attribute* owner = b.buff.user())
    owner->CacheActiveSkill(owner, std::to_string(b.buff.id),
                            Json{{"rand", 30}, {"num", b.buff.att_num}, {"type", 2}});
}

// The carrier loses the buff's number in percent of its attack as defence.
void DefenceFromAttack(const BuffRow&, BuffContext& b) {
  if (Attribute* carrier = b.buff.enemy()) {
    b.buff.att_num = static_cast<float>(carrier->GetMaxAttr(3)) * b.num / 100.0f;
    b.buff.Apply(true, 9, -Whole(b.buff.att_num));
  }
}

// The owner's energy ceiling falls by half its defence.
void HalveEnergyByDefence(const BuffRow&, BuffContext& b) {
  if (Attribute* owner = b.buff.user()) {
    const int a = owner->GetMaxAttr(4);
    b.buff.att_num = static_cast<float>(a / 2);
    b.buff.Apply(false, 2, static_cast<float>(-(a / 2)));
  }
}

// Life falls by 15 % of attack, on the carrier when there is one, else on the owner.
void LifeFromAttack(const BuffRow&, BuffContext& b) {
  if (Attribute* carrier = b.buff.enemy()) {
    b.buff.att_num = static_cast<float>(carrier->GetMaxAttr(3) * 15 / 100);
    b.buff.Apply(true, 1, -Whole(b.buff.att_num));
  } else if (Attribute* owner = b.buff.user()) {
    b.buff.att_num = static_cast<float>(owner->GetMaxAttr(3) * 15 / 100);
    b.buff.Apply(false, 1, -b.buff.att_num);
  }
}

// The owner's life falls by the buff's number in percent of its attack.
void OwnerLifeFromAttack(const BuffRow&, BuffContext& b) {
  if (Attribute* owner = b.buff.user()) {
    b.buff.att_num = b.buff.att_num * static_cast<float>(owner->GetMaxAttr(3)) / 100.0f;
    b.buff.Apply(false, 1, -b.buff.att_num);
  }
}

// Cast by the player on an enemy (ispre 1) it takes the carrier's defence, else the owner's
// life, by the buff's number in percent of attack.
void DefenceOrLifeFromAttack(const BuffRow& row, BuffContext& b) {
  if (b.buff.ispre != 1) {
    OwnerLifeFromAttack(row, b);
    return;
  }
  if (Attribute* carrier = b.buff.enemy()) {
    b.buff.att_num = b.buff.att_num * static_cast<float>(carrier->GetMaxAttr(3)) / 100.0f;
    b.buff.Apply(true, 9, -Whole(b.buff.att_num));
  }
}

// The carrier loses the buff's number of stat 32; with the owner's talent 32 also that talent's
// strength of stat 31, 20 more with feature fea13.
void ArmourBreak(const BuffRow&, BuffContext& b) {
  b.buff.Apply(true, 32, -b.num);
  const Attribute* owner = b.buff.user();
  if (auto t = Tal(owner, 32))
    b.buff.Apply(true, 31, -(*t + (owner->HasTal("fea13") ? 20.0f : 0.0f)));
}

// ---- Ticks ------------------------------------------------------------------------------------

// The owner heals the buff's number in percent of its maximum life (at least 10), the carrier
// likewise (at least 5).
void HealShare(const BuffRow&, BuffContext& b) {
  if (Attribute* owner = b.buff.user()) {
    const int64_t max = owner->GetMaxAttr(1);
    owner->Treatment(
        std::max(10, StaticRun::TruncSat(b.buff.att_num * static_cast<double>(max) / 100.0)));
    owner->Refresh();
  }
  if (Attribute* carrier = b.buff.enemy()) {
    int heal =
        StaticRun::TruncSat(b.buff.att_num * static_cast<double>(carrier->GetMaxAttr(1)) / 100.0);
    if (heal < 6) heal = std::max(heal, 5);
    carrier->Treatment(heal);
    carrier->RefUser();
  }
}

// The layers as damage of kind `param` to the carrier, else to the owner.
void LayerDamage(const BuffRow& row, BuffContext& b) {
  if (Attribute* carrier = b.buff.enemy())
    carrier->DamageEntry(b.buff.ceng, row.param, 1);
  else if (Attribute* owner = b.buff.user())
    owner->DamageEntry(b.buff.ceng, row.param, 1);
}

// LayerDamage; a carrier that lives on wears defence by the owner's talent 26 in percent of
// the layers, at least 3.
void PoisonWear(const BuffRow& row, BuffContext& b) {
  Attribute* carrier = b.buff.enemy();
  LayerDamage(row, b);
  if (!carrier || b.buff.Gone()) return;
  if (auto t = Tal(b.buff.user(), 26))
    carrier->AddAttr(2, static_cast<float>(-StaticRun::TruncSat(
                            std::max(3.0, *t * static_cast<double>(b.buff.ceng) / 100.0))));
}

// The carrier heals a fifth of its maximum life.
void CarrierHealFifth(const BuffRow&, BuffContext& b) {
  if (Attribute* carrier = b.buff.enemy()) {
    carrier->Treatment(static_cast<int>(static_cast<int64_t>(carrier->GetMaxAttr(1)) * 20 / 100));
    carrier->RefUser();
  }
}

// ---- Ends -------------------------------------------------------------------------------------

// The on-attack effect the start granted goes.
void WithdrawOnAttack(const BuffRow&, BuffContext& b) {
  Attribute* owner = b.buff.user();
  if (owner && owner->activeSkill.is_object()) {
    owner->activeSkill.erase(std::to_string(b.buff.id));
    owner->Persist("activeSkill");
  }
}

// The enraged enemy's rage icon goes and it gains its next skill (521 at level 5).
void EnrageOver(const BuffRow& row, BuffContext& b) {
  auto* carrier = dynamic_cast<battle::Enemy*>(b.buff.enemy());
  platform::Node* skills = carrier ? carrier->node()->FindOrNull("Buffs") : nullptr;
  if (!skills) return;
  if (platform::Node* icon = skills->FindOrNull(std::to_string(row.id))) icon->Destroy();
  carrier->SaveSkillRun(skills, "521", 5);
}

// ---- The table --------------------------------------------------------------------------------

using A = BuffAmount;
using L = BuffLayers;
using M = BuffMarker;
constexpr BuffOn kFoe = BuffOn::kCarrier;
constexpr BuffOn kFoeElseOwn = BuffOn::kCarrierElseOwner;

// Start changes by buff, in the order they are recorded.
constexpr BuffChange k3[] = {{13, A::kFixed, 15}};
constexpr BuffChange k10[] = {{7, A::kNumWhole}, {25, A::kTal, 1, 12}};
constexpr BuffChange k14[] = {{31, A::kNum}, {32, A::kTal, 1, 15}, {33, A::kTal, 1, 15}};
constexpr BuffChange k27[] = {
    {5, A::kNumWhole}, {11, A::kNumWhole}, {25, A::kTal, 1, 35}, {13, A::kTal, 1, 28}};
constexpr BuffChange k29[] = {{32, A::kNum}};
constexpr BuffChange k33[] = {{13, A::kNum}};
constexpr BuffChange k40[] = {{8, A::kNumWhole, 1, 0, kFoe}, {31, A::kTal, -1, 41, kFoe}};
constexpr BuffChange k46[] = {{32, A::kNum}, {36, A::kTal, 1, 48}, {25, A::kTal, 1, 50}};
constexpr BuffChange k59[] = {{32, A::kNum}, {25, A::kTal, 1, 62}};
constexpr BuffChange k61[] = {{31, A::kFixed, -20, 0, kFoe}};
constexpr BuffChange k63[] = {
    {31, A::kTalJob, 1, 74}, {32, A::kTalJob, 1, 74}, {33, A::kTalJob, 1, 74}};
constexpr BuffChange k69[] = {
    {33, A::kNumC}, {32, A::kNum}, {26, A::kTalJob, 1, 70}, {31, A::kTalJobC, 1, 70}};
constexpr BuffChange k73[] = {{28, A::kNum}};
constexpr BuffChange k304[] = {{10, A::kNumWhole}};
constexpr BuffChange k320[] = {{14, A::kFixed, -50, 0, kFoeElseOwn}};
constexpr BuffChange k340[] = {{32, A::kFixed, 5}};
constexpr BuffChange k348[] = {{7, A::kNum}, {25, A::kNum}};
constexpr BuffChange k349[] = {{25, A::kNumC}, {32, A::kNumC}};
constexpr BuffChange k354[] = {{25, A::kNum}, {31, A::kNum}, {32, A::kNum}};
constexpr BuffChange k507[] = {{8, A::kFixed, 30, 0, kFoeElseOwn}};
constexpr BuffChange k552[] = {{7, A::kNum, 1, 0, kFoeElseOwn}, {25, A::kNum, 1, 0, kFoeElseOwn}};

const BuffRow kRows[] = {
    {1, L::kStack, {}},
    {3, L::kTimed, k3},
    {10, L::kTimed, k10},
    {14, L::kTimed, k14},
    {27, L::kTimed, k27},
    {29, L::kTimed, k29},
    {33, L::kTimed, k33},
    {40, L::kTimed, k40},
    {46, L::kTimed, k46},
    {59, L::kTimed, k59},
    {61, L::kTimed, k61},
    {63, L::kTimed, k63, GrantOnAttack, M::kNone, nullptr, WithdrawOnAttack},
    {69, L::kTimed, k69},
    {72, L::kTimed, {}, nullptr, M::kStun},
    {73, L::kTimed, k73, nullptr, M::kImmune},
    {304, L::kTimed, k304},
    {319, L::kTimed, {}},
    {320, L::kTimed, k320},
    {322, L::kTimed, {}, nullptr, M::kNone, HealShare},
    {330, L::kTimed, {}, DefenceFromAttack},
    {339, L::kTimed, {}, nullptr, M::kStun},
    {340, L::kTimed, k340},
    {344, L::kTimed, {}, nullptr, M::kStun},
    {348, L::kTimed, k348},
    {349, L::kTimed, k349},
    {352, L::kTimed, {}, nullptr, M::kImmune},
    {354, L::kTimed, k354},
    {501, L::kStack, {}, nullptr, M::kNone, PoisonWear, nullptr, 2},   // poison
    {502, L::kStack, {}, nullptr, M::kNone, LayerDamage, nullptr, 5},  // bleeding
    {507, L::kStack, k507},
    {513, L::kStackTime, {}, nullptr, M::kSkillLock},
    {520, L::kTimed, {}, nullptr, M::kStun, CarrierHealFifth, EnrageOver},
    {528, L::kStackTime, {}, HalveEnergyByDefence},
    {531, L::kTimed, {}, LifeFromAttack},
    {550, L::kTimed, {}, DefenceOrLifeFromAttack},
    {551, L::kTimed, {}, OwnerLifeFromAttack},
    {552, L::kTimed, k552},
    {558, L::kTimed, {}, nullptr, M::kImmuneByKind},
    {10029, L::kTimed, {}, ArmourBreak},
    {20014, L::kTimed, {}, nullptr, M::kImmune},
    {20015, L::kTimed, {}, nullptr, M::kImmune},
};

}  // namespace

std::span<const BuffRow> BuffTable::Rows() {
  return kRows;
}

const BuffRow* BuffTable::Find(int id) {
  const auto it = std::ranges::find(kRows, id, &BuffRow::id);
  return it != std::end(kRows) ? &*it : nullptr;
}

BuffLayers BuffTable::Layers(int id) {
  const BuffRow* row = Find(id);
  return row ? row->layers : BuffLayers::kNone;
}

void BuffTable::Act(Hook hook, BuffContext& buff) {
  const BuffRow* row = Find(buff.buff.id);
  if (!row) return;
  switch (hook) {
    case Hook::kBuffStart:
      for (const BuffChange& c : row->changes) ApplyChange(c, buff);
      if (row->start) row->start(*row, buff);
      break;
    case Hook::kBuffMarkers:
      Markers(row->marker, buff);
      break;
    case Hook::kBuffTick:
      if (row->tick) row->tick(*row, buff);
      break;
    case Hook::kBuffEnd:
      if (row->end) row->end(*row, buff);
      break;
    default:
      break;
  }
}

}  // namespace skills
