#include "app/Game.h"

#include "app/EquipGrants.h"
#include "battle/AttRunLv.h"
#include "battle/SkillHooks.h"
#include "battle/UnitHooks.h"
#include "core/Home.h"
#include "core/Tool.h"
#include "items/StaticEquipList.h"
#include "meta/Hero.h"
#include "platform/Registrations.h"
#include "server/AccountCheck.h"
#include "server/ToolJobs.h"
#include "skills/EquipAura.h"
#include "skills/RunSkillSystem.h"
#include "skills/SkillEngine.h"
#include "skills/SkillList.h"
#include "skills/StaticSkill.h"

namespace app {

namespace {

void WireServices() {
  core::Tool::server_jobs = server::StaticToolJobs::Jobs();
  battle::SkillHooks::installed = &skills::SkillEngine::Instance();
  // A filler set before (a test's own) stays.
  if (!battle::UnitHooks::installed.equipment)
    battle::UnitHooks::installed.equipment = GrantEquipment;
  // A resumed hero's equipment auras come back from the notes in its `tal`.
  if (!battle::UnitHooks::installed.learned)
    battle::UnitHooks::installed.learned = skills::ResumeSkillHalo;
  battle::RunSkills::factory = [](battle::AttRunLv& run) -> std::unique_ptr<battle::RunSkills> {
    return std::make_unique<skills::RunSkillSystem>(run);
  };
  skills::StaticSkillList::Register();
  core::Home::hooks.user_login = server::StaticAccountCheck::Start;
  core::Home::hooks.equip_list = items::StaticEquipList::EquipList;
  core::Home::hooks.back_list = items::StaticEquipList::BackList;
  meta::Hero::skill_text = [](const std::string& skill, int level) -> std::string {
    const battle::SkillDef* row = battle::SkillBook::Current().Find(skill);
    return row ? skills::StaticSkill::SkillDes(*row, level, 2) : "";
  };
}

}  // namespace

void RegisterGame() {
  // Each component added itself to the list in its own file.
  platform::Panels().Install();
  WireServices();
}

}  // namespace app
