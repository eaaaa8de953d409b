#include "battle/UnitHooks.h"

#include <vector>

#include "battle/TableValue.h"

namespace battle {

using platform::Json;

UnitHooks UnitHooks::installed;

namespace {

// The save's "tal": talent id -> level. Keys that are no number are no account talent.
std::vector<TalentLevel> TalentLevels(const Json& talents) {
  std::vector<TalentLevel> out;
  if (!talents.is_object()) return out;
  for (const auto& [key, lv] : talents.items())
    if (const int id = TableInt(Json(key), -1); id >= 0) out.push_back({id, TableInt(lv)});
  return out;
}

std::vector<int> FeatureIds(const Json& features) {
  std::vector<int> out;
  if (!features.is_array()) return out;
  for (const Json& f : features) out.push_back(TableInt(f));
  return out;
}

}  // namespace

void UnitHooks::GrantAccount(User& unit, const Json& account, const Json& features,
                             StatGrant::Moment moment) {
  StatGrant grant(unit, moment);
  if (installed.equipment) installed.equipment(grant, account);
  if (installed.talents) installed.talents(grant, TalentLevels(account.value("tal", Json())));
  if (installed.features) installed.features(grant, FeatureIds(features));
}

void UnitHooks::Learned(StatGrant& hero, const LearnedSkill& skill) {
  if (installed.learned) installed.learned(hero, skill);
}

void UnitHooks::EnemySkillStart(Enemy& enemy, const SkillDef& skill, int lv, platform::Node* icon) {
  if (installed.enemy_skill_start) installed.enemy_skill_start(enemy, skill, lv, icon);
}

bool UnitHooks::EnemySkillRun(Enemy& enemy, User& target) {
  return installed.enemy_skill_run && installed.enemy_skill_run(enemy, target);
}

}  // namespace battle
