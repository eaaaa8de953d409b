#pragma once
#include <optional>
#include <string>

#include "platform/Json.h"
#include "platform/Node.h"

namespace battle {

class Attribute;
class Enemy;
class User;

// Entry points into the skills and the worn-equipment stats, which
// the run calls at fixed moments. Those systems are not in the game yet: each entry point does
// nothing (or reports "nothing happened") until its system fills it in.
namespace later {

using platform::Json;

void SaveTal(const Json& talents, User* unit);
void AddFeatures(User& unit, const Json& features);
void SaveEquipUser(User& unit, const Json& systemUser, int who);
void EquipSkillHalo(User& unit, const std::string& id, int lv);
void CacheTalSkill(User& unit, const std::string& id, int lv);
// An enemy's ready skill; false when it used none (then it attacks).
bool EnemySkillRun(Enemy& enemy, User& target);
void EnemySkillStart(Enemy& enemy, const Json& row, int lv, platform::Node* icon);

}  // namespace later
}  // namespace battle
