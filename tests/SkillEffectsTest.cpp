// The effects the skills share and the three summons, in a real battle scene.
#include <gtest/gtest.h>

#include <set>

#include "SkillBattle.h"
#include "skills/Skill.h"

namespace {

using battle::Buff;
using battle::User;
using platform::Json;
using skills::StaticSkill;

// Stat 1 is maximum life, 3 is attack and 4 is defence, and a null unit means the hero. The result
// is the larger of the percentage and the floor: 10% of attack 200 is 20 and beats the floor of 5,
// while 1% is only 2 and gives way to it.
TEST(SkillEffects, PercentOfAStatWithAFloor) {
  SkillBattle b;
  b.hero().att = 0;
  b.target().att = 200;
  struct Case {
    battle::Attribute* unit;
    float percent, floor;
    int stat;
    float result;
  };
  const Case cases[] = {
      {&b.target(), 10, 5, 3, 20}, {&b.target(), 1, 5, 3, 5},
      {nullptr, 50, 3, 3, 3},      // the hero's attack 0: the floor
      {nullptr, 10, 0, 1, 100},    // the hero's maximum life
      {&b.target(), 10, 0, 4, 2},  // defence 20
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(StaticSkill::NumMaxAtt(c.percent, c.floor, c.stat, c.unit), c.result)
        << c.percent << "% of stat " << c.stat;
  // This overload takes the unit first and then percent, floor and stat, so the same numbers must
  // give the same 20 as the first case.
  EXPECT_FLOAT_EQ(StaticSkill::NumMaxAtt(b.target(), 10, 5, 3), 20);
}

TEST(SkillEffects, DurationIsTheRowsTimeUnlessGiven) {
  SkillBattle b;
  // A given time of 0 means none was given, so row 14's own 3 turns apply. Any call that passes 0
  // relies on this.
  EXPECT_EQ(StaticSkill::Duration(SkillBattle::Row(14), 0), 3);
  EXPECT_EQ(StaticSkill::Duration(SkillBattle::Row(14), 7), 7);
}

TEST(SkillEffects, PoisonAndBleedingFamilies) {
  struct Case {
    int skill, lv, skillnum, attack, buff, stacks;
    const char* why;
  };
  // Cast by the enemy on the hero's row.
  const Case cases[] = {
      {305, 1, 0, 100, 501, 25, "25% of the caster's attack"},
      {305, 1, 0, 103, 501, 25, "25% of 103 is 25.75, taken whole"},
      {305, 4, 0, 100, 501, 40, "40% of 100, at the floor"},
      {305, 4, 0, 30, 501, 40, "40% of 30 is 12, below the floor of 10 per level"},
      {336, 1, 0, 100, 502, 36, "bleeding, 36%"},
      {336, 2, 0, 10, 502, 20, "4.2 is below the floor of 10 per level"},
      {305, 4, 7, 100, 501, 7, "a given amount stands, below the floor too"},
      {501, 1, 0, 0, 501, 2, "floor level + 1 over 0% of attack"},
      {501, 3, 0, 10, 501, 4, "2.5 is below the floor level + 1"},
  };
  for (const Case& c : cases) {
    SkillBattle b;
    b.target().att = c.attack;
    StaticSkill::SkillAddBuff(b.HeroRow(), SkillBattle::Row(c.skill), c.lv, nullptr, &b.target(),
                              &b.hero(), c.skillnum);
    Buff* buff = Buff::Find(b.HeroRow(), c.buff);
    ASSERT_NE(buff, nullptr) << c.why;
    EXPECT_EQ(buff->ceng, c.stacks) << c.why;
  }
  SkillBattle b;
  StaticSkill::SkillAddBuff(b.HeroRow(), SkillBattle::Row(305), 1, nullptr, nullptr, &b.hero(), 0);
  StaticSkill::SkillAddBuff(b.HeroRow(), SkillBattle::Row(305), 1, nullptr, nullptr, &b.hero(), 5);
  EXPECT_EQ(Buff::Find(b.HeroRow(), 501)->ceng, 30)
      << "the hero's attack without a caster, then 5 more";
  StaticSkill::SkillAddBuff(b.HeroRow(), SkillBattle::Row(14), 1, nullptr, nullptr, &b.hero(), 5);
  EXPECT_EQ(Buff::List(b.HeroRow()).size(), 1u) << "other skills add nothing";
}

TEST(SkillEffects, ToxinKeepsPoisonAndBleedingApart) {
  SkillBattle b;
  StaticSkill::Toxin(6, b.target(), &b.hero(), 501, 150);
  StaticSkill::Toxin(4, b.target(), &b.hero(), 502, 21);
  // Stacks add up per buff id: 4 + 3 makes 7 under 502, and the 6 under 501 stay untouched.
  StaticSkill::Toxin(3, b.target(), &b.hero(), 502, 21);
  EXPECT_EQ(Buff::Find(b.TargetRow(), 501)->ceng, 6);
  EXPECT_EQ(Buff::Find(b.TargetRow(), 502)->ceng, 7);
  EXPECT_EQ(Buff::Find(b.TargetRow(), 502)->type, 2);
}

TEST(SkillEffects, SkillBuffRunCreatesOrRefreshesTheTurns) {
  SkillBattle b;
  StaticSkill::SkillBuffRun(14, 29, 3, b.HeroRow(), 20, nullptr, &b.hero(), 3, 0, 0, 0);
  Buff* buff = Buff::Find(b.HeroRow(), 14);
  ASSERT_NE(buff, nullptr);
  // Read while the first buff is already in force, so the comparison at the end shows that a
  // refresh does not apply the bonus to attack a second time.
  const int att = b.hero().GetMaxAttr(3);
  // Both the value (20 to 50) and the turns (3 to 5) differ here, which shows that only the turns
  // are taken over. The buff object must also stay the same one.
  StaticSkill::SkillBuffRun(14, 29, 3, b.HeroRow(), 50, nullptr, &b.hero(), 5, 0, 0, 0);
  EXPECT_EQ(Buff::Find(b.HeroRow(), 14), buff);
  EXPECT_EQ(buff->ceng, 5);
  EXPECT_FLOAT_EQ(buff->att_num, 20) << "a refresh keeps the value";
  EXPECT_EQ(b.hero().GetMaxAttr(3), att);
}

TEST(SkillEffects, ShieldIsWholeAndCappedByMaximumLife) {
  SkillBattle b;
  StaticSkill::HdCeng(b.hero(), 12.9f);
  EXPECT_EQ(b.hero().shield, 12);
  // 5000 is far beyond the hero's maximum life, so the cap decides the result whatever shield was
  // there before.
  StaticSkill::HdCeng(b.hero(), 5000);
  EXPECT_EQ(b.hero().shield, b.hero().GetMaxAttr(1));
}

TEST(SkillEffects, SummonStatsTakeTheCastersShareAndTalents) {
  SkillBattle b;
  b.hero().def = 50;
  // A share of 0 and no talents must leave the three additions at zero and the talent map empty,
  // the baseline for the second call.
  StaticSkill::SummonStats s = StaticSkill::WraithPublic(10, 4, 80, b.hero(), 0);
  EXPECT_FLOAT_EQ(s.addatt + s.adddef + s.addlife, 0);
  EXPECT_TRUE(s.tal.empty());
  b.hero().tal = {{"38", 1}, {"44", 2}};
  // The last argument is the caster's share in percent: 10% of attack 100, defence 50 and life
  // 1000 gives 10, 5 and 100.
  s = StaticSkill::WraithPublic(10, 4, 80, b.hero(), 10);
  EXPECT_EQ(s.zhatt, 10);
  EXPECT_FLOAT_EQ(s.addatt, 10);
  EXPECT_FLOAT_EQ(s.adddef, 5);
  EXPECT_FLOAT_EQ(s.addlife, 100);
  // Talent 38 fills all four resistances with the same amount. The expected value comes from
  // GetTalNum, so the check follows the talent table instead of fixing a number.
  for (const char* k : {"resistance1", "resistance2", "resistance3", "resistance4"})
    EXPECT_FLOAT_EQ(s.tal[k].get<float>(), StaticSkill::GetTalNum(38, 1)) << k;
  EXPECT_FLOAT_EQ(s.tal["five_life"].get<float>(), StaticSkill::GetTalNum(44, 2));
}

// Finds the first living companion whose node carries the skill id as its name, or null. Dead
// units are passed over, which lets a test tell a new summon from a fallen one. It searches the
// global AttRunLv::Instance, not a battle handed to it, so call it while the battle you mean is
// the current one.
User* Companion(const std::string& id) {
  for (User* u : battle::AttRunLv::Instance->Companions())
    if (u->node()->Name() == id && u->life > 0) return u;
  return nullptr;
}

TEST(SkillEffects, SkeletonStacksUpToItsLimitThenRefills) {
  struct Case {
    int lv;
    bool fea8;
    int limit;
  };
  // The limit is 1 at level 4 and 2 at level 5, and fea8 raises it by one, to 3.
  for (const Case& c : {Case{4, false, 1}, Case{5, false, 2}, Case{5, true, 3}}) {
    SkillBattle b;
    if (c.fea8) b.hero().tal["fea8"] = 1;
    // One cast more than the limit: with a limit of 2 the third cast must leave user_num at 2.
    for (int i = 0; i < c.limit + 1; ++i) b.Cast(25, c.lv);
    User* sk = Companion("25");
    ASSERT_NE(sk, nullptr);
    EXPECT_EQ(sk->user_num, c.limit) << c.lv << (c.fea8 ? " fea8" : "");
    EXPECT_EQ(sk->user_name, "骷髅");
    // Life is lowered first, otherwise a cast that refills could not be told from one that does
    // nothing.
    sk->life = 1;
    b.Cast(25, c.lv);
    EXPECT_EQ(sk->user_num, c.limit);
    EXPECT_EQ(sk->life, sk->GetMaxAttr(1)) << "at the limit a cast refills";
  }
}

TEST(SkillEffects, SkeletonStatsWithTalentsAndFeature8) {
  SkillBattle b;
  // Level 1: attack 14, defence 6, life 110.
  b.Cast(25, 1);
  User* plain = Companion("25");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->att, 14);
  EXPECT_EQ(plain->def, 6);
  EXPECT_EQ(plain->max_life, 110);

  // The plain skeleton is checked before this second battle is built, because Companion looks
  // through the global instance and both summons are named 25.
  SkillBattle f;
  f.hero().tal = {{"fea8", 1}, {"75", 1}};
  f.Cast(25, 1);
  User* strong = Companion("25");
  ASSERT_NE(strong, nullptr);
  EXPECT_EQ(strong->max_life, 110 + 55) << "feature 8: half the life again";
  EXPECT_FLOAT_EQ(strong->reduce, 20);
  EXPECT_FLOAT_EQ(strong->resistance1, 20);
  EXPECT_FLOAT_EQ(strong->dodge, StaticSkill::GetTalNum(75, 1));
}

TEST(SkillEffects, ADeadSummonIsSummonedAnew) {
  SkillBattle b;
  b.Cast(25, 5);
  b.Cast(25, 5);
  User* old = Companion("25");
  ASSERT_NE(old, nullptr);
  // Level 5 allows two, so the old skeleton is at its limit. A cast that still counted it would
  // refill it, not start again at 1.
  ASSERT_EQ(old->user_num, 2);
  old->life = 0;
  b.Cast(25, 5);
  User* fresh = Companion("25");
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, old);
  EXPECT_EQ(fresh->user_num, 1);
  EXPECT_EQ(fresh->life, fresh->GetMaxAttr(1));
  EXPECT_EQ(old->life, 0) << "the dead one is not refilled";
}

TEST(SkillEffects, ASummonHasAtLeastOneLife) {
  SkillBattle b;
  // With both numbers at 0 the wolf's computed life would be 0, and a unit without life counts as
  // dead, so Companion would not find it. The minimum of 1 prevents that.
  SkillBattle::SetRow(338, {{"num", 0}, {"num_lv", 0}});
  b.Cast(338, 1);
  User* wolf = Companion("338");
  ASSERT_NE(wolf, nullptr);
  EXPECT_EQ(wolf->max_life, 1);
}

TEST(SkillEffects, WolfStacksTwiceAndDragonRefills) {
  SkillBattle b;
  b.Cast(338, 1);  // attack 30, life 150
  b.Cast(338, 1);
  User* wolf = Companion("338");
  ASSERT_NE(wolf, nullptr);
  EXPECT_EQ(wolf->user_num, 2);
  EXPECT_EQ(wolf->att, 30);
  EXPECT_EQ(wolf->max_life, 150);
  EXPECT_FLOAT_EQ(wolf->dodge, 10);
  wolf->life = 3;
  b.Cast(338, 1);
  EXPECT_EQ(wolf->user_num, 2);
  EXPECT_EQ(wolf->life, wolf->GetMaxAttr(1));

  b.Cast(39, 1);  // attack and defence 38, life 380
  User* dragon = Companion("39");
  ASSERT_NE(dragon, nullptr);
  EXPECT_EQ(dragon->att, 38);
  EXPECT_EQ(dragon->max_life, 380);
  dragon->life = 7;
  b.Cast(39, 2);
  EXPECT_EQ(dragon->user_num, 1);
  EXPECT_EQ(dragon->max_life, 460);
  EXPECT_EQ(dragon->life, dragon->GetMaxAttr(1));
  EXPECT_EQ(battle::AttRunLv::Instance->Companions().size(), 3u);  // with the mercenary
}

// 531 hits twice; with a dodge of 50 each hit is dodged on its own roll.
TEST(SkillEffects, FrostArrowsTwoHitsAreDodgedApart) {
  SkillBattle b;
  b.hero().dodge = 50;
  b.hero().def = 0;
  b.target().att = 100;
  std::set<int> losses;
  for (int i = 0; i < 60; ++i) {
    // Life is reset each round so that the loss belongs to one cast, and it is large enough that
    // the hero survives.
    b.hero().life = b.hero().max_life = 100000;
    StaticSkill::AllSkillRun(SkillBattle::Row(531), 0, 4, nullptr, &b.target(), b.hero());
    losses.insert(100000 - b.hero().life);
  }
  // physical 100 × 1.0, cold 50
  EXPECT_EQ(losses, (std::set<int>{0, 50, 100, 150}));
  Buff* slow = Buff::Find(b.HeroRow(), 531);
  ASSERT_NE(slow, nullptr);
  EXPECT_EQ(slow->ceng, 4);
}

TEST(SkillEffects, SharedSkillsBothWays) {
  SkillBattle b;
  b.hero().def = 0;
  b.target().def = 0;
  b.target().att = 100;
  // An enemy's 320: 110% of its attack on a companion, the buff on the companion's row.
  b.mer().def = 0;
  b.mer().dodge = 0;
  b.mer().reduce = 0;  // its feature 5's reduction
  b.mer().life = b.mer().max_life = 1000;
  const int dealt =
      StaticSkill::AllSkillRun(SkillBattle::Row(320), 1, 4, nullptr, &b.target(), b.mer());
  EXPECT_EQ(dealt, 110);
  EXPECT_NE(Buff::Find(b.mer().BuffRow(), 320), nullptr);
  EXPECT_EQ(Buff::Find(b.HeroRow(), 320), nullptr);
  // The hero's 531 on the enemy: 1.1 × attack physical, then half the attack as cold.
  const int before = b.target().life;
  EXPECT_EQ(StaticSkill::AllSkillRun(SkillBattle::Row(531), 1, 3, &b.target(), nullptr, b.hero()),
            0);
  EXPECT_EQ(before - b.target().life, 110 + 25) << "cold resistance 50";
  Buff* slow = Buff::Find(b.TargetRow(), 531);
  ASSERT_NE(slow, nullptr);
  EXPECT_EQ(slow->ceng, 3);
  EXPECT_EQ(StaticSkill::AllSkillRun(SkillBattle::Row(14), 1, 3, &b.target(), nullptr, b.hero()),
            0);
}

}  // namespace

namespace {

// Names of the skill slots in a row, in order.
std::vector<std::string> Slots(const platform::Node* row) {
  std::vector<std::string> names;
  // Children without a Skill component are skipped, so other nodes in the row do not count as
  // slots.
  for (const auto& child : row->Children())
    if (child->Get<skills::Skill>()) names.push_back(child->Name());
  return names;
}

}  // namespace

// Features make the summons learn skills: slots in their own hidden rows, nothing in the hero's.
TEST(SkillEffects, SummonsLearnTheirFeatureSkills) {
  SkillBattle b;
  b.hero().tal["fea9"] = 1;
  b.hero().tal["fea17"] = 1;
  // Counted before the summons appear, so that a skill wrongly added to the hero's bar shows as a
  // difference at the end.
  const size_t bar = Slots(b.world.Find("Bottom/SkillBtn/Skills")).size();
  b.Cast(39, 1);
  b.Cast(25, 1);
  User* dragon = Companion("39");
  User* skeleton = Companion("25");
  ASSERT_NE(dragon, nullptr);
  ASSERT_NE(skeleton, nullptr);
  // The comparison depends on order: the slots must stand in the row as 534, 535, 523. The
  // skeleton gets only 523 from the same two features.
  EXPECT_EQ(Slots(dragon->node()->Find("Call/Skills")),
            (std::vector<std::string>{"534", "535", "523"}));
  EXPECT_EQ(Slots(skeleton->node()->Find("Call/Skills")), std::vector<std::string>{"523"});
  EXPECT_EQ(Slots(b.world.Find("Bottom/SkillBtn/Skills")).size(), bar);
}
