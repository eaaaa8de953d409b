#pragma once

namespace battle {
class UserBtn;
}

namespace skills {

// The hero's skill list "UserDes" of the battle screen: every slot of the skill bar as a button
// (template "Run/UserBtnSkill"), one skill's description with its automation switch, and the
// deletion of a run skill after the player confirmed it.
class StaticSkillList {
 public:
  // Gives the battle's control buttons their skill-list actions.
  static void Register();

  static void DesSkills(battle::UserBtn& button);
  static void DesSkill(battle::UserBtn& button);
  static void DelSkillText(battle::UserBtn& button);
  // The confirmed deletion of run skill `id`.
  static void DelSkill(int id);
};

}  // namespace skills
