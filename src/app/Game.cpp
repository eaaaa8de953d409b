/*
 * Registers the component types that scene files name and fills the static hooks through which
 * lower layers reach higher ones. Battle and core code call through pointers and callbacks, and
 * this code points them at the skill, server, item and mode-selection functions, so the lower
 * layers need no includes of those. It has to run before the first scene is loaded.
 */
#include "app/Game.h"

#include "battle/AttRunLv.h"
#include "battle/BtnUp.h"
#include "battle/Buff.h"
#include "battle/Enemy.h"
#include "battle/FloatText.h"
#include "battle/Halo.h"
#include "battle/Medicament.h"
#include "battle/SkillHooks.h"
#include "battle/User.h"
#include "battle/UserBtn.h"
#include "core/Home.h"
#include "core/HomeLogin.h"
#include "core/HomeMenu.h"
#include "core/ListView.h"
#include "core/Presentation.h"
#include "core/SaveRepair.h"
#include "core/TalkSelect.h"
#include "core/Tool.h"
#include "items/Equip.h"
#include "items/StaticEquipList.h"
#include "meta/Lv.h"
#include "meta/SetUp.h"
#include "platform/Engine.h"
#include "server/AccountCheck.h"
#include "server/CloudRepair.h"
#include "server/Login.h"
#include "server/ToolJobs.h"
#include "skills/RunSkillSystem.h"
#include "skills/Skill.h"
#include "skills/SkillEngine.h"
#include "skills/SkillList.h"

namespace app {

namespace {

// The string is the lookup name used by scenes, so renaming a C++ class must leave it alone or
// change the scene files too.
template <class T>
void Component(const char* name) {
  platform::RegisterDeclared<T>(name);
}

void RegisterComponents() {
  core::RegisterPresentation();
  battle::RegisterFloatText();
  Component<core::Tool>("Tool");
  Component<core::Home>("Home");
  Component<core::HomeLogin>("HomeLogin");
  Component<core::HomeMenu>("HomeMenu");
  Component<core::TalkSelect>("TalkSelect");
  Component<core::ListView>("ListView");
  Component<items::Equip>("Equip");
  Component<server::Login>("Login");
  Component<meta::SetUp>("SetUp");
  Component<battle::Buff>("Buff");
  Component<battle::BtnUp>("BtnUp");
  Component<battle::UserBtn>("UserBtn");
  Component<battle::Medicament>("Medicament");
  Component<battle::Halo>("Halo");
  Component<battle::AttRunLv>("AttRunLv");
  Component<battle::User>("User");
  Component<battle::Enemy>("Enemy");
  Component<skills::Skill>("Skill");
  Component<meta::Lv>("Lv");
  Component<core::SaveRepair>("SaveRepair");
  Component<server::CloudRepair>("CloudRepair");
}

void WireServices() {
  core::Tool::server_jobs = server::StaticToolJobs::Jobs();
  battle::SkillHooks::installed = &skills::SkillEngine::Instance();
  // AttRunLv calls this factory the first time a run needs its skills, so each run object gets a
  // system of its own, bound to it. Left null, the run falls back to the plain RunSkills base.
  battle::RunSkills::factory = [](battle::AttRunLv& run) -> std::unique_ptr<battle::RunSkills> {
    return std::make_unique<skills::RunSkillSystem>(run);
  };
  skills::StaticSkillList::Register();
  core::Home::hooks.user_login = server::StaticAccountCheck::Start;
  core::Home::hooks.equip_list = items::StaticEquipList::EquipList;
  core::Home::hooks.back_list = items::StaticEquipList::BackList;
  // The adventure button opens the mode choice first.
  core::HomeMenu::Taps().Set("Adventure",
                             [](core::HomeMenu& menu) { meta::Lv::LvSelect(menu.engine()); });
}

}  // namespace

// Both steps only fill static registries and hooks; no engine has to exist yet.
void RegisterGame() {
  RegisterComponents();
  WireServices();
}

}  // namespace app
