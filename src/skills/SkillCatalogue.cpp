#include "battle/AttRunLv.h"
#include "battle/Enemy.h"
#include "battle/User.h"
#include "skills/Skill.h"
#include "skills/StaticSkill.h"

namespace skills {

void StaticSkill::SkillClickRun(const SkillDef& /*skill*/, int /*level*/, int /*type*/,
                                battle::User& /*user*/, int /*id*/, battle::Enemy* /*enemy*/,
                                Skill* /*trskill*/) {
  if (battle::AttRunLv* run = battle::AttRunLv::Instance) run->UserRef();
}

}  // namespace skills
