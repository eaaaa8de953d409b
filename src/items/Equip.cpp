#include "items/Equip.h"

#include "core/Prompt.h"
#include "items/StaticEquipList.h"
#include "platform/Registrations.h"

namespace items {

namespace {

// The backpack's list view keeps its pages within range.
void TurnPage(Equip& button, int step) {
  if (core::ListView* list = StaticEquipList::Backpack(button.engine()))
    list->ShowPage(list->Page() + step);
}

void NotBuilt(Equip&) {
  core::SayNotBuilt();
}

}  // namespace

platform::Actions<Equip>& Equip::Taps() {
  static platform::Actions<Equip> taps("Equip", {{"Nothing", [](Equip&) {}},
                                                 {"PageBack", [](Equip& e) { TurnPage(e, -1); }},
                                                 {"PageNext", [](Equip& e) { TurnPage(e, 1); }},
                                                 // The item panels come with the item screens.
                                                 {"DecEquip", NotBuilt},
                                                 {"PayBack", NotBuilt},
                                                 {"DesUpEquip", NotBuilt},
                                                 // The run's loot tiles: text, item detail.
                                                 {"EqText", NotBuilt},
                                                 {"EqDetail", NotBuilt}});
  return taps;
}

const platform::Fields& Equip::Declared() {
  static const platform::Fields fields = platform::Fields()
                                             .Kind("type", &Equip::type, Taps())
                                             .Add("num", &Equip::num, 0)
                                             .Add("ispos", &Equip::ispos, 0)
                                             .Add("use", &Equip::use, 0);
  return fields;
}

void Equip::OnTap() {
  Taps().Run(*this, type);
}

namespace {
[[maybe_unused]] const bool registered = platform::RegisterPanel<Equip>("Equip");
}  // namespace

}  // namespace items
