// Enemies' skills in the real battle scene: the order an enemy's turn tries them in, their
// cooldowns and icons, and every enemy skill of the tables acting at its own moment.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "LevelStart.h"
#include "TestWorld.h"
#include "battle/AttRunLv.h"
#include "battle/Buff.h"
#include "battle/Enemy.h"
#include "battle/EnemySkill.h"
#include "battle/Halo.h"
#include "battle/SkillBook.h"
#include "battle/User.h"
#include "core/Tool.h"
#include "platform/Json.h"
#include "platform/Widgets.h"
#include "skills/EffectRegistry.h"
#include "skills/EnemySkills.h"
#include "skills/RunSkillSystem.h"
#include "skills/Skill.h"

namespace {

using battle::AttRunLv;
using battle::Buff;
using battle::Enemy;
using battle::EnemySkill;
using battle::User;
using platform::Json;
using Skills = std::vector<std::pair<std::string, int>>;

constexpr int kSilence = 319;

class EnemySkills : public ::testing::Test {
 protected:
  // The game's data with the skill table changed by `edit`, a fresh account on level `lv`.
  void Start(const std::string& lv = "1", const std::function<void(Json&)>& edit = nullptr) {
    namespace fs = std::filesystem;
    for (const char* dir : {"Scenes", "Prefabs", "Json", "Settings"})
      fs::copy(fs::path(RPG_DATA_DIR) / dir, fs::path(data.Root()) / dir,
               fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    Json user = Json::parse(std::ifstream(std::string(RPG_DATA_DIR) + "/Json/User.json"));
    if (edit) edit(user["skill"]);
    data.Write("Json/User.json", user.dump());
    world = std::make_unique<TestWorld>(data.Root());
    StartLevel(*world, "1", lv);
    ASSERT_NE(AttRunLv::Instance, nullptr);
  }
  AttRunLv& run() const { return *AttRunLv::Instance; }
  User& hero() const { return *run().Hero(); }
  User& target() const { return *run().GetUser(1); }
  Enemy& foe() const { return *world->Find("Y1/Enemy")->Get<Enemy>(); }

  // The enemy in Y1 holding exactly `skills`, in that order; the player's side cannot dodge.
  Enemy& With(const Skills& skills) {
    Enemy& e = foe();
    platform::Node* holder = e.node()->FindOrNull("Buffs");
    for (const auto& icon : holder->Children()) icon->Destroy();
    world->Frames(1);
    for (const auto& [id, lv] : skills) e.SaveSkillRun(holder, id, lv);
    hero().dodge = target().dodge = 0;
    return e;
  }
  bool Turn(Enemy& e) const { return skills::StaticEnemySkill::Run(e, target()); }
  static std::vector<int> Cooling(const Enemy& e) {
    std::vector<int> out;
    for (const EnemySkill::State& s : e.SkillList()) out.push_back(s.cooling);
    return out;
  }
  static void Silence(Enemy& e) {
    Buff::BuffAdd(kSilence, 0, 2, e.DeBuffRow(), &e, nullptr, 9, 0, 0, 0, 1);
  }

  TempData data;
  std::unique_ptr<TestWorld> world;
};

// Skills 535 and 537 both cool down 3 turns.
TEST_F(EnemySkills, TheFirstReadyActiveFiresAloneAndTheOthersWait) {
  struct Step {
    bool fired;
    std::vector<int> cooling;
  };
  struct Case {
    const char* name;
    std::vector<int> preset;
    bool silenced;
    std::vector<Step> turns;
  };
  const Case cases[] = {
      {"both ready: only the first fires, the second does not count down",
       {0, 0},
       false,
       {{true, {3, 0}}, {true, {2, 3}}, {false, {1, 2}}, {false, {0, 1}}, {true, {3, 1}}}},
      {"the first cooling: it counts down and the second fires",
       {2, 0},
       false,
       {{true, {1, 3}}, {false, {0, 2}}, {true, {3, 2}}}},
      {"silenced: nothing fires and nothing counts down",
       {2, 0},
       true,
       {{false, {2, 0}}, {false, {2, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    Enemy& e = With({{"535", 1}, {"537", 1}});
    for (size_t i = 0; i < c.preset.size(); ++i) e.SkillIcons()[i]->SetCooling(c.preset[i]);
    if (c.silenced) Silence(e);
    for (size_t t = 0; t < c.turns.size(); ++t) {
      const int life = target().life;
      EXPECT_EQ(Turn(e), c.turns[t].fired) << "turn " << t + 1;
      EXPECT_EQ(Cooling(e), c.turns[t].cooling) << "turn " << t + 1;
      EXPECT_EQ(target().life < life, c.turns[t].fired) << "turn " << t + 1;
      target().life = target().GetMaxAttr(1);
    }
  }
}

// Passives before the active act every turn, silenced or not; one after it waits while it fires.
TEST_F(EnemySkills, PassivesActEveryTurnUpToTheActiveThatFires) {
  Start();
  Enemy& e = With({{"510", 1}, {"535", 1}, {"501", 1}});
  const int drain = static_cast<int>(battle::SkillBook::Current().Find(510)->Num(1));
  auto poisoned = [this] { return Buff::Find(target().BuffRow(), 501) != nullptr; };
  hero().neng = hero().GetMaxAttr(2);
  int neng = hero().neng;
  EXPECT_TRUE(Turn(e));
  EXPECT_EQ(hero().neng, neng - drain);
  EXPECT_FALSE(poisoned());
  EXPECT_FALSE(Turn(e));
  EXPECT_EQ(hero().neng, neng - 2 * drain);
  EXPECT_TRUE(poisoned());
  for (Buff* b : Buff::List(target().BuffRow())) b->Die();
  Silence(e);
  neng = hero().neng;
  EXPECT_FALSE(Turn(e));
  EXPECT_EQ(Cooling(e), (std::vector<int>{0, 2, 0}));
  EXPECT_EQ(hero().neng, neng - drain);
  EXPECT_TRUE(poisoned());
}

TEST_F(EnemySkills, TheThiefTakesALifePotionFirstThenAnEnergyOneThenStrikes) {
  struct Case {
    int m1, m2;
    int want_m1, want_m2;
    bool struck;
  };
  const Case cases[] = {
      {2, 0, 1, 0, false},
      {2, 3, 1, 3, false},
      {0, 3, 0, 2, false},
      {0, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.m1) + " life, " + std::to_string(c.m2) + " energy potions");
    Start();
    Enemy& e = With({{"516", 1}});
    world->store->SetInt("m1", c.m1);
    world->store->SetInt("m2", c.m2);
    const int life = target().life, hero_life = hero().life;
    EXPECT_TRUE(Turn(e));
    EXPECT_EQ(world->store->GetInt("m1"), c.want_m1);
    EXPECT_EQ(world->store->GetInt("m2"), c.want_m2);
    EXPECT_EQ(target().life < life, c.struck);
    if (!c.struck) {
      EXPECT_EQ(hero().life, hero_life);
    }
  }
}

// The overlay fills with the turns left over the cooldown; a skill without one shows nothing.
TEST_F(EnemySkills, TheIconFillsWithTheTurnsLeft) {
  struct Case {
    int length;
    std::vector<std::pair<std::string, float>> shown;  // after each turn: label, fill
  };
  const Case cases[] = {
      {3, {{"3", 1}, {"2", 2 / 3.0f}, {"1", 1 / 3.0f}, {"", 0}, {"3", 1}}},
      {0, {{"", 0}, {"", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    Start("1", [&c](Json& skill) { skill["535"]["enemy_cooling_time"] = c.length; });
    Enemy& e = With({{"535", 1}});
    ASSERT_EQ(e.SkillIcons().size(), 1u);
    EnemySkill& icon = *e.SkillIcons()[0];
    for (size_t t = 0; t < c.shown.size(); ++t) {
      Turn(e);
      target().life = target().GetMaxAttr(1);
      EXPECT_EQ(icon.node()->Find("Num")->Get<platform::Label>()->text(), c.shown[t].first) << t;
      EXPECT_FLOAT_EQ(icon.node()->Find("Image")->Get<platform::Image>()->fill(), c.shown[t].second)
          << t;
    }
    EXPECT_EQ(e.SkillList(), (std::vector<EnemySkill::State>{{535, 1, icon.cooling, c.length}}));
  }
}

// What a skill can change: the enemies, the player's side, the potions and the auras.
Json World(AttRunLv& run) {
  Json w = Json::object();
  auto buffs = [](const platform::Node* row) {
    Json out = Json::array();
    for (Buff* b : Buff::List(row)) out.push_back({b->id, b->ceng});
    return out;
  };
  auto stats = [](const battle::Attribute& u) {
    return Json::array({u.life, u.att, u.def, u.neng, u.add_max_life, u.att_life, u.reduce,
                        u.fatal_att, u.dodge, u.combo, u.def_per, u.resistance1, u.resistance2,
                        u.resistance3, u.resistance4, u.ordinary_res1, u.ordinary_res2,
                        u.ordinary_res3, u.shield});
  };
  for (const char* s : {"Y1", "Y2", "Y3", "Y4"})
    if (const Enemy* e = run.SlotEnemy(s)) w[s] = {stats(*e), e->isAtt, buffs(e->DeBuffRow())};
  for (const User* u : run.Companions()) w[u->node()->Name()] = {stats(*u), buffs(u->BuffRow())};
  const User& hero = *run.Hero();
  w["hero"] = {stats(hero), buffs(hero.BuffRow())};
  int cooling = 0;
  for (skills::Skill* s : dynamic_cast<skills::RunSkillSystem&>(run.Skills()).Bar())
    cooling += s->cooling;
  const platform::Store& store = run.engine().store();
  const battle::Halo& h = *battle::Halo::Instance;
  w["rest"] = {cooling,
               store.GetInt("m1"),
               store.GetInt("m2"),
               h.enemy_att_per,
               h.enemy_ordinary_res2,
               h.enemy_skill_time,
               h.user_def_per,
               h.user_resistance1 + h.user_resistance2 + h.user_resistance3,
               h.user_resistance4};
  return w;
}

// Every skill an enemy of the tables carries, unless the effect registry handles it (its own
// test reaches those at their hooks): an active changes nothing when placed and acts when it
// fires; a passive acts either at its placement or on each turn, not both.
TEST_F(EnemySkills, EveryEnemySkillOfTheTablesActsAtItsMoment) {
  Start();
  const Json& enemies = (*core::Tool::Instance->enemyJob)["enemy"];
  std::set<int> ids;
  for (const auto& [key, enemy] : enemies.items())
    for (const auto& [diff, list] : enemy["skill"].items())
      for (const auto& [id, lv] : list.items()) ids.insert(std::stoi(id));
  ASSERT_GT(ids.size(), 40u);
  for (int id : ids) {
    if (std::ranges::any_of(skills::EffectRegistry::Rows(),
                            [id](const skills::EffectRow& r) { return r.id == id; }))
      continue;
    SCOPED_TRACE(id);
    Start();
    const battle::SkillDef& def = *battle::SkillBook::Current().Find(id);
    Enemy& e = foe();
    e.life = e.GetMaxAttr(1) / 2;
    for (const char* s : {"Y1", "Y2", "Y3", "Y4"})
      if (Enemy* other = run().SlotEnemy(s)) other->AttRun(0);
    Buff::BuffAdd(29, 1, 3, target().BuffRow(), nullptr, &target(), 3, 4, 0, 0, 0);  // to dispel
    const Json before = World(run());
    With({{std::to_string(id), 1}});
    e.life = e.GetMaxAttr(1) / 2;
    const Json placed = World(run());
    const bool fired = Turn(e);
    const Json after = World(run());
    EXPECT_EQ(fired, def.type != 2);
    if (def.type != 2) {
      EXPECT_EQ(placed, before);
      EXPECT_NE(after, placed);
    } else {
      EXPECT_NE(placed != before, after != placed)
          << "placed " << placed.dump() << "\nturn " << after.dump();
    }
  }
}

// A real run on level 5 played by automatic play: an enemy's skill fires, and its icon shows its
// cooldown running out.
TEST_F(EnemySkills, OnLevelFiveAnEnemysSkillFiresAndItsIconCools) {
  Start("5");
  world->store->SetInt("automatic", 1);
  const EnemySkill* seen = nullptr;
  for (int step = 0; step < 300 && !seen && run().RunOn(); ++step) {
    world->Frames(20);
    for (const char* s : {"Y1", "Y2", "Y3", "Y4"})
      if (const Enemy* e = run().SlotEnemy(s); e && e->Alive())
        for (const EnemySkill* icon : e->SkillIcons())
          if (icon->cooling > 0 && icon->cooling < icon->cooling_time) seen = icon;
  }
  ASSERT_NE(seen, nullptr) << "no enemy skill counting down";
  EXPECT_FLOAT_EQ(seen->node()->Find("Image")->Get<platform::Image>()->fill(),
                  static_cast<float>(seen->cooling) / static_cast<float>(seen->cooling_time));
  EXPECT_EQ(seen->node()->Find("Num")->Get<platform::Label>()->text(),
            std::to_string(seen->cooling));
}

}  // namespace
