// Fillers installed through the unit hooks, in the real battle scene: what they give goes under
// their source, a resume records it without giving it again, and an enemy's skills reach them
// as typed rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "LevelStart.h"
#include "TestWorld.h"
#include "battle/AttRunLv.h"
#include "battle/Enemy.h"
#include "battle/SkillBook.h"
#include "battle/SkillDef.h"
#include "battle/UnitHooks.h"
#include "battle/User.h"
#include "platform/Json.h"

namespace {

using battle::Enemy;
using battle::LearnedSkill;
using battle::ModifierSource;
using battle::StatGrant;
using battle::TalentLevel;
using battle::UnitHooks;
using battle::User;
using platform::Json;
using Kind = ModifierSource::Kind;

constexpr int kAtt = 1, kDef = 2, kDodge = 13;
constexpr int kWornItem = 901;

// The hooks of one test, emptied after it so that no other test sees them.
struct Installed {
  explicit Installed(UnitHooks hooks) { UnitHooks::installed = std::move(hooks); }
  ~Installed() { UnitHooks::installed = {}; }
};

User& Hero(TestWorld& w) {
  return *w.Find("Bottom")->Get<User>();
}
User& Mercenary(TestWorld& w) {
  return *w.Find("Users/Mer")->Get<User>();
}

void Resume(TestWorld& w) {
  w.Enter("AttHome");  // the home scene sees the unfinished run and comes back
  for (int i = 0; i < 10 && w.engine->SceneName() != "Att"; ++i) w.Frames(1);
  w.Frames(3);
  ASSERT_EQ(w.engine->SceneName(), "Att");
}

// Two account talents the battle itself does not read.
void AddTalents(Json& doc) {
  doc["tal"]["61"] = 3;
  doc["tal"]["62"] = 2;
}

struct Stats {
  int att = 0, def = 0;
  float dodge = 0;
  bool operator==(const Stats&) const = default;
};

void PrintTo(const Stats& s, std::ostream* out) {
  *out << "att " << s.att << " def " << s.def << " dodge " << s.dodge;
}

Stats Of(const User& u) {
  return {u.att, u.def, u.dodge};
}

// A worn item gives 7 attack, talents 61 and 62 their level in defence, each feature 1.5
// dodge; `moments` notes which unit was granted when.
UnitHooks AccountFillers(std::vector<std::pair<bool, StatGrant::Moment>>& moments) {
  UnitHooks hooks;
  hooks.equipment = [&moments](StatGrant& g, const Json&) {
    moments.emplace_back(g.unit().IsHero(), g.moment());
    g.Add(g.Source(Kind::kItem, kWornItem), kAtt, 7);
  };
  hooks.talents = [](StatGrant& g, std::span<const TalentLevel> talents) {
    for (const TalentLevel& t : talents)
      if (t.id == 61 || t.id == 62)
        g.Add(g.Source(Kind::kTalent, t.id), kDef, static_cast<float>(t.lv));
  };
  hooks.features = [](StatGrant& g, std::span<const int> features) {
    for (int f : features) g.Add(g.Source(Kind::kFeature, f), kDodge, 1.5f);
  };
  return hooks;
}

// Takes back every source the fillers above used on `u`, which has feature `feature`.
void RemoveAccountGrants(User& u, int feature) {
  for (const ModifierSource& s : {ModifierSource{Kind::kItem, u.UnitNumber(), kWornItem},
                                  ModifierSource{Kind::kTalent, u.UnitNumber(), 61},
                                  ModifierSource{Kind::kTalent, u.UnitNumber(), 62},
                                  ModifierSource{Kind::kFeature, u.UnitNumber(), feature}})
    u.RemoveModifiers(s);
}

TEST(UnitHooks, AccountGrantsGoUnderTheirSourcesAndAResumeOnlyRecordsThem) {
  Stats hero_base, mer_base;
  size_t held = 0;  // the records of the start's passive slots
  {
    TestWorld plain;
    StartLevel(plain, "1", "1", 1, AddTalents);
    hero_base = Of(Hero(plain));
    mer_base = Of(Mercenary(plain));
    held = Hero(plain).ModifierRecords().size();
  }

  std::vector<std::pair<bool, StatGrant::Moment>> moments;
  Installed hooks(AccountFillers(moments));
  TestWorld w;
  StartLevel(w, "1", "1", 1, AddTalents);
  // The fresh save's hero has feature 1, its mercenary feature 5.
  const Stats granted{7, 3 + 2, 1.5f};
  auto plus = [](Stats s, const Stats& g) {
    return Stats{s.att + g.att, s.def + g.def, s.dodge + g.dodge};
  };
  EXPECT_EQ(Of(Hero(w)), plus(hero_base, granted));
  EXPECT_EQ(Of(Mercenary(w)), plus(mer_base, granted));

  Resume(w);
  EXPECT_EQ(Of(Hero(w)), plus(hero_base, granted)) << "restored, not granted a second time";
  EXPECT_EQ(Of(Mercenary(w)), plus(mer_base, granted)) << "the mercenary is built anew";
  using M = StatGrant::Moment;
  const std::vector<std::pair<bool, M>> want{
      {true, M::kBuild}, {false, M::kBuild}, {true, M::kResume}, {false, M::kBuild}};
  EXPECT_EQ(moments, want);

  // What the resumed hero recorded takes back exactly what the first build gave.
  RemoveAccountGrants(Hero(w), 1);
  RemoveAccountGrants(Mercenary(w), 5);
  EXPECT_EQ(Of(Hero(w)), hero_base);
  EXPECT_EQ(Of(Mercenary(w)), mer_base);
  EXPECT_EQ(Hero(w).ModifierRecords().size(), held);
}

TEST(UnitHooks, AResumedHeroHandsOverEachLearnedSkillOnceAndOnlyRecordsWhatItGave) {
  std::vector<LearnedSkill> seen;
  UnitHooks hooks;
  hooks.learned = [&seen](StatGrant& g, const LearnedSkill& s) {
    seen.push_back(s);
    g.Add(g.Source(Kind::kAura, std::stoi(s.id)), kDef, static_cast<float>(s.lv));
  };
  Installed installed(std::move(hooks));
  TestWorld w;
  StartLevel(w);
  Hero(w).tal = Json{{"543halo", 2}, {"77", 4}, {"fea3", 1}};
  Hero(w).Persist("tal");
  const int def = Hero(w).def;
  EXPECT_TRUE(seen.empty()) << "a build starts its skills through the run's skill system";

  Resume(w);
  const std::vector<LearnedSkill> want{{"543", 2, true}, {"77", 4, false}};
  EXPECT_EQ(seen, want) << "features are no skill";
  User& hero = Hero(w);
  EXPECT_EQ(hero.def, def) << "the store brought the defence back";
  hero.RemoveModifiers({Kind::kAura, hero.UnitNumber(), 543});
  hero.RemoveModifiers({Kind::kAura, hero.UnitNumber(), 77});
  EXPECT_EQ(hero.def, def - 2 - 4);
}

TEST(UnitHooks, AnEnemySkillStartsFromTheBookRowAtItsLevel) {
  struct Started {
    int enemy, skill, lv;
    bool from_book, icon;
    bool operator==(const Started&) const = default;
  };
  std::vector<Started> started;
  UnitHooks hooks;
  hooks.enemy_skill_start = [&started](Enemy& e, const battle::SkillDef& def, int lv,
                                       platform::Node* icon) {
    started.push_back({e.enemyId, def.id, lv, &def == battle::SkillBook::Current().Find(def.id),
                       icon && icon->Name() == std::to_string(def.id)});
  };
  Installed installed(std::move(hooks));
  TestWorld w;
  StartLevel(w, "1", "1", 2);  // the second difficulty gives the first enemies skills

  std::vector<Started> want;
  for (const char* slot : {"Y1/Enemy", "Y2/Enemy", "Y3/Enemy", "Y4/Enemy"}) {
    const Enemy& e = *w.Find(slot)->Get<Enemy>();
    for (const auto& [id, lv] : e.enemyjob["skill"]["2"].items())
      want.push_back({e.enemyId, std::stoi(id), lv.get<int>(), true, true});
  }
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(started, want);
}

TEST(UnitHooks, AnEnemyThatUsedASkillDoesNotAttack) {
  for (const bool used : {true, false}) {
    SCOPED_TRACE(used ? "skill used" : "no skill");
    std::vector<const User*> targets;
    UnitHooks hooks;
    hooks.enemy_skill_run = [&](Enemy&, User& target) {
      targets.push_back(&target);
      return used;
    };
    Installed installed(std::move(hooks));
    TestWorld w;
    StartLevel(w);
    Mercenary(w).life = 0;  // out of the fight: the enemies aim at the hero
    Mercenary(w).mer_die_num = 40;
    Enemy& first = *w.Find("Y1/Enemy")->Get<Enemy>();
    first.life = first.max_life = 100000;
    first.att = 40;
    const int life = Hero(w).life;
    ASSERT_TRUE(w.engine->Tap(first.node()));

    ASSERT_FALSE(targets.empty());
    EXPECT_TRUE(
        std::all_of(targets.begin(), targets.end(), [&](const User* t) { return t == &Hero(w); }));
    if (used)
      EXPECT_EQ(Hero(w).life, life);
    else
      EXPECT_LT(Hero(w).life, life);
  }
}

}  // namespace
