#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "LevelStart.h"
#include "Taps.h"
#include "TestWorld.h"
#include "battle/User.h"
#include "core/HomeLogin.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "meta/StaticMercenary.h"
#include "platform/Widgets.h"
#include "skills/RunSkillSystem.h"
#include "skills/Skill.h"

using meta::StaticMercenary;
using platform::Json;
using platform::Node;

namespace {

const Json& UserTable() {
  static const Json table =
      Json::parse(std::ifstream(std::string(RPG_DATA_DIR) + "/Json/User.json"));
  return table;
}

// A save with heroes at `hero_lv` and the mercenaries given, id → record.
Json SaveWith(int hero_lv, Json mercenaries, int64_t gold) {
  return {{"user", {{"1", {{"lv", hero_lv}}}}}, {"mer", std::move(mercenaries)}, {"money", gold}};
}

Json Mer(int lv, int exp = 0, Json sk = Json::object(), int feature = 5) {
  return {{"lv", lv}, {"exp", exp}, {"sk", std::move(sk)}, {"fea", {feature}}};
}

TEST(MercenaryRules, ALevelCostsTheMissingExperienceAndStaysWithinFiveOfTheBestHero) {
  const int64_t lots = 100000000;
  struct Case {
    const char* what;
    Json save;
    std::string id;
    std::string prompt;  // "" when the level is bought
    int64_t price;
  };
  Json two_heroes = SaveWith(3, {{"1", Mer(49)}}, lots);
  two_heroes["user"]["2"] = {{"lv", 50}};
  Json at_cap = two_heroes;
  at_cap["mer"]["1"]["lv"] = 50;
  const Case cases[] = {
      {"one below the limit", SaveWith(9, {{"1", Mer(13)}}, lots), "1", "",
       int64_t{core::Tool::UpExp(13)} * 10},
      {"at the limit", SaveWith(9, {{"1", Mer(14)}}, lots), "1",
       "佣兵等级最大不能超过你角色等级5级", 0},
      {"the best of two heroes counts", two_heroes, "1", "", int64_t{core::Tool::UpExp(49)} * 10},
      {"never above 50", at_cap, "1", "等级已到上限", 0},
      {"experience already earned is not paid again", SaveWith(9, {{"1", Mer(1, 100)}}, lots), "1",
       "", 500},
      {"a price below nothing is nothing", SaveWith(9, {{"1", Mer(1, 400)}}, 0), "1", "", 0},
      {"gold one short", SaveWith(9, {{"1", Mer(1)}}, 1499), "1", "金币不足", 0},
      {"not owned", SaveWith(9, {{"1", Mer(1)}}, lots), "2", "角色解锁后可升级", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json save = c.save;
    const int64_t gold = StaticMercenary::Gold(save);
    const int lv = StaticMercenary::Level(StaticMercenary::Record(save, c.id));
    const StaticMercenary::Outcome o = StaticMercenary::BuyLevel(save, c.id);
    EXPECT_EQ(o.prompt, c.prompt);
    EXPECT_EQ(o.done, c.prompt.empty());
    if (!o.done) {
      EXPECT_EQ(save, c.save) << "a refusal changes nothing";
      continue;
    }
    EXPECT_EQ(save["mer"][c.id]["lv"], lv + 1);
    EXPECT_EQ(save["mer"][c.id]["exp"], 0);
    EXPECT_EQ(StaticMercenary::Gold(save), gold - c.price);
  }
}

TEST(MercenaryRules, SkillsAreLearnedFreeRaisedByTheThousandAndOnlyOnceOpen) {
  // Mercenary 1 opens 322 at level 1, 336 at 5, 343 at 10; 341 is mercenary 3's.
  const Json& row = UserTable()["mercenary"]["1"];
  struct Case {
    const char* what;
    Json save;
    std::string id, skill;
    std::string prompt;  // "" when it is raised
    int64_t price;
  };
  const Case cases[] = {
      {"learning a newly opened skill", SaveWith(9, {{"1", Mer(5, 0, {{"322", 1}})}}, 0), "1",
       "336", "", 0},
      {"from 1 to 2", SaveWith(9, {{"1", Mer(5, 0, {{"322", 1}})}}, 1000), "1", "322", "", 1000},
      {"from 1 to 2, one short", SaveWith(9, {{"1", Mer(5, 0, {{"322", 1}})}}, 999), "1", "322",
       "金币不足", 0},
      {"at its maximum", SaveWith(9, {{"1", Mer(5, 0, {{"322", 10}})}}, 100000), "1", "322",
       "技能等级已到上限", 0},
      {"opens at 10, mercenary at 9", SaveWith(9, {{"1", Mer(9)}}, 100000), "1", "343", "10级解锁",
       0},
      {"another mercenary's skill", SaveWith(9, {{"1", Mer(50)}}, 100000), "1", "341",
       "该佣兵无法学习这个技能", 0},
      {"mercenary not owned", SaveWith(9, {{"2", Mer(50)}}, 100000), "1", "322",
       "佣兵需解锁后才能学习技能", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json save = c.save;
    const Json* before = StaticMercenary::Record(save, c.id);
    const int k = StaticMercenary::SkillLevel(before, c.skill);
    const StaticMercenary::Outcome o = StaticMercenary::RaiseSkill(
        save, row, UserTable()["skill"].value(c.skill, Json()), c.id, c.skill);
    EXPECT_EQ(o.prompt, c.prompt);
    if (!o.done) {
      EXPECT_EQ(save, c.save) << "a refusal changes nothing, and makes no record";
      continue;
    }
    EXPECT_EQ(save["mer"][c.id]["sk"][c.skill], k + 1);
    EXPECT_EQ(StaticMercenary::Gold(save), StaticMercenary::Gold(c.save) - c.price);
  }
}

TEST(MercenaryRules, PositionAndTheLowestLifeSwitch) {
  const std::pair<Json, const char*> shown[] = {{2, "当前设置：前卫"},
                                                {3, "当前设置：后卫"},
                                                {0, "当前设置：后卫"},
                                                {Json(), "当前设置：后卫"}};
  for (const auto& [loc, text] : shown) {
    Json save = Json::object();
    if (!loc.is_null()) save["mer_loc"] = loc;
    EXPECT_EQ(StaticMercenary::LocationText(save), text) << loc;
  }
  Json save = SaveWith(1, {{"1", Mer(1)}}, 0);
  EXPECT_EQ(StaticMercenary::SetLocation(save, "3").prompt, "设置成功");
  EXPECT_EQ(save["mer_loc"], 3);
  EXPECT_FALSE(StaticMercenary::SetLocation(save, "7").done);
  EXPECT_EQ(save["mer_loc"], 3);

  const Json& heal = UserTable()["skill"]["322"];  // may be turned on the weakest ally
  ASSERT_TRUE(StaticMercenary::SwitchLowest(save, heal, "1", "322").done);
  EXPECT_EQ(save["mer_sk_def"], (Json{{"322", 1}}));
  ASSERT_TRUE(StaticMercenary::SwitchLowest(save, heal, "1", "322").done);
  EXPECT_EQ(save["mer_sk_def"], Json::object());
  EXPECT_FALSE(StaticMercenary::SwitchLowest(save, UserTable()["skill"]["336"], "1", "336").done)
      << "a skill without the switch";
  const Json kept = save;
  EXPECT_FALSE(StaticMercenary::SwitchLowest(save, heal, "2", "322").done);
  EXPECT_EQ(save, kept);
}

// The home scene of a fresh account whose save `edit` changed.
class MercenaryPage : public ::testing::Test {
 protected:
  void Start(const std::function<void(Json&)>& edit) {
    core::HomeLogin::UserInitialization(*world.store);
    Json save = *core::StaticSave::Read(*world.store);
    edit(save);
    core::StaticSave::Write(*world.store, save);
    world.Enter("AttHome");
    world.Frames(3);
    ASSERT_NE(core::Tool::Instance, nullptr);
    ASSERT_TRUE(core::Tool::Instance->userJob);
    Press(world, "Home/Tabs/MerBtn", 40);
  }
  Json Save() const { return *core::StaticSave::Read(*world.store); }
  // Changes the save behind the page, as another step would.
  void Behind(const std::function<void(Json&)>& edit) {
    Json save = Save();
    edit(save);
    core::StaticSave::Write(*world.store, save);
  }
  std::string Text(const std::string& path) const { return LabelText(world, path); }
  std::string Prompt() const { return Text("Prompt"); }
  bool Shown(const std::string& path) const { return world.Find(path)->ShownInTree(); }
  std::string Sprite(const std::string& path) const {
    return world.Find(path)->Get<platform::Image>()->sprite();
  }

  TestWorld world;
};

TEST_F(MercenaryPage, BrowsingStaysWithinTheFourAndShowsStatsAtTheLevel) {
  Start([](Json& s) { s["mer"]["1"]["lv"] = 12; });
  EXPECT_EQ(Text("Mercenary/Name"), "弓箭手罗兰");
  // Growth over levels 2..12 counts 4 + 2×5 + 3×2 = 20 steps of the row's lv_ values.
  EXPECT_EQ(Text("Mercenary/Center/Img1/Image"), "52");
  EXPECT_EQ(Text("Mercenary/Center/Img2/Image"), "22");
  EXPECT_EQ(Text("Mercenary/Center/Img3/Image"), "380");
  EXPECT_EQ(Text("Mercenary/LvCenter/Lv"), "等级：12");
  EXPECT_EQ(Text("Mercenary/LvCenter/Exp/Num"), "0/" + std::to_string(core::Tool::UpExp(12)));
  EXPECT_TRUE(Shown("Mercenary/BottomBtn/Btn"));
  EXPECT_FALSE(Shown("Mercenary/BtnDes"));
  Press(world, "Mercenary/Left");
  EXPECT_EQ(Text("Mercenary/Name"), "弓箭手罗兰");
  for (int i = 0; i < 4; ++i) Press(world, "Mercenary/Right");
  EXPECT_EQ(Text("Mercenary/Name"), "兰斯洛特");
  EXPECT_EQ(Sprite("Mercenary/Center/Frame/Portrait"), "Img/Bg/Mercenary/4");
  // Not owned: level 1 stats and how to get it, instead of its buttons.
  EXPECT_EQ(Text("Mercenary/Center/Img1/Image"), "22");
  EXPECT_EQ(Text("Mercenary/LvCenter/Lv"), "等级：1");
  EXPECT_FALSE(Shown("Mercenary/BottomBtn/Btn"));
  EXPECT_EQ(Text("Mercenary/BtnDes"), UserTable()["mercenary"]["4"]["des"].get<std::string>());
  Press(world, "Mercenary/LvCenter/Up");
  EXPECT_EQ(Prompt(), "角色解锁后可升级");
  EXPECT_FALSE(Shown("Mercenary/UpExp"));
}

TEST_F(MercenaryPage, TheSkillListSaysWhatEachSkillDoesWhenItOpensAndWhatItCosts) {
  Start([](Json& s) { s["mer"]["1"]["lv"] = 9; });
  Press(world, "Mercenary/LvCenter/Qh", 40);
  const std::string tiles = "Mercenary/Talent/Skills/";
  EXPECT_EQ(Text(tiles + "322/Name"), "愈息\r\n(主动)");
  EXPECT_EQ(Text(tiles + "322/Lv"), "Lv1/10");
  EXPECT_EQ(Text(tiles + "322/Money"), "1000");
  EXPECT_TRUE(Text(tiles + "322/Des").starts_with("生命低于80%时触发\r\n当前等级 "))
      << Text(tiles + "322/Des");
  EXPECT_TRUE(Shown(tiles + "322/Ismer"));
  EXPECT_EQ(Sprite(tiles + "322/Ismer/Btn"), "Img/Bg/kgt/0");
  EXPECT_EQ(Text(tiles + "336/Lv"), "Lv0/10");
  EXPECT_EQ(Text(tiles + "336/Money"), "0");
  EXPECT_EQ(Text(tiles + "336/Btn"), "学习");
  EXPECT_FALSE(Shown(tiles + "336/Ismer"));
  EXPECT_EQ(Text(tiles + "343/Name"), "精准\r\n(被动)");
  EXPECT_EQ(Text(tiles + "343/Des"), "致命一击几率+2%");
  EXPECT_TRUE(Shown(tiles + "343/Te"));
  EXPECT_EQ(Text(tiles + "343/Te"), "10级解锁");
  EXPECT_FALSE(Shown(tiles + "343/Btn"));

  Press(world, tiles + "336/Btn", 3);
  EXPECT_EQ(Save()["mer"]["1"]["sk"]["336"], 1);
  EXPECT_EQ(Text(tiles + "336/Lv"), "Lv1/10");
  EXPECT_EQ(Text(tiles + "336/Btn"), "升级");
  Press(world, tiles + "322/Ismer/Btn");
  EXPECT_EQ(Save()["mer_sk_def"], (Json{{"322", 1}}));
  EXPECT_EQ(Sprite(tiles + "322/Ismer/Btn"), "Img/Bg/kgt/1");
}

TEST_F(MercenaryPage, LevelsAreBoughtUpToFiveAboveTheBestHero) {
  Start([](Json& s) {
    s["user"]["1"]["lv"] = 9;
    s["money"] = 10000000;
  });
  Press(world, "Mercenary/LvCenter/Up", 40);
  EXPECT_EQ(Text("Mercenary/UpExp/Money"), "1500");
  int64_t paid = 0;
  for (int lv = 1; lv < 14; ++lv) paid += int64_t{core::Tool::UpExp(lv)} * 10;
  for (int i = 0; i < 14; ++i) Press(world, "Mercenary/UpExp/Btn");
  EXPECT_EQ(Save()["mer"]["1"]["lv"], 14);
  EXPECT_EQ(Prompt(), "佣兵等级最大不能超过你角色等级5级");
  EXPECT_EQ(Text("Mercenary/LvCenter/Lv"), "等级：14");
  EXPECT_EQ(StaticMercenary::Gold(Save()), 10000000 - paid);
  EXPECT_EQ(Text("Top/Money"), std::to_string(10000000 - paid));
}

TEST_F(MercenaryPage, PositionPanelShowsAndSetsFrontOrRear) {
  Start([](Json& s) { s["mer_loc"] = 3; });
  Press(world, "Mercenary/BottomBtn/Loc", 40);
  EXPECT_EQ(Text("Mercenary/Location/Qw"), "当前设置：后卫");
  Press(world, "Mercenary/Location/Front");
  EXPECT_EQ(Save()["mer_loc"], 2);
  EXPECT_EQ(Prompt(), "设置成功");
  EXPECT_FALSE(Shown("Mercenary/Location"));
}

// Buttons drawn from an older save: each action checks the save as it is when tapped.
TEST_F(MercenaryPage, AButtonDrawnFromAnOlderSaveActsOnTheSaveAsItIsNow) {
  Start([](Json& s) {
    s["money"] = 5000;
    s["mer"]["2"] = Mer(5, 0, {{"302", 1}});
  });
  const int64_t price = int64_t{core::Tool::UpExp(5)} * 10;
  Press(world, "Mercenary/Right");
  Press(world, "Mercenary/LvCenter/Up", 40);
  ASSERT_EQ(Text("Mercenary/UpExp/Money"), std::to_string(price));
  Behind([&](Json& s) { s["money"] = price - 1; });
  Press(world, "Mercenary/UpExp/Btn");
  EXPECT_EQ(Prompt(), "金币不足");
  EXPECT_EQ(Save()["mer"]["2"]["lv"], 5);
  Behind([](Json& s) { s["mer"]["2"]["exp"] = 300; });
  Press(world, "Mercenary/UpExp/Btn");
  EXPECT_EQ(Save()["mer"]["2"]["lv"], 6);
  EXPECT_EQ(StaticMercenary::Gold(Save()), price - 1 - (price - 3000))
      << "the price of the experience missing when tapped";
  Press(world, "Mercenary/UpExp/Close");

  // The mercenary gone (a cloud copy came in): its buttons make no partial record.
  Press(world, "Mercenary/LvCenter/Qh", 40);
  Behind([](Json& s) { s["mer"].erase("2"); });
  Press(world, "Mercenary/Talent/Skills/326/Btn");
  EXPECT_EQ(Prompt(), "佣兵需解锁后才能学习技能");
  Press(world, "Mercenary/Talent/Close");
  Press(world, "Mercenary/BottomBtn/Btn");
  EXPECT_EQ(Prompt(), "佣兵需解锁后才能选择");
  const Json now = Save();
  EXPECT_FALSE(now["mer"].contains("2"));
  EXPECT_EQ(core::StaticSave::ChosenKey(now, core::StaticSave::Unit::kMercenary), "1");
}

TEST_F(MercenaryPage, TheChosenMercenaryFightsTheNextRunWithItsSkillsAndPosition) {
  Start([](Json& s) {
    s["money"] = 100000;
    s["mer"]["3"] = Mer(1, 0, {{"341", 1}}, 6);
  });
  Press(world, "Mercenary/Right");
  Press(world, "Mercenary/Right");
  Press(world, "Mercenary/LvCenter/Up", 40);
  for (int i = 0; i < 4; ++i) Press(world, "Mercenary/UpExp/Btn");
  Press(world, "Mercenary/UpExp/Close");
  Press(world, "Mercenary/LvCenter/Qh", 40);
  Press(world, "Mercenary/Talent/Skills/341/Btn", 3);
  Press(world, "Mercenary/Talent/Skills/330/Btn", 3);
  Press(world, "Mercenary/Talent/Close");
  Press(world, "Mercenary/BottomBtn/Loc", 40);
  Press(world, "Mercenary/Location/Rear");
  const std::string shown[] = {Text("Mercenary/Center/Img1/Image"),
                               Text("Mercenary/Center/Img2/Image"),
                               Text("Mercenary/Center/Img3/Image")};
  EXPECT_EQ(Text("Mercenary/LvCenter/Lv"), "等级：5");
  Press(world, "Mercenary/BottomBtn/Btn");
  EXPECT_FALSE(Shown("Mercenary"));
  EXPECT_EQ(Save()["def_mer"], "3");

  EnterLevel(world);
  Node* card = world.Find("Users/Mer");
  ASSERT_NE(card, nullptr);
  const battle::User& mer = *card->Get<battle::User>();
  EXPECT_EQ(mer.user_name, "法师艾琳");
  EXPECT_EQ(mer.user_ico, "Img/Bg/Mercenary/3_1");
  EXPECT_EQ(Text("Users/Mer/Call/Name"), "法师艾琳");
  EXPECT_EQ(mer.call_type, 3) << "the rear";
  EXPECT_EQ(std::to_string(mer.att), shown[0]);
  EXPECT_EQ(std::to_string(mer.def), shown[1]);
  EXPECT_EQ(std::to_string(mer.max_life), shown[2]);
  std::map<int, int> bar;
  for (skills::Skill* s : skills::RunSkillSystem::Slots(world.Find("Users/Mer/Call/Skills")))
    bar[s->id] = s->lv;
  EXPECT_EQ(bar, (std::map<int, int>{{341, 2}, {330, 1}}));
  EXPECT_TRUE(Shown("Users/Mer/Call/Skills/341"));
  EXPECT_EQ(Text("Users/Mer/Call/Skills/341/Lv"), "2/10");
}

}  // namespace
