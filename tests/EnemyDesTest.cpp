// The details panel of the battle: what an enemy or a companion is and can do, read without a
// turn passing.
#include <gtest/gtest.h>

#include <string>

#include "SkillBattle.h"
#include "platform/Widgets.h"
#include "skills/RunSkillSystem.h"
#include "skills/Skill.h"

namespace {

struct Details : SkillBattle {
  Details() { world.Seconds(0.5); }
  std::string Text(const std::string& path) const {
    return world.Find(path)->GetInChildren<platform::Label>()->text();
  }
  std::string Sprite(const std::string& path) const {
    return world.Find(path)->Get<platform::Image>()->sprite();
  }
  bool Open() const { return world.Find("EnemyDes")->ShownInTree(); }
  // A tap where the player's finger would land: the hit test decides who gets it.
  void TapOn(const std::string& path) {
    const platform::Rect r = world.Find(path)->WorldRect();
    ASSERT_TRUE(world.engine->TapAt(r.x + r.w / 2, r.y + r.h / 2)) << path;
    world.Frames(1);
  }
  skills::RunSkillSystem& skills() const {
    return dynamic_cast<skills::RunSkillSystem&>(battle::AttRunLv::Instance->Skills());
  }
};

TEST(EnemyDes, AnEnemysButtonShowsItsNumbersAndEachSkillAtItsLevelWithoutATurn) {
  Details d;
  battle::Enemy& e = d.target();
  platform::Node* icons = e.node()->FindOrNull("Buffs");
  e.SaveSkillRun(icons, "504", 2);
  e.SaveSkillRun(icons, "513", 1);
  e.att_per = 50;  // the panel shows what the enemy hits with now, not its base
  d.world.Frames(1);
  const int hero_life = d.hero().life, enemy_life = e.life, five = d.hero().five_time;

  d.TapOn("Y1/Enemy/Info");
  ASSERT_TRUE(d.Open());
  EXPECT_FALSE(e.isAtt) << "reading about an enemy does not engage it";
  EXPECT_EQ(e.life, enemy_life);
  EXPECT_EQ(d.hero().life, hero_life);
  EXPECT_EQ(d.hero().five_time, five) << "no turn passed";

  EXPECT_EQ(d.Text("EnemyDes/Name"), d.Text("Y1/Enemy/Name"));
  EXPECT_EQ(d.Sprite("EnemyDes/Bg/Image"), d.Sprite("Y1/Enemy/Bg/Image"));
  EXPECT_EQ(d.Text("EnemyDes/Att/Num"), "攻击 " + std::to_string(e.GetMaxAttr(3)));
  EXPECT_NE(e.GetMaxAttr(3), e.att);
  EXPECT_EQ(d.Text("EnemyDes/Def/Num"), "防御 " + std::to_string(e.GetMaxAttr(4)));
  EXPECT_FALSE(d.world.Find("EnemyDes/None")->ShownInTree());

  const platform::Node* list = d.world.Find("EnemyDes/Skills");
  ASSERT_EQ(list->Children().size(), 2u);
  EXPECT_EQ(list->Children()[0]->Name(), "504") << "in the order of the enemy's icons";
  const battle::SkillDef& guard = SkillBattle::Row(504);
  ASSERT_NE(skills::StaticSkill::SkillDes(guard, 2, 1), skills::StaticSkill::SkillDes(guard, 1, 1));
  EXPECT_EQ(d.Text("EnemyDes/Skills/504/Name"), guard.name + " Lv2");
  EXPECT_EQ(d.Text("EnemyDes/Skills/504/Des"), skills::StaticSkill::SkillDes(guard, 2, 1))
      << "described at the enemy's level";
  EXPECT_EQ(d.Sprite("EnemyDes/Skills/504/Icon"), "Img/Bg/ico/" + std::to_string(guard.ico));
  EXPECT_EQ(d.Text("EnemyDes/Skills/513/Cd"), "") << "a ready skill shows no cooldown";

  d.world.Seconds(0.5);
  d.TapOn("EnemyDes/Close");
  EXPECT_FALSE(d.Open());
  d.TapOn("Y2/Enemy/Info");
  EXPECT_TRUE(d.world.Find("EnemyDes/None")->ShownInTree()) << "an enemy without skills says so";
  EXPECT_TRUE(d.world.Find("EnemyDes/Skills")->Children().empty());
}

TEST(EnemyDes, ATappedCompanionShowsItsPortraitAndItsSlotsWithTheirCooldown) {
  Details d;
  battle::User& mer = d.mer();
  d.skills().AddSkill(mer, 1, 3);
  d.skills().AddSkill(mer, 3, 1);
  d.world.Frames(1);
  skills::Skill* wall = d.world.Find("Users/Mer/Call/Skills/1")->Get<skills::Skill>();
  ASSERT_NE(wall, nullptr);
  wall->cooling = 2;
  const int enemy_life = d.target().life;

  d.TapOn("Users/Mer/Call/Name");
  ASSERT_TRUE(d.Open());
  EXPECT_EQ(d.target().life, enemy_life) << "a tap on the companion is no turn";
  EXPECT_EQ(d.Text("EnemyDes/Name"), mer.user_name);
  EXPECT_EQ(d.Text("EnemyDes/Kind"), "同伴");
  EXPECT_EQ(d.Sprite("EnemyDes/Bg/Image"), d.Sprite("Users/Mer/Call/Bg/Image"));
  EXPECT_EQ(d.Text("EnemyDes/Att/Num"), "攻击 " + std::to_string(mer.GetMaxAttr(3)));
  EXPECT_EQ(d.Text("EnemyDes/Skills/1/Name"), SkillBattle::Row(1).name + " Lv3");
  EXPECT_EQ(d.Text("EnemyDes/Skills/1/Des"),
            skills::StaticSkill::SkillDes(SkillBattle::Row(1), 3, 1));
  EXPECT_EQ(d.Text("EnemyDes/Skills/1/Cd"), "冷却中：2回合");
  EXPECT_EQ(d.Text("EnemyDes/Skills/3/Cd"), "");
}

}  // namespace
