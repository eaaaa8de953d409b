#pragma once
#include "platform/Component.h"
#include "platform/Node.h"
#include "skills/SkillDef.h"

namespace battle {
class Enemy;
class User;
}  // namespace battle

namespace skills {

// One skill slot of the player's side: a button of the hero's skill bar
// ("Bottom/SkillBtn/Skills", template "Run/Skill") or of a companion's hidden row "Call/Skills"
// ("Run/MerSkill"), named by the skill id. Its label "Lv" shows level/maximum, "Num" the
// cooldown left, the child "Image" the cooldown overlay.
class Skill : public platform::Component {
 public:
  void OnTap() override;

  // Initialises the slot from its row; a running cooldown is shown at once.
  void RunSkill(battle::User& skilluser, const SkillDef& runskill, int runlv, int rcooling);

  int GetCoolingTime() const;
  int GetNeng() const;
  int GetSpe() const;
  // 0 usable, 1 not ready, 2 not enough energy, 3 sealed, 4 necromancy points missing.
  int IsSkilluse(int mertype);
  void SkillRunClick();
  // Casts the targeted skill on `enemy`, or the untargeted one.
  void GetWzSkill(battle::Enemy& enemy);
  void GetWzSkill();
  // A companion's slot on its turn: 1 nothing cast, 2 cast.
  int MerSkillRun(battle::Enemy* enemy, int istype);
  void SkillPassive(battle::Enemy* enemy);
  // The hero's slot display and its store entry.
  void RefTime();
  // A companion's slot display.
  void CoolingNum();
  void ClearCooling();
  void AddLv();
  void RemoveSkill();

  bool Passive() const { return type == 2; }
  const SkillDef* Row() const;
  battle::User* Owner() const;

  int type = 0;
  int lv = 0;
  int max_lv = 0;
  int id = 0;
  int cooling = 0;
  bool skillclick = true;

 private:
  platform::NodeHandle user_;
};

}  // namespace skills
