// The hero page on the home scene: what it shows, browsing, choosing, unlocking, potions, the
// enhancement panel's prices and gates, and the home skill shop.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "LevelStart.h"
#include "Taps.h"
#include "TestWorld.h"
#include "battle/AttRunLv.h"
#include "battle/User.h"
#include "core/HomeLogin.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "meta/Hero.h"

using meta::Hero;
using platform::Json;

namespace {

class HeroPage : public ::testing::Test {
 protected:
  // A fresh account with `edit` applied to its save, at home.
  void Start(const std::function<void(Json&)>& edit = nullptr) {
    world = std::make_unique<TestWorld>();
    core::HomeLogin::UserInitialization(*world->store);
    world->store->SetString("username", "player1");
    if (edit) Edit(edit);
    world->Enter("AttHome");
    world->Frames(3);
    ASSERT_NE(core::Tool::Instance, nullptr);
  }
  void Edit(const std::function<void(Json&)>& edit) {
    Json save = Save();
    edit(save);
    core::StaticSave::Write(*world->store, save);
  }
  Json Save() const { return *core::StaticSave::Read(*world->store); }
  void OpenPage() {
    Press(*world, "Home/Tabs/HeroBtn");
    world->Seconds(0.6);
  }
  void Tap(const std::string& path) {
    Press(*world, path);
    world->Seconds(0.6);
  }
  std::string Text(const std::string& path) const { return LabelText(*world, path); }
  std::string Prompt() const { return Text("Prompt"); }
  // What a press of `path` says, once the prompt of an earlier one is gone.
  std::string PressSays(const std::string& path) {
    world->Seconds(2);
    Press(*world, path);
    return Shown("Prompt") ? Prompt() : "<nothing>";
  }
  bool Shown(const std::string& path) const {
    platform::Node* n = world->Find(path);
    return n && n->ShownInTree();
  }
  std::unique_ptr<TestWorld> world;
};

// Hero 1: attack 20 (+2 a level), defence 8 (+1), life 200 (+15), energy 60 (+2).
Json Warrior(int lv, int att, int def, int life, int neng) {
  return {{"exp", 0},   {"lv", lv},     {"sk", {{"1", 1}}}, {"att", att},
          {"def", def}, {"life", life}, {"neng", neng},     {"fea", {1}}};
}

TEST_F(HeroPage, ShowsTheStatsARunBuildsWithTheEnhancements) {
  struct Case {
    int lv, att_count, life_count;
    const char* att;
    const char* life;
  } cases[] = {{1, 0, 0, "攻击：20", "生命：200"},
               {6, 0, 0, "攻击：32", "生命：290"},
               // growth 4 + 10 + 3 steps at level 11, then the counts one point each
               {11, 5, 7, "攻击：59", "生命：462"},
               {50, 100, 100, "攻击：668", "生命：4410"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lv);
    Start([&](Json& s) { s["user"]["1"] = Warrior(c.lv, c.att_count, 0, c.life_count, 0); });
    OpenPage();
    EXPECT_EQ(Text("User/Center/Img1/Image"), c.att);
    EXPECT_EQ(Text("User/Center/Img3/Image"), c.life);
    EXPECT_EQ(Text("User/LvCenter/Lv"), "等级：" + std::to_string(c.lv));
  }
}

TEST_F(HeroPage, TheNextRunBuildsTheHeroAsThePageShowedIt) {
  const auto owned = [](Json& s) {
    s["user"]["2"] = {{"exp", 0}, {"lv", 11},  {"sk", {{"3", 1}}}, {"att", 4},
                      {"def", 3}, {"life", 9}, {"neng", 2},        {"fea", {2}}};
    s["def_user"] = "2";
  };
  Start(owned);
  OpenPage();
  const std::string att = Text("User/Center/Img1/Image");
  const std::string def = Text("User/Center/Img2/Image");
  const std::string life = Text("User/Center/Img3/Image");
  TestWorld run;
  StartLevel(run, "1", "1", 1, owned);
  ASSERT_TRUE(battle::AttRunLv::Instance);
  battle::User* hero = battle::AttRunLv::Instance->Hero();
  ASSERT_TRUE(hero);
  EXPECT_EQ(att, "攻击：" + std::to_string(hero->att));
  EXPECT_EQ(def, "防御：" + std::to_string(hero->def));
  EXPECT_EQ(life, "生命：" + std::to_string(hero->max_life));
}

TEST_F(HeroPage, BrowsingStaysWithinTheFourAndLockedHeroesSayWhatUnlocksThem) {
  Start();
  OpenPage();
  EXPECT_EQ(Text("User/Name"), "战士");
  Tap("User/Left");
  EXPECT_EQ(Text("User/Name"), "战士") << "left of hero 1";
  for (int i = 0; i < 4; ++i) Tap("User/Right");
  EXPECT_EQ(Text("User/Name"), "死灵法师") << "right of hero 4";
  EXPECT_FALSE(Shown("User/Btns/QhBtn"));
  EXPECT_FALSE(Shown("User/Js2"));
  EXPECT_EQ(Text("User/Js1"), "第10关通关后解锁");
  EXPECT_EQ(Text("User/LvCenter/Exp/Text"), "0/150");
  EXPECT_EQ(Text("User/Feature/FeatureText").rfind("灵魂燃烧：", 0), 0u)
      << "a locked hero shows its table's feature";
  EXPECT_FALSE(Shown("User/Top/FeaBtn"));
}

TEST_F(HeroPage, ChoosingAndUnlocking) {
  // Stage 3 not yet cleared: hero 2 stays locked and cannot be chosen.
  Start([](Json& s) { s["lv"] = 3; });
  OpenPage();
  Tap("User/Right");
  EXPECT_TRUE(Shown("User/Js1"));
  Press(*world, "User/Btn");
  EXPECT_EQ(Prompt(), "英雄需解锁后才能选择");
  EXPECT_EQ(Save()["def_user"], 1);

  // Stage 3 cleared: the unlock button gives the hero its first skill and feature.
  Start([](Json& s) { s["lv"] = 4; });
  OpenPage();
  Tap("User/Right");
  ASSERT_TRUE(Shown("User/Js2"));
  Tap("User/Js2");
  const Json record = Save()["user"]["2"];
  EXPECT_EQ(record["lv"], 1);
  EXPECT_EQ(record["sk"], Json({{"3", 1}}));
  EXPECT_EQ(record["fea"], Json::array({2}));
  EXPECT_TRUE(Shown("User/Btns/QhBtn"));
  EXPECT_FALSE(Shown("User/Js2"));
  Press(*world, "User/Btn");
  EXPECT_EQ(Save()["def_user"], "2");
  EXPECT_FALSE(Shown("User")) << "choosing closes the page";
}

TEST_F(HeroPage, UnlockingRefusesAnOwnedHeroAndALockedStage) {
  Start([](Json& s) {
    s["lv"] = 4;
    s["user"]["2"] = Warrior(7, 3, 0, 0, 0);
  });
  OpenPage();
  Tap("User/Right");
  Hero* unlock = world->Find("User/Js2")->Get<Hero>();
  unlock->id = "2";
  unlock->OnTap();
  EXPECT_EQ(Prompt(), "该英雄已解锁");
  EXPECT_EQ(Save()["user"]["2"], Warrior(7, 3, 0, 0, 0)) << "kept, not wiped";
  unlock->id = "3";  // stage 6 not cleared
  unlock->OnTap();
  EXPECT_EQ(Prompt(), "第6关通关后解锁");
  EXPECT_FALSE(Save()["user"].contains("3"));
}

// Each hero's first skill is a skill of its own tree.
TEST_F(HeroPage, UnlockedHeroesStartWithASkillOfTheirTree) {
  Start([](Json& s) { s["diff"] = 2; });
  OpenPage();
  const Json& table = *core::Tool::Instance->userJob;
  for (const char* hero : {"2", "3", "4"}) {
    SCOPED_TRACE(hero);
    Tap("User/Right");
    Tap("User/Js2");
    const Json record = Save()["user"][hero];
    ASSERT_EQ(record["sk"].size(), 1u);
    const std::string skill = record["sk"].begin().key();
    bool in_tree = false;
    for (const auto& [tier, row] : table["user"][hero]["skill"].items())
      for (const auto& [slot, node] : row.items())
        in_tree = in_tree || std::to_string(node["id"].get<int>()) == skill;
    EXPECT_TRUE(in_tree) << skill;
    EXPECT_TRUE(table["skill"].contains(skill));
    EXPECT_TRUE(table["feature"].contains(std::to_string(record["fea"][0].get<int>())));
  }
}

TEST_F(HeroPage, PotionsRaiseTheLevelUpToTheCap) {
  Start([](Json& s) {
    s["user"]["1"] = Warrior(49, 0, 0, 0, 0);
    s["ba"] = {{"205", 2}, {"201", 0}, {"202", 1}, {"1", 3}};
  });
  OpenPage();
  Tap("User/Btns/UpBtn");
  // Only potions the player has: 201 is used up, gem 1 is no potion.
  EXPECT_EQ(world->Find("User/UpLv/Box/List")->Children().size(), 2u);
  Press(*world, "User/UpLv/Box/Btn");
  EXPECT_EQ(Prompt(), "请选择升级所需要的药剂");
  Press(*world, "User/UpLv/Box/List/205");
  EXPECT_EQ(Text("User/UpLv/Box/Text"), "英雄使用后获得1级");
  Press(*world, "User/UpLv/Box/Btn");
  EXPECT_EQ(Save()["user"]["1"]["lv"], 50);
  EXPECT_EQ(Save()["ba"]["205"], 1);
  EXPECT_EQ(Text("User/UpLv/Box/List/205/Num"), "1");
  EXPECT_EQ(Text("User/LvCenter/Lv"), "等级：50");
  EXPECT_EQ(world->http.Count("savetalent"), 1) << "the level's stone";
  Press(*world, "User/UpLv/Box/Btn");
  EXPECT_EQ(Prompt(), "等级已到上限");
  EXPECT_EQ(Save()["ba"]["205"], 1) << "a refused potion is kept";
}

TEST_F(HeroPage, ExperiencePotionsAddTheirExperience) {
  Start([](Json& s) { s["ba"] = {{"202", 1}}; });
  OpenPage();
  Tap("User/Btns/UpBtn");
  Press(*world, "User/UpLv/Box/List/202");
  Press(*world, "User/UpLv/Box/Btn");
  // 500 experience: 150 for level 2, 187 for level 3, 163 left.
  EXPECT_EQ(Save()["user"]["1"]["lv"], 3);
  EXPECT_EQ(Save()["user"]["1"]["exp"], 163);
  Press(*world, "User/UpLv/Box/Btn");
  EXPECT_EQ(Prompt(), "该药剂已用完");
}

TEST_F(HeroPage, EnhancementPricesByTierAndTheLimitRefuses) {
  Start([](Json& s) { s["user"]["1"] = Warrior(1, 19, 20, 99, 100); });
  world->store->SetInt("talent", 12);
  OpenPage();
  Tap("User/Btns/QhBtn");
  EXPECT_EQ(Text("User/Qh/Box/Num"), "强化石(12)");
  const char* costs[] = {"1", "2", "5", "6"};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(Text("User/Qh/Box/Center/Att" + std::to_string(i + 1) + "/Qh/QhText"), costs[i]);
  EXPECT_EQ(Text("User/Qh/Box/Center/Att3/Text"), "生命：+99");
  for (const char* button : {"Qh", "Pay"})
    EXPECT_EQ(PressSays(std::string("User/Qh/Box/Center/Att4/") + button), "强化等级已到上限")
        << button;
  EXPECT_FALSE(Shown("User/SkillUp"));
  EXPECT_EQ(world->http.Count("savetalent") + world->http.Count("upmasonry"), 0);
  EXPECT_EQ(Save()["user"]["1"]["neng"], 100);
}

TEST_F(HeroPage, StoneCostOfEachCount) {
  const std::pair<int64_t, int> cases[] = {{0, 1},  {19, 1}, {20, 2}, {39, 2}, {40, 3},
                                           {60, 4}, {80, 5}, {99, 5}, {100, 0}};
  for (auto [count, cost] : cases) EXPECT_EQ(Hero::QhCost(count), cost) << count;
}

// A step paid for whose answer came when nothing was there to give it: the page gives it to the
// record as it is now, once; one the limit no longer allows stays owed.
TEST_F(HeroPage, AnOwedStepIsGivenToTheRecordAsItIsNow) {
  Start([](Json& s) {
    s["user"]["1"] = Warrior(5, 7, 0, 0, 100);
    s["user"]["2"] = Warrior(1, 0, 2, 0, 0);
  });
  for (auto [hero, stat] : {std::pair{"1", 1}, {"2", 2}, {"1", 4}})
    world->store->SetInt(Hero::OwedKey(hero, stat), 1);
  OpenPage();
  const Json save = Save();
  EXPECT_EQ(save["user"]["1"]["att"], 8);
  EXPECT_EQ(save["user"]["1"]["lv"], 5);
  EXPECT_EQ(save["user"]["2"]["def"], 3);
  EXPECT_EQ(save["user"]["1"]["neng"], 100);
  EXPECT_FALSE(world->store->HasKey(Hero::OwedKey("1", 1)));
  EXPECT_TRUE(world->store->HasKey(Hero::OwedKey("1", 4)));
  Tap("User/Close");
  OpenPage();
  EXPECT_EQ(Save()["user"]["1"]["att"], 8) << "given once";
}

// The skill tree and, from the third difficulty on, the features have no panel yet.
TEST_F(HeroPage, TheSkillTreeAndFeatureButtonsSayTheyAreComing) {
  Start([](Json& s) { s["diff"] = 3; });
  OpenPage();
  for (const char* button : {"User/Btns/SkillBtn", "User/Top/FeaBtn"}) {
    ASSERT_TRUE(Shown(button));
    EXPECT_EQ(PressSays(button), "该功能即将开放") << button;
  }
}

TEST(HeroShopPrice, LevelByLevelFromTheBasePrice) {
  struct Case {
    int64_t base;
    int max_lv, k;
    int64_t price;
  } cases[] = {
      {500, 5, 2, 3000}, {500, 5, 0, 1000}, {200, 1, 0, 600}, {100, 10, 3, 400}, {100, 20, 0, 100}};
  for (const Case& c : cases)
    EXPECT_EQ(Hero::SkillPrice(c.base, c.max_lv, c.k), c.price) << c.base << " " << c.max_lv;
}

class HeroShop : public HeroPage {
 protected:
  void OpenShop(int64_t money, const Json& offers) {
    Start([money](Json& s) {
      s["money"] = money;
      s["sk"]["307"] = 2;
    });
    world->store->SetString("shop_skill", offers.dump());
    OpenPage();
    Tap("User/Btns/ShopBtn");
  }
  static constexpr const char* kList = "SkillShop/Skill/SelectShop/List";
};

TEST_F(HeroShop, BuysOneLevelAtThePriceOfTheLevelReached) {
  // 307 (passive) is learned to level 2 of 5.
  OpenShop(5000, {{"307", 500}, {"301", 100}});
  ASSERT_EQ(world->Find(kList)->Children().size(), 2u);
  const std::string name = Text(std::string(kList) + "/0/Name");
  EXPECT_EQ(name, "冥想(2/5)(被动)");
  EXPECT_EQ(Text(std::string(kList) + "/0/Btn/Money"), "3000");
  EXPECT_FALSE(Text(std::string(kList) + "/0/Des").empty());
  Press(*world, std::string(kList) + "/0/Btn");
  const Json save = Save();
  EXPECT_EQ(save["sk"]["307"], 3);
  EXPECT_EQ(save["money"], 2000);
  EXPECT_EQ(Text("Top/Money"), "2000");
  EXPECT_FALSE(Json::parse(world->store->GetString("shop_skill")).contains("307"));
  EXPECT_EQ(world->Find(kList)->Children().size(), 1u);
}

TEST_F(HeroShop, RefusalsChangeNothing) {
  OpenShop(999, {{"307", 500}});
  Press(*world, std::string(kList) + "/0/Btn");
  EXPECT_EQ(Prompt(), "金币不足");
  Edit([](Json& s) {
    s["sk"]["307"] = 5;
    s["money"] = 100000;
  });
  Press(*world, std::string(kList) + "/0/Btn");
  EXPECT_EQ(Prompt(), "当前等级已到上限");
  EXPECT_EQ(Save()["money"], 100000);
  EXPECT_EQ(Save()["sk"]["307"], 5);
}

TEST_F(HeroShop, RefreshesClimbByFiftyUntilTheDailyRefresh) {
  OpenShop(1000, Json::object());
  const char* button = "SkillShop/Skill/SelectShop/Btn1";
  int64_t paid = 0;
  for (int64_t price : {50, 100, 150}) {
    EXPECT_EQ(Text(button), "刷新(" + std::to_string(price) + ")");
    Press(*world, button);
    paid += price;
    EXPECT_EQ(Save()["money"], 1000 - paid);
  }
  EXPECT_FALSE(Json::parse(world->store->GetString("shop_skill")).empty()) << "new offers";
  core::Tool::Instance->RefDay();
  Press(*world, "SkillShop/Close");
  Tap("User/Btns/ShopBtn");
  EXPECT_EQ(Text(button), "刷新(50)");
  Edit([](Json& s) { s["money"] = 49; });
  Press(*world, button);
  EXPECT_EQ(Prompt(), "金币不足");
  EXPECT_EQ(Save()["money"], 49);
}

}  // namespace
