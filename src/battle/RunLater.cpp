#include "battle/RunLater.h"

namespace battle::later {

void SkillTimeDel(platform::Node*, Enemy&) {}
bool GetWzSkill(platform::Node*, int, Enemy&) {
  return false;
}
bool AutoSkill(platform::Node*, const Json&, int&) {
  return false;
}
void AddSkill(User&, const std::string&, int) {}
void SaveTal(const Json&, User*) {}
void AddFeatures(User&, const Json&) {}
void SaveEquipUser(User&, const Json&, int) {}
void CacheSkill(User&, const std::string&) {}
void EquipSkillHalo(User&, const std::string&, int) {}
void CacheTalSkill(User&, const std::string&, int) {}
void SkillClickRun(const Json&, int, User&, const std::string&, Enemy&) {}
bool EnemySkillRun(Enemy&, User&) {
  return false;
}
void EnemySkillStart(Enemy&, const Json&, int, platform::Node*) {}
void EnemyDieSkill(Enemy&) {}
std::optional<int> SkillBarLevel(int) {
  return std::nullopt;
}
void LengthenCooldowns(platform::Node*) {}
void EventDor(platform::Node*, int) {}

}  // namespace battle::later
