#pragma once
#include <string>
#include "platform/Fields.h"

#include "battle/Attribute.h"

namespace battle {

class Enemy;

// A unit of the player's side: the hero ("Bottom"), the mercenary ("Mer") and summons in the
// companions' holder "Users".
class User : public Attribute {
 public:
  // Scene fields beyond the stat block's: "buffs" (the buff row below this node), "portrait"
  // (the portrait image), "bar" (the hero's top bar).
  static const platform::Fields& Declared();

  void InitializationGo(const Json& userjob);
  // Reads the persisted stats of a resumed run back and records what its learned skills gave
  // (UnitHooks::learned).
  void CacheGo();
  // A summoned companion.
  void CreateUser(const std::string& id, int catt, int cdef, int clife, const std::string& cimg,
                  const Json& talents);

  void Ordinary(Enemy& enemy);
  void OrdinaryRun(Enemy& enemy);
  int OrdinaryInjury(int att_num, int type, Enemy& enemy);
  int GetInjury(int att_num, int type, int is_fatal, Enemy* enemy);
  void FiveRun();
  void SpeCk(int num);
  void DieRevive();
  void MerDieTime(int mertype);
  // The mercenary dead, with `turns` of its wait left (at most the whole wait): a resumed run.
  void MerResume(int turns);
  void DieTalHalo();
  void ActiveSkillRun(Enemy& enemy);
  void PassiveSkillRun(Enemy& enemy);

  void RefUser() override;
  // Alive and not waiting to revive: only such companions regenerate, tick and act.
  bool Active() const { return life > 0 && mer_die_num <= 0; }
  bool IsMercenary() const { return call_type == 2 || call_type == 3; }
  platform::Node* BuffRow() const;
  void SetPortrait(const std::string& sprite);

  int five_time = 0;
  int mer_die_num = 0;
  std::string user_name;
  std::string user_ico;

 protected:
  AuraModifiers Aura() const override;
  std::optional<int> SkillBarLevel(int id) const override;
  platform::Node* BuffHolder() const override { return BuffRow(); }
  void ShowHeroBar() override;

 private:
  platform::Routine UserDie();
  std::string buffs_ = "Call/Buffs";
  std::string portrait_ = "Call/Bg/Image";
  std::string bar_ = "TopAtt";
};

}  // namespace battle
