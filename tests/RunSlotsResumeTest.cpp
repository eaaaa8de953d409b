// A run resumed through the store shows the slots, the boss, the open choice panel and the
// mercenary it had, instead of new ones.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "LevelStart.h"
#include "TestWorld.h"
#include "battle/AttRunLv.h"
#include "battle/BtnUp.h"
#include "battle/Buff.h"
#include "battle/Enemy.h"
#include "battle/StaticRun.h"
#include "battle/User.h"
#include "platform/Widgets.h"

namespace {

using battle::AttRunLv;
using battle::BtnUp;
using battle::Buff;
using battle::Enemy;
using battle::User;
using platform::Json;

const char* const kSlots[] = {"Y1", "Y2", "Y3", "Y4"};

struct Resumed {
  Resumed() { StartLevel(world); }
  AttRunLv& run() const { return *AttRunLv::Instance; }
  Enemy& enemy(const std::string& slot) const { return *run().SlotEnemy(slot); }
  User& mer() const { return *world.Find("Users/Mer")->Get<User>(); }
  std::string Text(const std::string& path) const {
    return world.Find(path)->GetInChildren<platform::Label>()->text();
  }
  std::string Action(const std::string& path) const {
    return BtnUp::Taps().Name(*world.engine, world.Find(path)->Get<BtnUp>()->type);
  }
  void Tap(const std::string& path) { ASSERT_TRUE(world.engine->Tap(world.Find(path))) << path; }
  // The ids of a panel list's entries and their prices.
  std::vector<std::pair<int, int>> Cards(const std::string& list) const {
    std::vector<std::pair<int, int>> out;
    for (const auto& c : world.Find(list)->Children())
      if (!c->Dying()) out.emplace_back(c->Get<BtnUp>()->id, c->Get<BtnUp>()->num);
    return out;
  }
  // The game keeps the slots as a tap would leave them, stops (its scene goes) and starts again
  // on the same store; `between` runs while no battle scene is there.
  void Resume(const std::function<void()>& between = nullptr) {
    run().SaveSlots();
    world.Frames(1);
    world.Enter("AttHome");
    if (between) between();
    for (int i = 0; i < 10 && world.engine->SceneName() != "Att"; ++i) world.Frames(1);
    world.Frames(3);
    ASSERT_EQ(world.engine->SceneName(), "Att");
  }
  TestWorld world;
};

TEST(RunSlotsResume, EveryTileKindComesBackWithItsActionAndLook) {
  Resumed r;
  std::vector<battle::StaticRun::Tile> tiles = {
      {"金矿", "Img/Bg/Equip/jk", 255, 255, 132, "GoldMine"},
      battle::StaticRun::ChoiceTile(1, 0),
      battle::StaticRun::ChoiceTile(3, 0)};
  for (int draw = 1; draw <= 9; ++draw) tiles.push_back(battle::StaticRun::ChoiceTile(0, draw));
  for (size_t first = 0; first < tiles.size(); first += 4) {
    for (size_t i = first; i < tiles.size() && i < first + 4; ++i)
      r.run().ShowTile(kSlots[i - first], tiles[i]);
    ASSERT_NO_FATAL_FAILURE(r.Resume());
    for (size_t i = first; i < tiles.size() && i < first + 4; ++i) {
      const std::string slot = kSlots[i - first];
      SCOPED_TRACE(slot + " " + tiles[i].action);
      ASSERT_TRUE(r.world.Find(slot + "/Btn")->Shown());
      EXPECT_FALSE(r.enemy(slot).node()->Shown());
      EXPECT_EQ(r.Action(slot + "/Btn"), tiles[i].action);
      EXPECT_EQ(r.Text(slot + "/Btn/Text"), tiles[i].label);
      auto* icon = r.world.Find(slot + "/Btn/Icon")->Get<platform::Image>();
      EXPECT_EQ(icon->sprite(), tiles[i].icon);
      EXPECT_EQ(icon->tint().r, tiles[i].r);
    }
  }
}

TEST(RunSlotsResume, AnEngagedEnemyKeepsItsLifeAndItsDebuffOnceOverTwoResumes) {
  Resumed r;
  Enemy& before = r.enemy("Y2");
  before.AttRun(1);
  before.life = before.GetMaxAttr(1) / 2;
  const std::string id = before.enemyjob.value("id", std::string());
  const int att = before.add_att, life = before.life;
  // A debuff that takes attack away from the enemy carrying it.
  ASSERT_NE(Buff::BuffAdd(550, 7, 2, before.DeBuffRow(), &before,
                          r.world.Find("Bottom")->Get<User>(), 3, 30, 0, 0, 1),
            nullptr);
  const int weakened = before.add_att;
  ASSERT_LT(weakened, att);
  // What the same debuff gave its caster, the hero, comes back with the hero's stats and goes
  // at its end.
  User& hero = *r.world.Find("Bottom")->Get<User>();
  const int hero_def = hero.def;
  Buff::Find(before.DeBuffRow(), 550)->Apply(false, 2, 4);
  ASSERT_EQ(hero.def, hero_def + 4);
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("resume " + std::to_string(round));
    ASSERT_NO_FATAL_FAILURE(r.Resume());
    Enemy& e = r.enemy("Y2");
    EXPECT_EQ(e.enemyjob.value("id", std::string()), id);
    EXPECT_EQ(e.life, life);
    EXPECT_TRUE(e.isAtt);
    Buff* debuff = Buff::Find(e.DeBuffRow(), 550);
    ASSERT_NE(debuff, nullptr);
    EXPECT_EQ(debuff->ceng, 3);
    EXPECT_EQ(e.add_att, weakened) << "taken away once";
    EXPECT_EQ(r.world.Find("Bottom")->Get<User>()->def, hero_def + 4) << "given once";
  }
  Buff::Find(r.enemy("Y2").DeBuffRow(), 550)->Die();
  EXPECT_EQ(r.enemy("Y2").add_att, att) << "its end gives back what its start took";
  EXPECT_EQ(r.world.Find("Bottom")->Get<User>()->def, hero_def);
}

TEST(RunSlotsResume, TheBossKeepsThePositionWithItsLostLife) {
  Resumed r;
  r.run().OverBoss(2);
  Enemy& boss = *r.run().BossEnemy();
  boss.life -= 7;
  const int life = boss.life;
  ASSERT_NO_FATAL_FAILURE(r.Resume());
  ASSERT_TRUE(r.run().BossShown());
  EXPECT_EQ(r.run().BossEnemy()->isboss, 2);
  EXPECT_EQ(r.run().BossEnemy()->life, life);
  for (const char* s : kSlots) EXPECT_FALSE(r.world.Find(s)->Shown()) << s;
}

TEST(RunSlotsResume, AShopWithTwoPaidRefreshesReopensWithItsOffersAndPrice) {
  Resumed r;
  r.run().ShowTile("Y3", battle::StaticRun::ChoiceTile(0, 3));
  r.world.store->SetInt("money", 1000);
  r.Tap("Y3/Btn");
  r.Tap("CenterMap/BtnUp/Btn4");
  r.Tap("CenterMap/BtnUp/Btn4");
  ASSERT_EQ(r.world.store->GetInt("money"), 1000 - 50 - 55);
  const auto offers = r.Cards("CenterMap/BtnUp/Image");
  ASSERT_FALSE(offers.empty());
  ASSERT_NO_FATAL_FAILURE(r.Resume());
  ASSERT_TRUE(r.world.Find("CenterMap/BtnUp")->Shown());
  EXPECT_TRUE(r.world.Find("CenterMap/BtnUp/Btn4")->Shown()) << "the shop, not a free choice";
  EXPECT_EQ(r.Cards("CenterMap/BtnUp/Image"), offers);
  EXPECT_EQ(r.Text("CenterMap/BtnUp/Btn4/Num"), "60");
  EXPECT_EQ(r.world.store->GetInt("money"), 895);
  r.Tap("CenterMap/BtnUp/Btn4");
  EXPECT_EQ(r.world.store->GetInt("money"), 895 - 60) << "the third refresh at its price";
  r.Tap("CenterMap/BtnUp/Btn5");
  EXPECT_FALSE(r.world.Find("CenterMap")->Shown());
  EXPECT_FALSE(r.world.Find("Y3/Btn")->Shown()) << "closing goes on in the tile's slot";
}

TEST(RunSlotsResume, AnOpenPanelReopensWithTheSameChoices) {
  struct Case {
    const char* action;
    const char* panel;
    const char* list;
  };
  for (const Case& c : {Case{"AttributeCards", "CenterMap/BtnUp", "CenterMap/BtnUp/Image"},
                        Case{"FreeSkill", "CenterMap/BtnUp", "CenterMap/BtnUp/Image"},
                        Case{"Event", "CenterMap/Event", "CenterMap/Event/Image"},
                        Case{"BossReward", "CenterMap/Event", "CenterMap/Event/Image"}}) {
    SCOPED_TRACE(c.action);
    Resumed r;
    r.run().ShowTile("Y1", battle::StaticRun::ChoiceTile(1, 0));
    r.world.Find("Y1/Btn")->Get<BtnUp>()->type = BtnUp::Taps().Named(*r.world.engine, c.action);
    r.Tap("Y1/Btn");
    const auto choices = r.Cards(c.list);
    ASSERT_FALSE(choices.empty());
    ASSERT_NO_FATAL_FAILURE(r.Resume());
    ASSERT_TRUE(r.world.Find(c.panel)->Shown());
    EXPECT_EQ(r.Cards(c.list), choices);
    EXPECT_EQ(r.Action("Y1/Btn"), "Nothing") << "the tile stays used";
  }
}

TEST(RunSlotsResume, TheMercenaryComesBackAliveWithItsLifeAndBuffOrDeadWithItsCount) {
  Resumed r;
  User& mer = r.mer();
  mer.life = mer.GetMaxAttr(1) - 9;
  ASSERT_NE(Buff::BuffAdd(528, 7, 3, mer.BuffRow(), nullptr, &mer, 2, 0, 0, 0, 0), nullptr);
  const int def = mer.def, life = mer.life;
  ASSERT_NO_FATAL_FAILURE(r.Resume());
  EXPECT_TRUE(r.mer().Active());
  EXPECT_EQ(r.mer().life, life);
  EXPECT_EQ(r.mer().def, def) << "the buff's change once";
  ASSERT_NE(Buff::Find(r.mer().BuffRow(), 528), nullptr);
  EXPECT_TRUE(r.world.store->GetString("buffs").find("528") == std::string::npos)
      << "not among the hero's own";

  r.mer().life = 0;
  r.mer().MerResume(17);
  ASSERT_NO_FATAL_FAILURE(r.Resume());
  EXPECT_FALSE(r.mer().Active());
  EXPECT_EQ(r.mer().mer_die_num, 17);
  EXPECT_EQ(r.Text("Users/Mer/Die/Text"), "离复活还需17回合");
}

TEST(RunSlotsResume, WhatCannotBeReadIsRefilledAsBefore) {
  struct Case {
    const char* what;
    std::string doc;
  };
  const std::string big(70 * 1024, ' ');
  for (const Case& c :
       {Case{"no document (an old save)", ""},
        Case{"unknown tile and enemy", R"({"Y1":{"tile":{"action":"Summon","text":"x",)"
                                       R"("icon":"Img/x","tint":[1,2,3]}},)"
                                       R"("Y2":{"enemy":{"id":"99999","life":5,"now":5}}})"},
        Case{"an event panel without a known option",
             R"({"panel":{"name":"Event","slot":"Y1","events":[99]}})"},
        Case{"a panel of no slot", R"({"panel":{"name":"SkillUps","slot":"Boss"}})"},
        Case{"too deep", std::string(100, '[') + std::string(100, ']')},
        Case{"too long", "{\"pad\":\"" + big + "\"}"},
        Case{"wrong types",
             R"({"Y1":[],"Y2":{"enemy":"x"},"Boss":7,"panel":{"name":5},"Mer":1})"}}) {
    SCOPED_TRACE(c.what);
    Resumed r;
    LogCapture log;
    r.run().ShowTile("Y4", battle::StaticRun::ChoiceTile(0, 3));
    ASSERT_NO_FATAL_FAILURE(r.Resume([&] {
      if (c.doc.empty()) {
        r.world.store->DeleteKey("slots");
      } else {
        r.world.store->SetString("slots", c.doc);
      }
    }));
    for (const char* s : {"Y1", "Y2", "Y3", "Y4"}) {
      EXPECT_TRUE(r.enemy(s).Alive() && r.enemy(s).node()->Shown()) << s << " refilled";
      EXPECT_FALSE(r.world.Find(std::string(s) + "/Btn")->Shown()) << s;
    }
    EXPECT_EQ(r.mer().life, 0) << "the mercenary waits, as a resume always had it";
    EXPECT_FALSE(r.world.Find("CenterMap")->Shown()) << "no panel holds the run";
    if (!c.doc.empty()) {
      EXPECT_FALSE(log.Lines().empty()) << "what was dropped is logged";
    }
  }
}

TEST(RunSlotsResume, TheSlotsAreKeptAfterATapOrATurnAndIdleFramesWriteNothing) {
  Resumed r;
  for (const char* s : kSlots) r.enemy(s).life = r.enemy(s).max_life = 1'000'000;
  r.world.Find("Users/Mer")->Get<User>()->life = 0;
  r.world.Find("Users/Mer")->Get<User>()->mer_die_num = 40;
  const auto kept_life = [&](const char* slot) {
    const Json doc = Json::parse(r.world.store->GetString("slots"), nullptr, false);
    return doc.is_object() ? doc[slot]["enemy"].value("now", -1) : -1;
  };
  r.world.Frames(1);
  r.world.store->SetString("slots", "unchanged");
  r.world.Frames(5);
  EXPECT_EQ(r.world.store->GetString("slots"), "unchanged");

  r.Tap("Y1/Enemy");
  r.world.Frames(1);
  EXPECT_EQ(kept_life("Y1"), r.enemy("Y1").life);
  ASSERT_LT(r.enemy("Y1").life, 1'000'000);

  r.world.store->SetString("slots", "unchanged");
  r.world.store->SetInt("automatic", 1);
  r.world.store->SetInt("automatic1", 0);
  const int before = r.enemy("Y1").life;
  r.world.Seconds(1);  // one turn of automatic play
  ASSERT_LT(r.enemy("Y1").life, before);
  EXPECT_EQ(kept_life("Y1"), r.enemy("Y1").life);
}

}  // namespace
