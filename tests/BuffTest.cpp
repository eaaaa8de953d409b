#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "TestWorld.h"
#include "battle/Attribute.h"
#include "battle/Buff.h"
#include "battle/Halo.h"
#include "core/Tool.h"
#include "platform/Widgets.h"
#include "skills/BuffTable.h"
#include "skills/EnemySkills.h"

using battle::Attribute;
using battle::Buff;
using battle::Halo;
using platform::Json;
using platform::Node;

namespace {

// The Tool and Halo components provide the instances that the tests reach through static pointers.
// UserBuff, DeBuff and Buffs are the rows named when the units are created, so the names must
// agree with those in Start.
const char* kScene = R"({"root": {"name": "Root", "children": [
  {"name": "Tool", "components": [{"component": "Tool"}]},
  {"name": "Halo", "components": [{"component": "Halo"}]},
  {"name": "Prompt", "shown": false, "children": [{"name": "Text", "components": [{"component": "Label"}]}]},
  {"name": "Load", "shown": false},
  {"name": "Bottom", "children": [{"name": "UserBuff"}]},
  {"name": "Enemy", "children": [{"name": "DeBuff"}]},
  {"name": "Mate", "children": [{"name": "Buffs"}]}
]}})";

// Talent rows: every talent is worth 2 + level, its second value 4 + level.
std::string UserTable() {
  // At level 3 a talent is worth 2 + 3 = 5 and its second value 4 + 3 = 7. The fives and the seven
  // in the table of kinds below come from these numbers.
  Json skills = Json::object();
  for (int id : {12, 15, 26, 28, 32, 35, 41, 48, 50, 55, 62, 70, 74, 350})
    skills[std::to_string(id)] = {{"num", 2}, {"num_lv", 1}, {"num_c", 4}, {"num_lv_c", 1}};
  return Json{{"skill", skills}}.dump();
}

// A unit wired to its buff row and the auras the way the unit classes are.
class Unit : public Attribute {
 public:
  explicit Unit(std::string row) : row_(std::move(row)) {}
  // Looked up below the unit's own node at each call, and null when the unit has no such row.
  Node* Row() const { return node()->FindOrNull(row_); }

 protected:
  battle::AuraModifiers Aura() const override { return Halo::Current(); }
  std::optional<float> BuffAmount(int id) const override {
    // An empty result means that the unit does not carry the buff, which the stat code can tell
    // apart from a buff whose amount is 0.
    if (Buff* b = Buff::Find(Row(), id)) return b->att_num;
    return std::nullopt;
  }
  std::optional<int> BuffLayers(int id) const override {
    if (Buff* b = Buff::Find(Row(), id)) return b->ceng;
    return std::nullopt;
  }
  void BuffAddCeng(int id, int num, int ctype) override {
    // Lets the stat code change the layers of a carried buff, as when a hit uses up absorbing
    // layers. Without the buff it does nothing.
    if (Buff* b = Buff::Find(Row(), id)) b->AddCeng(num, ctype);
  }

 private:
  std::string row_;
};

using Snapshot = std::map<std::string, double>;

// The prefix keeps the entries of two units apart when snapshots are merged. Life is left out on
// purpose of the comparison: damage and healing by ticks are lasting, not something an end takes
// back.
Snapshot Snap(const Attribute& u, const std::string& p) {
  Snapshot m;
  auto put = [&](const char* k, double v) { m[p + k] = v; };
  put("att", u.att), put("def", u.def), put("add_att", u.add_att), put("add_def", u.add_def);
  put("vulnerability", u.vulnerability), put("treat", u.treat), put("combo", u.combo);
  put("ordinary_res2", u.ordinary_res2), put("five_neng", u.five_neng);
  put("fatal_att", u.fatal_att), put("reduce", u.reduce), put("dodge", u.dodge);
  put("att_life", u.att_life), put("att_per", u.att_per), put("def_per", u.def_per);
  put("life_per", u.life_per), put("skillrun", u.skillrun);
  for (int i = 1; i <= 4; ++i) m[p + "res" + std::to_string(i)] = u.Resistance(i);
  // A marker appears as a key with value 1 only while it is set. A marker left behind thus makes
  // two snapshots differ by a whole key.
  for (auto& [k, v] : u.dizziness.items()) m[p + "stun." + k] = 1;
  for (auto& [k, v] : u.physical_immunity.items()) m[p + "phys." + k] = 1;
  for (auto& [k, v] : u.magic_immunity.items()) m[p + "magic." + k] = 1;
  for (auto& [k, v] : u.activeSkill.items()) m[p + "active." + k] = 1;
  return m;
}

class BuffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The files must be in place before Start, because the world loads them when it is entered.
    // Empty tables are enough for what these tests do not use, while the buff and text prefabs are
    // the game's own.
    data.Write("Scenes/B.json", kScene);
    data.Write("Json/User.json", UserTable());
    for (const char* table : {"Level", "Enemy", "Equip", "Task"})
      data.Write(std::string("Json/") + table + ".json", "{}");
    data.CopyFromGame("Prefabs/Run/Buff.json");
    data.CopyFromGame("Prefabs/Run/FloatText.json");
    Start(platform::MakeMemoryStore());
  }
  void Start(std::unique_ptr<platform::Store> store) {
    world = std::make_unique<TestWorld>(data.Root(), std::move(store));
    world->Enter("B");
    world->Frames(3);
    ASSERT_TRUE(core::Tool::Instance && core::Tool::Instance->userJob);
    // The units are created anew with each world, so pointers to them from before a restart must
    // not be used.
    hero = world->Find("Bottom")->Add<Unit>("UserBuff");
    hero->call_type = 0;
    foe = world->Find("Enemy")->Add<Unit>("DeBuff");
    mate = world->Find("Mate")->Add<Unit>("Buffs");
    mate->call_type = 1;
  }
  void MakeUnits() {
    // Called again for each case of a loop, so that percentages always start from the same
    // numbers: attack 200 and 300, defence 100 and 40.
    ASSERT_TRUE(hero->Initialization(Json{{"att", 200}, {"def", 100}, {"life", 1000}}, 1));
    hero->life = 1000;
    ASSERT_TRUE(foe->Initialization(Json{{"att", 300}, {"def", 40}, {"life", 500}}, 2));
    foe->life = 500;
  }
  // Simulates closing the application: only the store survives.
  void Restart() {
    // The engine goes first, while the store it may write to is still owned by the world. Only
    // then is the store moved out and the rest of the world destroyed.
    world->engine.reset();
    std::unique_ptr<platform::Store> store = std::move(world->store);
    world.reset();
    Start(std::move(store));
  }
  // The hero's run resumed from the store after its talents were taken away.
  void ResumeWithoutTalents() {
    Restart();
    // The new unit has not been through Initialization, so its side is set by hand before the
    // stats are restored. The talents are emptied before CacheBuffs rebuilds the row, so the buffs
    // can rely only on what was stored with them.
    hero->wtype = 1;
    hero->RestoreStats();
    hero->tal = Json::object();
    Buff::CacheBuffs(Bar(), hero);
  }
  Json Entries() const {
    // Parsed without exceptions: text that is not JSON gives a discarded value, and a check on it
    // fails instead of throwing.
    return Json::parse(world->store->GetString(Buff::kStoreKey), nullptr, false);
  }
  Snapshot Both() const {
    Snapshot s = Snap(*hero, "hero.");
    s.merge(Snap(*foe, "foe."));
    return s;
  }
  Node* Bar() const { return hero->Row(); }
  Node* Debuffs() const { return foe->Row(); }

  TempData data;
  std::unique_ptr<TestWorld> world;
  Unit* hero = nullptr;
  Unit* foe = nullptr;
  Unit* mate = nullptr;
};

// delta must list every stat the start changes, because the test holds each key that is not listed
// to no change at all. A row with ispre 1 is a buff that is not stored.
struct Kind {
  int id;
  bool on_enemy;  // carried by the enemy (its debuff row), the hero as owner for talents
  float num, num_c;
  int ispre;
  Json tal;
  std::map<std::string, double> delta;
};

// Every kind with a start effect: what its start changes, and that two ticks end it and take
// exactly that back.
TEST_F(BuffTest, EachKindStartsTicksAndEndsSymmetrically) {
  const Json none = Json::object();
  const std::map<std::string, double> res5 = {
      {"hero.res1", 5}, {"hero.res2", 5}, {"hero.res3", 5}, {"hero.res4", 5}};
  auto with = [](std::map<std::string, double> a, const std::map<std::string, double>& b) {
    // insert keeps the value already present, so the two maps are meant to have no key in common.
    a.insert(b.begin(), b.end());
    return a;
  };
  auto res = [](const char* p, double v) {
    std::map<std::string, double> m;
    for (int i = 1; i <= 4; ++i) m[std::string(p) + "res" + std::to_string(i)] = v;
    return m;
  };
  // Some amounts are cut to whole numbers and others are not: 7.8 gives 7 reduce and 9.5 gives 9,
  // but 12.5 stays 12.5 for att_per and 4.5 for dodge. Kinds that change plain att take a share of
  // it: 30 % of the hero's 200 is 60, and the same kind takes 90 of the enemy's 300. Kind 69 uses
  // both amounts, 8 for defence and 6 for life, and the talent's two values, 5 and 7.
  const Kind kinds[] = {
      {3, false, 0, 0, 0, none, {{"hero.dodge", 15}}},
      {10, false, 7.8f, 0, 0, {{"12", 3}}, with({{"hero.reduce", 7}}, res5)},
      {14,
       false,
       12.5f,
       0,
       0,
       {{"15", 3}},
       {{"hero.att_per", 12.5}, {"hero.def_per", 5}, {"hero.life_per", 5}}},
      {27,
       false,
       9.5f,
       0,
       0,
       {{"35", 3}, {"28", 3}},
       with({{"hero.fatal_att", 9}, {"hero.att_life", 9}, {"hero.dodge", 5}}, res5)},
      {29, false, 6, 0, 0, none, {{"hero.def_per", 6}}},
      {33, false, 4.5f, 0, 0, none, {{"hero.dodge", 4.5}}},
      {40, true, 10.9f, 0, 0, {{"41", 3}}, {{"foe.vulnerability", 10}, {"foe.att_per", -5}}},
      {46,
       false,
       3,
       0,
       0,
       {{"48", 3}, {"50", 3}},
       with({{"hero.def_per", 3}, {"hero.five_neng", 5}}, res5)},
      {59, false, 3, 0, 0, {{"62", 3}}, with({{"hero.def_per", 3}}, res5)},
      {61, true, 0, 0, 0, none, {{"foe.att_per", -20}}},
      {63,
       false,
       40,
       0,
       0,
       {{"74", 3}},
       {{"hero.active.63", 1}, {"hero.att_per", 5}, {"hero.def_per", 5}, {"hero.life_per", 5}}},
      {69,
       false,
       8,
       6,
       0,
       {{"70", 3}},
       {{"hero.life_per", 6}, {"hero.def_per", 8}, {"hero.combo", 5}, {"hero.att_per", 7}}},
      {72, true, 0, 0, 0, none, {{"foe.stun.72", 1}}},
      {344, true, 0, 0, 0, none, {{"foe.stun.344", 1}}},
      {73,
       false,
       10,
       0,
       0,
       none,
       {{"hero.ordinary_res2", 10}, {"hero.phys.73", 1}, {"hero.magic.73", 1}}},
      {304, false, 12.7f, 0, 0, none, {{"hero.add_def", 12}}},
      {320, false, 0, 0, 0, none, {{"hero.treat", -50}}},
      {320, true, 0, 0, 1, none, {{"foe.treat", -50}}},
      {330, true, 10, 0, 1, none, {{"foe.add_att", -30}}},
      {340, false, 0, 0, 0, none, {{"hero.def_per", 5}}},
      {348, false, 4, 0, 0, none, with({{"hero.reduce", 4}}, res("hero.", 4))},
      {349, false, 0, 3, 0, none, with({{"hero.def_per", 3}}, res("hero.", 3))},
      {352, false, 0, 0, 0, none, {{"hero.phys.352", 1}, {"hero.magic.352", 1}}},
      {20014, false, 0, 0, 0, none, {{"hero.phys.20014", 1}, {"hero.magic.20014", 1}}},
      {354, false, 2, 0, 0, none,
       with({{"hero.att_per", 2}, {"hero.def_per", 2}}, res("hero.", 2))},
      {507, false, 2, 0, 0, none, {{"hero.vulnerability", 30}}},
      {507, true, 2, 0, 0, none, {{"foe.vulnerability", 30}}},
      {513, false, 0, 0, 0, none, {{"hero.skillrun", 1}}},
      {528, false, 0, 0, 0, none, {{"hero.def", -50}}},
      {531, false, 0, 0, 0, none, {{"hero.att", -30}}},
      {531, true, 0, 0, 1, none, {{"foe.att", -45}}},
      {550, false, 30, 0, 0, none, {{"hero.att", -60}}},
      {550, true, 30, 0, 1, none, {{"foe.add_att", -90}}},
      {551, false, 20, 0, 0, none, {{"hero.att", -40}}},
      {552, false, 5, 0, 0, none, with({{"hero.reduce", 5}}, res("hero.", 5))},
      {552, true, 5, 0, 0, none, with({{"foe.reduce", 5}}, res("foe.", 5))},
      {558, true, 1, 0, 0, none, {{"foe.phys.558", 1}}},
      {558, true, 2, 0, 0, none, {{"foe.magic.558", 1}}},
      {10029,
       true,
       10,
       0,
       1,
       {{"32", 3}, {"fea13", 1}},
       {{"foe.def_per", -10}, {"foe.att_per", -25}}},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE("buff " + std::to_string(k.id) + (k.on_enemy ? " on the enemy" : ""));
    MakeUnits();
    hero->tal = k.tal;
    const Snapshot before = Both();
    // The type is both given to the buff and named at each tick; a tick of another type would
    // leave the buff alone.
    const int type = k.on_enemy ? 2 : 3;
    Node* row = k.on_enemy ? Debuffs() : Bar();
    // A null carrier makes the hero, passed as owner, the one affected. Two layers give one tick
    // that only counts down and one that ends the buff.
    Buff* b = Buff::BuffAdd(k.id, 7, type, row, k.on_enemy ? foe : nullptr, hero, 2, k.num, k.num_c,
                            0, k.ispre);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->ceng, 2);

    const Snapshot started = Both();
    // The keys of both snapshots are needed, since a marker is in the second only. A key absent on
    // one side counts as 0.
    std::set<std::string> keys;
    for (auto& [key, v] : before) keys.insert(key);
    for (auto& [key, v] : started) keys.insert(key);
    for (const std::string& key : keys) {
      const double was = before.count(key) ? before.at(key) : 0;
      const double now = started.count(key) ? started.at(key) : 0;
      const double want = k.delta.count(key) ? k.delta.at(key) : 0;
      EXPECT_NEAR(now - was, want, 1e-4) << key;
    }
    // The hero's own buffs are kept for a resume; debuffs on an enemy are not.
    const bool kept = !k.on_enemy && k.ispre == 0;
    EXPECT_EQ(Entries().contains(std::to_string(k.id)), kept);

    Buff::NegativeBuff(row, type);
    // After the first tick the buff is still running with one layer, and both the number on the
    // icon and the stored entry must have followed.
    EXPECT_EQ(b->ceng, 1);
    EXPECT_EQ(b->node()->Find("Num")->Get<platform::Label>()->text(), "1");
    if (kept) {
      EXPECT_EQ(Entries()[std::to_string(k.id)]["ceng"], 1);
    }
    Buff::NegativeBuff(row, type);
    EXPECT_TRUE(b->Gone());
    EXPECT_EQ(Buff::Find(row, k.id), nullptr);
    // Compared exactly, without the tolerance used for the start. The end has to restore the very
    // same values and leave no marker key behind.
    EXPECT_EQ(Both(), before);
    EXPECT_FALSE(Entries().contains(std::to_string(k.id)));
    // The ended buff is already ignored by Find, but its icon needs a frame to leave the row.
    world->Frames(1);
    EXPECT_TRUE(Buff::List(row).empty());
  }
}

TEST_F(BuffTest, PoisonDealsItsLayersEachTickAndTalentWearsDefence) {
  MakeUnits();
  hero->tal = {{"26", 3}};  // 5 % of the layers, at least 3 defence per tick
  // Poison is given no layers and an amount of 5, which becomes its layer count.
  Buff::BuffAdd(501, 3, 2, Debuffs(), foe, hero, 0, 5, 0, 0, 1);
  std::vector<int> dealt;
  for (int turn = 0; turn < 6; ++turn) {
    const int life = foe->life;
    Buff::NegativeBuff(Debuffs(), 2);
    dealt.push_back(life - foe->life);
  }
  // Each tick deals the current layers and then removes one: 5, 4, 3, 2, 1. The sixth turn finds
  // no buff and deals nothing.
  EXPECT_EQ(dealt, (std::vector<int>{5, 4, 3, 2, 1, 0}));
  // 5 % of at most 5 layers is below the minimum of 3, so each of the five ticks takes 3 defence,
  // and 40 falls to 25. This loss stays after the poison has ended.
  EXPECT_EQ(foe->def, 40 - 5 * 3);
  EXPECT_EQ(Buff::Find(Debuffs(), 501), nullptr);

  // Without a carrying enemy the owner bleeds.
  Buff::BuffAdd(502, 3, 2, Bar(), nullptr, hero, 0, 2, 0, 0, 0);
  Buff::NegativeBuff(Bar(), 2);
  Buff::NegativeBuff(Bar(), 2);
  // Two layers deal 2 and then 1, leaving 997 of the hero's 1000 life.
  EXPECT_EQ(hero->life, 1000 - 2 - 1);
}

TEST_F(BuffTest, AbsorbingLayersCutOneHitAndAreUsedUp) {
  MakeUnits();
  Buff::BuffAdd(1, 5, 1, Debuffs(), nullptr, nullptr, 0, 30, 0, 0, 0);
  // The 30 layers absorb 30 of the 50, so 20 reach the life and 500 becomes 480. The buff is then
  // used up, and the next hit lands in full. The enemy's defence of 40 plays no part in this kind
  // of damage.
  foe->Injury(50, 6, 1, nullptr, nullptr);
  EXPECT_EQ(foe->life, 480);
  EXPECT_EQ(Buff::Find(Debuffs(), 1), nullptr);
  foe->Injury(50, 6, 1, nullptr, nullptr);
  EXPECT_EQ(foe->life, 430);
}

TEST_F(BuffTest, HealingTicksAndEnragedEnemy) {
  MakeUnits();
  hero->life = 500;
  Buff::BuffAdd(322, 3, 3, Bar(), nullptr, hero, 3, 0.5f, 0, 0, 0);
  Buff::NegativeBuff(Bar(), 3);
  EXPECT_EQ(hero->life, 510);  // 0.5 % of 1000 is 5: at least 10

  foe->life = 50;
  Buff::BuffAdd(322, 3, 3, Debuffs(), foe, nullptr, 3, 0.5f, 0, 0, 1);
  Buff::NegativeBuff(Debuffs(), 3);
  EXPECT_EQ(foe->life, 55);  // 2 is raised to 5
  Buff::Clear(Debuffs());

  foe->life = 100;
  Buff::BuffAdd(520, 360, 3, Debuffs(), foe, nullptr, 2, 0, 0, 0, 0);
  EXPECT_TRUE(foe->dizziness.contains("520"));
  Buff::NegativeBuff(Debuffs(), 3);
  EXPECT_EQ(foe->life, 200);
  Buff::NegativeBuff(Debuffs(), 3);
  EXPECT_EQ(Buff::Find(Debuffs(), 520), nullptr);
  EXPECT_TRUE(foe->dizziness.empty());
}

TEST_F(BuffTest, RepeatRefreshesTheOneBuffInsteadOfATwin) {
  MakeUnits();
  const float dodge = hero->dodge;
  Buff* first = Buff::BuffAdd(3, 4, 3, Bar(), nullptr, hero, 3, 0, 0, 0, 0);
  Buff::NegativeBuff(Bar(), 3);
  // One tick has left 2 of the first 3 layers. The repeat sets the count to the new 5 and does not
  // add up to 7, and the dodge of 15 is not given a second time.
  Buff* again = Buff::BuffAdd(3, 4, 3, Bar(), nullptr, hero, 5, 0, 0, 0, 0);
  EXPECT_EQ(again, first);
  EXPECT_EQ(first->ceng, 5);
  EXPECT_EQ(Buff::List(Bar()).size(), 1u);
  EXPECT_FLOAT_EQ(hero->dodge, dodge + 15);
  EXPECT_EQ(Entries()["3"]["ceng"], 5);
  first->Die();
  EXPECT_FLOAT_EQ(hero->dodge, dodge);
  EXPECT_FALSE(Entries().contains("3"));

  // Stacks add layers; the start effect still counts once.
  Buff* curse = Buff::BuffAdd(507, 10, 2, Debuffs(), foe, nullptr, 0, 2, 0, 0, 0);
  // This kind takes its layers from the amount and adds them up, so 2 and 3 make 5, while the
  // vulnerability stays at the 30 given by the first start.
  Buff::BuffAdd(507, 10, 2, Debuffs(), foe, nullptr, 0, 3, 0, 0, 0);
  EXPECT_EQ(curse->ceng, 5);
  EXPECT_EQ(foe->vulnerability, 30);
}

TEST_F(BuffTest, EndsOnceWhenAnEndAndATickMeet) {
  MakeUnits();
  const Snapshot before = Both();
  Buff* b = Buff::BuffAdd(27, 4, 3, Bar(), nullptr, hero, 1, 8, 0, 0, 0);
  b->Die();
  b->Die();
  b->AddCeng(1, 2);
  b->CengFull(3);
  Buff::NegativeBuff(Bar(), 3);
  EXPECT_EQ(Both(), before);

  // Ended by its last tick, then ended again by a skill in the same turn.
  b = Buff::BuffAdd(27, 4, 3, Bar(), nullptr, hero, 1, 8, 0, 0, 0);
  Buff::NegativeBuff(Bar(), 3);
  b->Die();
  EXPECT_EQ(Both(), before);

  // A new buff of the id may come while the ended icon is still on its way out.
  Buff* next = Buff::BuffAdd(27, 4, 3, Bar(), nullptr, hero, 2, 8, 0, 0, 0);
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next, b);
  EXPECT_EQ(Buff::Find(Bar(), 27), next);
  EXPECT_FLOAT_EQ(hero->fatal_att, before.at("hero.fatal_att") + 8);
}

TEST_F(BuffTest, NoLayersMeansNoBuff) {
  MakeUnits();
  const Snapshot before = Both();
  // Three ways to get nothing: zero layers, an id the table does not know, and poison whose amount
  // of 0.9 is cut to 0 layers. Each returns null and leaves neither an icon nor a stat change.
  EXPECT_EQ(Buff::BuffAdd(3, 4, 3, Bar(), nullptr, hero, 0, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(Buff::BuffAdd(9999, 4, 3, Bar(), nullptr, hero, 3, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(Buff::BuffAdd(501, 4, 2, Debuffs(), foe, hero, 0, 0.9f, 0, 0, 0), nullptr);
  EXPECT_TRUE(Buff::List(Bar()).empty());
  EXPECT_TRUE(Buff::List(Debuffs()).empty());

  Buff* b = Buff::BuffAdd(33, 4, 3, Bar(), nullptr, hero, 4, 10, 0, 0, 0);
  // Setting the layers to 0 ends a running buff just as its last tick would, and so does taking 2
  // away from 2 layers below.
  b->CengFull(0);
  EXPECT_TRUE(b->Gone());
  Buff* curse = Buff::BuffAdd(507, 4, 2, Bar(), nullptr, hero, 0, 2, 0, 0, 0);
  curse->AddCeng(-2, 1);
  EXPECT_TRUE(curse->Gone());
  EXPECT_EQ(Both(), before);
  // After the last kept buff has ended the stored text is an empty object, not an empty string.
  EXPECT_EQ(Entries(), Json::object());
}

TEST_F(BuffTest, EntriesBuildOnTheStoresTextWhenItChangedElsewhere) {
  MakeUnits();
  Buff* b = Buff::BuffAdd(3, 4, 3, Bar(), nullptr, hero, 3, 0, 0, 0, 0);
  const Json kept = Entries()["3"];
  ASSERT_TRUE(kept.is_object());
  // Rewritten by someone else (a loaded save): an unchanged refresh still writes on top of it.
  world->store->SetString(Buff::kStoreKey, R"({"77":{"ceng":1}})");
  // The count is the same as before, so nothing about the buff changes. The write must still start
  // from the text now in the store: entry 77 has to survive and entry 3 has to return.
  b->CengFull(b->ceng);
  EXPECT_EQ(Entries(), (Json{{"77", {{"ceng", 1}}}, {"3", kept}}));
  // Its end erases only from the list as it now stands.
  world->store->SetString(Buff::kStoreKey, R"({"88":{"ceng":2}})");
  // The end removes its own id from the list as it stands now. Writing back an older copy would
  // lose 88 and bring 77 back.
  b->Die();
  EXPECT_EQ(Entries(), (Json{{"88", {{"ceng", 2}}}}));
}

TEST_F(BuffTest, ResumeRebuildsHeroBuffsAndTheirMarkers) {
  MakeUnits();
  const Snapshot before = Snap(*hero, "hero.");
  hero->tal = {{"35", 3}};
  Buff::BuffAdd(3, 4, 3, Bar(), nullptr, hero, 3, 0, 0, 0, 0);
  Buff::BuffAdd(27, 5, 3, Bar(), nullptr, hero, 3, 6, 0, 0, 0);
  Buff::BuffAdd(73, 6, 3, Bar(), nullptr, hero, 3, 10, 0, 0, 0);
  Buff::BuffAdd(20015, 6, 3, Bar(), nullptr, hero, 3, 0, 0, 0, 0);
  // The one buff here of type 2; the type has to be stored too, or the ticks after the resume
  // would miss it.
  Buff::BuffAdd(513, 8, 2, Bar(), nullptr, hero, 2, 0, 0, 0, 0);
  Buff* unkept = Buff::BuffAdd(29, 9, 3, Bar(), nullptr, hero, 3, 4, 0, 0, 1);
  EXPECT_FALSE(Entries().contains("29"));
  // Not stored, so it would be absent after the resume. It is ended first, so that the two
  // snapshots can be compared.
  unkept->Die();
  // Ticks type 3 only: those buffs go from 3 layers to 2, and 513 keeps its 2. All of them
  // therefore end together after the two turns below.
  Buff::NegativeBuff(Bar(), 3);
  const Snapshot running = Snap(*hero, "hero.");

  // The talent went away meanwhile: the end still takes back what the start gave.
  ResumeWithoutTalents();
  EXPECT_EQ(Snap(*hero, "hero."), running);
  ASSERT_NE(Buff::Find(Bar(), 3), nullptr);
  EXPECT_EQ(Buff::Find(Bar(), 3)->ceng, 2);
  EXPECT_EQ(Buff::Find(Bar(), 513)->type, 2);
  EXPECT_EQ(Buff::Find(Bar(), 29), nullptr);

  // A hit is refused while the immunity icon shows.
  const int life = hero->life;
  hero->Injury(100, 8, 1, nullptr, nullptr);
  EXPECT_EQ(hero->life, life);

  for (int turn = 0; turn < 2; ++turn) {
    Buff::NegativeBuff(Bar(), 2);
    Buff::NegativeBuff(Bar(), 3);
  }
  // Talent 35 is gone by now, so an end that computed its amount anew would take back too little.
  // Equality shows that the amounts were stored at the start.
  EXPECT_EQ(Snap(*hero, "hero."), before);
  EXPECT_EQ(Entries(), Json::object());
}

TEST_F(BuffTest, ClearingAReplacedEnemySkipsEndEffectsButDropsMarkers) {
  MakeUnits();
  Buff::BuffAdd(40, 4, 2, Debuffs(), foe, hero, 3, 10, 0, 0, 1);
  Buff::BuffAdd(520, 360, 3, Debuffs(), foe, nullptr, 3, 0, 0, 0, 0);
  Buff::BuffAdd(558, 266, 3, Debuffs(), foe, nullptr, 3, 1, 0, 0, 0);
  skills::StaticEnemySkill::RaiseAura(*foe, 532, 15);

  Buff::Clear(Debuffs());
  Halo::DelHalo(*foe);
  EXPECT_TRUE(Buff::List(Debuffs()).empty());
  EXPECT_EQ(foe->vulnerability, 10);
  EXPECT_TRUE(foe->dizziness.empty());
  EXPECT_TRUE(foe->physical_immunity.empty());
  EXPECT_EQ(Halo::Instance->enemy_att_per, 0);
  EXPECT_EQ(Halo::Instance->enemy_ordinary_res2, 0);
  world->Frames(1);
  EXPECT_TRUE(Debuffs()->Children().empty());
}

TEST_F(BuffTest, EnemyAurasAreWithdrawnOnceAndExactly) {
  struct Case {
    int id;
    float v;
    std::function<double(const Halo&)> field;
    double raised;
  };
  const Case cases[] = {
      {532, 12.7f, [](const Halo& h) { return h.enemy_att_per; }, 12},
      {532, 12.7f, [](const Halo& h) { return h.enemy_ordinary_res2; }, 10},
      {543, 8.5f, [](const Halo& h) { return h.user_def_per; }, -8},
      {547, 5, [](const Halo& h) { return h.user_resistance1 + h.user_resistance4; }, -10},
      {553, 6, [](const Halo& h) { return h.user_resistance4; }, -6},
      {557, 2, [](const Halo& h) { return h.enemy_skill_time; }, 2},
  };
  Halo& halo = *Halo::Instance;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    MakeUnits();
    skills::StaticEnemySkill::RaiseAura(*foe, c.id, c.v);
    skills::StaticEnemySkill::RaiseAura(*foe, c.id,
                                        c.v);  // the same skill again replaces, not adds
    Unit* other = mate;
    other->wtype = 2;
    skills::StaticEnemySkill::RaiseAura(*other, c.id, c.v);
    EXPECT_DOUBLE_EQ(c.field(halo), 2 * c.raised);
    Halo::DelHalo(*foe);
    EXPECT_DOUBLE_EQ(c.field(halo), c.raised);
    Halo::DelHalo(*foe);  // a death after a replacement withdraws nothing more
    EXPECT_DOUBLE_EQ(c.field(halo), c.raised);
    Halo::DelHalo(*other);
    EXPECT_DOUBLE_EQ(c.field(halo), 0);
    EXPECT_TRUE(foe->haloSkill.empty());
  }
  skills::StaticEnemySkill::RaiseAura(*foe, 505, 10);  // not an aura
  EXPECT_TRUE(foe->haloSkill.empty());
}

TEST_F(BuffTest, AurasReachTheStatFormulasAndDyingCompanionsWithdrawTheirs) {
  MakeUnits();
  Halo& halo = *Halo::Instance;
  // Written directly into the shared sums, since only the reading side is tested in this part.
  halo.user_att_per = 50;
  halo.user_def_per = 10;
  halo.user_resistance2 = 20;
  halo.user_vulnerability = 10;
  halo.enemy_att_per = 20;
  halo.enemy_def_per = -50;
  // 200 plus 50 % is 300 and 100 plus 10 % is 110. For the enemy, 300 plus 20 % is 360 and 40 less
  // 50 % is 20. The user values must not reach the enemy, nor the enemy values the hero.
  EXPECT_EQ(hero->GetMaxAttr(3), 300);
  EXPECT_EQ(hero->GetMaxAttr(4), 110);
  EXPECT_FLOAT_EQ(hero->ResistanceGet(2), 20);
  EXPECT_EQ(hero->GetVulnerability(), 10);
  EXPECT_EQ(foe->GetMaxAttr(3), 360);
  EXPECT_EQ(foe->GetMaxAttr(4), 20);
  EXPECT_FLOAT_EQ(foe->ResistanceGet(2), 0);
  EXPECT_EQ(foe->GetVulnerability(), 0);

  // A companion's talent auras are raised under its aura sources; its death takes back exactly
  // those, and nothing of an aura it holds but never raised, nor of another unit's.
  mate->tal = {{"55", 1}, {"halo350", 2}, {"halo347", 1}, {"fea13", 1}, {"999", 1}};
  // The values set directly above belong to no source, so they are cleared before the sums of the
  // sources are checked.
  halo.user_att_per = 0;
  halo.user_def_per = 0;
  halo.user_resistance2 = 0;
  const auto aura = [](const Attribute& unit, int id) {
    // A source is its kind, the unit's number and the aura's id together. This is what keeps aura
    // 55 of the companion apart from aura 55 of the hero.
    return battle::ModifierSource{battle::ModifierSource::Kind::kAura, unit.UnitNumber(), id};
  };
  halo.AddModifier(aura(*mate, 55), Halo::kUserAttPer, 3);
  for (Halo::Stat stat : {Halo::kUserResistance1, Halo::kUserResistance2, Halo::kUserResistance3,
                          Halo::kUserResistance4, Halo::kUserDefPer})
    halo.AddModifier(aura(*mate, 350), stat, 4);
  halo.AddModifier(aura(*hero, 55), Halo::kUserAttPer, 2);
  EXPECT_FLOAT_EQ(halo.user_att_per, 5);
  Halo::DieTalHalo(*mate);
  // The sum was 3 + 2 = 5. The companion's 3 goes and the hero's 2 stays, also when the withdrawal
  // is repeated below.
  EXPECT_FLOAT_EQ(halo.user_att_per, 2);
  EXPECT_FLOAT_EQ(halo.user_def_per, 0);
  EXPECT_FLOAT_EQ(halo.user_resistance2, 0);
  EXPECT_FLOAT_EQ(halo.user_resistance1, 0);
  EXPECT_FLOAT_EQ(halo.user_five_life, 0);
  Halo::DieTalHalo(*mate);
  EXPECT_FLOAT_EQ(halo.user_att_per, 2);

  // The Halo goes with its world and clears the static pointer; Current then gives neutral values,
  // so stat formulas still work without a scene.
  world.reset();
  EXPECT_EQ(Halo::Instance, nullptr);
  EXPECT_EQ(Halo::Current().user_att_per, 0);
}

// Every row of the buff table: what its start gives is taken back exactly at its end, on the
// carrying enemy, and on the hero also after a resume rebuilt the buff from the store (the
// talents its start read gone meanwhile). Poison's wear of defence (talent 26) lasts by design
// and is left out.
TEST_F(BuffTest, EveryTableRowTakesBackItsStartAtItsEndAlsoAfterAResume) {
  const Json talents = {{"12", 1}, {"15", 1}, {"28", 1}, {"32", 1}, {"35", 1}, {"41", 1},
                        {"48", 1}, {"50", 1}, {"62", 1}, {"70", 1}, {"74", 1}, {"fea13", 1}};
  auto ends = [&](Node* row, int id, int type) {
    // Ticks until the buff is gone. The limit of 20 is well above the layers given here, so a buff
    // that never ends fails the check and does not hang the test.
    for (int turn = 0; turn < 20 && Buff::Find(row, id); ++turn) Buff::NegativeBuff(row, type);
    return !Buff::Find(row, id);
  };
  for (const skills::BuffRow& r : skills::BuffTable::Rows()) {
    SCOPED_TRACE("buff " + std::to_string(r.id));
    // When the hero carries the buff himself no enemy is passed, so only a row with a change aimed
    // beyond the carrier is sure to move his stats. For the other rows the check is just that
    // nothing is left over.
    const bool on_owner = std::ranges::any_of(
        r.changes, [](const skills::BuffChange& c) { return c.on != skills::BuffOn::kCarrier; });

    // Carried by an enemy, cast by the player.
    MakeUnits();
    hero->tal = talents;
    const Snapshot before = Both();
    // Amounts with a fraction, so that a start that cuts 7.5 to 7 and an end that takes back 7.5
    // would be caught.
    ASSERT_NE(Buff::BuffAdd(r.id, 7, 2, Debuffs(), foe, hero, 3, 7.5f, 4.5f, 0, 1), nullptr);
    // A row without changes, start action or marker may leave the stats alone at its start, so a
    // visible difference is demanded only of the others.
    if (!r.changes.empty() || r.start || r.marker != skills::BuffMarker::kNone) {
      EXPECT_NE(Both(), before);
    }
    ASSERT_TRUE(ends(Debuffs(), r.id, 2));
    EXPECT_EQ(Both(), before);

    // The hero's own, kept for a resume.
    MakeUnits();
    hero->tal = talents;
    const Snapshot own = Snap(*hero, "hero.");
    ASSERT_NE(Buff::BuffAdd(r.id, 7, 3, Bar(), nullptr, hero, 3, 7.5f, 4.5f, 0, 0), nullptr);
    const Snapshot running = Snap(*hero, "hero.");
    if (on_owner) {
      EXPECT_NE(running, own);
    }
    ASSERT_TRUE(Entries().contains(std::to_string(r.id)));
    ResumeWithoutTalents();
    // The rebuilt hero is a new object, yet must show the same stats as before the restart: the
    // stored stats already hold the buff's effect, and rebuilding the buff must not add it again.
    EXPECT_EQ(Snap(*hero, "hero."), running);
    ASSERT_TRUE(ends(Bar(), r.id, 3));
    EXPECT_EQ(Snap(*hero, "hero."), own);
    EXPECT_FALSE(Entries().contains(std::to_string(r.id)));
  }
}

}  // namespace
