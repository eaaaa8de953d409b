#pragma once
#include <string>

#include "battle/Modifier.h"
#include "battle/SkillDef.h"
#include "platform/Component.h"
#include "platform/Fields.h"
#include "platform/Node.h"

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
  static const platform::Fields& Declared();
  void OnTap() override;

  // Initialises the slot from its row; a running cooldown is shown at once.
  void RunSkill(battle::User& skilluser, const battle::SkillDef& runskill, int runlv, int rcooling);

  // Never below 0.
  int GetCoolingTime() const;
  int GetNeng() const;
  int GetSpe() const;
  // 0 usable, 1 not ready, 2 not enough energy, 3 sealed, 4 necromancy points missing.
  // Necromancy points are paid here, once per cast: a slot armed again before it was cast
  // passes without paying twice, also after a restart.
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
  // Removes the slot and, for the hero, its store entry; the owner loses what the slot gave it.
  void RemoveSkill();
  // Changes the owner's stat `code` by `amount` as this slot's own gift (kept in the hero's
  // store entry), so that deleting the slot takes back exactly that.
  void AddOwnerStat(int code, float amount);
  // A resumed slot's gifts: the hero's stats already hold them.
  void RecordOwnerStats(const platform::Json& undo);
  // A resumed slot whose necromancy points were paid before the restart and not yet cast.
  void KeepPaid() { spe_paid_ = true; }
  battle::ModifierSource Source() const {
    return {battle::ModifierSource::Kind::kSkillSlot, instance_, id};
  }
  // The label "Lv": level/maximum.
  void ShowLevel();

  bool Passive() const { return type == 2; }
  const battle::SkillDef* Row() const;
  battle::User* Owner() const;
  // The cooldown overlay's remaining fraction, as last drawn.
  float Fill() const { return fill_; }

  int type = 0;
  int lv = 0;
  int max_lv = 0;
  int id = 0;
  int cooling = 0;
  bool skillclick = true;

 private:
  void Cast(battle::Enemy* enemy, bool keep_cooling);
  // The armed slot's panel text "Des": kind, level, energy, cooldown.
  const std::string& PanelText() const;
  void SetFill(float fill);
  bool OwnerHasTal(const char* key) const;

  void StoreOwnerStats();
  void MarkPaid(bool paid);

  platform::NodeHandle user_;
  uint64_t instance_ = battle::ModifierSource::NewInstance();
  float fill_ = 0;
  // Necromancy points paid for the next cast (a targeted slot armed, not yet cast).
  bool spe_paid_ = false;
};

}  // namespace skills
