#include "core/Components.h"

#include "battle/FloatText.h"

#include "core/Home.h"
#include "core/HomeLogin.h"
#include "core/HomeMenu.h"
#include "core/Presentation.h"
#include "core/Tool.h"
#include "items/Equip.h"
#include "meta/SetUp.h"
#include "platform/Engine.h"
#include "server/Login.h"

namespace core {

void RegisterGameComponents() {
  using platform::Engine;
  RegisterPresentation();
  battle::RegisterFloatText();
  Engine::RegisterComponent("Tool", [] { return std::make_unique<Tool>(); });
  Engine::RegisterComponent("Home", [] { return std::make_unique<Home>(); });
  Engine::RegisterComponent("HomeLogin", [] { return std::make_unique<HomeLogin>(); });
  Engine::RegisterComponent("HomeMenu", [] { return std::make_unique<HomeMenu>(); });
  Engine::RegisterComponent("Equip", [] { return std::make_unique<items::Equip>(); });
  Engine::RegisterComponent("Login", [] { return std::make_unique<server::Login>(); });
  Engine::RegisterComponent("SetUp", [] { return std::make_unique<meta::SetUp>(); });
}

}  // namespace core
