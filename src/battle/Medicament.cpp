#include "battle/Medicament.h"

#include <algorithm>
#include <cstdint>

#include "battle/AttRunLv.h"
#include "battle/TableValue.h"
#include "battle/User.h"
#include "core/StaticSave.h"
#include "platform/Engine.h"
#include "platform/Registrations.h"

namespace battle {

namespace {

struct Kind {
  const char* key;     // potions left
  const char* talent;  // the save's talent raising it
  int stat;            // GetMaxAttr code of what it fills
};

constexpr Kind kKinds[] = {{"m1", "11", 1}, {"m2", "14", 2}};

int TalentLevel(const platform::Store& store, const char* talent) {
  const core::StaticSave::View save = core::StaticSave::Peek(store);
  if (!save) return 0;
  auto tal = save->find("tal");
  if (tal == save->end() || !tal->is_object()) return 0;
  auto it = tal->find(talent);
  return it == tal->end() ? 0 : TableInt(*it);
}

}  // namespace

const platform::Fields& Medicament::Declared() {
  static const platform::Fields fields = platform::Fields().Add("type", &Medicament::type, 1);
  return fields;
}

int64_t Medicament::Amount(int64_t most, int talent_level) {
  const int64_t a = 10 + int64_t{3} * talent_level;
  return a * most < 3500 ? 35 : a * most / 100;
}

void Medicament::OnTap() {
  AttRunLv* run = AttRunLv::Instance;
  User* hero = run ? run->Hero() : nullptr;
  if (!hero || !run->RunOn() || type < 1 || type > 2) return;
  const Kind& kind = kKinds[type - 1];
  platform::Store& store = engine().store();
  if (store.GetInt(kind.key) <= 0) return;
  store.AddInt(kind.key, -1);
  const int64_t n = Amount(hero->GetMaxAttr(kind.stat), TalentLevel(store, kind.talent));
  const int amount = static_cast<int>(std::min<int64_t>(n, INT32_MAX));
  if (type == 1) {
    hero->Treatment(amount);
  } else {
    hero->SkillConsume(amount, 2);
  }
  run->UserRef();
}

namespace {
[[maybe_unused]] const bool registered = platform::RegisterPanel<Medicament>("Medicament");
}  // namespace

}  // namespace battle
