// The skill slots of the player's side in a real battle scene: the hero's skill bar, the
// companions' rows, cooldowns, costs, arming, the per-turn step and resume.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "LevelStart.h"
#include "TestWorld.h"
#include "battle/AttRunLv.h"
#include "battle/Enemy.h"
#include "battle/Halo.h"
#include "battle/SkillBook.h"
#include "battle/User.h"
#include "core/ListView.h"
#include "core/Tool.h"
#include "platform/Widgets.h"
#include "skills/RunSkillSystem.h"
#include "skills/Skill.h"
#include "skills/SkillStore.h"

namespace {

using battle::AttRunLv;
using battle::Enemy;
using battle::User;
using platform::Json;
using platform::Node;
using skills::Skill;

// A fresh account in level 1; `edit` changes the save before the run starts.
struct SlotRun {
  explicit SlotRun(const std::function<void(Json&)>& edit = nullptr) {
    StartLevel(world, "1", "1", 1, edit);
  }
  AttRunLv& run() const { return *AttRunLv::Instance; }
  skills::RunSkillSystem& skills() const {
    return dynamic_cast<skills::RunSkillSystem&>(run().Skills());
  }
  User& hero() const { return *world.Find("Bottom")->Get<User>(); }
  User& mer() const { return *world.Find("Users/Mer")->Get<User>(); }
  Enemy& enemy(int i = 1) const {
    return *world.Find("Y" + std::to_string(i) + "/Enemy")->Get<Enemy>();
  }
  // The hero's slot of skill `id`, added at `lv` when the bar does not hold it yet.
  Skill& slot(int id, int lv = 1) const {
    if (!skills().BarSlot(id)) skills().AddSkill(hero(), id, lv);
    Skill* s = skills().BarSlot(id);
    EXPECT_NE(s, nullptr) << id;
    return *s;
  }
  Skill* MerSlot(int id) const {
    for (Skill* s : skills::RunSkillSystem::Slots(world.Find("Users/Mer/Call/Skills")))
      if (s->id == id) return s;
    return nullptr;
  }
  std::vector<int> BarIds() const {
    std::vector<int> ids;
    for (Skill* s : skills().Bar()) ids.push_back(s->id);
    return ids;
  }
  int FreePositions() const {
    int n = 0;
    for (const auto& child : world.Find("Bottom/SkillBtn/Skills")->Children())
      if (!child->Dying() && !child->Get<Skill>()) ++n;
    return n;
  }
  std::string Text(const std::string& path) const {
    return world.Find(path)->Get<platform::Label>()->text();
  }
  float OverlayFill(const Skill& s) const {
    return s.node()->FindOrNull("Image")->Get<platform::Image>()->fill();
  }
  // Changes one field of a skill row of the loaded table (the book is rebuilt from it).
  void PatchRow(int id, const char* key, const Json& value) const {
    (*core::Tool::Instance->userJob)["skill"][std::to_string(id)][key] = value;
    ++core::Tool::tables_loaded;
  }
  void SetSave(const std::function<void(Json&)>& edit) const {
    Json doc = Json::parse(world.store->GetString("user_system"));
    edit(doc);
    world.store->SetString("user_system", doc.dump());
  }
  // Out of the fight, so only the hero acts and is hit.
  void SidelineMercenary() {
    mer().life = 0;
    mer().mer_die_num = 40;
  }
  // An enemy that neither dies nor hurts.
  Enemy& Dummy(int i = 1) const {
    Enemy& e = enemy(i);
    e.att = 0;
    e.life = e.max_life = 1000000;
    return e;
  }
  void Tap(const std::string& path) { ASSERT_TRUE(world.engine->Tap(world.Find(path))) << path; }
  // The game started again on the same store: the home scene resumes the run.
  void Resume() {
    world.Enter("AttHome");
    for (int i = 0; i < 10 && world.engine->SceneName() != "Att"; ++i) world.Frames(1);
    world.Frames(3);
    ASSERT_EQ(world.engine->SceneName(), "Att");
  }
  TestWorld world;
};

// Used as the edit of SlotRun: the change is made through the reference, and the returned copy is
// dropped by the std::function that returns void.
Json AsHero4(Json& doc) {
  doc["user"]["4"] = {{"exp", 0}, {"lv", 1},   {"sk", {{"25", 1}}}, {"att", 0},
                      {"def", 0}, {"life", 0}, {"neng", 0},         {"fea", Json::array()}};
  doc["def_user"] = 4;
  return doc;
}

TEST(SkillSlot, AFreshRunFillsTheBarAndTheStore) {
  SlotRun r;
  EXPECT_EQ(r.BarIds(), (std::vector<int>{1, 309, 310})) << "learned skill, then the equipped ones";
  const Json stored = skills::SkillStore::Read(*r.world.store);
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored["1"], (Json{{"lv", 1}, {"max_lv", 20}, {"num", 0}}));
  EXPECT_EQ(r.Text("Bottom/SkillBtn/Skills/1/Lv"), "1/20");
  // Six run skills allowed, two held; the class skill takes no free position.
  EXPECT_EQ(r.FreePositions(), 4);
  r.slot(2);
  EXPECT_EQ(r.FreePositions(), 4);
  r.slot(306);
  r.slot(307);
  EXPECT_EQ(r.FreePositions(), 2);
  EXPECT_EQ(r.BarIds().back(), 307) << "free positions stay behind the slots";
  ASSERT_NE(r.MerSlot(322), nullptr) << "the mercenary's skill sits in its hidden row";
  EXPECT_EQ(skills::SkillStore::Read(*r.world.store).size(), 6u) << "companions are not stored";

  r.slot(306).RemoveSkill();
  EXPECT_EQ(r.BarIds(), (std::vector<int>{1, 309, 310, 2, 307}));
  EXPECT_FALSE(skills::SkillStore::Read(*r.world.store).contains("306"));
  r.skills().SkillAdd();
  EXPECT_EQ(r.FreePositions(), 3);
  // The empty slots are the bar's list, drawn after the held skills.
  Node* bar = r.world.Find("Bottom/SkillBtn/Skills");
  EXPECT_EQ(bar->Get<core::ListView>()->Count(), 3);
  std::vector<std::string> names;
  for (const auto& child : bar->Children())
    if (!child->Dying()) names.push_back(child->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"1", "309", "310", "2", "307", "NullSkill",
                                             "NullSkill", "NullSkill"}));
}

TEST(SkillSlot, BonusLevelsRaiseTheSlotNeverTheSharedRow) {
  struct Case {
    const char* add_skill;
    int id;
    int lv, max_lv;
  };
  const Case cases[] = {
      {"{}", 2, 1, 20},
      {R"({"skill_all": 2.0})", 2, 3, 22},
      {R"({"skill_user_all": {"1": 1.0}})", 2, 2, 21},
      {R"({"skill_user_all": {"2": 1.0}})", 2, 1, 20},  // another class's bonus
      {R"({"skill_user": {"2": 3.0}})", 2, 4, 23},
      {R"({"skill_user": {"14": 3.0}})", 2, 1, 20},
      {R"({"skill_all": 2.0, "skill_user_all": {"1": 1.0}, "skill_user": {"2": 3.0}})", 2, 7, 26},
      {R"({"skill_all": 2.0})", 315, 1, 1},  // a single-level skill takes no bonus
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.add_skill);
    SlotRun r;
    r.hero().add_skill = Json::parse(c.add_skill);
    const Skill& s = r.slot(c.id);
    EXPECT_EQ(s.lv, c.lv);
    EXPECT_EQ(s.max_lv, c.max_lv);
    EXPECT_EQ(r.Text("Bottom/SkillBtn/Skills/" + std::to_string(c.id) + "/Lv"),
              std::to_string(c.lv) + "/" + std::to_string(c.max_lv));
    const Json entry = skills::SkillStore::Read(*r.world.store)[std::to_string(c.id)];
    EXPECT_EQ(entry["lv"], c.lv);
    EXPECT_EQ(entry["max_lv"], c.max_lv);
    // The companion's copy is raised from the table's maximum again, not from the hero's.
    r.mer().add_skill = Json::parse(c.add_skill);
    r.skills().AddSkill(r.mer(), c.id, 1);
    ASSERT_NE(r.MerSlot(c.id), nullptr);
    EXPECT_EQ(r.MerSlot(c.id)->max_lv, c.max_lv);
    EXPECT_EQ(battle::SkillBook::Current().Find(c.id)->max_lv, c.id == 315 ? 1 : 20);
  }
}

TEST(SkillSlot, ATalentSkillOnlyRecordsItsLevel) {
  SlotRun r;
  r.hero().add_skill = Json::parse(R"({"skill_all": 2.0})");
  r.skills().AddSkill(r.hero(), 18, 3);
  // The bonus counts for talents too: 3 + 2 = 5. The level goes into the hero's talent table under
  // the skill's id, with no slot and no store entry.
  EXPECT_EQ(r.hero().tal["18"], 5);
  EXPECT_EQ(r.skills().BarSlot(18), nullptr);
  EXPECT_FALSE(skills::SkillStore::Read(*r.world.store).contains("18"));
}

// IsSkilluse answers with the first check that fails: 1 for a passive or cooling skill, 2 for
// energy, 3 for the seal, 4 for missing points or companions at their cap, and 0 when usable.
// Cases with two obstacles at once pin the order, for example cooling plus no energy must give 1.
// In mertype, 1 stands for a cast by hand and 2 for automatic play.
TEST(SkillSlot, UsabilityIsCheckedInItsOrder) {
  struct Case {
    const char* name;
    int id;
    std::function<void(SlotRun&, Skill&)> setup;
    int mertype;
    int expected;
  };
  auto no_energy = [](SlotRun& r, Skill&) { r.hero().neng = 0; };
  auto cooling = [](SlotRun&, Skill& s) {
    s.cooling = 3;
    s.RefTime();
  };
  auto sealed = [](SlotRun& r, Skill&) { r.hero().skillrun = true; };
  auto costly = [](SlotRun& r, Skill&) {  // three points wanted, one held
    // The slot exists before its row is patched, so this case also needs the slot to see the new
    // cost when it is checked.
    r.PatchRow(1, "spe", 3);
    r.world.store->SetInt("spe_num", 1);
  };
  auto companion = [](const char* name, int stack) {
    return [name, stack](SlotRun& r, Skill&) {
      // Ten points are plenty, so an answer of 4 can come only from the companion already standing
      // there.
      r.world.store->SetInt("spe_num", 10);
      battle::User* u = r.world.engine->Instantiate("Run/User", r.world.Find("Users"))->Get<User>();
      // The node is named after the skill that calls the companion, which is how the skill finds
      // it. The life of 1 makes it count as alive.
      u->node()->SetName(name);
      u->life = 1;
      u->user_num = stack;
    };
  };
  auto all = [](std::vector<std::function<void(SlotRun&, Skill&)>> steps) {
    // The list is captured by value because the returned function outlives the parameter. The
    // steps run in the order given, on the same slot.
    return [steps](SlotRun& r, Skill& s) {
      for (const auto& f : steps) f(r, s);
    };
  };
  const Case cases[] = {
      {"ready", 1, nullptr, 1, 0},
      {"passive", 309, nullptr, 1, 1},
      {"cooling before energy", 1, all({cooling, no_energy}), 1, 1},
      {"energy before the seal", 1, all({no_energy, sealed}), 1, 2},
      {"seal before necromancy", 1, all({sealed, costly}), 1, 3},
      {"necromancy points missing", 1, costly, 1, 4},
      {"dragon already out, automatic", 39, companion("39", 1), 2, 4},
      {"dragon already out, by hand", 39, companion("39", 1), 1, 0},
      {"skeletons at their cap", 25, companion("25", 1), 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SlotRun r;
    Skill& s = r.slot(c.id);
    // A case without preparation holds an empty std::function, and calling that would throw.
    if (c.setup) c.setup(r, s);
    EXPECT_EQ(s.IsSkilluse(c.mertype), c.expected);
  }
  // Level 5 skeletons may stand two stacks high.
  SlotRun r;
  Skill& s = r.slot(25, 5);
  companion("25", 1)(r, s);
  EXPECT_EQ(s.IsSkilluse(2), 0);
}

TEST(SkillSlot, MissingNecromancyPointsArePaidInEnergyWithTheFeature) {
  struct Case {
    int energy;
    int expected, points_after, energy_after;
  };
  // Cost 3, one point held: two points missing are 80 × 2 / 10 = 16 energy (60 and passive
  // 310's 20 of maximum energy).
  const Case cases[] = {{60, 0, 0, 44}, {16, 0, 0, 0}, {15, 4, 1, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.energy);
    SlotRun r;
    r.PatchRow(14, "spe", 3);
    r.PatchRow(14, "neng", 0);
    r.world.store->SetInt("spe_num", 1);
    r.hero().tal["fea4"] = 1;
    r.hero().neng = c.energy;
    EXPECT_EQ(r.slot(14).IsSkilluse(1), c.expected);
    EXPECT_EQ(r.world.store->GetInt("spe_num"), c.points_after);
    EXPECT_EQ(r.hero().neng, c.energy_after);
    if (c.expected == 4) {
      EXPECT_EQ(r.Text("Prompt/Text"), "死灵之力不足");
    }
  }
}

TEST(SkillSlot, TappingAnUnusableSlotSaysWhy) {
  struct Case {
    std::function<void(SlotRun&)> setup;
    const char* text;
  };
  const Case cases[] = {
      {[](SlotRun& r) { r.hero().neng = 0; }, "法力值不足"},
      {[](SlotRun& r) { r.hero().skillrun = true; }, "技能被封印中"},
      {[](SlotRun& r) { r.PatchRow(1, "spe", 2); }, "死灵之力不足"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SlotRun r;
    c.setup(r);
    // Read after the setup, because the first case has itself set the energy to 0.
    const int energy = r.hero().neng;
    r.Tap("Bottom/SkillBtn/Skills/1");
    EXPECT_EQ(r.Text("Prompt/Text"), c.text);
    EXPECT_TRUE(r.world.Find("Prompt")->Shown());
    EXPECT_EQ(r.slot(1).cooling, 0) << "nothing cast";
    EXPECT_EQ(r.hero().neng, energy);
  }
}

// The length is worked out from the hero's talents, the enemies' aura and the bar. Skill 1 has 5
// turns, 7 under an aura of 2 and 4 beside 315. Talents count only for their own skills: fea16
// shortens 351 from 3 to 2 but leaves skill 3 at 2. Skill 52 has 1 turn with either key and 0 with
// both.
TEST(SkillSlot, CooldownLengths) {
  struct Case {
    int id;
    std::vector<const char*> tal;
    int aura;
    bool calm;  // the bar holds 315
    int expected;
  };
  const Case cases[] = {
      {1, {}, 0, false, 5},
      {1, {}, 2, false, 7},
      {1, {}, 0, true, 4},
      {3, {"35"}, 0, false, 0},  // cooldown 2, ready again the next turn
      {3, {"35"}, 0, true, 0},   // never below 0
      {3, {"fea16"}, 0, false, 2},
      {52, {"67"}, 0, false, 1},
      {52, {"67", "fea11"}, 0, false, 0},
      {52, {"fea11"}, 0, false, 1},
      {351, {"fea16"}, 0, false, 2},
      {351, {}, 0, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    SlotRun r;
    for (const char* key : c.tal) r.hero().tal[key] = 1;
    battle::Halo::Instance->enemy_skill_time = c.aura;
    if (c.calm) r.slot(315);
    EXPECT_EQ(r.slot(c.id).GetCoolingTime(), c.expected);
  }
}

TEST(SkillSlot, AccountTalentLowersEnergyCostsDownToZero) {
  for (auto [talent, expected] : {std::pair{0, 10}, {4, 6}, {15, 0}}) {
    SlotRun r([talent = talent](Json& doc) {
      if (talent > 0) doc["tal"]["18"] = talent;
    });
    EXPECT_EQ(r.slot(1).GetNeng(), expected) << talent;
  }
}

TEST(SkillSlot, TheOverlayShowsTheCooldownLeftAndZeroWithoutACooldown) {
  SlotRun r;
  r.SidelineMercenary();
  Enemy& e = r.Dummy();
  Skill& shield = r.slot(1);
  const int energy = r.hero().neng;
  shield.GetWzSkill();
  EXPECT_EQ(shield.cooling, 5);
  EXPECT_FLOAT_EQ(r.OverlayFill(shield), 1);
  EXPECT_LT(r.hero().neng, energy) << "energy paid";
  r.skills().SkillTimeDel(e);
  EXPECT_EQ(shield.cooling, 4);
  EXPECT_FLOAT_EQ(shield.Fill(), 0.8f);
  EXPECT_FLOAT_EQ(r.OverlayFill(shield), 0.8f);
  EXPECT_EQ(r.Text("Bottom/SkillBtn/Skills/1/Num"), "4");
  EXPECT_EQ(skills::SkillStore::Read(*r.world.store)["1"]["num"], 4);
  EXPECT_EQ(shield.IsSkilluse(1), 1);

  // Skill 3 with talent 35 has no cooldown at all: nothing to divide, nothing to wait for.
  r.hero().tal["35"] = 1;
  Skill& strike = r.slot(3);
  strike.GetWzSkill(e);
  EXPECT_EQ(strike.cooling, 0);
  EXPECT_FLOAT_EQ(r.OverlayFill(strike), 0);
  EXPECT_EQ(r.Text("Bottom/SkillBtn/Skills/3/Num"), "");
  EXPECT_EQ(strike.IsSkilluse(1), 0);

  // A companion's overlay measures against the row's cooldown and hides when ready.
  Skill& heal = *r.MerSlot(322);
  heal.cooling = 3;
  heal.CoolingNum();
  EXPECT_FLOAT_EQ(heal.Fill(), 0.5f);
  EXPECT_TRUE(heal.node()->FindOrNull("Image")->Shown());
  heal.cooling = 0;
  heal.CoolingNum();
  EXPECT_FALSE(heal.node()->FindOrNull("Image")->Shown());
}

TEST(SkillSlot, NecromancyPointsComeEveryTenTurnsUpToTen) {
  SlotRun r(AsHero4);
  r.SidelineMercenary();
  Enemy& e = r.Dummy();
  ASSERT_EQ(r.world.store->GetInt("spe_num"), 1);
  // Nine turns add nothing and the tenth adds the point.
  for (int i = 0; i < 9; ++i) r.skills().SkillTimeDel(e);
  EXPECT_EQ(r.world.store->GetInt("spe_num"), 1);
  r.skills().SkillTimeDel(e);
  EXPECT_EQ(r.world.store->GetInt("spe_num"), 2);
  EXPECT_EQ(r.Text("Bottom/TopAtt/Ts"), "2");

  // Full: the turns keep counting, so the first turn after spending adds a point at once.
  r.world.store->SetInt("spe_num", 10);
  // The count passes ten while the points are full and goes on to 14 without adding one.
  for (int i = 0; i < 14; ++i) r.skills().SkillTimeDel(e);
  EXPECT_EQ(r.world.store->GetInt("spe_num"), 10);
  // The check itself pays the point, taking 10 down to 9. The count is already past ten, so the
  // very next turn brings the points back to 10.
  EXPECT_EQ(r.slot(25).IsSkilluse(1), 0);
  EXPECT_EQ(r.world.store->GetInt("spe_num"), 9);
  EXPECT_EQ(r.Text("Bottom/TopAtt/Ts"), "9");
  r.skills().SkillTimeDel(e);
  EXPECT_EQ(r.world.store->GetInt("spe_num"), 10);
}

TEST(SkillSlot, AnArmedSkillPaysItsPointsOnceAndNothingUntilCast) {
  SlotRun r(AsHero4);
  r.SidelineMercenary();
  r.Dummy();
  r.PatchRow(42, "spe", 2);
  r.world.store->SetInt("spe_num", 8);
  Skill& spear = r.slot(42);
  const int energy = r.hero().neng;
  auto markers = [&] { return r.world.Find("Y1/Enemy/Mz")->Shown(); };

  r.Tap("Bottom/SkillBtn/Skills/42");
  EXPECT_EQ(r.run().attSkillid, 42);
  EXPECT_TRUE(r.world.Find("SkillDes")->Shown());
  EXPECT_EQ(r.Text("SkillDes/Name"), battle::SkillBook::Current().Find(42)->name);
  EXPECT_EQ(r.Text("SkillDes/Des"), "类型：主动\r\n等级：1/20\r\n魔法：10\r\n冷却：0/2\r\n\r\n");
  EXPECT_TRUE(markers());
  EXPECT_EQ(r.world.store->GetInt("spe_num"), 6);
  r.Tap("Bottom/SkillBtn/Skills/42");  // tapped again while armed
  EXPECT_EQ(r.world.store->GetInt("spe_num"), 6);

  r.Tap("SkillDes/Cancel");
  EXPECT_EQ(r.run().attSkillid, 0);
  EXPECT_FALSE(r.world.Find("SkillDes")->Shown());
  EXPECT_FALSE(markers());
  EXPECT_EQ(r.hero().neng, energy) << "a cancelled skill costs no energy";
  EXPECT_EQ(spear.cooling, 0);
  EXPECT_EQ(r.world.store->GetInt("spe_num"), 6) << "points paid stay paid";

  r.Tap("Bottom/SkillBtn/Skills/42");  // armed again: already paid for
  EXPECT_EQ(r.world.store->GetInt("spe_num"), 6);
  r.Tap("Y1/Enemy");
  EXPECT_EQ(r.run().attSkillid, 0);
  EXPECT_FALSE(r.world.Find("SkillDes")->Shown());
  EXPECT_FALSE(markers());
  EXPECT_EQ(spear.cooling, 2);
  EXPECT_LT(r.hero().neng, energy);

  spear.ClearCooling();  // the next cast pays again
  r.Tap("Bottom/SkillBtn/Skills/42");
  EXPECT_EQ(r.world.store->GetInt("spe_num"), 4);
}

TEST(SkillSlot, CompanionsActOncePerStackAndCastOnlyAtTheirLifeLimit) {
  struct Case {
    const char* name;
    int stack, cooling, mer_life_pct, hero_life_pct;
    bool switched;
    int cooling_after;
    bool attacked;  // an ordinary attack landed
  };
  // Skill 322: cooldown 6, cast at or below 80 % life.
  const Case cases[] = {
      {"one turn of a cooldown", 1, 5, 100, 100, false, 4, true},
      {"three stacks, three turns", 3, 5, 100, 100, false, 2, true},
      {"three stacks cast once then cool", 3, 0, 80, 100, false, 4, true},
      {"above its limit: no cast, no cooldown", 1, 0, 81, 100, false, 0, true},
      {"at its limit", 1, 0, 80, 100, false, 6, false},
      {"switched: the weakest ally decides", 1, 0, 100, 50, true, 6, false},
      {"switched, nobody hurt", 1, 0, 100, 100, true, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SlotRun r;
    // The flag is written after the run has started, so the companion must consult the save when
    // it acts.
    if (c.switched) r.SetSave([](Json& doc) { doc["mer_sk_def"]["322"] = 1; });
    Enemy& e = r.Dummy();
    // No defence, so an ordinary attack is sure to show as lost life.
    e.def = 0;
    e.isAtt = true;
    User& m = r.mer();
    m.user_num = c.stack;
    const int most = m.GetMaxAttr(1);
    // Rounded up so that 81 % cannot slip back onto the limit: of a maximum of 50 it is 40.5, and
    // rounding down would give 40, exactly 80 %.
    m.life = (most * c.mer_life_pct + 99) / 100;
    r.hero().life = r.hero().GetMaxAttr(1) * c.hero_life_pct / 100;
    Skill& heal = *r.MerSlot(322);
    heal.cooling = c.cooling;
    // Each stack acts once: it casts if the skill is ready and the life limit is met, and
    // otherwise cools by one turn and attacks. Three stacks take a cooldown of 5 to 2. Starting
    // ready at 80 % life, the first casts and sets 6, and the other two bring it to 4 while
    // attacking.
    r.skills().UsersAtt(&e);
    EXPECT_EQ(heal.cooling, c.cooling_after);
    EXPECT_EQ(e.life < 1000000, c.attacked);
  }
}

TEST(SkillSlot, TheAutomaticPlayerUsesTheFirstUsableChosenSlot) {
  struct Case {
    const char* skillauto;
    bool shield_cooling;
    bool whole_turn;
    int armed;
  };
  // The bar: 1 (untargeted), 309, 310 (passives), 2 (targeted).
  const Case cases[] = {
      {"{}", false, false, 0},
      {R"({"309": 1})", false, false, 0},
      {R"({"2": 1})", false, false, 2},
      {R"({"2": 1, "1": 1})", false, true, 0},  // bar order, not the list's
      {R"({"2": 1, "1": 1})", true, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.skillauto);
    SlotRun r;
    r.slot(2);
    if (c.shield_cooling) {
      r.slot(1).cooling = 3;
      r.slot(1).RefTime();
    }
    const int energy = r.hero().neng;
    // Starts at a value that no case expects, so the 0 in the cases has to be written by
    // AutoSkill.
    int armed = -1;
    // True means that an untargeted skill was cast and the turn is used up. A targeted skill is
    // only armed: its id goes to armed, the result is false and the energy is still unpaid.
    EXPECT_EQ(r.skills().AutoSkill(Json::parse(c.skillauto), armed), c.whole_turn);
    EXPECT_EQ(armed, c.armed);
    EXPECT_EQ(r.run().attSkillid, c.armed);
    EXPECT_EQ(r.world.Find("SkillDes")->Shown(), c.armed > 0);
    EXPECT_EQ(r.hero().neng < energy, c.whole_turn) << "only a cast pays";
    if (c.whole_turn) {
      EXPECT_EQ(r.slot(1).cooling, 5);
    }
  }
}

TEST(SkillSlot, AnAutomaticCastIsTheWholeTurn) {
  SlotRun r;
  r.SidelineMercenary();
  r.world.store->SetString("skillauto", R"({"1": 1})");
  Enemy& e = r.enemy(1);
  e.att = 150;
  r.run().EnemyAutomaticRun(e);
  EXPECT_EQ(r.slot(1).cooling, 5);
  EXPECT_FALSE(e.isAtt) << "no tap on the enemy";
  EXPECT_EQ(r.hero().life, r.hero().GetMaxAttr(1)) << "no answer";
  r.run().EnemyAutomaticRun(e);  // cooling: a tap
  EXPECT_TRUE(e.isAtt);
  EXPECT_EQ(r.slot(1).cooling, 4);
}

TEST(SkillSlot, AutomaticPlayCastsTheChosenSkillsAgainAndAgain) {
  SlotRun r;
  r.SidelineMercenary();
  // Every enemy is made harmless and lasting, so the fight cannot end before the 24 rounds are
  // over.
  for (int i = 1; i <= 4; ++i) r.Dummy(i);
  r.slot(2);
  r.world.store->SetString("skillauto", R"({"1": 1, "2": 1})");
  r.world.store->SetInt("automatic", 1);
  int shields = 0, whirls = 0;
  for (int turn = 0; turn < 24; ++turn) {
    r.world.Frames(40);
    // A cooldown at its full length, 5 here and 3 for skill 2, marks a fresh cast, so the sums
    // count the rounds that end just after one.
    shields += r.slot(1).cooling == 5;
    whirls += r.slot(2).cooling == 3;
    r.hero().neng = r.hero().GetMaxAttr(2);  // energy is not what this is about
  }
  EXPECT_GE(shields, 3);
  EXPECT_GE(whirls, 3) << "the targeted skill is armed and cast on the target";
  EXPECT_EQ(r.run().attSkillid, 0);
  EXPECT_FALSE(r.world.Find("Y1/Enemy/Mz")->Shown());
}

TEST(SkillSlot, PassiveSlotsActEachTurnAndOnKills) {
  SlotRun r;
  r.SidelineMercenary();
  Enemy& e = r.Dummy();
  User& h = r.hero();
  r.slot(307, 2);  // 1 + 1 × 2 energy a turn
  r.slot(308, 1);  // 8 % of attack 20, at least 2 life
  r.slot(329, 1);  // 2 % of maximum life per kill
  // Life and energy start well below their maximum so that the gains are not cut off by it.
  h.neng = 10;
  h.life = 100;
  // The turn gives 1 + 1 × 2 = 3 energy, so 10 becomes 13. 8 % of attack 20 is 1.6, lifted to the
  // least gain of 2, so life goes from 100 to 102. The kill then adds 2 % of 200, which is 4,
  // making 106.
  r.skills().SkillTimeDel(e);
  EXPECT_EQ(h.neng, 13);
  EXPECT_EQ(h.life, 102);
  r.skills().EnemyDieSkill(e);
  EXPECT_EQ(h.life, 106);

  // The sum is compared because the gain may go to either maximum. 4 % of 20 is 0.8, raised to 1,
  // so the sum grows by 1 in both cases.
  const int before = h.GetMaxAttr(1) + h.GetMaxAttr(2);
  r.slot(306, 1);  // 4 % of attack, at least 1: maximum life or energy
  r.skills().EnemyDieSkill(e);
  EXPECT_EQ(h.GetMaxAttr(1) + h.GetMaxAttr(2), before + 1);
}

TEST(SkillSlot, AResumedRunHasTheSameSlots) {
  SlotRun r;
  r.SidelineMercenary();
  r.Dummy();
  r.hero().add_skill = Json::parse(R"({"skill_all": 2.0})");
  r.slot(2);  // level 3 of 22
  r.slot(1).GetWzSkill();
  r.slot(1).AddLv();
  r.Tap("Y1/Enemy");  // one turn of cooldown passes
  ASSERT_EQ(r.slot(1).cooling, 4);
  const std::vector<int> ids = r.BarIds();
  const int free = r.FreePositions();

  r.Resume();
  EXPECT_EQ(r.BarIds(), ids);
  EXPECT_EQ(r.FreePositions(), free);
  const Skill& shield = *r.skills().BarSlot(1);
  EXPECT_EQ(shield.lv, 2);
  EXPECT_EQ(shield.cooling, 4);
  EXPECT_FLOAT_EQ(r.OverlayFill(shield), 0.8f);
  EXPECT_EQ(r.Text("Bottom/SkillBtn/Skills/1/Num"), "4");
  EXPECT_EQ(r.Text("Bottom/SkillBtn/Skills/1/Lv"), "2/20");
  const Skill& whirl = *r.skills().BarSlot(2);
  EXPECT_EQ(whirl.lv, 3);
  EXPECT_EQ(whirl.max_lv, 22);
  EXPECT_EQ(r.Text("Bottom/SkillBtn/Skills/2/Lv"), "3/22");
  EXPECT_EQ(battle::SkillBook::Current().Find(2)->max_lv, 20);
}

// Points paid for an armed skill are kept with its slot: armed again after a restart, it does not
// pay twice; cast, the next arming pays again.
TEST(SkillSlot, AnArmedSkillStaysPaidForAcrossAResume) {
  SlotRun r(AsHero4);
  r.PatchRow(42, "spe", 2);
  r.world.store->SetInt("spe_num", 8);
  r.slot(42);
  r.Tap("Bottom/SkillBtn/Skills/42");
  ASSERT_EQ(r.run().attSkillid, 42);
  ASSERT_EQ(r.world.store->GetInt("spe_num"), 6);

  r.Resume();
  r.PatchRow(42, "spe", 2);  // the tables were read again
  r.SidelineMercenary();
  r.Dummy();
  EXPECT_EQ(r.run().attSkillid, 0) << "nothing is armed after a restart";
  r.Tap("Bottom/SkillBtn/Skills/42");
  EXPECT_EQ(r.run().attSkillid, 42);
  EXPECT_EQ(r.world.store->GetInt("spe_num"), 6);
  r.Tap("Y1/Enemy");
  ASSERT_EQ(r.run().attSkillid, 0);
  r.skills().BarSlot(42)->ClearCooling();
  r.Tap("Bottom/SkillBtn/Skills/42");
  EXPECT_EQ(r.world.store->GetInt("spe_num"), 4);
}

}  // namespace
