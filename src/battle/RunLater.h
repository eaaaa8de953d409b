#pragma once
#include <optional>
#include <string>

#include "platform/Json.h"
#include "platform/Node.h"

namespace battle {

class Attribute;
class Enemy;
class User;

// Entry points into the skills, the between-wave choices and the worn-equipment stats, which
// the run calls at fixed moments. Those systems are not in the game yet: each entry point does
// nothing (or reports "nothing happened") until its system fills it in.
namespace later {

using platform::Json;

// Player side's per-turn step of the skills: cooldowns, passive slots, companions' attacks. It does
// nothing yet; the mercenary's revival countdown runs in AttRunLv::MercenaryTurn.
void SkillTimeDel(platform::Node* skill_bar, Enemy& enemy);
// The armed targeted skill cast on the enemy; false when nothing was cast.
bool GetWzSkill(platform::Node* skill_bar, int skill_id, Enemy& enemy);
// The automatic player's skill choice: true when it cast a skill that ends the turn at once,
// `armed` set when it armed a targeted skill.
bool AutoSkill(platform::Node* skill_bar, const Json& skillauto, int& armed);
void AddSkill(User& unit, const std::string& id, int lv);
void SaveTal(const Json& talents, User* unit);
void AddFeatures(User& unit, const Json& features);
void SaveEquipUser(User& unit, const Json& systemUser, int who);
void CacheSkill(User& hero, const std::string& skill_text);
void EquipSkillHalo(User& unit, const std::string& id, int lv);
void CacheTalSkill(User& unit, const std::string& id, int lv);
void SkillClickRun(const Json& row, int lv, User& user, const std::string& id, Enemy& enemy);
// An enemy's ready skill; false when it used none (then it attacks).
bool EnemySkillRun(Enemy& enemy, User& target);
void EnemySkillStart(Enemy& enemy, const Json& row, int lv, platform::Node* icon);
void EnemyDieSkill(Enemy& enemy);
// Level of skill `id` in the hero's skill bar; none while the bar holds no such skill.
std::optional<int> SkillBarLevel(int id);
// Every cooldown of the hero's skill bar one turn longer (an enemy's skill 515).
void LengthenCooldowns(platform::Node* skill_bar);
// The special event of kind `special` placed in a slot.
void EventDor(platform::Node* slot, int special);

}  // namespace later
}  // namespace battle
