// Enemies dying and dropping, and the player's companions, in the real battle scene on a data
// folder whose levels a test can reshape.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>

#include "LevelStart.h"
#include "TestWorld.h"
#include "battle/AttRunLv.h"
#include "battle/BtnUp.h"
#include "battle/Buff.h"
#include "battle/Enemy.h"
#include "battle/SkillHooks.h"
#include "battle/StaticRun.h"
#include "battle/User.h"
#include "platform/Json.h"
#include "platform/Widgets.h"
#include "skills/EffectRegistry.h"
#include "skills/RunSkillSystem.h"
#include "skills/Skill.h"
#include "skills/SkillEngine.h"

namespace {

using battle::AttRunLv;
using battle::Enemy;
using battle::User;
using platform::Json;

// One drop pool naming a single material and a single item, so a drop shows its pool.
Json Pool(int material, int item) {
  return Json{{"back", Json::array({Json::array({material})})},
              {"eq", Json::array({Json::array({item})})}};
}

class EnemyRun : public ::testing::Test {
 protected:
  // The game's data with the Level table changed by `edit`, then a fresh account entering
  // level `lv` of mode `type` at difficulty 1.
  void Start(const std::string& type, const std::string& lv,
             const std::function<void(Json&)>& edit = nullptr) {
    namespace fs = std::filesystem;
    for (const char* dir : {"Scenes", "Prefabs", "Json", "Settings"})
      fs::copy(fs::path(RPG_DATA_DIR) / dir, fs::path(data.Root()) / dir,
               fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    Json level = Json::parse(std::ifstream(std::string(RPG_DATA_DIR) + "/Json/Level.json"));
    if (edit) edit(level);
    data.Write("Json/Level.json", level.dump());
    world = std::make_unique<TestWorld>(data.Root());
    StartLevel(*world, type, lv);
    ASSERT_NE(AttRunLv::Instance, nullptr);
    ASSERT_EQ(AttRunLv::Instance->isrun, 1);
  }
  AttRunLv& run() const { return *AttRunLv::Instance; }
  Enemy& At(const std::string& path) const { return *world->Find(path)->Get<Enemy>(); }
  Enemy& boss() const { return At("Boss/Enemy"); }
  User& hero() const { return *world->Find("Bottom")->Get<User>(); }
  User& mer() const { return *world->Find("Users/Mer")->Get<User>(); }
  skills::RunSkillSystem& Skills() const {
    return dynamic_cast<skills::RunSkillSystem&>(run().Skills());
  }
  static std::pair<int, int> Kill(Enemy& e) {
    e.life = 1;
    e.def = 0;
    return e.GetInjury(1000, 8, 1, nullptr);
  }
  Json Loot() const { return Json::parse(world->store->GetString("over_equip")); }
  // Item ids of the equipment entries in the loot.
  std::vector<int> Items() const {
    std::vector<int> ids;
    for (const Json& e : Loot())
      if (e.value("type", 0) == 2) ids.push_back(std::stoi(e["equip"]["id"].dump()));
    return ids;
  }

  TempData data;
  std::unique_ptr<TestWorld> world;
};

// A dungeon whose mid-boss at 50 and final boss at 100 drop from pools of their own.
void TwoBossDungeon(Json& level) {
  Json& d = level["2"]["1"];
  d["max_num"] = 100;
  d["enemy_over_boss"] = Json::object();
  d["enemy_over_boss"]["50"] = Json{{"id", 65}, {"equip", Json{{"1", Pool(3, 31)}}}};
  d["enemy_over_boss"]["100"] = Json{{"id", 66}, {"equip", Json{{"1", Pool(4, 41)}}}};
}

TEST_F(EnemyRun, DungeonBossesDropFromTheListTheyCameFrom) {
  Start("2", "1", TwoBossDungeon);
  world->store->SetInt("lvnum", 50);
  run().OverBoss(3);
  ASSERT_TRUE(run().BossShown());
  EXPECT_EQ(world->store->GetInt("thisboss"), 100);
  EXPECT_EQ(Kill(boss()).second, 1);
  EXPECT_EQ(Items(), std::vector<int>{31});  // a mid-boss always drops equipment
  world->Seconds(0.6);
  EXPECT_FALSE(run().BossShown());  // the slots are back, refilled
  EXPECT_TRUE(At("Y1/Enemy").Alive());

  world->store->SetInt("lvnum", 100);
  run().OverBoss(2);
  EXPECT_EQ(boss().enemyId, 66);
  Kill(boss());
  EXPECT_EQ(Items(), (std::vector<int>{31, 41}));
  world->Seconds(0.6);
  EXPECT_EQ(world->store->GetInt("isrun"), 0);  // the final boss ends the run
}

// A boss always drops equipment and a material about one kill in ten, both from its pool.
TEST_F(EnemyRun, BossDropsFollowTheirChances) {
  Start("2", "1", TwoBossDungeon);
  world->store->SetInt("lvnum", 100);
  constexpr int kKills = 200;
  for (int i = 0; i < kKills; ++i) {
    run().OverBoss(2);  // a new boss in the position: the last one's death routine is void
    ASSERT_EQ(Kill(boss()).second, 1);
  }
  int materials = 0;
  for (const Json& e : Loot())
    if (e.value("type", 0) == 1) {
      EXPECT_EQ(e["id"], "4");
      materials += e["num"].get<int>();
    }
  EXPECT_EQ(Items(), std::vector<int>(kKills, 41));
  EXPECT_GT(materials, kKills / 40);
  EXPECT_LT(materials, kKills / 4);
}

TEST_F(EnemyRun, AMissingDropPoolMeansNoDrop) {
  Start("2", "1", [](Json& level) {
    TwoBossDungeon(level);
    level["2"]["1"]["enemy_over_boss"]["100"].erase("equip");
  });
  const std::string before = world->store->GetString("over_equip");
  world->store->SetInt("lvnum", 100);
  run().OverBoss(2);
  EXPECT_EQ(Kill(boss()).second, 1);
  EXPECT_EQ(world->store->GetString("over_equip"), before);
  world->Seconds(0.6);
  EXPECT_EQ(world->store->GetInt("isrun"), 0);
}

TEST_F(EnemyRun, AnEmptyWaveBossPoolRefillsWithAnOrdinaryEnemy) {
  Start("1", "1", [](Json& level) { level["1"]["1"]["enemy_boss"] = Json::array(); });
  world->store->SetInt("lvnum", 12);  // past "next_boss" 10: a wave boss would be due
  Enemy& e = At("Y1/Enemy");
  Kill(e);
  world->Seconds(0.6);
  EXPECT_EQ(world->store->GetInt("lvnum"), 13);
  EXPECT_TRUE(e.Alive());
  EXPECT_EQ(e.isboss, 0);
  EXPECT_EQ(world->store->GetInt("next_boss"), 10);
}

// A kill counts for a task on that enemy at or above the task's difficulty, read from the save
// as it is at the kill.
TEST_F(EnemyRun, KillsAdvanceTasksOnThatEnemy) {
  Start("1", "1");
  auto set_tasks = [&](const Json& tasks) {
    Json save = Json::parse(world->store->GetString("user_system"));
    save["task"] = tasks;
    world->store->SetString("user_system", save.dump());
  };
  auto task_num = [&](const std::string& id) {
    return Json::parse(world->store->GetString("user_system"))["task"][id]["num"].get<int>();
  };
  const std::string first = std::to_string(At("Y1/Enemy").enemyId);
  set_tasks(Json{{first, {{"num", 4}, {"diff", 1}}}, {"99999", {{"num", 0}, {"diff", 1}}}});
  Kill(At("Y1/Enemy"));
  world->Seconds(0.6);
  EXPECT_EQ(task_num(first), 5);
  EXPECT_EQ(task_num("99999"), 0);

  const std::string second = std::to_string(At("Y2/Enemy").enemyId);
  set_tasks(Json{{second, {{"num", 0}, {"diff", 2}}}});
  Kill(At("Y2/Enemy"));
  world->Seconds(0.6);
  EXPECT_EQ(task_num(second), 0);  // a 困难 task is not served by a 普通 run
}

// Store counters beyond what their fields hold are clamped where they are read: a kill count of
// 2^31 is past the kill target (not a negative count far below it), and counters at the 64-bit
// limit stay there.
TEST_F(EnemyRun, CountersBeyondTheirFieldsAreClamped) {
  Start("1", "1");
  world->store->SetInt("lvnum", int64_t{1} << 31);
  Kill(At("Y1/Enemy"));
  world->Seconds(0.6);
  EXPECT_FALSE(At("Y1/Enemy").Alive());
  ASSERT_TRUE(world->Find("Y1/Btn")->Shown()) << "the final boss is due";
  EXPECT_EQ(
      battle::BtnUp::Taps().Name(*world->engine, world->Find("Y1/Btn")->Get<battle::BtnUp>()->type),
      battle::StaticRun::ChoiceTile(3, 0).action);

  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  for (const char* key : {"lvnum", "money", "mf"}) world->store->SetInt(key, kMax);
  Kill(At("Y2/Enemy"));
  world->Seconds(0.6);
  EXPECT_EQ(world->store->GetInt("lvnum"), kMax);
  EXPECT_EQ(world->store->GetInt("money"), kMax);
}

TEST_F(EnemyRun, ASecondLethalHitBeforeTheDeathRoutineCountsNothing) {
  Start("1", "1");
  Enemy& e = At("Y2/Enemy");
  EXPECT_EQ(Kill(e).second, 1);
  EXPECT_EQ(Kill(e).second, 0);
  world->Seconds(0.6);
  EXPECT_EQ(world->store->GetInt("lvnum"), 1);
}

TEST_F(EnemyRun, SecretRealmKillsMergeTheirMaterialAndBringTheNextBoss) {
  Start("3", "1");
  ASSERT_TRUE(run().BossShown());
  for (int i = 0; i < 2; ++i) {
    Kill(boss());
    world->Seconds(0.6);
  }
  const Json loot = Loot();
  ASSERT_EQ(loot.size(), 1u) << loot.dump();
  EXPECT_EQ(loot[0]["id"], "301");
  EXPECT_EQ(loot[0]["num"], 2);
  EXPECT_EQ(world->store->GetInt("infinite1"), 2);
  EXPECT_TRUE(boss().Alive());
  EXPECT_NE(boss().enemyId, 0);
}

TEST_F(EnemyRun, AResourceBossDropsNothingAndEndsTheRunInVictory) {
  Start("4", "1");
  ASSERT_TRUE(run().BossShown());
  Kill(boss());
  EXPECT_EQ(Loot(), Json::array());
  world->Seconds(0.6);
  EXPECT_EQ(world->store->GetInt("isrun"), 0);
  EXPECT_EQ(world->Find("GameOver/Top")->Shown(), true);
}

TEST_F(EnemyRun, EnragesOnceAtAFifthOfItsLife) {
  Start("1", "1");
  Enemy& e = At("Y3/Enemy");
  e.tal["520"] = 1;
  e.def = 1000000;  // hits of 1 do (almost) nothing, so the life set here is what counts
  const int max = e.GetMaxAttr(1);
  ASSERT_GT(max, 20);
  e.life = max / 4 + 1;
  e.GetInjury(1, 8, 1, nullptr);
  EXPECT_EQ(battle::Buff::Find(e.DeBuffRow(), 520), nullptr);
  e.life = max / 5;
  e.GetInjury(1, 8, 1, nullptr);
  EXPECT_NE(battle::Buff::Find(e.DeBuffRow(), 520), nullptr);
  EXPECT_FALSE(e.HasTal("520"));
}

// Its skill icons as the player sees them, ended ones left out.
std::vector<std::string> SkillIcons(const Enemy& e) {
  std::vector<std::string> names;
  for (const auto& icon : e.node()->FindOrNull("Buffs")->Children())
    if (!icon->Dying()) names.push_back(icon->Name());
  return names;
}

// Three turns stunned and healing, then the rage is over: the enemy moves again, its rage icon
// gives way to the poison bite at level 5, once.
TEST_F(EnemyRun, TheRageEndsInTheNextSkill) {
  Start("1", "1");
  Enemy& e = At("Y3/Enemy");
  e.SaveSkillRun(e.node()->FindOrNull("Buffs"), "520", 1);
  e.def = 1000000;
  e.life = e.GetMaxAttr(1) / 5;
  e.GetInjury(1, 8, 1, nullptr);
  battle::Buff* rage = battle::Buff::Find(e.DeBuffRow(), 520);
  ASSERT_NE(rage, nullptr);
  for (int turn = 1; turn <= 3; ++turn) {
    EXPECT_TRUE(e.dizziness.contains("520")) << turn;
    ASSERT_TRUE(world->engine->Tap(world->Find("Y3/Enemy")));
  }
  rage->Die();  // ended by its last turn already
  EXPECT_EQ(battle::Buff::Find(e.DeBuffRow(), 520), nullptr);
  EXPECT_FALSE(e.dizziness.contains("520"));
  EXPECT_EQ(SkillIcons(e), std::vector<std::string>{"521"});
  EXPECT_EQ(e.tal.value("521", 0), 5);
  EXPECT_FALSE(e.HasTal("520"));
}

// A dead mercenary waiting to revive neither heals, nor takes hits, nor is aimed at.
TEST_F(EnemyRun, ADeadMercenaryStaysOutOfTheFight) {
  Start("1", "1");
  User& m = mer();
  m.five_life = 100;
  m.life = 0;
  m.mer_die_num = 40;
  for (int i = 0; i < 10; ++i) m.FiveRun();
  EXPECT_EQ(m.life, 0);
  EXPECT_EQ(m.GetInjury(50, 8, 1, nullptr), 0);
  EXPECT_EQ(run().GetUser(1), &hero());
  EXPECT_FALSE(m.Active());
}

// A stack of three summons killed by the enemy's hits: each of the first two deaths costs one
// copy and the stack stands again at full life; the third takes it off the field.
TEST_F(EnemyRun, AStackOfSummonsLosesACopyAtEachDeath) {
  Start("1", "1");
  Enemy& foe = At("Y1/Enemy");
  User& wolves = *world->engine->Instantiate("Run/User", world->Find("Users"))->Get<User>();
  wolves.CreateUser("338", 10, 0, 50, "Img/Bg/Enemy/5", Json::object());
  wolves.user_num = 3;
  wolves.RefUser();
  auto count = [this] {
    return world->Find("Users/338/Call/Count")->Get<platform::Label>()->text();
  };
  ASSERT_EQ(count(), "X3");
  for (int left : {2, 1}) {
    wolves.GetInjury(1000, 8, 1, &foe);
    EXPECT_EQ(wolves.user_num, left);
    EXPECT_EQ(wolves.life, 50) << left;
    EXPECT_TRUE(wolves.Active()) << left;
    EXPECT_EQ(count(), left > 1 ? "X2" : "") << left;
  }
  wolves.GetInjury(1000, 8, 1, &foe);
  EXPECT_FALSE(wolves.Active());
  world->Seconds(0.6);
  EXPECT_EQ(world->Find("Users")->FindOrNull("338"), nullptr);
}

// The last stand keeps a companion alive and changes no one else's talents.
TEST_F(EnemyRun, ACompanionsLastStandSavesItAndTouchesOnlyItsOwnTalents) {
  Start("1", "1");
  User& m = mer();
  ASSERT_TRUE(m.Active());
  m.tal["33"] = 1;
  const std::string hero_tal = world->store->GetString("tal");
  m.life = 1;
  m.def = 0;
  m.GetInjury(1000000, 8, 1, nullptr);
  EXPECT_GE(m.life, 1);
  EXPECT_TRUE(m.Active());
  EXPECT_FALSE(m.HasTal("33"));
  EXPECT_EQ(world->store->GetString("tal"), hero_tal);
  EXPECT_NE(battle::Buff::Find(hero().BuffRow(), 33), nullptr);
}

// The effects that act on the unit classes themselves: each is seen at its hook and at no other.
TEST_F(EnemyRun, UnitMomentsActOnlyAtTheirHook) {
  using battle::Buff;
  using battle::Hook;
  struct Case {
    int id;
    Hook home;
    // Makes the holder hold the effect and names the unit of the momen
    std::function<User*()> hold;  // null: the enemy in Y1
    std::function<bool()> seen;
  };
  auto slot_stats = [this] { return At("Y1/Enemy").add_att * 1000 + At("Y1/Enemy").add_def; };
  auto cooldowns = [this] {
    int turns = 0;
    for (skills::Skill* s : Skills().Bar()) turns += s->cooling;
    return turns;
  };
  auto side_hit = [this] {
    return hero().life < hero().GetMaxAttr(1) || mer().life < mer().GetMaxAttr(1);
  };
  const Case cases[] = {
      {515, Hook::kEnemyAttack,
       [this] {
         At("Y1/Enemy").tal["515"] = 18;  // a sure chance: 10 + 5 × 18
         Skills().AddSkill(hero(), 1, 1);
         return nullptr;
       },
       [&] { return cooldowns() > 0; }},
      {525, Hook::kEnemyTurn,
       [this] {
         At("Y1/Enemy").tal["525"] = 1;
         return nullptr;
       },
       side_hit},
      {554, Hook::kEnemyTurn,
       [this] {
         At("Y1/Enemy").tal["554"] = 1;
         return nullptr;
       },
       side_hit},
      {63, Hook::kOnAttack, [this] { return &hero(); },
       [this] { return At("Y1/Enemy").life < At("Y1/Enemy").GetMaxAttr(1); }},
      {66, Hook::kOnAttack,
       [this] {
         Buff::BuffAdd(29, 1, 2, hero().BuffRow(), nullptr, &hero(), 3, 4, 0, 0, 0);
         return &hero();
       },
       [this] { return !Buff::Find(hero().BuffRow(), 29); }},
      {15, Hook::kRevive,
       [this] {
         hero().tal["fea15"] = 1;
         hero().life = 0;
         return &hero();
       },
       [this] { return hero().life > 0; }},
      {33, Hook::kDeath,
       [this] {
         mer().tal["33"] = 1;
         mer().life = 0;
         return &mer();
       },
       [this] { return mer().life > 0; }},
      {76, Hook::kDeath,
       [this] {
         hero().tal["76"] = 200;  // a sure rescue
         mer().life = 0;
         return &mer();
       },
       [this] { return mer().life > 0; }},
      {507, Hook::kDeath, nullptr,
       [this] { return Buff::Find(run().GetUser(1)->BuffRow(), 507) != nullptr; }},
      {504, Hook::kDeath, nullptr, [&] { return slot_stats() != 0; }},
      {503, Hook::kDeath, nullptr, [&] { return slot_stats() != 0; }},
  };
  // The registry's rows these cases stand for (AttributeTest.AnEffectActsOnlyAtItsHook leaves
  // them to this test).
  for (const Case& c : cases)
    EXPECT_TRUE(std::ranges::any_of(
        skills::EffectRegistry::Rows(),
        [&](const skills::EffectRow& r) { return r.id == c.id && r.hook == c.home; }))
        << "no row " << c.id;
  const Hook hooks[] = {Hook::kPlayerTurn, Hook::kEnemyAttack, Hook::kEnemyTurn,
                        Hook::kOnAttack,   Hook::kRevive,      Hook::kDeath};
  const Json record = {{"num", 50}};
  for (const Case& c : cases) {
    for (Hook hook : hooks) {
      Start("1", "1");
      Enemy& enemy = At("Y1/Enemy");
      enemy.add_att = enemy.add_def = 0;
      User* holder = c.hold ? c.hold() : nullptr;
      const std::string id = std::to_string(c.id);
      battle::UnitContext moment{holder ? static_cast<battle::Attribute&>(*holder) : enemy, &enemy,
                                 id, &record};
      const bool before = c.seen();
      skills::SkillEngine::Instance().OnUnit(hook, moment);
      EXPECT_FALSE(before) << c.id;
      EXPECT_EQ(c.seen(), hook == c.home) << "id " << c.id << " at hook " << static_cast<int>(hook);
      EXPECT_EQ(moment.kept,
                hook == c.home && (c.id == 66 || c.id == 15 || c.id == 33 || c.id == 76))
          << c.id;
    }
  }
}

// Without the skills installed the battle takes its plain path: no talent saves a unit, no buff
// has layers or a start.
TEST_F(EnemyRun, WithoutHooksNoIdActs) {
  Start("1", "1");
  struct Uninstalled {
    battle::SkillHooks* kept = battle::SkillHooks::installed;
    Uninstalled() { battle::SkillHooks::installed = nullptr; }
    ~Uninstalled() { battle::SkillHooks::installed = kept; }
  } uninstalled;
  User& m = mer();
  m.tal["33"] = 1;
  m.life = 1;
  m.def = 0;
  m.GetInjury(1000000, 8, 1, nullptr);
  EXPECT_TRUE(m.HasTal("33"));
  EXPECT_FALSE(m.Active());

  const float dodge = hero().dodge;
  EXPECT_EQ(battle::Buff::BuffAdd(3, 1, 3, hero().BuffRow(), nullptr, &hero(), 3, 0, 0, 0, 0),
            nullptr);
  EXPECT_EQ(hero().dodge, dodge);
  EXPECT_TRUE(battle::Buff::List(hero().BuffRow()).empty());
}

}  // namespace
