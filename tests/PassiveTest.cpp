// Passive run skills, talent skills, features and auras in a real battle scene: what learning,
// each level-up and removal give, and what a resume brings back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "LevelStart.h"
#include "TestWorld.h"
#include "battle/AttRunLv.h"
#include "battle/Buff.h"
#include "battle/Enemy.h"
#include "battle/Halo.h"
#include "battle/StatGrant.h"
#include "battle/User.h"
#include "platform/Json.h"
#include "skills/RunSkillSystem.h"
#include "skills/Skill.h"
#include "skills/StaticAura.h"
#include "skills/StaticPassive.h"
#include "skills/StaticTalent.h"

namespace {

using battle::Halo;
using battle::StatGrant;
using battle::User;
using platform::Json;
using skills::Skill;

// A fresh warrior entering level 1 with no run skill learned, so each case starts bare.
struct PassiveRun {
  explicit PassiveRun(const std::function<void(Json&)>& edit = nullptr) {
    StartLevel(world, "1", "1", 1, [&](Json& doc) {
      doc["def_sk"] = Json::object();
      doc["sk"] = Json::object();
      if (edit) edit(doc);
    });
  }
  skills::RunSkillSystem& skills() const {
    return dynamic_cast<skills::RunSkillSystem&>(battle::AttRunLv::Instance->Skills());
  }
  User& hero() const { return *world.Find("Bottom")->Get<User>(); }
  Skill& Learn(int id, int lv = 1) const {
    skills().AddSkill(hero(), id, lv);
    Skill* s = skills().BarSlot(id);
    EXPECT_NE(s, nullptr) << id;
    return *s;
  }
  Json StoredTal() const { return Json::parse(world.store->GetString("tal")); }
  TestWorld world;
};

void Resume(TestWorld& w) {
  w.Enter("AttHome");
  for (int i = 0; i < 10 && w.engine->SceneName() != "Att"; ++i) w.Frames(1);
  w.Frames(3);
  ASSERT_EQ(w.engine->SceneName(), "Att");
}

// The fields of the scene's Halo that the player's auras raise.
std::vector<float> PlayerAuras() {
  const Halo& h = *Halo::Instance;
  return {h.user_att_per,     h.user_att_life,    h.user_combo,       h.user_ordinary_res2,
          h.user_five_life,   h.user_resistance1, h.user_resistance2, h.user_resistance3,
          h.user_resistance4, h.user_def_per,     h.enemy_def_per};
}

// The hero's stats a passive can change.
std::vector<float> Stats(const User& u) {
  return {static_cast<float>(u.GetMaxAttr(1)),
          static_cast<float>(u.GetMaxAttr(2)),
          static_cast<float>(u.gold),
          u.reduce,
          u.def_per,
          u.fatal_att,
          u.att_per,
          u.Resistance(1),
          static_cast<float>(u.treat),
          u.life_per,
          u.max_reduce,
          u.MaxResistance(1),
          static_cast<float>(u.ordinary_res2),
          static_cast<float>(u.ordinary_res4),
          u.five_life,
          u.dodge};
}

TEST(PassiveSkills, LearningGivesTheValueEachLevelItsStepAndRemovalTakesAllBack) {
  struct Case {
    int id;
    std::function<float(const User&)> stat;
    float learned;  // at level 1
    float at5;      // raised to level 5
  };
  const Case cases[] = {
      {309, [](const User& u) { return static_cast<float>(u.add_max_life); }, 40, 120},
      {310, [](const User& u) { return static_cast<float>(u.GetMaxAttr(2)); }, 20, 60},
      {311, [](const User& u) { return static_cast<float>(u.gold); }, 1, 5},
      {327, [](const User& u) { return u.reduce; }, 3, 7},
      {342, [](const User& u) { return u.def_per; }, 4, 12},
      {343, [](const User& u) { return u.fatal_att; }, 2, 6},
      {346, [](const User& u) { return u.att_per; }, 4, 12},
      {324, [](const User& u) { return u.def_per; }, 3, 3},  // once, whatever the level
      {534, [](const User& u) { return u.Resistance(1); }, 30, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    PassiveRun r;
    User& hero = r.hero();
    const std::vector<float> bare = Stats(hero);
    const float before = c.stat(hero);
    Skill& slot = r.Learn(c.id);
    EXPECT_FLOAT_EQ(c.stat(hero) - before, c.learned);
    for (int i = 0; i < 4; ++i) slot.AddLv();
    EXPECT_EQ(slot.lv, 5);
    EXPECT_FLOAT_EQ(c.stat(hero) - before, c.at5);
    ASSERT_TRUE(r.skills().RemoveSkill(c.id));
    EXPECT_EQ(Stats(hero), bare) << "the slot took back what it gave";
  }
}

TEST(PassiveSkills, AurasFollowTheLevelNoteItAndLeaveWithTheSlot) {
  // 55 learned at 1 and raised twice with fea10: its level 3 value (5 + 3) and the feature's 8
  // life steal once; 347 at 2: 1 + 0.5 × 2; 350 at 1: 2 + 1 on five fields.
  PassiveRun r;
  r.hero().tal["fea10"] = 1;
  const std::vector<float> bare = PlayerAuras();
  Skill& might = r.Learn(55);
  might.AddLv();
  might.AddLv();
  r.Learn(347, 2);
  r.Learn(350);
  EXPECT_EQ(PlayerAuras(), (std::vector<float>{8, 8, 0, 0, 2, 3, 3, 3, 3, 3, 0}));
  for (const Json& tal : {r.hero().tal, r.StoredTal()}) {
    EXPECT_EQ(tal.value("55", 0), 3) << tal.dump();
    EXPECT_EQ(tal.value("347", 0), 2);
    EXPECT_EQ(tal.value("350", 0), 1);
  }
  // 523 only notes its level: the ordinary attack turns to frost.
  battle::Enemy& enemy = *r.world.Find("Y1/Enemy")->Get<battle::Enemy>();
  EXPECT_EQ(r.hero().OrdinaryKind(enemy), 8);
  r.Learn(523);
  EXPECT_EQ(r.hero().OrdinaryKind(enemy), 4);
  for (int id : {55, 347, 350, 523}) ASSERT_TRUE(r.skills().RemoveSkill(id));
  EXPECT_EQ(r.hero().OrdinaryKind(enemy), 8);
  EXPECT_EQ(PlayerAuras(), bare);
  EXPECT_EQ(r.StoredTal(), (Json{{"fea1", 1}, {"fea10", 1}}));
}

TEST(PassiveSkills, EachRowActsOnlyAtItsMoment) {
  // What a slot does on a turn of its owner and on a kill, seen by the hero's stats and the
  // enemy's debuffs; learning is the first test's.
  enum Moment { kTurn, kKill };
  struct Case {
    int id;
    Moment home;
  };
  const Case cases[] = {{307, kTurn}, {308, kTurn}, {501, kTurn},
                        {502, kTurn}, {329, kKill}, {306, kKill}};
  for (const Case& c : cases) {
    for (Moment m : {kTurn, kKill}) {
      SCOPED_TRACE(std::to_string(c.id) + " at " + std::to_string(m));
      PassiveRun r;
      User& hero = r.hero();
      battle::Enemy& enemy = *r.world.Find("Y1/Enemy")->Get<battle::Enemy>();
      Skill& slot = r.Learn(c.id, 3);
      hero.life = hero.GetMaxAttr(1) / 2;
      hero.neng = 0;
      const std::vector<float> before = Stats(hero);
      const int life = hero.life;
      if (m == kTurn) skills::StaticPassive::Turn(slot, &enemy);
      if (m == kKill) skills::StaticPassive::Kill(slot, true);
      const bool seen = Stats(hero) != before || hero.life != life || hero.neng != 0 ||
                        !battle::Buff::List(enemy.DeBuffRow()).empty();
      EXPECT_EQ(seen, m == c.home);
    }
  }
  // The rest is seen where it is learned, by the tests above.
  const int learned[] = {309, 310, 311, 327, 342, 343, 346, 324, 534, 55, 347, 350, 523};
  for (int id : skills::StaticPassive::Ids())
    EXPECT_TRUE(std::ranges::count(learned, id) ||
                std::ranges::any_of(cases, [id](const Case& c) { return c.id == id; }))
        << "no case for " << id;
}

// A number of the unit's on-attack entry `id`, 0 without it.
float Entry(const User& u, const char* id, const char* key) {
  return u.activeSkill.contains(id) ? u.activeSkill[id].value(key, 0.0f) : 0.0f;
}

TEST(TalentSkills, NoteTheirLevelAndGiveTheirStatsOrAura) {
  struct Case {
    int id, lv;
    std::function<float(PassiveRun&)> seen;
    float expected;
  };
  const Case cases[] = {
      {5, 3, [](PassiveRun& r) { return r.hero().def_per; }, 6},
      {13, 2, [](PassiveRun& r) { return r.hero().max_reduce + r.hero().MaxResistance(2); }, 2 + 2},
      {16, 1, [](PassiveRun& r) { return r.hero().ordinary_res2; }, 3},
      {51, 2, [](PassiveRun& r) { return r.hero().five_life; }, 1},
      {56, 4, [](PassiveRun&) { return Halo::Instance->user_combo; }, 4},
      {68, 2, [](PassiveRun&) { return Halo::Instance->user_ordinary_res2; }, 4},
      {60, 2,
       [](PassiveRun& r) { return Entry(r.hero(), "60", "num") + Entry(r.hero(), "60", "rand"); },
       2 + 100},
      {66, 3, [](PassiveRun& r) { return Entry(r.hero(), "66", "rand"); }, 5},
      {6, 2, [](PassiveRun& r) { return r.hero().att_per + r.hero().def_per; }, 0},  // only noted
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    PassiveRun r;
    const float before = c.seen(r);
    r.skills().AddSkill(r.hero(), c.id, c.lv);
    EXPECT_EQ(r.skills().BarSlot(c.id), nullptr) << "no slot";
    EXPECT_FLOAT_EQ(c.seen(r) - before, c.expected);
    EXPECT_EQ(r.StoredTal().value(std::to_string(c.id), 0), c.lv);
  }
}

TEST(Features, SwitchOnTheirBonusesAndKeysOnlyAtABuild) {
  PassiveRun r;
  User& hero = r.hero();
  const std::vector<float> bare = Stats(hero);
  hero.tal = Json::object();
  const int features[] = {5, 6, 11};
  StatGrant build(hero, StatGrant::Moment::kBuild);
  skills::StaticTalent::AddFeatures(build, features);
  EXPECT_EQ(r.StoredTal(), (Json{{"fea6", 1}, {"fea11", 1}})) << "feature 5 leaves no key";
  EXPECT_FLOAT_EQ(hero.life_per, bare[9] + 10);
  EXPECT_FLOAT_EQ(hero.reduce, bare[3] + 10);
  EXPECT_FLOAT_EQ(hero.treat, bare[8] + 35);

  // A resume records what the store brought back and writes no key: a spent one stays spent.
  const std::vector<float> granted = Stats(hero);
  hero.tal.erase("fea11");
  StatGrant resume(hero, StatGrant::Moment::kResume);
  skills::StaticTalent::AddFeatures(resume, features);
  EXPECT_EQ(Stats(hero), granted);
  EXPECT_FALSE(hero.HasTal("fea11"));
}

TEST(PassiveResume, EveryNotedAuraComesBackOnceAndTheStatsEqualTheLiveRun) {
  PassiveRun r([](Json& doc) { doc["user"]["1"]["fea"] = Json::array({1, 10}); });
  User& hero = r.hero();
  Skill& might = r.Learn(55);
  might.AddLv();
  might.AddLv();
  r.Learn(347, 2);
  r.Learn(350, 3);
  r.Learn(309, 2);
  r.skills().AddSkill(hero, 56, 2);  // talent skills: noted, no slot
  r.skills().AddSkill(hero, 68, 3);
  StatGrant grant(hero, StatGrant::Moment::kBuild);
  skills::StaticAura::EquipSkillHalo(grant, 543, 2);
  const std::vector<float> auras = PlayerAuras();
  const std::vector<float> stats = Stats(hero);
  const Json tal = r.StoredTal();
  EXPECT_FLOAT_EQ(auras[0], 8) << "55 at level 3";
  EXPECT_FLOAT_EQ(auras[1], 8) << "fea10: 8 once, live and resumed";
  EXPECT_FLOAT_EQ(auras[10], -(5 + 3 * 2)) << "equipment's 543 at level 2";
  EXPECT_FLOAT_EQ(auras[4], 2) << "347";
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("resume " + std::to_string(round));
    Resume(r.world);
    EXPECT_EQ(PlayerAuras(), auras);
    EXPECT_EQ(Stats(r.hero()), stats);
    EXPECT_EQ(r.StoredTal(), tal);
    EXPECT_EQ(r.hero().tal, tal);
  }
}

}  // namespace
