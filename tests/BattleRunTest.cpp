// The battle run through the real engine and the real battle scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "LevelStart.h"
#include "TestWorld.h"
#include "battle/AttRunLv.h"
#include "battle/BtnUp.h"
#include "battle/Enemy.h"
#include "battle/User.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "platform/Widgets.h"

namespace {

using battle::AttRunLv;
using battle::Enemy;
using battle::User;

// A fresh account entering level `lv` of mode `type` at difficulty `diff`.
struct BattleRun {
  explicit BattleRun(const std::string& type = "1", const std::string& lv = "1", int diff = 1) {
    StartLevel(world, type, lv, diff);
  }
  AttRunLv& run() const { return *AttRunLv::Instance; }
  // Valid for 1 to 4. The empty first name only shifts the array so that the index equals the
  // number in the node's name.
  Enemy& slot(int i) const {
    const char* names[] = {"", "Y1/Enemy", "Y2/Enemy", "Y3/Enemy", "Y4/Enemy"};
    return *world.Find(names[i])->Get<Enemy>();
  }
  User& hero() const { return *world.Find("Bottom")->Get<User>(); }
  User& mer() const { return *world.Find("Users/Mer")->Get<User>(); }
  // No frame runs here, so the checks right after a tap see what the turn did at once. Whatever
  // comes later needs Seconds or Frames from the test.
  void Tap(const std::string& path) { ASSERT_TRUE(world.engine->Tap(world.Find(path))) << path; }
  // Out of the fight: dead and counting down, so the enemies aim at the hero.
  void SidelineMercenary() {
    mer().life = 0;
    mer().mer_die_num = 40;
  }
  // A snapshot of what a run leaves behind.
  std::string State() const {
    // Everything goes into one string, enemies with their full data and current life, so two runs
    // can be compared with a single equality.
    std::ostringstream s;
    for (const char* k : {"lvnum", "money", "life", "neng", "next_boss"})
      s << k << "=" << world.store->GetInt(k) << ";";
    s << world.store->GetString("over_equip");
    for (int i = 1; i <= 4; ++i) s << ";" << slot(i).enemyjob.dump() << ":" << slot(i).life;
    return s.str();
  }
  TestWorld world;
};

TEST(BattleRun, NewRunFillsFourSlotsAndStoresTheRunState) {
  BattleRun b;
  ASSERT_NE(AttRunLv::Instance, nullptr);
  EXPECT_EQ(b.run().isrun, 1);
  EXPECT_EQ(b.world.store->GetInt("isrun"), 1);
  EXPECT_EQ(b.world.store->GetInt("lvnum"), 0);
  EXPECT_EQ(b.world.store->GetInt("next_boss"), 10);
  EXPECT_EQ(b.world.store->GetString("over_equip"), "[]");
  for (int i = 1; i <= 4; ++i) {
    Enemy& e = b.slot(i);
    EXPECT_TRUE(e.node()->Shown()) << i;
    EXPECT_GT(e.life, 0) << i;
    EXPECT_EQ(e.life, e.GetMaxAttr(1)) << i;
    EXPECT_FALSE(e.isAtt) << i;
    EXPECT_FALSE(e.node()->Parent()->FindOrNull("Btn")->Shown()) << i;
  }
  // A fresh warrior: 200 life and 40 more of his passive 309 at level 1 (20 + 20), 20 attack,
  // the archer beside him.
  EXPECT_EQ(b.hero().life, 240);
  EXPECT_EQ(b.hero().GetMaxAttr(3), 20);
  EXPECT_EQ(b.world.store->GetInt("life"), 240);
  EXPECT_TRUE(b.mer().Active());
  const int target = (*core::Tool::Instance->levelJob)["1"]["1"]["max_num"].get<int>();
  ASSERT_GT(target, 0);
  EXPECT_EQ(b.world.Find("Top/Jd")->Get<platform::Label>()->text(),
            "分数：0/" + std::to_string(target))
      << "the score shows its target";
  EXPECT_FALSE(b.world.Find("Boss")->Shown());
}

TEST(BattleRun, ACompanionStackShowsItsCountAfterAnX) {
  BattleRun b;
  auto count = [&] { return b.world.Find("Users/Mer/Call/Count")->Get<platform::Label>()->text(); };
  EXPECT_EQ(count(), "") << "a single companion shows no count";
  b.mer().user_num = 3;
  // The label is drawn by RefUser, so a changed user_num needs this call before it shows.
  b.mer().RefUser();
  EXPECT_EQ(count(), "X3");
}

TEST(BattleRun, OnlyEngagedEnemiesAnswerATurn) {
  BattleRun b;
  b.SidelineMercenary();
  // Enemies 2 to 4 could take most of the hero's 200 life, while enemy 1 has no attack. The lower
  // bound of 199 leaves room for a single point from enemy 1, and any other enemy acting would
  // break it.
  for (int i = 2; i <= 4; ++i) b.slot(i).att = 150;  // would hurt if they acted
  b.slot(1).att = 0;
  b.slot(1).life = b.slot(1).max_life = 100000;
  b.Tap("Y1/Enemy");
  EXPECT_TRUE(b.slot(1).isAtt);
  EXPECT_TRUE(b.world.Find("Y1/Enemy/AttRun")->Shown());
  EXPECT_LT(b.slot(1).life, 100000) << "the hero struck first";
  EXPECT_GE(b.hero().life, 199) << "only the harmless engaged enemy answered";
  for (int i = 2; i <= 4; ++i) EXPECT_FALSE(b.slot(i).isAtt);

  // This tap engages enemy 2, whose attack is 150. It answers in the same turn, and at least about
  // 100 must get past the hero's defence.
  b.Tap("Y2/Enemy");
  EXPECT_LE(b.hero().life, 200 - 100) << "an engaged enemy answers every later turn";
  EXPECT_EQ(b.world.store->GetInt("life"), b.hero().life) << "persisted at once";
}

TEST(BattleRun, AnEnemyKilledBeforeItsAnswerDoesNotAnswer) {
  BattleRun b;
  b.SidelineMercenary();
  b.slot(1).att = 150;
  b.slot(1).life = 1;
  b.Tap("Y1/Enemy");
  EXPECT_EQ(b.slot(1).isoverdie, 1);
  EXPECT_EQ(b.hero().life, b.hero().GetMaxAttr(1)) << "no answer";
}

TEST(BattleRun, AKillCountsHalfASecondLaterAndTheSlotIsRefilled) {
  BattleRun b;
  Enemy& e = b.slot(3);
  const int gold = e.gold;
  e.life = 1;
  b.Tap("Y3/Enemy");
  EXPECT_EQ(e.isoverdie, 1);
  b.world.Seconds(0.4);
  EXPECT_EQ(b.world.store->GetInt("lvnum"), 0) << "not before the death routine";
  b.world.Seconds(0.2);
  EXPECT_EQ(b.world.store->GetInt("lvnum"), 1);
  EXPECT_EQ(b.world.store->GetInt("money"), gold + b.hero().gold);
  EXPECT_EQ(b.world.Find("Top/Jd")->Get<platform::Label>()->text(),
            "分数：1/" + (*core::Tool::Instance->levelJob)["1"]["1"]["max_num"].dump());
  // The first kill is far from any choice, wave boss or final boss: a fresh enemy.
  EXPECT_TRUE(e.node()->Shown());
  EXPECT_EQ(e.isoverdie, 0);
  EXPECT_EQ(e.life, e.GetMaxAttr(1));
  EXPECT_FALSE(e.isAtt);
}

TEST(BattleRun, TheDropsButtonIsThereOnlyWithDrops) {
  for (const bool dropped : {false, true}) {
    BattleRun b;
    const platform::Json& equip = *core::Tool::Instance->equipJob;
    platform::Json loot = platform::Json::array();
    if (dropped)
      loot.push_back({{"type", 1}, {"id", std::stoi(equip["20000"].begin().key())}, {"num", 1}});
    b.world.store->SetString("over_equip", loot.dump());
    b.run().GameOver(1);
    b.world.Frames(2);
    EXPECT_EQ(b.world.Find("GameOver/EquipsBtn")->ShownInTree(), dropped);
  }
}

// The result says what a full backpack had sold, and the gold is in the save.
TEST(BattleRun, TheResultSaysWhatAFullBackpackSold) {
  BattleRun b;
  const platform::Json& templates = (*core::Tool::Instance->equipJob)["1"];
  const auto priced = std::find_if(templates.begin(), templates.end(),
                                   [](const platform::Json& t) { return t.contains("money"); });
  ASSERT_NE(priced, templates.end());
  const platform::Json item = {{"id", std::stoi(priced.key())}, {"lock", 0}, {"num", 1}, {"qu", 2}};
  platform::Json save = core::StaticSave::Read(*b.world.store).value();
  save["back"] = platform::Json::array({item});
  save["back_num"] = 1;
  core::StaticSave::Write(*b.world.store, save);
  const int64_t money = save.value("money", int64_t{0});
  b.world.store->SetString("over_equip", platform::Json::array({{{"type", 2}, {"equip", item}},
                                                                {{"type", 2}, {"equip", item}}})
                                             .dump());
  b.run().GameOver(1);
  b.world.Frames(2);
  const int64_t price = priced.value()["money"].get<int64_t>();
  platform::Node* sold = b.world.Find("GameOver/Sold");
  ASSERT_NE(sold, nullptr);
  EXPECT_EQ(sold->Get<platform::Label>()->text(),
            "背包已满，2件装备已自动出售，获得金币" + std::to_string(2 * price));
  const platform::Json after = core::StaticSave::Read(*b.world.store).value();
  EXPECT_EQ(after["back"].size(), 1u);
  EXPECT_GE(after.value("money", int64_t{0}), money + 2 * price);
}

// Tiles: the final boss, the potions and the attribute cards act, and the run goes on in the slot.
TEST(BattleRun, TappingATileBringsTheFinalBossOrAPotion) {
  BattleRun b;
  auto tile = [&](const char* slot, const char* action) {
    b.run().RefBtnUp(slot, 0);
    b.world.Find(std::string(slot) + "/Btn")->Get<battle::BtnUp>()->type =
        battle::BtnUp::Taps().Named(*b.world.engine, action);
  };
  b.world.store->SetInt("m1", 0);
  b.world.store->SetInt("m_max1", 1);
  tile("Y2", "LifePotion");
  b.run().sjnum = 0;  // the refill after the tile is an enemy, not another tile
  b.Tap("Y2/Btn");
  EXPECT_EQ(b.world.store->GetInt("m1"), 1);
  EXPECT_FALSE(b.world.Find("Y2/Btn")->Shown());
  EXPECT_TRUE(b.slot(2).Alive() && b.slot(2).node()->Shown()) << "the run goes on in that slot";
  EXPECT_EQ(b.world.Find("Bottom/TopAtt/M1/Num")->GetInChildren<platform::Label>()->text(), "1/1");
  tile("Y3", "LifePotion");
  b.Tap("Y3/Btn");
  EXPECT_EQ(b.world.store->GetInt("m1"), 1) << "never above the cap";
  EXPECT_EQ(b.world.Find("Prompt/Text")->Get<platform::Label>()->text(),
            "生命药剂已满，饮用后再拾取");
  EXPECT_TRUE(b.world.Find("Y3/Btn")->Shown()) << "the full kind's tile waits for a drink";
  b.world.store->SetInt("m1", 0);
  b.Tap("Y3/Btn");
  EXPECT_EQ(b.world.store->GetInt("m1"), 1);
  EXPECT_FALSE(b.world.Find("Y3/Btn")->Shown());

  tile("Y4", "AttributeCards");  // three attribute cards; the slot waits until one is taken
  b.run().sjnum = 0;
  b.Tap("Y4/Btn");
  platform::Node* cards = b.world.Find("CenterMap/BtnUp/Image");
  ASSERT_EQ(cards->Children().size(), 3u);
  EXPECT_TRUE(b.world.Find("Y4/Btn")->Shown());
  b.Tap("CenterMap/BtnUp/Image/" + cards->Children()[0]->Name());
  b.Tap("CenterMap/BtnUp/Btn");
  EXPECT_FALSE(b.world.Find("CenterMap")->Shown());
  EXPECT_FALSE(b.world.Find("Y4/Btn")->Shown());
  EXPECT_TRUE(b.slot(4).Alive() && b.slot(4).node()->Shown());

  // The kill target reached outside automatic play: the slot offers the final boss.
  b.world.store->SetInt("lvnum", b.run().attrunlv.value("max_num", 0));
  b.SidelineMercenary();
  Enemy& e = b.slot(1);
  e.life = 1;
  e.GetInjury(1000, 8, 1, nullptr);
  b.world.Seconds(0.6);
  ASSERT_TRUE(b.world.Find("Y1/Btn")->Shown());
  EXPECT_EQ(b.world.Find("Y1/Btn/Text")->GetInChildren<platform::Label>()->text(), "前往通关BOSS");
  b.Tap("Y1/Btn");
  ASSERT_TRUE(b.run().BossShown());
  EXPECT_EQ(b.run().BossEnemy()->isboss, 2);
  EXPECT_TRUE(b.run().BossEnemy()->Alive());
}

TEST(BattleRun, TheHerosDeathEndsTheRunOnce) {
  BattleRun b;
  b.SidelineMercenary();
  // A kill whose death routine is still pending when the run ends.
  b.slot(2).life = 1;
  b.Tap("Y2/Enemy");
  ASSERT_EQ(b.slot(2).isoverdie, 1);
  b.hero().life = 1;
  b.slot(1).att = 500;
  b.slot(1).life = b.slot(1).max_life = 100000;
  b.slot(4).att = 500;
  // Engaged by hand, so that two strong enemies would answer in the same turn. The hero has 1 life
  // and dies at the first hit; the second must not end the run again.
  b.slot(4).isAtt = true;
  b.Tap("Y1/Enemy");
  EXPECT_EQ(b.world.store->GetInt("isrun"), 0);
  EXPECT_TRUE(b.world.Find("GameOver")->Shown());
  EXPECT_FALSE(b.world.Find("Y1")->Shown()) << "the slots leave with the hero";
  // Taken right after the end. Comparing it later shows that neither the pending kill nor another
  // tap pays out or changes the account again.
  const std::string save = b.world.store->GetString("user_system");

  b.world.Seconds(1);
  EXPECT_EQ(b.world.store->GetInt("lvnum"), 0) << "the pending kill does nothing after the end";
  EXPECT_EQ(b.world.store->GetString("user_system"), save) << "paid once";
  const int life = b.slot(3).life;
  // Called directly, since the slots have left the screen together with the hero.
  b.slot(3).OnTap();
  EXPECT_EQ(b.slot(3).life, life) << "no turn after the end";
  EXPECT_EQ(b.world.store->GetString("user_system"), save);
}

TEST(BattleRun, ResumeRestoresTheHeroAndItsShieldOnce) {
  BattleRun b;
  b.SidelineMercenary();
  b.hero().AddAttr(1, 7);
  b.hero().AddAttr(5, 2.5f);
  b.hero().ShieldHandle(50, 2);
  b.slot(1).att = 40;
  b.slot(1).life = b.slot(1).max_life = 100000;
  b.Tap("Y1/Enemy");  // the shield takes part of the answer
  const int life = b.hero().life, shield = b.hero().shield, att = b.hero().GetMaxAttr(3);
  const int wait = b.mer().mer_die_num;
  ASSERT_GT(shield, 0);
  ASSERT_LT(shield, 50);

  b.world.Enter("AttHome");  // the home scene sees the unfinished run and comes back
  for (int i = 0; i < 10 && b.world.engine->SceneName() != "Att"; ++i) b.world.Frames(1);
  b.world.Frames(3);
  ASSERT_EQ(b.world.engine->SceneName(), "Att");
  EXPECT_EQ(b.hero().life, life);
  EXPECT_EQ(b.hero().shield, shield) << "not added a second time";
  EXPECT_EQ(b.world.store->GetInt("shield"), shield);
  EXPECT_EQ(b.hero().GetMaxAttr(3), att);
  EXPECT_FLOAT_EQ(b.hero().fatal_att, 2.5f);
  EXPECT_TRUE(b.world.Find("Bottom/TopAtt/Shield")->Shown());
  EXPECT_EQ(b.world.Find("Bottom/TopAtt/Shield/Num")->Get<platform::Label>()->text(),
            std::to_string(shield));
  // The dead mercenary goes on counting from where it was.
  EXPECT_EQ(b.mer().life, 0);
  EXPECT_EQ(b.mer().mer_die_num, wait);
}

TEST(BattleRun, AutomaticPlayTakesOneTurnEveryTwoThirdsOfASecond) {
  BattleRun b;
  for (int i = 1; i <= 4; ++i) {
    // Huge lives and no attack keep all the enemies in place, so nothing but time decides how many
    // turns are played.
    b.slot(i).life = b.slot(i).max_life = 1000000;
    b.slot(i).att = 0;
  }
  b.world.store->SetInt("automatic", 1);
  // At 60 frames a second, turns fall due at 0.67, 1.33, 2.0, 2.67 and 3.33 s. 100 frames
  // therefore hold two turns, and 190 frames, 3.17 s, hold four.
  b.world.Frames(100);  // 1.67 s
  EXPECT_EQ(b.hero().five_time, 2);
  EXPECT_TRUE(b.slot(1).isAtt) << "the first shown enemy is the target";
  b.world.Frames(90);  // 3.17 s
  EXPECT_EQ(b.hero().five_time, 4);
  auto fill = [&] { return b.world.Find("Top/Automatic/Load")->Get<platform::Image>()->fill(); };
  EXPECT_GT(fill(), 0.0f);
  b.world.store->SetInt("automatic", 0);
  b.world.Frames(100);
  EXPECT_EQ(b.hero().five_time, 4);
  EXPECT_EQ(fill(), 0.0f) << "the progress bar empties when automatic play stops";

  // Only dying enemies left: the turn passes, automatic play stays on.
  for (int i = 1; i <= 4; ++i) b.slot(i).isoverdie = 1;
  b.world.store->SetInt("automatic", 1);
  // 45 frames are 0.75 s, long enough for one turn to fall due with no living target.
  b.world.Frames(45);
  EXPECT_EQ(b.world.store->GetInt("automatic"), 1);
}

TEST(BattleRun, WhileTheBossHoldsTheFieldTheHiddenSlotsStayOutOfIt) {
  BattleRun b;
  b.SidelineMercenary();
  b.slot(1).att = 150;
  b.Tap("Y1/Enemy");  // engaged before the boss comes
  // Taken after the first answer of enemy 1. With a boss that has no attack, at most one more
  // point may be lost; another answer at attack 150 would cost far more.
  const int before = b.hero().life;
  b.run().OverBoss(2);
  ASSERT_TRUE(b.world.Find("Boss")->Shown());
  EXPECT_FALSE(b.world.Find("Y1")->Shown());
  Enemy& boss = *b.world.Find("Boss/Enemy")->Get<Enemy>();
  EXPECT_EQ(boss.isboss, 2);
  boss.att = 0;
  boss.life = boss.max_life = 1000000;
  b.Tap("Boss/Enemy");
  EXPECT_GE(b.hero().life, before - 1) << "the hidden engaged enemy did not act";
}

TEST(BattleRun, TheSameSeedAndTapsGiveTheSameRun) {
  auto play = [] {
    BattleRun b;
    for (int t = 0; t < 40 && b.world.store->GetInt("isrun") == 1; ++t) {
      for (int i = 1; i <= 4; ++i) {
        // Taps the first slot that is visible and alive, one per round. If there is none, the
        // round still passes, and 40 rounds end the game at the latest.
        if (!b.slot(i).node()->ShownInTree() || !b.slot(i).Alive()) continue;
        b.world.engine->Tap(b.slot(i).node());
        break;
      }
      // 40 frames are two thirds of a second, longer than the half-second death routine, so a kill
      // is counted and the slot refilled before the next tap.
      b.world.Frames(40);
    }
    return b.State();
  };
  const std::string first = play();
  // Two empty snapshots would be equal as well, so the first is checked for content before the
  // second game is compared with it.
  EXPECT_NE(first.find("lvnum="), std::string::npos);
  EXPECT_EQ(play(), first);
}

}  // namespace
