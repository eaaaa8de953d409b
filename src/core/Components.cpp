/*
 * Ties the names used in scene files to factories that build the matching component. Each factory
 * makes a new object and hands over its ownership, so two nodes naming the same component do not
 * share one. The presentation and floating-text components are registered by functions of their
 * own, called first. All of this has to run before a scene using these names is loaded.
 */
#include "core/Components.h"

#include "battle/AttRunLv.h"
#include "battle/BtnUp.h"
#include "battle/Buff.h"
#include "battle/Enemy.h"
#include "battle/FloatText.h"
#include "battle/Halo.h"
#include "battle/User.h"

#include "core/Home.h"
#include "core/HomeLogin.h"
#include "core/HomeMenu.h"
#include "core/Presentation.h"
#include "core/Tool.h"
#include "items/Equip.h"
#include "meta/Lv.h"
#include "meta/SetUp.h"
#include "platform/Engine.h"
#include "server/Login.h"

namespace core {

void RegisterGameComponents() {
  using platform::Engine;
  RegisterPresentation();
  battle::RegisterFloatText();
  // The string is what scene files refer to, so renaming a class must leave it alone or change the
  // scenes as well.
  Engine::RegisterComponent("Tool", [] { return std::make_unique<Tool>(); });
  Engine::RegisterComponent("Home", [] { return std::make_unique<Home>(); });
  Engine::RegisterComponent("HomeLogin", [] { return std::make_unique<HomeLogin>(); });
  Engine::RegisterComponent("HomeMenu", [] { return std::make_unique<HomeMenu>(); });
  // The names carry no namespace, so they have to be unique across core, items, server, meta and
  // battle.
  Engine::RegisterComponent("Equip", [] { return std::make_unique<items::Equip>(); });
  Engine::RegisterComponent("Login", [] { return std::make_unique<server::Login>(); });
  Engine::RegisterComponent("SetUp", [] { return std::make_unique<meta::SetUp>(); });
  Engine::RegisterComponent("Buff", [] { return std::make_unique<battle::Buff>(); });
  Engine::RegisterComponent("BtnUp", [] { return std::make_unique<battle::BtnUp>(); });
  Engine::RegisterComponent("Halo", [] { return std::make_unique<battle::Halo>(); });
  Engine::RegisterComponent("AttRunLv", [] { return std::make_unique<battle::AttRunLv>(); });
  Engine::RegisterComponent("User", [] { return std::make_unique<battle::User>(); });
  Engine::RegisterComponent("Enemy", [] { return std::make_unique<battle::Enemy>(); });
  Engine::RegisterComponent("Lv", [] { return std::make_unique<meta::Lv>(); });
}

}  // namespace core
