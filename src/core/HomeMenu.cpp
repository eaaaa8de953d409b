#include "core/HomeMenu.h"

#include "core/Home.h"
#include "core/HomeLogin.h"
#include "core/Prompt.h"
#include "core/Tool.h"
#include "platform/Engine.h"
#include "platform/Registrations.h"

namespace core {

namespace {

// The lists are filled before the panel comes in. EquipList and BackList do nothing while their
// hooks in Home are unset, and the panel then opens with its lists untouched.
void OpenEquips(HomeMenu& menu) {
  Tool* tool = Tool::Instance;
  Home* home = Home::Instance;
  if (!tool || !home) return;
  menu.engine().store().SetInt("eq_mer", 1);  // the hero's equipment
  home->EquipList();
  home->BackList(1);
  tool->GameInOrOut(menu.engine().Scene()->Find(menu.panel), true);
}

void OpenAccount(HomeMenu& menu) {
  // Must be set before the scene starts: HomeLogin::Start reads it, and without it would go
  // straight back to "AttHome".
  HomeLogin::open_login = true;  // the account panel lives in the first scene
  menu.engine().LoadScene("HomeLogin");
}

void NotBuilt(HomeMenu&) {
  SayNotBuilt();
}

}  // namespace

// The table is built at the first call, so Declared() can pass it on whatever the order in which
// statics are initialised.
platform::Actions<HomeMenu>& HomeMenu::Taps() {
  static platform::Actions<HomeMenu> taps(
      "HomeMenu", {{"Equips", OpenEquips},
                   {"Account", OpenAccount},
                   {"Home", [](HomeMenu& m) { m.engine().LoadScene("AttHome"); }},
                   {"Heroes", NotBuilt},
                   {"Mercenaries", NotBuilt},
                   {"Talents", NotBuilt},
                   {"Shop", NotBuilt},
                   {"Tasks", NotBuilt},
                   {"Artifacts", NotBuilt},
                   {"Features", NotBuilt},
                   {"SetUp", NotBuilt}});
  return taps;
}

const platform::Fields& HomeMenu::Declared() {
  static const platform::Fields fields =
      platform::Fields().Kind("type", &HomeMenu::type, Taps()).Add("panel", &HomeMenu::panel, "");
  return fields;
}

void HomeMenu::OnTap() {
  Taps().Run(*this, type);
}

namespace {
[[maybe_unused]] const bool registered = platform::RegisterPanel<HomeMenu>("HomeMenu");
}  // namespace

}  // namespace core
