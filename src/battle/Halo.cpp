#include "battle/Halo.h"

#include "platform/Registrations.h"

#include <cmath>
#include <iterator>
#include <variant>

namespace battle {

Halo* Halo::Instance = nullptr;

// The check keeps a newer Halo in place if it registered itself before this one was destroyed.
Halo::~Halo() {
  if (Instance == this) Instance = nullptr;
}

// Set as soon as the scene is built: the units read the auras from their own first steps on.
void Halo::Loaded() {
  Instance = this;
}

void Halo::Start() {
  Instance = this;
}

AuraModifiers Halo::Modifiers() const {
  AuraModifiers m;
  m.user_att_per = user_att_per;
  m.user_def_per = user_def_per;
  m.user_resistance1 = user_resistance1;
  m.user_resistance2 = user_resistance2;
  m.user_resistance3 = user_resistance3;
  m.user_resistance4 = user_resistance4;
  m.user_vulnerability = user_vulnerability;
  m.enemy_att_per = enemy_att_per;
  m.enemy_def_per = enemy_def_per;
  return m;
}

AuraModifiers Halo::Current() {
  return Instance ? Instance->Modifiers() : AuraModifiers{};
}

namespace {

// NaN and values beyond 2e9 give 0, as casting them to int could be undefined. The cast cuts
// towards zero, 2.9 to 2 and -2.9 to -2, so undoing a change takes back exactly what was added.
int Whole(float v) {
  if (std::isnan(v) || std::fabs(v) > 2e9f) return 0;
  return static_cast<int>(v);
}

using Field = std::variant<int Halo::*, float Halo::*>;

// The rows must follow the order of Stat, which indexes them. The assertion checks only their
// number, so two swapped rows would still compile.
Field FieldOf(Halo::Stat stat) {
  static const Field fields[] = {
      &Halo::enemy_att_per,       &Halo::enemy_ordinary_res1, &Halo::enemy_ordinary_res2,
      &Halo::enemy_ordinary_res3, &Halo::enemy_skill_time,    &Halo::enemy_def_per,
      &Halo::user_def_per,        &Halo::user_att_per,        &Halo::user_resistance1,
      &Halo::user_resistance2,    &Halo::user_resistance3,    &Halo::user_resistance4,
      &Halo::user_ordinary_res2,  &Halo::user_five_life,      &Halo::user_vulnerability,
      &Halo::user_att_life,       &Halo::user_combo,
  };
  static_assert(std::size(fields) == Halo::kUserCombo + 1);
  return fields[stat];
}

void Change(Halo& halo, Halo::Stat stat, float amount) {
  const Field field = FieldOf(stat);
  if (auto* i = std::get_if<int Halo::*>(&field)) halo.*(*i) += Whole(amount);
  if (auto* f = std::get_if<float Halo::*>(&field)) halo.*(*f) += amount;
}

}  // namespace

Json Halo::State() const {
  static const char* const kNames[] = {
      "enemy_att_per",      "enemy_ordinary_res1", "enemy_ordinary_res2", "enemy_ordinary_res3",
      "enemy_skill_time",   "enemy_def_per",       "user_def_per",        "user_att_per",
      "user_resistance1",   "user_resistance2",    "user_resistance3",    "user_resistance4",
      "user_ordinary_res2", "user_five_life",      "user_vulnerability",  "user_att_life",
      "user_combo"};
  static_assert(std::size(kNames) == kUserCombo + 1);
  Json out = Json::object();
  for (int stat = 0; stat <= kUserCombo; ++stat) {
    const Field field = FieldOf(static_cast<Stat>(stat));
    if (auto* i = std::get_if<int Halo::*>(&field)) out[kNames[stat]] = this->*(*i);
    if (auto* f = std::get_if<float Halo::*>(&field)) out[kNames[stat]] = this->*(*f);
  }
  return out;
}

void Halo::AddModifier(const ModifierSource& source, Stat stat, float amount) {
  Change(*this, stat, amount);
  modifiers_.Add({source, stat, 0, amount});
}

void Halo::RemoveModifiers(const ModifierSource& source) {
  modifiers_.Take(
      source, [this](const Modifier& m) { Change(*this, static_cast<Stat>(m.stat), -m.amount); });
}

void Halo::WithdrawAuras(const Attribute& unit) {
  if (!Instance) return;
  const uint64_t raiser = unit.UnitNumber();
  Instance->modifiers_.Take(
      [raiser](const ModifierSource& s) {
        return (s.kind == ModifierSource::Kind::kAura ||
                s.kind == ModifierSource::Kind::kItemAura) &&
               s.instance == raiser;
      },
      [](const Modifier& m) { Change(*Instance, static_cast<Stat>(m.stat), -m.amount); });
}

void Halo::DelHalo(Attribute& enemy) {
  WithdrawAuras(enemy);
  enemy.haloSkill = Json::object();
}

// Unlike DelHalo, leaves the unit's haloSkill note as it is.
void Halo::DieTalHalo(const Attribute& unit) {
  WithdrawAuras(unit);
}

namespace {
[[maybe_unused]] const bool registered = platform::RegisterPanel<Halo>("Halo");
}  // namespace

}  // namespace battle
