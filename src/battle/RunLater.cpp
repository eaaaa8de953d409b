/*
 * Placeholder bodies that leave their arguments untouched; EnemySkillRun answers false, which
 * sends an enemy's turn on to its ordinary attack.
 */
#include "battle/RunLater.h"

namespace battle::later {

void SaveTal(const Json&, User*) {}
void AddFeatures(User&, const Json&) {}
void SaveEquipUser(User&, const Json&, int) {}
void EquipSkillHalo(User&, const std::string&, int) {}
void CacheTalSkill(User&, const std::string&, int) {}
bool EnemySkillRun(Enemy&, User&) {
  return false;
}
void EnemySkillStart(Enemy&, const Json&, int, platform::Node*) {}

}  // namespace battle::later
