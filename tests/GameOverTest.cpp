#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestWorld.h"
#include "battle/AttRunLv.h"
#include "battle/StaticReward.h"
#include "core/HomeLogin.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "platform/Widgets.h"

using battle::AttRunLv;
using battle::StaticReward;
using platform::Json;

namespace {

TEST(GameOverRewards, ExperienceAndGoldOfARun) {
  struct Case {
    int diff, runlv, lvnum, type, exp_per, money_per;
    int64_t exp, gold, exp_bonus, gold_bonus;
  };
  // The expected experience fits ((diff - 1) × 0.5 + 1 + runlv × 0.05) × lvnum × type, cut to a
  // whole number. Gold is three times the uncut value: 31.5 gives 94, where tripling the cut 31
  // would give 93. Bonuses are percentages of the base pay, with a minimum of 1 once the
  // percentage is above 0.
  const Case cases[] = {
      {2, 3, 40, 1, 0, 0, 66, 198, 0, 0},      // (0.5 + 1.15) × 40, exactly 66
      {2, 3, 40, 3, 0, 0, 198, 594, 0, 0},     // the secret realm triples it
      {1, 1, 30, 1, 0, 0, 31, 94, 0, 0},       // 1.05 × 30 = 31.5, gold 94.5
      {3, 15, 100, 2, 0, 0, 550, 1650, 0, 0},  // (1 + 1.75) × 100 × 2
      {2, 3, 40, 1, 10, 25, 66, 198, 6, 49},   // bonuses truncate: 6.6 and 49.5
      {1, 1, 1, 1, 1, 1, 1, 3, 1, 1},          // a bonus pays at least 1
      {1, 1, 0, 1, 5, 0, 0, 0, 1, 0},          // even for a run without kills
      {1, 1, 0, 1, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const StaticReward::Pay p =
        StaticReward::RunPay(c.diff, c.runlv, c.lvnum, c.type, c.exp_per, c.money_per);
    EXPECT_EQ(p.exp, c.exp) << c.diff << "/" << c.runlv << "/" << c.lvnum << "/" << c.type;
    EXPECT_EQ(p.gold, c.gold) << c.diff << "/" << c.runlv << "/" << c.lvnum << "/" << c.type;
    EXPECT_EQ(p.exp_bonus, c.exp_bonus) << c.exp_per;
    EXPECT_EQ(p.gold_bonus, c.gold_bonus) << c.money_per;
  }
}

TEST(GameOverRewards, ProgressAdvancesAndWraps) {
  struct Case {
    const char* type;
    int runlv, run_diff, lv, diff, want_lv, want_diff;
  };
  // Progress moves only when the run's level and difficulty both equal the saved ones. Past the
  // last level it returns to 1 and raises the difficulty, except at difficulty 4, where it stays
  // put.
  const Case cases[] = {
      {"1", 3, 1, 3, 1, 4, 1},    // the newest level
      {"1", 2, 1, 3, 1, 3, 1},    // an old level
      {"1", 5, 1, 3, 2, 3, 2},    // a lower difficulty than the top one
      {"1", 15, 1, 15, 1, 1, 2},  // the last level opens the next difficulty
      {"1", 15, 3, 15, 3, 1, 4}, {"1", 15, 4, 15, 4, 15, 4},  // difficulty 4 is the last
      {"2", 6, 1, 6, 1, 1, 2},                                // six dungeons
      {"2", 6, 4, 6, 4, 6, 4},   {"2", 4, 2, 4, 2, 5, 2},
  };
  for (const Case& c : cases) {
    const bool dungeon = std::string(c.type) == "2";
    // Both modes start with values of their own and only the tested mode is overwritten, so a
    // change to the wrong pair shows: a dungeon run must leave lv at 7.
    Json save = {{"lv", 7}, {"diff", 3}, {"lv2", 2}, {"diff2", 3}};
    save[dungeon ? "lv2" : "lv"] = c.lv;
    save[dungeon ? "diff2" : "diff"] = c.diff;
    StaticReward::Advance(save, c.type, c.runlv, c.run_diff);
    EXPECT_EQ(save[dungeon ? "lv2" : "lv"], c.want_lv) << c.type << " " << c.runlv;
    EXPECT_EQ(save[dungeon ? "diff2" : "diff"], c.want_diff) << c.type << " " << c.runlv;
    // The other mode's progress stays.
    EXPECT_EQ(save[dungeon ? "lv" : "lv2"], dungeon ? 7 : 2);
  }
  // The run at level 1 and difficulty 1 matches lv2 and diff2, so types 3 and 4 would visibly move
  // the dungeon progress if they were treated as type 2.
  Json save = {{"lv", 4}, {"diff", 1}, {"lv2", 1}, {"diff2", 1}};
  const Json before = save;
  StaticReward::Advance(save, "3", 1, 1);
  StaticReward::Advance(save, "4", 1, 1);
  EXPECT_EQ(save, before);
}

TEST(GameOverRewards, LootIntoTheBackpackOrSold) {
  const Json templates = {{"11", {{"money", 15}}}, {"12", {{"money", 40}}}};
  auto item = [](int id, int qu) {
    return Json{{"type", 2}, {"equip", {{"id", id}, {"lock", 0}, {"num", 1}, {"qu", qu}}}};
  };
  const Json loot = {item(11, 1),
                     Json{{"type", 1}, {"id", 3}, {"num", 2}},
                     item(12, 2),
                     item(11, 3),
                     Json{{"type", 3}, {"id", 4}, {"num", 1}},
                     item(12, 4),
                     Json{{"type", 1}, {"id", "3"}, {"num", 1}}};
  struct Case {
    int sale_type, sale_num, back_num, already;
    int64_t gold;
    std::vector<int> kept_qu;  // qualities in the backpack after the run, old items first
    std::string full_sale;     // what the result says about the full backpack's sale
  };
  const Case cases[] = {
      {0, 5, 20, 0, 0, {1, 2, 3, 4}, ""},  // auto-sale off
      {1, 2, 20, 0, 55, {3, 4}, ""},       // qualities 1 and 2 become gold, as chosen
      {1, 5, 20, 0, 110, {}, ""},
      // A full backpack sells the rest.
      {0, 1, 3, 1, 55, {1, 1, 2}, "背包已满，2件装备已自动出售，获得金币55"},
      // Sales still pay with a full backpack, and so does the rest; only the rest is news.
      {1, 2, 2, 2, 110, {1, 1}, "背包已满，2件装备已自动出售，获得金币55"},
  };
  for (const Case& c : cases) {
    Json save = {
        {"money", 100}, {"back_num", c.back_num}, {"back", Json::array()}, {"ba", {{"3", 5}}}};
    for (int i = 0; i < c.already; ++i) save["back"].push_back(item(11, 1)["equip"]);
    const Json arrange = {{"arr3", {{"type", c.sale_type}, {"num", c.sale_num}}}};
    const std::string said =
        StaticReward::FullSaleText(StaticReward::OverEquipAdd(save, loot, arrange, templates));
    EXPECT_EQ(said, c.full_sale) << c.sale_type << "/" << c.sale_num << "/" << c.back_num;
    EXPECT_EQ(save["money"], 100 + c.gold) << c.sale_type << "/" << c.sale_num;
    std::vector<int> qu;
    for (const Json& it : save["back"]) qu.push_back(it["qu"].get<int>());
    EXPECT_EQ(qu, c.kept_qu) << c.sale_type << "/" << c.sale_num << "/" << c.back_num;
    EXPECT_EQ(save["ba"], (Json{{"3", 8}}));
  }
}

TEST(GameOverRewards, ArtifactFragments) {
  const Json artifacts = {
      {"1", {{"max_lv", 10}}}, {"16", {{"max_lv", 5}, {"lv_num", 50}}}, {"104", {{"max_lv", 5}}}};
  struct Case {
    Json holy;
    int a;
    Json want;  // the artifact's record after the credit; null = nothing credited
    int num;
  };
  // Artifact 1 needs 15 fragments at level 0 and 25 at level 1, while artifact 16 needs its lv_num
  // of 50. Surplus carries over: with 104 at level 3, 14 + 4 = 18 pays the 15 and leaves 3 at
  // level 1.
  const Case cases[] = {
      {Json::object(), 1, {{"lv", 0}, {"exp", 1}}, 1},
      {{{"1", {{"lv", 0}, {"exp", 14}}}}, 1, {{"lv", 1}, {"exp", 0}}, 1},  // 15 at level 0
      {{{"1", {{"lv", 1}, {"exp", 24}}}}, 1, {{"lv", 2}, {"exp", 0}}, 1},
      {{{"1", {{"lv", 3}, {"exp", 5}}}}, 1, {{"lv", 3}, {"exp", 6}}, 1},
      {{{"1", {{"lv", 10}, {"exp", 0}}}}, 1, nullptr, 0},                    // at its top
      {{{"16", {{"lv", 1}, {"exp", 49}}}}, 16, {{"lv", 2}, {"exp", 0}}, 1},  // fixed need
      {{{"16", {{"lv", 1}, {"exp", 24}}}}, 16, {{"lv", 1}, {"exp", 25}}, 1},
      // The mirror gives its level + 1 fragments, still one level at most.
      {{{"104", {{"lv", 3}, {"exp", 0}}}, {"1", {{"lv", 0}, {"exp", 14}}}},
       1,
       {{"lv", 1}, {"exp", 3}},
       4},
      {{{"104", {{"lv", 2}, {"exp", 0}}}}, 1, {{"lv", 0}, {"exp", 3}}, 3},
  };
  for (const Case& c : cases) {
    Json save = {{"holy", c.holy}};
    // The save is changed in place; the returned value is the loot entry, whose num is the amount
    // credited and not the record's new total.
    const std::optional<Json> entry = StaticReward::HolyFragments(save, artifacts, c.a);
    if (c.want.is_null()) {
      EXPECT_FALSE(entry) << c.holy.dump();
      EXPECT_EQ(save["holy"], c.holy);
      continue;
    }
    ASSERT_TRUE(entry) << c.holy.dump();
    EXPECT_EQ(*entry, (Json{{"type", 3}, {"id", c.a}, {"num", c.num}}));
    EXPECT_EQ(save["holy"][std::to_string(c.a)], c.want) << c.holy.dump();
  }
  // Neither the artifact id nor a "holy" object exists here, and the result must be empty.
  Json save = Json::object();
  EXPECT_FALSE(StaticReward::HolyFragments(save, artifacts, 7));
}

TEST(GameOverRewards, AchievementsForTheLastLevelOrDungeon) {
  struct Case {
    const char* type;
    const char* runlv;
    int diff, hero;
    const char* key;  // nullptr = none
  };
  // The keys fit (hero - 1) × 2 + diff for levels, with 17 added for dungeons: hero 4 at dungeon
  // difficulty 2 gives 17 + 6 + 2 = 25. Difficulty 3 has no key, and neither has the other mode's
  // last number, such as level 6 or dungeon 15.
  const Case cases[] = {
      {"1", "15", 1, 1, "1"},     {"1", "15", 2, 1, "2"},     {"1", "15", 1, 4, "7"},
      {"1", "15", 2, 3, "6"},     {"2", "6", 1, 1, "18"},     {"2", "6", 2, 4, "25"},
      {"2", "6", 1, 2, "20"},     {"1", "15", 3, 1, nullptr}, {"1", "14", 1, 1, nullptr},
      {"2", "15", 1, 1, nullptr}, {"3", "1", 1, 1, nullptr},  {"1", "6", 1, 1, nullptr},
  };
  for (const Case& c : cases) {
    const auto key = StaticReward::AchieveKey(c.type, c.runlv, c.diff, c.hero);
    if (c.key) {
      EXPECT_EQ(key.value_or("none"), c.key) << c.type << "/" << c.runlv << "/" << c.diff;
    } else {
      EXPECT_FALSE(key) << c.type << "/" << c.runlv << "/" << c.diff;
    }
  }
}

// The battle scene's result panel with the shared services and a run controller whose run is
// on, without the battlefield: what the run end does to the save and the panel.
class GameOverRun : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    // Real prefabs, tables and settings are copied into the temporary root, so the scene written
    // below lands beside the copies and not in the source data.
    for (const char* dir : {"Prefabs", "Json", "Settings"})
      fs::copy(fs::path(RPG_DATA_DIR) / dir, fs::path(data.Root()) / dir,
               fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const Json att = Json::parse(std::ifstream(std::string(RPG_DATA_DIR) + "/Scenes/Att.json"));
    Json panel;
    for (const Json& child : att["root"]["children"])
      if (child.value("name", "") == "GameOver") panel = child;
    // The panel stays null if the battle scene has no child named GameOver; setup stops here
    // instead of building a scene without it.
    ASSERT_TRUE(panel.is_object());
    // Automatic and Boss are bare nodes, there only so that the run's end has something to hide.
    const Json scene = {
        {"root",
         {{"name", "Att"},
          {"children",
           {{{"name", "Tool"},
             {"components", {{{"component", "Tool"}, {"prompt", "Prompt"}, {"load", "Load"}}}}},
            {{"name", "Automatic"}},
            {{"name", "Boss"}},
            panel,
            {{"prefab", "Prompt"}},
            {{"prefab", "Load"}}}}}}};
    data.Write("Scenes/T.json", scene.dump());
    world = std::make_unique<TestWorld>(data.Root());
    // The initial save and the user name go into the store before the scene is entered, so its
    // components find them from the start.
    core::HomeLogin::UserInitialization(*world->store);
    world->store->SetString("username", "player1");
    world->Enter("T");
    world->Frames(2);
    tool = core::Tool::Instance;
    ASSERT_TRUE(tool && tool->equipJob && tool->levelJob && tool->userJob);
    run = world->Find("Tool")->Add<AttRunLv>();
    Begin("1", "3", 2, 40);
  }
  // A run in progress as the battle leaves it in the store.
  void Begin(const char* type, const char* lv, int diff, int lvnum, Json loot = Json::array()) {
    platform::Store& store = *world->store;
    store.SetString("runlv_type", type);
    store.SetString("runlv", lv);
    store.SetInt("runlv_diff", diff);
    store.SetInt("lvnum", lvnum);
    store.SetInt("isrun", 1);
    store.SetInt("automatic", 1);
    store.SetString("over_equip", loot.dump());
    // The running flag is held twice, in the store and in the controller, and GameOver acts only
    // when both are set.
    run->isrun = 1;
  }
  Json Save() { return *core::StaticSave::Read(*world->store); }
  // Replaces top-level keys as a whole: changing "resource" drops the entries that are not
  // repeated in the new value.
  void Change(const Json& changes) {
    Json save = Save();
    for (auto it = changes.begin(); it != changes.end(); ++it) save[it.key()] = it.value();
    core::StaticSave::Write(*world->store, save);
  }
  std::string Line(const char* path) {
    return world->Find(std::string("GameOver/") + path)->GetInChildren<platform::Label>()->text();
  }
  static Json Item(int id, int qu) {
    return {{"type", 2}, {"equip", {{"id", id}, {"lock", 0}, {"num", 1}, {"qu", qu}}}};
  }

  // The data root outlives the world by declaration order. The two raw pointers below refer to
  // objects living in that world and are valid only as long as it is.
  TempData data;
  std::unique_ptr<TestWorld> world;
  core::Tool* tool = nullptr;
  AttRunLv* run = nullptr;
};

TEST_F(GameOverRun, ADefeatPaysForItsKillsOnce) {
  Begin("1", "3", 2, 40, Json::array({Item(21, 3), Json{{"type", 1}, {"id", 5}, {"num", 2}}}));
  run->GameOver(1);
  run->GameOver(1);  // a second death routine, a combo hit, a tick...
  run->GameOver(2);  // ...or the final boss falling in the same turn
  const Json save = Save();
  EXPECT_EQ(save["money"], 198);
  EXPECT_EQ(save["user"]["1"]["exp"], 66);
  EXPECT_EQ(save["mer"]["1"]["exp"], 66);
  EXPECT_EQ(save["back"].size(), 1u);
  EXPECT_EQ(save["ba"]["5"], 2);
  EXPECT_EQ(save["lv"], 1);  // a defeat moves nothing on
  EXPECT_FALSE(save["mer"].contains("2"));
  EXPECT_EQ(world->store->GetInt("isrun"), 0);
  EXPECT_EQ(world->store->GetInt("automatic"), 0);
  EXPECT_EQ(world->http.Count("refusernew"), 1);
  EXPECT_EQ(world->http.requests[world->http.Last("refusernew")].Field("usersave"),
            world->store->GetString("user_system"));
  EXPECT_TRUE(world->Find("GameOver")->Shown());
  EXPECT_EQ(world->engine->Panels().Top(), world->Find("GameOver"));
  EXPECT_FALSE(world->engine->Panels().Back()) << "the result stays until a button leaves it";
  EXPECT_FALSE(world->Find("Automatic")->Shown());
  EXPECT_FALSE(world->Find("Boss")->Shown());
  EXPECT_EQ(Line("Top"), "失败");
  EXPECT_EQ(Line("Text1"), "分数：40");
  EXPECT_EQ(Line("Text2"), "获得金币：198");
  EXPECT_EQ(Line("Text3"), "获得经验：66");
  EXPECT_EQ(world->Find("GameOver/Loot")->Children().size(), 2u);
}

TEST_F(GameOverRun, NothingWhenTheRunIsNotOn) {
  const std::string before = world->store->GetString("user_system");
  // Each half clears just one of the two flags, which shows that either alone is enough to block
  // the payout. The saved text is compared raw, so even a small write would be noticed.
  run->isrun = 0;  // not started in this scene
  run->GameOver(2);
  run->isrun = 1;
  world->store->SetInt("isrun", 0);  // ended already
  run->GameOver(2);
  EXPECT_EQ(world->store->GetString("user_system"), before);
  EXPECT_FALSE(world->Find("GameOver")->Shown());
  EXPECT_EQ(world->http.Count("refusernew"), 0);
}

TEST_F(GameOverRun, TheHerosBonusesAreShownAndPaid) {
  // Ten percent of 66 is cut to 6 and 25 percent of 198 to 49. The panel shows base and bonus
  // apart, while the save receives the sums 72 and 247.
  world->store->SetInt("exp", 10);
  world->store->SetInt("jsmoney", 25);
  run->GameOver(1);
  EXPECT_EQ(Line("Text2"), "获得金币：198 +(49)");
  EXPECT_EQ(Line("Text3"), "获得经验：66 +(6)");
  EXPECT_EQ(Save()["money"], 247);
  EXPECT_EQ(Save()["user"]["1"]["exp"], 72);
}

TEST_F(GameOverRun, VictoryOnTheLastLevelOpensTheNextDifficulty) {
  // The saved progress must equal the run started below, or the victory would count as an old
  // level and move nothing.
  Change({{"lv", 15}, {"diff", 1}});
  Begin("1", "15", 1, 10);
  run->GameOver(2);
  const Json save = Save();
  EXPECT_EQ(save["lv"], 1);
  EXPECT_EQ(save["diff"], 2);
  EXPECT_EQ(save["achieve"], (Json{{"1", 1}}));
  EXPECT_TRUE(save["mer"].contains("2"));  // won beyond level 2
  EXPECT_EQ(save["mer"]["2"]["exp"], 0);   // only the mercenary taken along gains
  EXPECT_EQ(Line("Top"), "成功");
  EXPECT_EQ(Line("Text1"), "分数：10");
}

TEST_F(GameOverRun, ExperienceStopsAtFiftyWithOneStone) {
  Json save = Save();
  save["user"]["1"]["lv"] = 49;
  save["user"]["1"]["exp"] = 0;
  core::StaticSave::Write(*world->store, save);
  Begin("1", "15", 3, 200000);  // 550000 experience
  run->GameOver(1);
  EXPECT_EQ(Save()["user"]["1"]["lv"], 50);
  EXPECT_EQ(Save()["user"]["1"]["exp"], 0);
  EXPECT_TRUE(Line("Text3").ends_with("  英雄升至Lv50")) << Line("Text3");
  EXPECT_EQ(world->http.Count("savetalent"), 1);
}

TEST_F(GameOverRun, LootWithinTheBackpackTheRestSold) {
  core::StaticSave::Write(*world->store,
                          Json{{"arr1", {{"type", 1}, {"num", 1}}},
                               {"arr2", {{"type", 1}, {"num", 1}}},
                               {"arr3", {{"type", 1}, {"num", 2}}}},
                          "arrange");
  Json back = Json::array();
  for (int i = 0; i < 19; ++i) back.push_back(Item(11, 6)["equip"]);
  Change({{"back", back}});
  Begin("1", "3", 2, 0, Json::array({Item(11, 1), Item(31, 3), Item(21, 2), Item(41, 4)}));
  run->GameOver(1);
  const Json save = Save();
  EXPECT_EQ(save["money"], 15 + 40 + 250);  // the two sold, and the one with no room
  ASSERT_EQ(save["back"].size(), 20u);      // one of the two kept fits
  EXPECT_EQ(save["back"][19]["id"], 31);    // in the order found
}

TEST_F(GameOverRun, ArtifactFragmentsInAQuarterOfTheVictories) {
  int credited = 0;
  // At 26 in 101, about 103 of 400 victories should credit something, with a standard deviation
  // near 9. The bounds of 60 and 148 are almost five deviations away, so a chance failure is very
  // unlikely.
  const int runs = 400;
  for (int i = 0; i < runs; ++i) {
    // Starts each round with empty loot and both flags set, so what is read afterwards belongs to
    // this victory alone. The artifact records themselves carry over between rounds.
    Begin("2", "1", 1, 1);
    const Json before = Save()["holy"];
    run->GameOver(2);
    const Json holy = Save()["holy"];
    const Json loot = Json::parse(world->store->GetString("over_equip"));
    if (loot.empty()) {
      EXPECT_EQ(holy, before);
      continue;
    }
    ++credited;
    ASSERT_EQ(loot.size(), 1u);
    EXPECT_EQ(loot[0]["type"], 3);
    const std::string id = std::to_string(loot[0]["id"].get<int>());
    const int a = std::stoi(id);
    EXPECT_TRUE(a >= 1 && a <= 16) << id;
    // An artifact credited for the first time has no earlier record; the null default still makes
    // its new record count as a change.
    EXPECT_NE(holy[id], before.value(id, Json()));
  }
  // 26 chances in 101.
  EXPECT_GT(credited, runs * 15 / 100);
  EXPECT_LT(credited, runs * 37 / 100);
}

TEST_F(GameOverRun, ResourceDungeonRaisesItsLevelOnly) {
  Change({{"resource", {{"1", 1}}}});
  const int64_t money = Save()["money"].get<int64_t>();
  // The run carries kills and an item on purpose: neither gold nor equipment may come of them in
  // type 4. The run level picks the resource entry to raise.
  Begin("4", "1", 1, 30, Json::array({Item(21, 3)}));
  run->GameOver(2);
  Json save = Save();
  EXPECT_EQ(save["resource"]["1"], 2);
  EXPECT_EQ(save["money"], money);
  EXPECT_TRUE(save["back"].empty());
  EXPECT_EQ(Line("Text1"), "金币资源等级Lv1->Lv2");
  EXPECT_EQ(Line("Text2"), "");
  EXPECT_EQ(Line("Text3"), "");
  EXPECT_FALSE(world->Find("GameOver/Loot")->Shown());

  Begin("4", "2", 1, 30);
  run->GameOver(2);
  EXPECT_EQ(Save()["resource"]["2"], 1);  // absent counts as 0
  EXPECT_EQ(Line("Text1"), "灵石资源等级Lv0->Lv1");
  Begin("4", "2", 1, 30);
  // A defeat keeps the level at 1 and must also clear the text that the victory before it left on
  // the panel.
  run->GameOver(1);
  EXPECT_EQ(Save()["resource"]["2"], 1);
  EXPECT_EQ(Line("Text1"), "");
}

}  // namespace
