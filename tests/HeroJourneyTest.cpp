// A player's way from a new account to a second hero and a trained mercenary, through the home
// screens' buttons and the real game server on loopback: levels won by automatic play unlock the
// assassin and pay the stones; the next run fights with what the pages showed.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "LocalServer.h"
#include "ServerDb.h"
#include "Taps.h"
#include "battle/AttRunLv.h"
#include "battle/User.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "server/PaidJobs.h"
#include "skills/RunSkillSystem.h"
#include "skills/Skill.h"

using platform::Json;

namespace {

class HeroJourney : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Up()) << "the game server did not start"; }
  TestWorld& World() { return phone.world; }
  void Tap(const std::string& path, double seconds = 0.6) {
    Press(World(), path);
    World().Seconds(seconds);
  }
  std::string Text(const std::string& path) { return LabelText(World(), path); }
  Json Save() { return *core::StaticSave::Read(*World().store); }
  void WaitForScene(const std::string& name) {
    for (int i = 0; i < 300 && World().engine->SceneName() != name; ++i) World().Frames(1);
    ASSERT_EQ(World().engine->SceneName(), name);
    World().Frames(3);
  }
  // Until the server has answered every step on its way.
  void Settle() {
    for (int i = 0; i < 400 && server::StaticPaidJobs::Busy(*World().engine); ++i) {
      World().Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    World().Frames(3);
  }
  // From the home screen through the level list into level `lv`.
  void EnterLevel(int lv) {
    for (const std::string& path : {std::string("Home/Start"), std::string("LvFl/Btns/Image1"),
                                    "Lv/Bg/LvNum/" + std::to_string(lv)}) {
      Press(World(), path);
      World().Seconds(0.5);
    }
    WaitForScene("Att");
  }
  // Level `lv` fought by automatic play and back home; whether it was won.
  bool PlayLevel(int lv) {
    EnterLevel(lv);
    World().store->SetInt("automatic", 1);
    for (int s = 0; s < 1200 && World().store->GetInt("isrun") == 1; ++s) World().Seconds(1);
    const bool won = Text("GameOver/Top") == "成功";
    Press(World(), "GameOver/Btns/Btn1");
    WaitForScene("AttHome");
    Settle();
    return won;
  }
  // The bag kept small, as a player sells what will not be worn, so drops never turn into gold
  // for a full bag; potions and materials stay in `ba`.
  void EmptyBag() {
    Json doc = Save();
    doc["back"] = Json::array();
    core::StaticSave::Write(*World().store, doc);
  }
  static std::string Potion(const Json& save) {
    for (const char* id : {"201", "202", "203", "204", "205"})
      if (save["ba"].value(id, 0) > 0) return id;
    return "";
  }

  LocalServer server;
  Device phone{server};
};

TEST_F(HeroJourney, ASecondHeroAndATrainedMercenaryFightTheNextRunAsThePagesShowed) {
  phone.StartHome();
  World().store->SetInt("automatic2", 0);  // automatic play takes on the final boss too
  ServerDb db(server.DbFile());
  const std::string name = World().store->GetString("username");

  // The runs go on until the assassin's stage 3 is cleared (which also brings mercenary 2), a
  // level gained has paid a stone and the gold buys the mercenary's four levels to 5, where its
  // second skill opens; and a while longer for a potion to drop. Each won level opens the next;
  // after a loss the one below is played, as a player would.
  const int64_t to_five = [] {
    int64_t gold = 0;
    for (int lv = 1; lv < 5; ++lv) gold += int64_t{core::Tool::UpExp(lv)} * 10;
    return gold;
  }();
  auto enough = [&] {
    const Json s = Save();
    return s["lv"].get<int>() >= 4 && World().store->GetInt("talent") >= 1 &&
           s["money"].get<int64_t>() >= to_five;
  };
  int target = 1;
  int runs = 0;
  for (; runs < 150 && !(enough() && (!Potion(Save()).empty() || runs >= 60)); ++runs) {
    const bool won = PlayLevel(target);
    ASSERT_FALSE(HasFatalFailure());
    EmptyBag();
    target = won ? std::min(Save()["lv"].get<int>(), 15) : std::max(1, target - 1);
  }
  ASSERT_TRUE(enough()) << runs << " runs: " << Save().dump();
  if (Potion(Save()).empty()) {
    // Potions drop rarely in these levels (some seeds none in 150 runs): the bag gets the
    // smallest one, as a drop would put it there.
    Json doc = Save();
    doc["ba"]["201"] = 1;
    core::StaticSave::Write(*World().store, doc);
  }
  Json save = Save();
  ASSERT_TRUE(save["mer"].contains("2")) << "stage 3 won brings the spearman";
  const int64_t stones = World().store->GetInt("talent");
  EXPECT_EQ(db.Int("SELECT talent FROM accounts WHERE name = ?1", name), stones);
  EXPECT_EQ(stones, save["user"]["1"]["lv"].get<int>() - 1) << "one stone a level gained";

  // The hero page: the assassin unlocked and chosen.
  Tap("Home/Tabs/HeroBtn");
  Tap("User/Right");
  ASSERT_EQ(Text("User/Name"), "刺客");
  Tap("User/Js2");
  Tap("User/Btn");
  EXPECT_EQ(Save()["def_user"], "2");
  Tap("Home/Tabs/HeroBtn");
  ASSERT_EQ(Text("User/Name"), "刺客") << "the page opens at the chosen hero";

  // A potion drunk: the assassin's level or experience rises, the potion is gone.
  const std::string potion = Potion(Save());
  const int potions = Save()["ba"][potion].get<int>();
  Tap("User/Btns/UpBtn");
  Tap("User/UpLv/Box/List/" + potion);
  Tap("User/UpLv/Box/Btn");
  Settle();
  Tap("User/UpLv/Close");
  save = Save();
  EXPECT_EQ(save["ba"][potion].get<int>(), potions - 1);
  const int hero_lv = save["user"]["2"]["lv"].get<int>();
  EXPECT_TRUE(hero_lv > 1 || save["user"]["2"]["exp"].get<int>() > 0) << save["user"].dump();
  EXPECT_EQ(Text("User/LvCenter/Lv"), "等级：" + std::to_string(hero_lv));
  const int64_t stones_now = stones + hero_lv - 1;
  EXPECT_EQ(World().store->GetInt("talent"), stones_now) << "the potion's levels pay stones too";

  // Attack enhanced with a stone through the server: paid once, the ledger is the balance.
  const std::string att_before = Text("User/Center/Img1/Image");
  Tap("User/Btns/QhBtn");
  Tap("User/Qh/Box/Center/Att1/Qh");
  Settle();
  Tap("User/Qh/Close");
  EXPECT_EQ(Save()["user"]["2"]["att"], 1);
  EXPECT_EQ(World().store->GetInt("talent"), stones_now - 1);
  EXPECT_EQ(db.Int("SELECT talent FROM accounts WHERE name = ?1", name), stones_now - 1);
  EXPECT_EQ(db.LedgerBalance(name, "talent"), stones_now - 1);
  EXPECT_EQ(db.LedgerRows(name, "savetalent", "2"), 1);
  const std::string hero_shown[] = {Text("User/Center/Img1/Image"), Text("User/Center/Img2/Image"),
                                    Text("User/Center/Img3/Image")};
  EXPECT_NE(hero_shown[0], att_before);
  Tap("User/Close");

  // The mercenary page: the spearman levelled to 5 with gold, its second skill learned, set to
  // the rear and chosen.
  Press(World(), "Home/Tabs/MerBtn", 40);
  Tap("Mercenary/Right");
  ASSERT_EQ(Text("Mercenary/Name"), "枪兵加隆");
  Tap("Mercenary/LvCenter/Up");
  for (int i = 0; i < 4; ++i) Tap("Mercenary/UpExp/Btn");
  Tap("Mercenary/UpExp/Close");
  EXPECT_EQ(Text("Mercenary/LvCenter/Lv"), "等级：5");
  EXPECT_EQ(Save()["money"].get<int64_t>(), save["money"].get<int64_t>() - to_five);
  Tap("Mercenary/LvCenter/Qh");
  Tap("Mercenary/Talent/Skills/326/Btn");
  Tap("Mercenary/Talent/Close");
  Tap("Mercenary/BottomBtn/Loc");
  Tap("Mercenary/Location/Rear");
  const std::string mer_shown[] = {Text("Mercenary/Center/Img1/Image"),
                                   Text("Mercenary/Center/Img2/Image"),
                                   Text("Mercenary/Center/Img3/Image")};
  Tap("Mercenary/BottomBtn/Btn");
  save = Save();
  EXPECT_EQ(save["def_mer"], "2");
  EXPECT_EQ(save["mer"]["2"]["sk"], (Json{{"302", 1}, {"326", 1}}));

  // The next run: the assassin's skills in the bar, its stats as the page showed them, the
  // spearman in the rear with both skills on its card.
  EnterLevel(1);
  ASSERT_NE(battle::AttRunLv::Instance, nullptr);
  const battle::User* hero = battle::AttRunLv::Instance->Hero();
  ASSERT_NE(hero, nullptr);
  // The bar holds the assassin's own skill and the account's run skills, nothing of the warrior.
  std::map<int, int> bar;
  for (skills::Skill* s : skills::RunSkillSystem::Slots(World().Find("Bottom/SkillBtn/Skills")))
    bar[s->id] = s->lv;
  std::map<int, int> expected;
  for (const auto& [id, lv] : save["user"]["2"]["sk"].items()) expected[std::stoi(id)] = lv;
  for (const auto& [slot, id] : save["def_sk"].items())
    expected[id.get<int>()] = save["sk"][id.dump()].get<int>();
  EXPECT_EQ(bar, expected);
  EXPECT_EQ(bar.count(3), 1u) << "the assassin's starting skill";
  EXPECT_EQ(bar.count(1), 0u) << "the warrior's";
  EXPECT_EQ(hero_shown[0], "攻击：" + std::to_string(hero->att));
  EXPECT_EQ(hero_shown[1], "防御：" + std::to_string(hero->def));
  EXPECT_EQ(hero_shown[2], "生命：" + std::to_string(hero->max_life));
  // The top bar adds the run's own bonuses: nothing is worn, so attack and defence are the
  // page's; its life carries the run's passive skills and features on top.
  EXPECT_EQ(Text("Bottom/TopAtt/Att/Num"), std::to_string(hero->att));
  EXPECT_EQ(Text("Bottom/TopAtt/Def/Num"), std::to_string(hero->def));
  platform::Node* card = World().Find("Users/Mer");
  ASSERT_NE(card, nullptr);
  const battle::User& mer = *card->Get<battle::User>();
  EXPECT_EQ(mer.user_name, "枪兵加隆");
  EXPECT_EQ(mer.call_type, 3) << "the rear";
  EXPECT_EQ(std::to_string(mer.att), mer_shown[0]);
  EXPECT_EQ(std::to_string(mer.def), mer_shown[1]);
  EXPECT_EQ(std::to_string(mer.max_life), mer_shown[2]);
  std::map<int, int> mer_bar;
  for (skills::Skill* s : skills::RunSkillSystem::Slots(World().Find("Users/Mer/Call/Skills")))
    mer_bar[s->id] = s->lv;
  EXPECT_EQ(mer_bar, (std::map<int, int>{{302, 1}, {326, 1}}));
  EXPECT_TRUE(World().Find("Users/Mer/Call/Skills/326")->ShownInTree());
}

}  // namespace
