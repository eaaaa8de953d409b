#include "items/Equip.h"

#include "core/Home.h"
#include "core/Prompt.h"

namespace items {

namespace {

// The backpack's pages are turned by its list view, which keeps them within range.
void TurnPage(int step) {
  if (core::Home* home = core::Home::Instance) home->BackList(home->page + step);
}

void NotBuilt(Equip&) {
  core::SayNotBuilt();
}

}  // namespace

platform::Actions<Equip>& Equip::Taps() {
  static platform::Actions<Equip> taps("Equip", {{"Nothing", [](Equip&) {}},
                                                 {"PageBack", [](Equip&) { TurnPage(-1); }},
                                                 {"PageNext", [](Equip&) { TurnPage(1); }},
                                                 // The item panels come with the item screens.
                                                 {"DecEquip", NotBuilt},
                                                 {"PayBack", NotBuilt},
                                                 {"DesUpEquip", NotBuilt}});
  return taps;
}

const platform::Fields& Equip::Declared() {
  static const platform::Fields fields = platform::Fields()
                                             .Kind("type", &Equip::type, 0, Taps())
                                             .Add("num", &Equip::num, 0)
                                             .Add("ispos", &Equip::ispos, 0)
                                             .Add("use", &Equip::use, 0);
  return fields;
}

void Equip::OnTap() {
  Taps().Run(*this, type);
}

}  // namespace items
