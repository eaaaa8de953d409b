#include "core/HomeMenu.h"

#include <map>

#include "core/Home.h"
#include "core/HomeLogin.h"
#include "core/Tool.h"
#include "platform/Engine.h"

namespace core {

namespace {
std::map<int, HomeMenu::Action>& Kinds() {
  static std::map<int, HomeMenu::Action> kinds;
  return kinds;
}
}  // namespace

void HomeMenu::RegisterKind(int kind, Action action) {
  Kinds()[kind] = std::move(action);
}

void HomeMenu::Load(const Json& f) {
  type = f.value("type", 0);
  panel = f.value("panel", std::string());
}

void HomeMenu::OnTap() {
  if (type == 11) {  // the account panel lives in the first scene
    HomeLogin::open_login = true;
    engine().LoadScene("HomeLogin");
    return;
  }
  if (type == 12) {
    engine().LoadScene("AttHome");
    return;
  }
  Tool* tool = Tool::Instance;
  Home* home = Home::Instance;
  if (!tool || !home) return;
  switch (type) {
    case 1:  // equipment screen of the hero
      engine().store().SetInt("eq_mer", 1);
      home->EquipList();
      home->BackList(1);
      tool->GameInOrOut(engine().Scene()->Find(panel), true);
      break;
    default:
      if (auto it = Kinds().find(type); it != Kinds().end()) {
        it->second(*this);
      } else {
        tool->NoText("该功能即将开放");  // a panel that is not built yet
      }
      break;
  }
}

}  // namespace core
