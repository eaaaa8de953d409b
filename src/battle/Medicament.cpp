#include "battle/Medicament.h"

#include <algorithm>
#include <cstdint>

#include "battle/AttRunLv.h"
#include "battle/TableValue.h"
#include "battle/User.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "platform/Engine.h"
#include "platform/Registrations.h"

namespace battle {

namespace {

struct Potion {
  const char* key;      // potions left
  const char* talent;   // the save's talent raising it
  int stat;             // GetMaxAttr code of what it fills
  int Attribute::*now;  // what it fills
  const char* full;     // said instead of drinking for nothing
};

constexpr Potion kLife{"m1", "11", 1, &Attribute::life, "生命已满，无需饮用"};
constexpr Potion kEnergy{"m2", "14", 2, &Attribute::neng, "魔力已满，无需饮用"};

// A missing save, talent table or entry counts as level 0, leaving the base 10 %.
int TalentLevel(const platform::Store& store, const char* talent) {
  const core::StaticSave::View save = core::StaticSave::Peek(store);
  if (!save) return 0;
  auto tal = save->find("tal");
  if (tal == save->end() || !tal->is_object()) return 0;
  auto it = tal->find(talent);
  return it == tal->end() ? 0 : TableInt(*it);
}

// Drinking needs a hero in a run and a potion left.
bool DrinkOne(platform::Store& store, const Potion& potion, void (*fill)(User&, int)) {
  AttRunLv* run = AttRunLv::Instance;
  User* hero = run ? run->Hero() : nullptr;
  if (!hero || !run->RunOn() || store.GetInt(potion.key) <= 0) return false;
  if ((*hero).*potion.now >= hero->GetMaxAttr(potion.stat)) {
    if (core::Tool* tool = core::Tool::Instance) tool->NoText(potion.full);
    return false;
  }
  store.AddInt(potion.key, -1);
  const int64_t n =
      Medicament::Amount(hero->GetMaxAttr(potion.stat), TalentLevel(store, potion.talent));
  fill(*hero, static_cast<int>(std::min<int64_t>(n, INT32_MAX)));
  run->UserRef();
  return true;
}

void Life(User& hero, int n) {
  hero.Treatment(n);
}

void Energy(User& hero, int n) {
  hero.SkillConsume(n, 2);
}

}  // namespace

const platform::Fields& Medicament::Declared() {
  static const platform::Fields fields = platform::Fields().Kind("type", &Medicament::type, Taps());
  return fields;
}

platform::Actions<Medicament>& Medicament::Taps() {
  static platform::Actions<Medicament> taps(
      "Medicament", {{"Nothing", [](Medicament&) {}},
                     {"Life", [](Medicament& m) { Drink(m.engine().store(), true); }},
                     {"Energy", [](Medicament& m) { Drink(m.engine().store(), false); }}});
  return taps;
}

bool Medicament::Drink(platform::Store& store, bool life) {
  return life ? DrinkOne(store, kLife, Life) : DrinkOne(store, kEnergy, Energy);
}

int64_t Medicament::Amount(int64_t most, int talent_level) {
  const int64_t a = 10 + int64_t{3} * talent_level;
  // Compares before dividing: at level 0, 300 gives 3000 and so the minimum 35, while 500 gives
  // 50.
  return a * most < 3500 ? 35 : a * most / 100;
}

void Medicament::OnTap() {
  Taps().Run(*this, type);
}

namespace {
[[maybe_unused]] const bool registered = platform::RegisterPanel<Medicament>("Medicament");
}  // namespace

}  // namespace battle
