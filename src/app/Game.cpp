#include "app/Game.h"

#include "app/EquipGrants.h"
#include "battle/AttRunLv.h"
#include "battle/SkillBook.h"
#include "battle/SkillHooks.h"
#include "battle/UnitHooks.h"
#include "core/Home.h"
#include "core/Tool.h"
#include "items/StaticEquip.h"
#include "items/StaticEquipList.h"
#include "meta/Hero.h"
#include "meta/Mercenary.h"
#include "platform/Registrations.h"
#include "server/AccountCheck.h"
#include "server/ToolJobs.h"
#include "skills/EnemySkills.h"
#include "skills/RunSkillSystem.h"
#include "skills/SkillEngine.h"
#include "skills/SkillList.h"
#include "skills/StaticAura.h"
#include "skills/StaticSkill.h"
#include "skills/StaticTalent.h"

namespace app {

namespace {

// A skill's description for the screens below the skills (items, meta).
std::string SkillText(int id, int lv, int type) {
  const battle::SkillDef* row = battle::SkillBook::Current().Find(id);
  return row ? skills::StaticSkill::SkillDes(*row, lv, type) : std::string();
}

void WireServices() {
  core::Tool::server_jobs = server::StaticToolJobs::Jobs();
  battle::SkillHooks::installed = &skills::SkillEngine::Instance();
  // A filler set before (a test's own) stays.
  if (!battle::UnitHooks::installed.equipment)
    battle::UnitHooks::installed.equipment = GrantEquipment;
  // A resumed hero's auras come back from the notes in its `tal`.
  if (!battle::UnitHooks::installed.learned)
    battle::UnitHooks::installed.learned = skills::StaticAura::CacheTalSkill;
  if (!battle::UnitHooks::installed.features)
    battle::UnitHooks::installed.features = skills::StaticTalent::AddFeatures;
  if (!battle::UnitHooks::installed.enemy_skill_start)
    battle::UnitHooks::installed.enemy_skill_start = skills::StaticEnemySkill::Start;
  if (!battle::UnitHooks::installed.enemy_skill_run)
    battle::UnitHooks::installed.enemy_skill_run = skills::StaticEnemySkill::Run;
  battle::RunSkills::factory = [](battle::AttRunLv& run) -> std::unique_ptr<battle::RunSkills> {
    return std::make_unique<skills::RunSkillSystem>(run);
  };
  skills::StaticSkillList::Register();
  core::Home::hooks.user_login = server::StaticAccountCheck::Start;
  core::Home::hooks.equip_list = items::StaticEquipList::EquipList;
  core::Home::hooks.back_list = items::StaticEquipList::BackList;
  items::StaticEquip::skill_des = [](int id, int lv) { return SkillText(id, lv, 1); };
  meta::Mercenary::skill_des = SkillText;
  meta::Hero::skill_text = [](const std::string& skill, int level) {
    const battle::SkillDef* row = battle::SkillBook::Current().Find(skill);
    return row ? SkillText(row->id, level, 2) : std::string();
  };
}

}  // namespace

void RegisterGame() {
  // Each component added itself to the list in its own file.
  platform::Panels().Install();
  WireServices();
}

}  // namespace app
