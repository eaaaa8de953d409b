#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "battle/RunSkills.h"
#include "battle/StaticRun.h"
#include "platform/ChildList.h"
#include "platform/Component.h"
#include "platform/Fields.h"
#include "platform/Json.h"
#include "platform/Node.h"

namespace battle {

using platform::Json;
class Enemy;
class User;

// Controller of the battle scene: starts or resumes the run from the store, fills the four
// slots "Y1".."Y4" and the boss position "Boss", decides what follows each kill, drives
// automatic play and hands the end of the run to GameOver.
class AttRunLv : public platform::Component {
 public:
  static AttRunLv* Instance;
  ~AttRunLv() override;
  static const platform::Fields& Declared();
  void Start() override;
  void Update(float dt) override;

  // The run is on: started in this scene and not yet ended.
  bool RunOn() const;

  bool EnemyAutomatic();
  void EnemyAutomaticRun(Enemy& enemy);
  // Switches automatic play off and tells the player why ("自动战斗已停止：" + why).
  void StopAutomatic(const std::string& why);
  // Automatic play drinks a potion when life or energy runs low, before its turn; energy only
  // when it `casts` skills.
  void AutomaticPotions(bool casts);
  void ForAddEnemy();
  Json GetEnemy(const Json& pool);
  void AddEnemy(const Json& enemy, const std::string& trname, int isboss);
  // A new enemy of the ordinary pool in slot `trname`.
  void AddSlotEnemy(const std::string& trname);
  // Puts the enemy of record `rec` (already scaled) in `trname`, a slot or "Boss".
  void PlaceEnemy(const Json& rec, const std::string& trname, int isboss);
  // Shows `tile` in place of the slot's enemy.
  void ShowTile(const std::string& trname, const StaticRun::Tile& tile);
  // Keeps the slots' state in the store (StaticSlots) while the run is on.
  void SaveSlots();
  void Calculation(platform::Node* tr, int type);
  void RefBtnUp(const std::string& trname, int type);
  void IsAtt();
  void EnemyAtt(Enemy& enemy);
  void TalAtt(int attnum, int atttype);
  void OneBuff();
  void ThreeBuff();
  void OverBoss(int bossnum);
  void InfiniteRun();
  void InfiniteBoss();
  void ResourceRun(int max_num);
  void RefTop();
  // The end of the run: 1 defeat, 2 victory (the result panel's controller).
  void GameOver(int type);
  void SaveHoly(const Json& systemUser);
  int AddExp(Json& systemUser, int64_t exp, const std::string& user_id, int exptype);

  void CreateUser(const Json& user, const Json& systemUser);
  void CacheUser(const Json& user, const Json& systemUser);
  User* CreateMercenary(const Json& systemUser, int cutype);
  void CreateMerRun(User& use, const Json& systemUser, int cutype);
  void SaveSkill(User& user, const Json& skills);
  // The hero's display (top bar, potions) after a stat change.
  void UserRef();

  // Scene lookups.
  Enemy* SlotEnemy(const std::string& trname) const;
  // The first living slot enemy already engaged, or null.
  Enemy* EngagedEnemy() const;
  Enemy* BossEnemy() const;
  bool BossShown() const;
  User* Hero() const;
  // The player unit enemies aim at: the first living companion that is not a rear mercenary,
  // else the hero. `att_type` 2 takes any living companion.
  User* GetUser(int att_type) const;
  // One turn passes for the dead mercenary's revival countdown.
  void MercenaryTurn();
  // Companions of the holder "Users" in order, as they were when listed.
  platform::ChildList<User> Companions() const;
  platform::Node* SkillBar() const;
  // The run's skill system, made at the first call (RunSkills::factory, or one that casts
  // nothing).
  RunSkills& Skills();
  // Shows or hides the four slots.
  void ShowSlots(bool shown);
  // Plays an effect animation at a node (a short-lived marker on the node), offset by (x, y).
  void PlayAnim(const std::string& anim, platform::Node* at, float x = 0, float y = 0);

  int isrun = 0;
  User* hreo = nullptr;
  Json enemys = Json::array();
  Json enemys2 = Json::array();
  Json boss = Json::array();
  Json attrunlv = Json::object();
  int sjnum = 0;
  std::vector<std::string> icos;
  int attSkillid = 0;
  int special = 0;
  int spe = 0;
  float runtime = 0;
  // Key of the dungeon boss on the boss position (its drops come from there).
  std::string over_boss_key;

 private:
  bool TablesReady() const;
  void StartRun();
  void AutomaticStep(float dt);
  int RunType() const;
  int RunLv() const;
  int Diff() const;
  int MaxNum() const;
  void SetBar(const std::string& path, int64_t num, int64_t max);
  platform::Routine AnimRoutine(platform::NodeHandle node);

  std::unique_ptr<RunSkills> skills_;
  // What SaveSlots last saw: the engine's tap count, and whether a turn of automatic play
  // came since.
  uint64_t slots_taps_ = UINT64_MAX;
  bool slots_turn_ = false;
  float load_fill_ = 0;
  std::string load_image_ = "Top/Automatic/Load";
};

}  // namespace battle
