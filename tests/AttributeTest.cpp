#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <set>
#include <tuple>

#include "TestWorld.h"
#include "battle/Attribute.h"
#include "battle/FloatText.h"
#include "battle/SkillHooks.h"
#include "core/Tool.h"
#include "platform/Widgets.h"
#include "skills/EffectRegistry.h"
#include "skills/SkillEngine.h"

using battle::Attribute;
using platform::Json;
using platform::Node;

namespace {

// "Bottom" is the node Spawn uses for the hero, so it carries the "Txt" node for floating texts
// and the whole shield bar. SetUp waits for the "Tool" component, and no test starts without it.
const char* kScene = R"({"root": {"name": "Root", "children": [
  {"name": "Tool", "components": [{"component": "Tool"}]},
  {"name": "Prompt", "shown": false}, {"name": "Load", "shown": false},
  {"name": "Bottom", "children": [{"name": "Txt"},
    {"name": "Shield", "children": [
      {"name": "Fill", "components": [{"component": "Image"}]},
      {"name": "Fill2", "components": [{"component": "Image"}]},
      {"name": "Num", "components": [{"component": "Label"}]}]}]}
]}})";

// Skill rows the pipeline reads: 9/555 chance immunity, 4 thorns, 13 shield cap, 67 overheal
// to shield, 324 frost reflection, 328 overheal to energy, 323 vulnerability per turn, 514 split
// attack, 515 cooldowns lengthened.
const char* kUser = R"({"skill": {
  "323": {"num": 2, "num_lv": 1}, "514": {"num": 0.5, "num_lv": 0}, "515": {"num": 100, "num_lv": 0},
  "9": {"num": 0, "num_lv": 50}, "555": {"num": 100, "num_lv": 0},
  "4": {"num": 0, "num_lv": 25}, "13": {"num": 0, "num_lv": 1},
  "67": {"num": 0, "num_lv": 0.3}, "324": {"num": 10, "num_lv": 5},
  "328": {"num": 0, "num_lv": 0}}})";

// Remembers every key written, so a test can tell exactly what a change persisted.
class RecordingStore : public platform::Store {
 public:
  // Keys in the order written, repeats included. Tests that only ask which keys were touched copy
  // them into a set.
  std::vector<std::string> writes;
  int64_t GetInt(std::string_view k) const override { return inner_->GetInt(k); }
  std::string GetString(std::string_view k) const override { return inner_->GetString(k); }
  void SetInt(std::string_view k, int64_t v) override {
    writes.emplace_back(k);
    inner_->SetInt(k, v);
  }
  void SetString(std::string_view k, std::string_view v) override {
    writes.emplace_back(k);
    inner_->SetString(k, v);
  }
  bool HasKey(std::string_view k) const override { return inner_->HasKey(k); }
  // Deletions pass through unrecorded, so `writes` tells about set keys only.
  void DeleteKey(std::string_view k) override { inner_->DeleteKey(k); }
  void DeleteAll() override { inner_->DeleteAll(); }
  // Nothing to flush: the inner store lives in memory.
  void Commit() override {}

 private:
  std::unique_ptr<platform::Store> inner_ = platform::MakeMemoryStore();
};

// A unit whose surroundings (aura, skill and buff bars, displays) a test sets by hand.
struct Unit : Attribute {
  battle::AuraModifiers aura;
  // An id missing from one of these maps is answered with nullopt, which means not held. An entry
  // with level 0 would still count as held.
  std::map<int, int> skill_bar;
  std::map<int, float> buff_amount;
  std::map<int, int> buff_layers;
  std::vector<std::tuple<int, int, int>> taken;  // hits through the damage entry
  std::vector<std::tuple<int, int, int>> ceng;   // buff layer consumption
  // Each entry is id, icon, type and turns. The buff is only noted here and not created.
  std::vector<std::tuple<int, int, int, int>> self_buffs;
  // Count which display a change refreshed: the hero's bar or the unit's own labels.
  int hero_bar = 0, own_labels = 0;

  battle::AuraModifiers Aura() const override { return aura; }
  std::optional<int> SkillBarLevel(int id) const override {
    auto it = skill_bar.find(id);
    return it == skill_bar.end() ? std::nullopt : std::optional<int>(it->second);
  }
  std::optional<float> BuffAmount(int id) const override {
    auto it = buff_amount.find(id);
    return it == buff_amount.end() ? std::nullopt : std::optional<float>(it->second);
  }
  std::optional<int> BuffLayers(int id) const override {
    auto it = buff_layers.find(id);
    return it == buff_layers.end() ? std::nullopt : std::optional<int>(it->second);
  }
  // Noted only: the entry in `buff_layers` does not go down, so a second hit would meet the same
  // layers again.
  void BuffAddCeng(int id, int num, int ctype) override { ceng.emplace_back(id, num, ctype); }
  void BuffSelf(int id, int ico, int type, int turns) override {
    self_buffs.emplace_back(id, ico, type, turns);
  }
  int DamageEntry(int a, int t, int f) override {
    // Noted first and then carried out, so a reflected hit shows up in `taken` and also costs
    // life.
    taken.emplace_back(a, t, f);
    return Attribute::DamageEntry(a, t, f);
  }
  void ShowHeroBar() override { ++hero_bar; }
  void RefUser() override { ++own_labels; }
};

// Gives each test a new world with the scene "T" entered and the tables loaded. Tests get their
// units from Spawn and move time on through `world`, by frames or by seconds.
class AttributeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data.Write("Scenes/T.json", kScene);
    data.Write("Json/User.json", kUser);
    // These tables are written empty, so the skill values the tests reckon with come from kUser
    // alone.
    for (const char* table : {"Level", "Enemy", "Equip", "Task"})
      data.Write(std::string("Json/") + table + ".json", "{}");
    // The game's own prefab, because FloatingTexts checks how its text rises, fades and goes away.
    data.CopyFromGame("Prefabs/Run/FloatText.json");
    auto backing = std::make_unique<RecordingStore>();
    store = backing.get();
    world = std::make_unique<TestWorld>(data.Root(), std::move(backing));
    world->Enter("T");
    // Loading may take a few frames. The wait ends once userJob is set and gives up after five
    // frames; the assertion below then keeps the test body from running.
    for (int i = 0; i < 5 && !(core::Tool::Instance && core::Tool::Instance->userJob); ++i)
      world->Frames(1);
    ASSERT_TRUE(core::Tool::Instance && core::Tool::Instance->userJob);
  }

  // A unit on its own node. Side 1 with role 0 is the hero on "Bottom".
  Unit* Spawn(int wtype = 2, int call_type = 1, int def = 0) {
    Node* node = nullptr;
    // The hero's node is shared: spawning a second hero in one test adds another Unit to "Bottom",
    // while other units get a node of their own.
    if (wtype == 1 && call_type == 0) {
      node = world->Find("Bottom");
    } else {
      node = world->engine->Scene()->AddChild(std::make_unique<Node>("U" + std::to_string(++n_)));
      node->AddChild(std::make_unique<Node>("Txt"));
    }
    Unit* u = node->Add<Unit>();
    u->started = true;  // as if it came with its scene: it gets its frame updates
    // Both are names of nodes below the unit's own node. Only "Bottom" has a "Shield", so only the
    // hero has a bar to check.
    u->textPositon = "Txt";
    u->shield_bar = "Shield";
    u->call_type = call_type;
    EXPECT_TRUE(
        u->Initialization({{"att", 100}, {"def", def}, {"life", 1000}, {"neng", 30}}, wtype));
    // Set by hand so that each case starts from full life and no energy, whatever Initialization
    // left there.
    u->life = 1000;
    u->neng = 0;
    return u;
  }

  // Texts currently floating above a unit.
  static std::vector<std::string> Texts(Attribute* u) {
    std::vector<std::string> out;
    for (auto& child : u->node()->FindOrNull("Txt")->Children())
      if (!child->Dying())
        if (auto* label = child->GetInChildren<platform::Label>()) out.push_back(label->text());
    return out;
  }
  // Gives a stored value as text, whichever way it was stored. Empty text is taken as the sign of
  // an integer key, so a key that really holds "" comes out as its integer value. "<absent>" tells
  // a key never written from one that holds 0.
  std::string Stored(const std::string& key) const {
    if (!store->HasKey(key)) return "<absent>";
    const std::string text = store->GetString(key);
    return text.empty() ? std::to_string(store->GetInt(key)) : text;
  }

  // Declared before `world` and therefore destroyed after it, so the files outlast the world that
  // was built on them.
  TempData data;
  // Not owned: SetUp moves the store into the world, and this pointer is good only as long as the
  // world lives.
  RecordingStore* store = nullptr;
  std::unique_ptr<TestWorld> world;
  int n_ = 0;
};

// Each case hits a new unit once with `att` points of kind `type`, multiplied by `fatal`, and
// checks the amount returned, the life left and the shield left. The returned amount includes what
// the shield took, so it can be larger than the loss of life.
TEST_F(AttributeTest, DamagePipeline) {
  struct Case {
    const char* name;
    int type, att, fatal;
    std::function<void(Unit&)> setup;
    int dealt, life_after;
  };
  // Four different values, so that a kind which reads the wrong resistance gives a wrong number.
  // Defence 500 would cut the hit to a tenth if it counted for these kinds.
  auto res = [](Unit& u) {
    u.resistance1 = 10, u.resistance2 = 20, u.resistance3 = 30, u.resistance4 = 40;
    u.def = 500;
  };
  // Order and rounding show in the numbers. Defence 30 leaves 70 of 100, and reduction 20.7 counts
  // as 20 percent, so 56 arrive. Reduction and resistance stop at 75 unless their maximum is
  // raised, so 90 still lets 25 through. A critical 50 becomes 100 first, and vulnerability 10
  // then makes it 110.
  std::vector<Case> cases = {
      {"defence takes at most 90%", 8, 100, 1, [](Unit& u) { u.def = 200; }, 10, 990},
      {"defence, then reduction 20.7 counts 20", 8, 100, 1,
       [](Unit& u) { u.def = 30, u.reduce = 20.7f; }, 56, 944},
      {"reduction capped by max_reduce", 8, 100, 1, [](Unit& u) { u.reduce = 90; }, 25, 975},
      {"raised max_reduce lets more through", 8, 100, 1,
       [](Unit& u) { u.reduce = 90, u.max_reduce = 95; }, 10, 990},
      {"negative reduction adds", 8, 100, 1, [](Unit& u) { u.reduce = -20; }, 120, 880},
      {"negative defence adds to a physical hit", 8, 100, 1, [](Unit& u) { u.def = -40; }, 140,
       860},
      {"pure damage ignores defence", 6, 100, 1, [](Unit& u) { u.def = 40; }, 100, 900},
      {"pure damage takes negative defence, not reduction", 6, 100, 1,
       [](Unit& u) { u.def = -40, u.reduce = 50; }, 140, 860},
      {"lightning uses resistance1", 1, 100, 1, res, 90, 910},
      {"poison uses resistance4", 2, 100, 1, res, 60, 940},
      {"fire uses resistance2", 3, 100, 1, res, 80, 920},
      {"frost uses resistance3", 4, 100, 1, res, 70, 930},
      {"fire capped at max_resistance2", 3, 100, 1, [](Unit& u) { u.resistance2 = 90; }, 25, 975},
      {"raised max_resistance2", 3, 100, 1,
       [](Unit& u) { u.resistance2 = 90, u.max_resistance2 = 95; }, 10, 990},
      {"negative resistance adds", 3, 100, 1, [](Unit& u) { u.resistance2 = -50; }, 150, 850},
      {"nothing after resistance still deals 1", 3, 1, 1, [](Unit& u) { u.resistance2 = 75; }, 1,
       999},
      {"... and 2 when critical", 3, 1, 2, [](Unit& u) { u.resistance2 = 75; }, 2, 998},
      {"critical, then vulnerability", 5, 50, 2, [](Unit& u) { u.vulnerability = 10; }, 110, 890},
      {"vulnerability -100 leaves nothing", 5, 50, 1, [](Unit& u) { u.vulnerability = -100; }, 0,
       1000},
      {"vulnerability below -100 never heals", 5, 50, 1, [](Unit& u) { u.vulnerability = -150; }, 0,
       1000},
      {"player aura resistance is capped too", 3, 100, 1,
       [](Unit& u) { u.wtype = 1, u.resistance2 = 60, u.aura.user_resistance2 = 20; }, 25, 975},
      {"player aura vulnerability", 5, 100, 1,
       [](Unit& u) { u.wtype = 1, u.aura.user_vulnerability = 10; }, 110, 890},
      {"player aura defence percent", 8, 100, 1,
       [](Unit& u) { u.wtype = 1, u.def = 30, u.aura.user_def_per = 100; }, 40, 960},
      {"an enemy ignores the player auras", 3, 100, 1,
       [](Unit& u) {
         // If the player's auras counted here, resistance 70 would leave 30 and vulnerability 50
         // would make that 45. Exactly 50 shows that neither does.
         u.resistance2 = 50, u.aura.user_resistance2 = 20, u.aura.user_vulnerability = 50;
       },
       50, 950},
      {"enemy aura defence percent", 8, 100, 1,
       [](Unit& u) { u.def = 30, u.aura.enemy_def_per = 100; }, 40, 960},
      {"shield takes what it can", 5, 50, 1, [](Unit& u) { u.shield = 30; }, 50, 980},
      {"shield takes all", 5, 50, 1, [](Unit& u) { u.shield = 100; }, 50, 1000},
      {"overkill goes below 0", 5, 50, 1, [](Unit& u) { u.life = 10; }, 50, -40},
      {"zero max life still takes the hit", 5, 50, 1, [](Unit& u) { u.max_life = 0; }, 50, 950},
      {"no overflow in the 90% cut", 8, INT_MAX, 1, [](Unit&) {}, INT_MAX, 1000 - INT_MAX},
      {"critical saturates", 5, INT_MAX, 2, [](Unit& u) { u.life = 0; }, INT_MAX, -INT_MAX},
      {"vulnerability saturates", 5, INT_MAX / 2, 1,
       [](Unit& u) { u.vulnerability = 300, u.life = -5; }, INT_MAX, INT_MIN}};
  // Types 5, 7 and 9..13 meet neither defence nor resistance.
  for (int t : {5, 7, 9, 10, 11, 12, 13})
    cases.push_back({"other physical kinds", t, 100, 1,
                     [](Unit& u) {
                       // Either protection alone would halve the hit of 100, so full damage shows
                       // that neither was used.
                       u.def = 50,
                       u.resistance1 = u.resistance2 = u.resistance3 = u.resistance4 = 50;
                     },
                     100, 900});
  for (const Case& c : cases) {
    Unit* u = Spawn();
    c.setup(*u);
    // Read after the setup, because some cases give the unit a shield there.
    const int shield_before = u->shield;
    EXPECT_EQ(u->Injury(c.att, c.type, c.fatal, nullptr, nullptr), c.dealt)
        << c.name << " (type " << c.type << ")";
    EXPECT_EQ(u->life, c.life_after) << c.name;
    // The shield loses as much as was dealt, down to 0: a shield of 30 against 50 is used up, and
    // the other 20 cost life.
    EXPECT_EQ(u->shield, std::max(0, shield_before - c.dealt)) << c.name;
  }
}

// Covers three ways for a hit to do nothing: immunity markers, immunity by talent, and dodging. A
// hit without effect returns 0, which a hit swallowed by a shield does not, and the tests below
// rely on that difference.
TEST_F(AttributeTest, ImmunityAndDodge) {
  // Markers: any entry makes one family of kinds harmless, with "免疫".
  Unit* u = Spawn();
  // The physical marker covers kinds 5 to 13 and the magic one kinds 1 to 4, so each loop also
  // checks where the two families meet.
  u->physical_immunity["73"] = 1;
  for (int t = 5; t <= 13; ++t) EXPECT_EQ(u->Injury(100, t, 2, nullptr, nullptr), 0) << t;
  for (int t = 1; t <= 4; ++t) EXPECT_GT(u->Injury(100, t, 1, nullptr, nullptr), 0) << t;
  Unit* m = Spawn();
  m->magic_immunity["558"] = 1;
  for (int t = 1; t <= 4; ++t) EXPECT_EQ(m->Injury(100, t, 1, nullptr, nullptr), 0) << t;
  EXPECT_EQ(m->Injury(100, 8, 1, nullptr, nullptr), 100);
  EXPECT_EQ(m->life, 900);
  // Texts follow one another 0.1 s apart, so the fifth is out after 0.5 s, and the first, which
  // lasts 0.8 s, is still there.
  world->Seconds(0.6);
  EXPECT_EQ(Texts(m), (std::vector<std::string>{"免疫", "免疫", "免疫", "免疫", "-100"}));

  // Chance immunity by talent 9 (level 2 → 100 %) or 555 (100 %); the shield is not touched
  // and thorns do not answer a hit that did nothing.
  struct Case {
    Json tal;
    bool immune;
  };
  // Talent 9 at level 0 is worth 0 percent and never makes a hit immune, which leaves the decision
  // to 555 where that is held too.
  const Case chance[] = {{{{"9", 2}}, true},
                         {{{"9", 0}, {"555", 1}}, true},
                         {{{"9", 0}}, false},
                         {{{"555", 1}, {"4", 2}}, true}};
  for (const Case& c : chance) {
    Unit* hero_side = Spawn(1, 1);
    Unit* attacker = Spawn();
    hero_side->tal = c.tal;
    hero_side->shield = 40;
    const int dealt = hero_side->Injury(100, 8, 1, attacker, nullptr);
    EXPECT_EQ(dealt, c.immune ? 0 : 100) << c.tal.dump();
    EXPECT_EQ(hero_side->shield, c.immune ? 40 : 0) << c.tal.dump();
    // Without immunity the shield takes 40 of the 100 and the other 60 cost life.
    EXPECT_EQ(hero_side->life, c.immune ? 1000 : 940) << c.tal.dump();
    // Only the last case holds thorns, and its hit is immune, so the attacker is never struck
    // back.
    EXPECT_TRUE(attacker->taken.empty()) << c.tal.dump();
  }

  // Dodge is capped at 90: 150 dodges nine hits in ten, never all of them.
  for (auto [chance_pct, lo, hi] : {std::tuple{150.0f, 0.87, 0.93}, {50.0f, 0.46, 0.54}}) {
    Unit* d = Spawn();
    d->dodge = chance_pct;
    // Enough for all 3000 hits of 10, so that no landed hit reaches the life and the unit stays
    // alive through the loop.
    d->shield = 1 << 30;
    int dodged = 0;
    // With this many rolls the share of dodges spreads by about half a point around 90 percent and
    // by about one point around 50. The limits of 3 and 4 points therefore leave ample room for
    // chance.
    const int n = 3000;
    // A landed hit returns 10 even though the shield takes it, so 0 can only mean a dodge.
    for (int i = 0; i < n; ++i) dodged += d->Injury(10, 8, 1, nullptr, nullptr) == 0;
    EXPECT_GT(dodged, lo * n) << chance_pct;
    EXPECT_LT(dodged, hi * n) << chance_pct;
    EXPECT_EQ(d->life, 1000);  // the shield absorbed every landed hit
  }
}

// Checks what a hit sends back to the attacker and what other absorbers than the shield take from
// it. `taken` holds amount, kind and multiplier of each blow sent back, in the order they came.
TEST_F(AttributeTest, ReactionsToAHit) {
  // The hero reflects frost by skill 324 (level 2: 10 + 5 × 2 = 20 %) and fire by buff 340.
  Unit* hero = Spawn(1, 0);
  Unit* foe = Spawn();
  hero->skill_bar[324] = 2;
  // The amount is cut and not rounded, so 7.9 strikes back with 7.
  hero->buff_amount[340] = 7.9f;
  EXPECT_EQ(hero->Injury(100, 8, 1, foe, nullptr), 100);
  // Frost is kind 4 and fire kind 3. The order is pinned too: the answer of 324 comes before that
  // of 340.
  EXPECT_EQ(foe->taken, (std::vector<std::tuple<int, int, int>>{{20, 4, 1}, {7, 3, 1}}));
  EXPECT_EQ(foe->life, 1000 - 20 - 7);

  // A companion does not reflect, but thorns (talent 4 level 2 → 50 %) answer what passes the
  // shield: 50 − 30 = 20 → 10 pure damage.
  Unit* mate = Spawn(1, 1);
  mate->skill_bar[324] = 2;
  mate->tal["4"] = 2;
  mate->shield = 30;
  Unit* foe2 = Spawn();
  EXPECT_EQ(mate->Injury(50, 8, 1, foe2, nullptr), 50);
  EXPECT_EQ(foe2->taken, (std::vector<std::tuple<int, int, int>>{{10, 6, 1}}));
  // Life pays only the 20 points that passed the shield.
  EXPECT_EQ(mate->life, 980);
  // Fully absorbed: nothing passes, nothing is reflected.
  mate->shield = 100;
  EXPECT_EQ(mate->Injury(50, 8, 1, foe2, nullptr), 50);
  // Still the one blow from the hit before.
  EXPECT_EQ(foe2->taken.size(), 1u);

  // An enemy's absorbing layers (buff 1, 30 layers) take their share and are consumed.
  Unit* enemy = Spawn();
  enemy->buff_layers[1] = 30;
  // Unlike a shield, absorbing layers lower the returned amount: 50 less 30 layers is 20.
  EXPECT_EQ(enemy->Injury(50, 8, 1, nullptr, hero), 20);
  EXPECT_EQ(enemy->life, 980);
  // The layers are told the whole hit of 50 and not the 30 they could take.
  EXPECT_EQ(enemy->ceng, (std::vector<std::tuple<int, int, int>>{{1, 50, 2}}));
}

// The parts build on each other. The hero's own overheal leaves a shield of 9, the companion's
// makes it 10, and the tests of the cap and the bar go on from there. Reordering them changes the
// expected numbers.
TEST_F(AttributeTest, HealingShieldAndBar) {
  // Heal 100 with +50 % on a unit 40 below its maximum: shows +150, stops at the maximum.
  Unit* u = Spawn();
  u->treat = 50;
  u->life = 960;
  u->Treatment(100);
  EXPECT_EQ(u->life, 1000);
  world->Seconds(0.2);
  EXPECT_EQ(Texts(u), std::vector<std::string>{"<color=#30E524>+150</color>"});
  // Nothing to heal shows nothing.
  u->treat = -100;
  // Away from the maximum, so that a heal which wrongly happened would show in the life.
  u->life = 500;
  u->Treatment(100);
  EXPECT_EQ(u->life, 500);

  // The hero's overheal goes to energy first (skill 328), the rest to shield (talent 67 at level
  // 3: 0.3 × 3 in single precision is 0.90000004, so 1000 excess → 9, not 8).
  Unit* hero = Spawn(1, 0);
  hero->skill_bar[328] = 1;
  hero->tal["67"] = 3;
  hero->neng = 20;  // room for 10 more
  hero->life = 500;
  // Of 1510 points 500 fill the life and 10 the energy. The 1000 left over give 0.9 percent as
  // shield, which is 9.
  hero->Treatment(1510);
  EXPECT_EQ(hero->neng, 30);
  EXPECT_EQ(hero->shield, 9);
  EXPECT_EQ(hero->life, 1000);
  EXPECT_EQ(Stored("shield"), "9");
  EXPECT_EQ(Stored("neng"), "30");
  // A companion's overheal shields the hero; at least 1.
  Unit* mate = Spawn(1, 1);
  mate->tal["67"] = 1;
  mate->Treatment(1);  // life was full: excess 1 → 0.3 % of it → at least 1
  EXPECT_EQ(hero->shield, 10);
  EXPECT_EQ(mate->shield, 0);

  // Shield cap is the maximum life, doubled by talent 13; the bar shows the part above it red.
  hero->ShieldHandle(5000, 2);
  EXPECT_EQ(hero->shield, 1000);
  hero->tal["13"] = 1;
  hero->ShieldHandle(5000, 2);
  EXPECT_EQ(hero->shield, 2000);
  hero->ShieldHandle(500, 1);
  EXPECT_EQ(hero->shield, 1500);
  Node* bar = world->Find("Bottom/Shield");
  EXPECT_TRUE(bar->Shown());
  // The shield of 1500 stands against a maximum life of 1000, so the first bar is full and the
  // second shows the other 500 as a half.
  EXPECT_FLOAT_EQ(bar->FindOrNull("Fill")->Get<platform::Image>()->fill(), 1.0f);
  EXPECT_FLOAT_EQ(bar->FindOrNull("Fill2")->Get<platform::Image>()->fill(), 0.5f);
  EXPECT_EQ(bar->FindOrNull("Num")->Get<platform::Label>()->text(), "1500");
  // Taking more than there is stops at 0, which also hides the bar and is stored.
  hero->ShieldHandle(99999, 1);
  EXPECT_EQ(hero->shield, 0);
  EXPECT_FALSE(bar->Shown());
  EXPECT_EQ(Stored("shield"), "0");

  // Zero maximum life: no shield room, no division by zero anywhere.
  Unit* z = Spawn();
  z->max_life = 0;
  z->life = 0;
  z->ShieldHandle(10, 2);
  EXPECT_EQ(z->shield, 0);
  EXPECT_EQ(z->GetMinLife(), 0.0f);
  z->Treatment(10);
  EXPECT_EQ(z->life, 0);
  EXPECT_EQ(Attribute::ShieldFills(10, 0), (std::pair<float, float>{0, 0}));
  // 300 of 1000 fill 0.3 of the first bar and leave the second empty.
  EXPECT_EQ(Attribute::ShieldFills(300, 1000), (std::pair<float, float>{0.3f, 0}));
  EXPECT_EQ(Attribute::Fill(5, 0), 0.0f);
  u->life = 250;
  // GetMinLife gives the share of life left, here 250 of 1000.
  EXPECT_FLOAT_EQ(u->GetMinLife(), 0.25f);
}

// Each case applies one AddAttr code to a new hero and checks the field, the stored text and the
// full set of keys written, so a write to a wrong extra key fails too. Amounts with a fraction
// show which stats are whole numbers: 2.9 adds 2 to the attack, while fatal_att keeps 2.5.
TEST_F(AttributeTest, AddAttrCodes) {
  using Get = std::function<double(const Unit&)>;
  struct Case {
    int code;
    float num;
    // Names the skill or group whose level bonus grows. Only codes 42 and 43 are given one here.
    int id;
    Get field;
    // The value after the change, including what the unit started with: attack 100 and 2.9 give
    // 102, and a maximum reduction of 75 and 5 give 80.
    double expect;
    // A key is not always named like its field: att_life is stored as "add_life" and money as
    // "jsmoney".
    std::vector<std::pair<std::string, std::string>> stored;
  };
  auto res = [](int i) { return Get([i](const Unit& u) { return u.Resistance(i); }); };
  auto maxres = [](int i) { return Get([i](const Unit& u) { return u.MaxResistance(i); }); };
  // Code 25 raises all four resistances and 35 all four maxima, while 21 to 24 and 38 to 41 raise
  // one each. Reading a single field is enough there, because the stored keys show how many were
  // touched. Amounts below zero are cut towards zero, so -3.5 counts as -3.
  const std::vector<Case> cases = {
      {1, 2.9f, 0, [](const Unit& u) { return u.att; }, 102, {{"att", "102"}}},
      {2, 2.9f, 0, [](const Unit& u) { return u.def; }, 2, {{"def", "2"}}},
      {3, 10, 0, [](const Unit& u) { return u.max_life; }, 1010, {{"max_life", "1010"}}},
      {4, 5, 0, [](const Unit& u) { return u.max_neng; }, 35, {{"max_neng", "35"}}},
      {5, 2.5f, 0, [](const Unit& u) { return u.fatal_att; }, 2.5, {{"fatal_att", "2.5"}}},
      {6, 5, 0, [](const Unit& u) { return u.max_reduce; }, 80, {{"max_reduce", "80"}}},
      {7, 20.7f, 0, [](const Unit& u) { return u.reduce; }, 20.7f, {{"reduce", "20.7"}}},
      {8, 10, 0, [](const Unit& u) { return u.vulnerability; }, 10, {{"vulnerability", "10"}}},
      {9, 7, 0, [](const Unit& u) { return u.add_att; }, 7, {{"add_att", "7"}}},
      {10, -3.5f, 0, [](const Unit& u) { return u.add_def; }, -3, {{"add_def", "-3"}}},
      {11, 1.5f, 0, [](const Unit& u) { return u.att_life; }, 1.5, {{"add_life", "1.5"}}},
      {12, 3, 0, [](const Unit& u) { return u.overwhelming; }, 3, {{"overwhelming", "3"}}},
      {13, 2.5f, 0, [](const Unit& u) { return u.dodge; }, 2.5, {{"dodge", "2.5"}}},
      {14, 50, 0, [](const Unit& u) { return u.treat; }, 50, {{"treat", "50"}}},
      {15, 100, 0, [](const Unit& u) { return u.add_max_life; }, 100, {{"add_max_life", "100"}}},
      {16, 4, 0, [](const Unit& u) { return u.gold; }, 4, {{"gold", "4"}}},
      {17, 25, 0, [](const Unit& u) { return u.mf; }, 25, {{"mf", "25"}}},
      {18, 10, 0, [](const Unit& u) { return u.exp; }, 10, {{"exp", "10"}}},
      {19,
       1,
       0,
       [](const Unit& u) { return u.add_skill["skill_all"].get<double>(); },
       1,
       {{"add_skill", R"({"skill_all":1.0})"}}},
      {20, 10, 0, [](const Unit& u) { return u.money; }, 10, {{"jsmoney", "10"}}},
      {21, 5, 0, res(1), 5, {{"resistance1", "5"}}},
      {22, 5, 0, res(2), 5, {{"resistance2", "5"}}},
      {23, 5, 0, res(3), 5, {{"resistance3", "5"}}},
      {24, 5, 0, res(4), 5, {{"resistance4", "5"}}},
      {25,
       7.5f,
       0,
       res(3),
       7.5,
       {{"resistance1", "7.5"},
        {"resistance2", "7.5"},
        {"resistance3", "7.5"},
        {"resistance4", "7.5"}}},
      {26, 15, 0, [](const Unit& u) { return u.combo; }, 15, {{"combo", "15"}}},
      {27, 10, 0, [](const Unit& u) { return u.ordinary_res1; }, 10, {{"ordinary_res1", "10"}}},
      {28, 10, 0, [](const Unit& u) { return u.ordinary_res2; }, 10, {{"ordinary_res2", "10"}}},
      {29, 10, 0, [](const Unit& u) { return u.ordinary_res3; }, 10, {{"ordinary_res3", "10"}}},
      {30, 10, 0, [](const Unit& u) { return u.ordinary_res4; }, 10, {{"ordinary_res4", "10"}}},
      {31, 12.5f, 0, [](const Unit& u) { return u.att_per; }, 12.5, {{"att_per", "12.5"}}},
      {32, 12.5f, 0, [](const Unit& u) { return u.def_per; }, 12.5, {{"def_per", "12.5"}}},
      {33, 12.5f, 0, [](const Unit& u) { return u.life_per; }, 12.5, {{"life_per", "12.5"}}},
      {34, 12.5f, 0, [](const Unit& u) { return u.neng_per; }, 12.5, {{"neng_per", "12.5"}}},
      {35,
       5,
       0,
       maxres(2),
       80,
       {{"max_resistance1", "80"},
        {"max_resistance2", "80"},
        {"max_resistance3", "80"},
        {"max_resistance4", "80"}}},
      {36, 2, 0, [](const Unit& u) { return u.five_neng; }, 3, {{"five_neng", "3"}}},
      {37, 1.5f, 0, [](const Unit& u) { return u.five_life; }, 1.5, {{"five_life", "1.5"}}},
      {38, 10, 0, maxres(1), 85, {{"max_resistance1", "85"}}},
      {39, 10, 0, maxres(2), 85, {{"max_resistance2", "85"}}},
      {40, 10, 0, maxres(3), 85, {{"max_resistance3", "85"}}},
      {41, 10, 0, maxres(4), 85, {{"max_resistance4", "85"}}},
      {42,
       1,
       101,
       [](const Unit& u) { return u.add_skill["skill_user"]["101"].get<double>(); },
       1,
       {{"add_skill", R"({"skill_user":{"101":1.0}})"}}},
      {43,
       2,
       7,
       [](const Unit& u) { return u.add_skill["skill_user_all"]["7"].get<double>(); },
       2,
       {{"add_skill", R"({"skill_user_all":{"7":2.0}})"}}},
  };
  for (const Case& c : cases) {
    Unit* hero = Spawn(1, 0);
    // Spawning a hero writes his whole block of stats; without this those keys would be taken for
    // writes of AddAttr.
    store->writes.clear();
    hero->AddAttr(c.code, c.num, c.id);
    EXPECT_DOUBLE_EQ(c.field(*hero), c.expect) << "code " << c.code;
    // A set, because a key may be written more than once during one change.
    std::set<std::string> written(store->writes.begin(), store->writes.end());
    std::set<std::string> expected = {"life", "neng"};  // the display refresh stores them
    for (auto& [key, value] : c.stored) {
      expected.insert(key);
      EXPECT_EQ(Stored(key), value) << "code " << c.code;
    }
    EXPECT_EQ(written, expected) << "code " << c.code;
    // One change refreshes the hero's display exactly once.
    EXPECT_EQ(hero->hero_bar, 1) << "code " << c.code;
  }

  // Level bonuses add to what is there; codes outside 1..43 only refresh.
  Unit* hero = Spawn(1, 0);
  hero->AddAttr(19, 1, 0);
  hero->AddAttr(19, 1, 0);
  hero->AddAttr(42, 1, 101);
  hero->AddAttr(42, 2, 101);
  // One object holds all level bonuses, so the two codes have to add to it without losing each
  // other's part.
  EXPECT_EQ(Stored("add_skill"), R"({"skill_all":2.0,"skill_user":{"101":3.0}})");
  for (int code : {0, 44, -1}) {
    store->writes.clear();
    hero->AddAttr(code, 5, 0);
    EXPECT_EQ(std::set<std::string>(store->writes.begin(), store->writes.end()),
              (std::set<std::string>{"life", "neng"}));
  }
  // A companion stores nothing and refreshes its own labels.
  Unit* mate = Spawn(1, 2);
  // Cleared so that the check below sees only what the companion's change would write.
  store->writes.clear();
  mate->AddAttr(1, 5, 0);
  EXPECT_EQ(mate->att, 105);
  EXPECT_TRUE(store->writes.empty());
  EXPECT_EQ(mate->own_labels, 1);

  // 32-bit growth saturates instead of wrapping, also for amounts beyond the int range.
  hero->AddAttr(1, 3e9f, 0);
  EXPECT_EQ(hero->att, INT_MAX);
  hero->AddAttr(1, 10, 0);
  EXPECT_EQ(hero->att, INT_MAX);
  // The attack is at its limit already, so the 10 extra points could only wrap inside the sum that
  // GetMaxAttr makes.
  hero->AddAttr(9, 10, 0);
  EXPECT_EQ(hero->GetMaxAttr(3), INT_MAX);
  // The same at the lower end: the defence stops at INT_MIN, and another -10 must not turn it
  // positive.
  hero->AddAttr(2, -3e9f, 0);
  hero->AddAttr(10, -10, 0);
  EXPECT_EQ(hero->GetMaxAttr(4), INT_MIN);
  // Doubled by the 100 percent below, this is INT_MAX + 19, just beyond the range.
  hero->max_life = INT_MAX / 2 + 10;
  hero->life_per = 100;
  EXPECT_EQ(hero->GetMaxAttr(1), INT_MAX);
  hero->life = INT_MAX;
  hero->treat = 50;
  // Both the heal, raised by half, and its sum with a life already full to the limit go beyond the
  // int range.
  hero->Treatment(INT_MAX);
  EXPECT_EQ(hero->life, INT_MAX);
}

// Types 1 to 4 are life, energy, attack and defence. The flat bonus is added to the base, and the
// percentages, summed up first, are taken of that total and cut. Life: 1100 and 10.5 percent,
// 115.5, give 1215. Attack: 101 and 10 + 5.5 percent, 15.655, give 116. Any other type gives 0.
TEST_F(AttributeTest, EffectiveStats) {
  Unit* u = Spawn(1, 1, 40);
  u->max_life = 1000, u->add_max_life = 100, u->life_per = 10.5f;
  u->max_neng = 30, u->neng_per = -50;
  u->att = 100, u->add_att = 1, u->att_per = 10, u->aura.user_att_per = 5.5f;
  u->add_def = 10, u->def_per = 0, u->aura.user_def_per = 33;
  u->aura.enemy_att_per = 1000;  // not the player side's
  const std::pair<int, int> table[] = {{1, 1100 + 115}, {2, 15}, {3, 101 + 15},
                                       {4, 50 + 16},    {0, 0},  {5, 0}};
  for (auto [type, value] : table) EXPECT_EQ(u->GetMaxAttr(type), value) << type;
  // The same unit now counts as an enemy, so the enemy auras apply and those of the player's side
  // no longer do.
  u->wtype = 2;
  u->aura.enemy_def_per = -50;
  // att_per 10 and the aura's 1000 make 1010 percent of 101, which is 1020 after the cut.
  EXPECT_EQ(u->GetMaxAttr(3), 101 + 10 + 1010);
  // Defence 40 and 10 less the aura's 50 percent.
  EXPECT_EQ(u->GetMaxAttr(4), 25);
  // Resistances are numbered 1 to 4; a number outside that range gives 0.
  EXPECT_EQ(u->ResistanceGet(0), 0.0f);
  EXPECT_EQ(u->ResistanceGet(5), 0.0f);
}

// Follows the hero's numbers into the store and out again: changes are made on one unit, and a
// second unit built from the store alone has to match it. The end checks what is kept out of the
// store and how Initialization treats incomplete records.
TEST_F(AttributeTest, HeroStatsPersistAndComeBack) {
  Unit* hero = Spawn(1, 0);
  // A new hero writes every stat except life, energy and the skill objects.
  std::set<std::string> written(store->writes.begin(), store->writes.end());
  for (const char* key :
       {"att", "def", "max_life", "jsmoney", "add_life", "dodge", "max_reduce", "resistance4",
        "max_resistance1", "tal", "add_skill", "shield", "five_neng", "five_life", "ordinary_res4"})
    EXPECT_TRUE(written.count(key)) << key;
  for (const char* key : {"life", "neng", "passiveSkill", "activeSkill"})
    EXPECT_FALSE(written.count(key)) << key;
  EXPECT_EQ(Stored("max_reduce"), "75");

  hero->AddAttr(13, 2.5f, 0);
  // 75.1 has no exact float, so reading back an equal value shows that the stored text lost no
  // digits.
  hero->AddAttr(6, 0.1f, 0);
  hero->AddAttr(7, 20.7f, 0);
  hero->AddAttr(20, 15, 0);
  hero->AddAttr(43, 1, 9);
  hero->tal["67"] = 3;
  hero->Treatment(5000);  // overheal to shield, life and shield stored
  hero->CacheActiveSkill(hero, "63", {{"rand", 30}, {"type", 2}});
  hero->CachePassiveSkill(hero, "12", {{"rand", 5}, {"lv", 1}});
  // Setting a field does not store it. HeroRef writes life and energy, and the talents need the
  // Persist call below.
  hero->life = 700;
  hero->neng = 12;
  hero->HeroRef();
  hero->Persist("tal");

  // A rebuilt block reads back exactly the same numbers.
  Node* other = world->engine->Scene()->AddChild(std::make_unique<Node>("Again"));
  Unit* back = other->Add<Unit>();
  back->started = true;
  // Takes the place of Initialization: the unit gets nothing but what the store holds.
  back->RestoreStats();
  EXPECT_EQ(back->dodge, hero->dodge);
  EXPECT_EQ(back->max_reduce, hero->max_reduce);  // 75.1 as a float, unrounded
  EXPECT_EQ(back->reduce, hero->reduce);
  EXPECT_EQ(back->money, 15);
  EXPECT_EQ(back->shield, hero->shield);
  // Keeps the comparison above from passing on two zeros.
  EXPECT_GT(back->shield, 0);
  EXPECT_EQ(back->life, 700);
  EXPECT_EQ(back->neng, 12);
  EXPECT_EQ(back->att, 100);
  EXPECT_EQ(back->tal, hero->tal);
  EXPECT_EQ(back->add_skill, hero->add_skill);
  EXPECT_EQ(back->activeSkill, hero->activeSkill);
  EXPECT_EQ(back->passiveSkill, hero->passiveSkill);

  // A companion's skills stay in memory only.
  Unit* mate = Spawn(1, 2);
  store->writes.clear();
  mate->CacheActiveSkill(mate, "60", {{"rand", 10}});
  EXPECT_TRUE(store->writes.empty());
  EXPECT_TRUE(mate->activeSkill.contains("60"));

  // A record without "life" is refused and changes nothing.
  store->writes.clear();
  // The hero still has his dodge of 2.5 from above, which shows below that a refused record resets
  // nothing.
  EXPECT_FALSE(hero->Initialization({{"att", 1}, {"def", 1}}, 1));
  EXPECT_TRUE(store->writes.empty());
  EXPECT_FLOAT_EQ(hero->dodge, 2.5f);
  // Without "neng" the maximum energy is kept.
  EXPECT_TRUE(hero->Initialization({{"att", 1}, {"def", 1}, {"life", 5}}, 1));
  EXPECT_EQ(hero->max_neng, 30);
  // An accepted record starts the stats over, so the dodge gained earlier is gone.
  EXPECT_EQ(hero->dodge, 0.0f);
}

// The times assume 60 frames a second. The frame counts are chosen to fall between two
// appearances: 7 frames are 0.117 s, after the first text at 0.1 s and before the second at 0.2 s.
TEST_F(AttributeTest, FloatingTexts) {
  Unit* u = Spawn();
  auto count = [&] { return Texts(u).size(); };
  // Three texts in one frame appear 0.1 s, 0.2 s and 0.3 s later.
  u->GetAttText("-5", 3);
  u->GetAttText("闪避", 8);
  // A kind without a text form still takes its turn in the queue, but its label stays empty.
  u->GetAttText("x", 99);
  world->Frames(4);  // 0.067 s
  EXPECT_EQ(count(), 0u);
  world->Frames(3);  // 0.117 s
  EXPECT_EQ(count(), 1u);
  world->Frames(6);  // 0.217 s
  EXPECT_EQ(count(), 2u);
  world->Frames(6);  // 0.317 s
  EXPECT_EQ(Texts(u), (std::vector<std::string>{"<color=#E54524>-5</color>", "闪避", ""}));

  // Each rises and fades, and is gone 0.8 s after it appeared.
  Node* first = u->node()->FindOrNull("Txt")->ChildAt(0);
  auto* text = first->Get<battle::FloatText>();
  ASSERT_NE(text, nullptr);
  const float y0 = first->rect().y;
  world->Seconds(0.4);
  // y grows downwards, so a rising text has a smaller y.
  EXPECT_LT(first->rect().y, y0);
  EXPECT_LT(first->Get<platform::Group>()->alpha(), 1.0f);
  // Together with the 0.4 s above this makes 0.9 s, longer than even the last of the three texts
  // lasts.
  world->Seconds(0.5);
  EXPECT_EQ(count(), 0u);

  // The delay runs down with game time, so later texts are not held back.
  EXPECT_LE(u->time_text, 0.0f);
  // With the delay run down, this text waits only the usual 0.1 s, so 7 frames are enough to see
  // it.
  u->GetAttText("-1", 8);
  world->Frames(7);
  EXPECT_EQ(count(), 1u);

  // Colours by kind.
  const std::pair<int, const char*> colours[] = {{1, "<color=#FFF500>a</color>"},
                                                 {2, "<color=#4B8040>a</color>"},
                                                 {4, "<color=#24B2E5>a</color>"},
                                                 {5, "<color=#F89690>a</color>"},
                                                 {6, "<color=#D813FF>a</color>"},
                                                 {7, "<color=#30E524>a</color>"},
                                                 {8, "a"},
                                                 {9, "<color=#00FF00>a</color>"},
                                                 {10, "<color=#4C4CFF>a</color>"},
                                                 {11, "<color=#FF0091>a</color>"},
                                                 {12, "<color=#FF9C00>a</color>"},
                                                 {13, "<color=#C58C72>a</color>"}};
  for (auto [kind, markup] : colours) EXPECT_EQ(Attribute::KindText(kind, "a"), markup) << kind;
  // Nothing at all, which differs from an empty text.
  EXPECT_FALSE(Attribute::KindText(0, "a").has_value());

  // A hit tells how much; a crushing blow its caption; a hidden unit shows nothing.
  Unit* v = Spawn();
  // The caption goes in front of the amount, and the text takes the colour of kind 6.
  v->LifeDel(10, "碾压-");
  EXPECT_EQ(v->life, 990);
  world->Seconds(0.2);
  EXPECT_EQ(Texts(v), std::vector<std::string>{"<color=#D813FF>碾压-10</color>"});
  v->node()->SetShown(false);
  // Hiding the unit suppresses the text but not the damage.
  v->Injury(5, 8, 1, nullptr, nullptr);
  world->Seconds(0.3);
  EXPECT_EQ(v->life, 985);
  // The one text is the earlier caption, about 0.5 s old by now and still within its 0.8 s.
  EXPECT_EQ(Texts(v).size(), 1u);
}

TEST_F(AttributeTest, AnEffectActsOnlyAtItsHook) {
  using battle::Hook;
  struct Case {
    int id;
    Hook home;
    int wtype, call_type;
    std::function<void(Unit&)> hold;
    bool by_striker = false;  // held by the one striking, not by the unit hit
  };
  const Case cases[] = {
      {523, Hook::kOrdinaryAttack, 2, 1, [](Unit& u) { u.tal["523"] = 1; }, true},
      {527, Hook::kOrdinaryAttack, 2, 1, [](Unit& u) { u.tal["527"] = 1; }, true},
      {539, Hook::kOrdinaryAttack, 2, 1, [](Unit& u) { u.tal["539"] = 1; }, true},
      {540, Hook::kOrdinaryAttack, 2, 1, [](Unit& u) { u.tal["540"] = 1; }, true},
      {9, Hook::kHitTaken, 1, 1, [](Unit& u) { u.tal["9"] = 2; }},
      {555, Hook::kHitTaken, 1, 1, [](Unit& u) { u.tal["555"] = 1; }},
      {324, Hook::kHitLanded, 1, 0, [](Unit& u) { u.skill_bar[324] = 2; }},
      {340, Hook::kHitLanded, 1, 0, [](Unit& u) { u.buff_amount[340] = 7.9f; }},
      {1, Hook::kHitLanded, 2, 1, [](Unit& u) { u.buff_layers[1] = 30; }},
      {4, Hook::kShieldAbsorbed, 1, 1, [](Unit& u) { u.tal["4"] = 2; }},
      {520, Hook::kHitSettled, 2, 1,
       [](Unit& u) {
         u.tal["520"] = 1;
         u.life = 1;
       }},
      {328, Hook::kOverheal, 1, 0, [](Unit& u) { u.skill_bar[328] = 1; }},
      {67, Hook::kOverheal, 1, 0, [](Unit& u) { u.tal["67"] = 3; }},
      {13, Hook::kShieldGain, 1, 0, [](Unit& u) { u.tal["13"] = 1; }},
      {323, Hook::kPlayerTurn, 2, 1, [](Unit& u) { u.skill_bar[323] = 2; }, true},
      {514, Hook::kEnemyAttack, 2, 1, [](Unit& u) { u.tal["514"] = 1; }},
      // Fired by its id, whoever holds it.
      {60, Hook::kOnAttack, 1, 0, [](Unit&) {}},
  };
  // These act on the unit classes themselves: EnemyRun.UnitMomentsActOnlyAtTheirHook.
  const int on_real_units[] = {515, 525, 554, 63, 66, 15, 33, 76, 507, 504, 503};
  for (const skills::EffectRow& row : skills::EffectRegistry::Rows())
    EXPECT_TRUE(std::ranges::count(on_real_units, row.id) ||
                std::any_of(std::begin(cases), std::end(cases),
                            [&](const Case& c) { return c.id == row.id; }))
        << "no case for " << row.id;
  for (const Case& c : cases)
    EXPECT_TRUE(std::ranges::any_of(
        skills::EffectRegistry::Rows(),
        [&](const skills::EffectRow& r) { return r.id == c.id && r.hook == c.home; }))
        << "no row " << c.id;

  const Hook hooks[] = {Hook::kOrdinaryAttack, Hook::kHitTaken,   Hook::kHitLanded,
                        Hook::kShieldAbsorbed, Hook::kHitSettled, Hook::kOverheal,
                        Hook::kShieldGain,     Hook::kPlayerTurn, Hook::kEnemyAttack,
                        Hook::kEnemyTurn,      Hook::kOnAttack,   Hook::kRevive,
                        Hook::kDeath};
  skills::SkillEngine& engine = skills::SkillEngine::Instance();
  platform::Random& random = world->engine->random();
  const Json record = {{"num", 50}};
  for (const Case& c : cases) {
    for (Hook hook : hooks) {
      Unit* u = Spawn(c.wtype, c.call_type);
      Unit* foe = Spawn(2, 1, 40);
      c.hold(c.by_striker ? *foe : *u);
      u->neng = 20;
      random.Seed(3);
      battle::HitContext hit{*u, foe, 8, 100, false, 20};
      battle::HealContext heal{*u, 1000, 1000};
      const std::string id = std::to_string(c.id);
      battle::UnitContext moment{*u, foe, id, &record};
      moment.hit = 100;
      engine.OnHit(hook, hit);
      engine.OnHeal(hook, heal);
      engine.OnUnit(hook, moment);
      const uint64_t next = random.Next();
      random.Seed(3);
      const bool drew = next != random.Next();
      // What the effect did, not that it drew: a draw alone is no effect.
      const bool seen = hit.immune || hit.damage != 100 || hit.att_type != 8 ||
                        !foe->taken.empty() || !u->ceng.empty() || heal.excess != 1000 ||
                        heal.cap != 1000 || u->neng != 20 || u->shield != 0 ||
                        !u->self_buffs.empty() || moment.hits != 1 || moment.hit != 100 ||
                        moment.kept || u->vulnerability != 0 || foe->def != 40;
      EXPECT_EQ(seen, hook == c.home) << "id " << c.id << " at hook " << static_cast<int>(hook);
      EXPECT_TRUE(!drew || hook == c.home)
          << "id " << c.id << " drew at hook " << static_cast<int>(hook);
    }
  }
}

TEST_F(AttributeTest, OrdinaryAttackKindFollowsTheTalentHeldLast) {
  // Of the talents that change an ordinary attack's kind, the one last in the striker's talent
  // order decides, whatever the registry's order; other talents change nothing.
  // The player's side knows only frost (523), wherever it stands.
  struct Case {
    Json tal;
    int kind;       // of an enemy
    int hero_kind;  // of the player's side
  };
  // The order of the keys is what is tested, so Json has to keep them as written. With 540 before
  // 523 both sides strike with frost, 4. The other way round an enemy strikes with lightning, 1,
  // while the player's side keeps frost. Kind 8 is the plain attack.
  const Case cases[] = {{Json::object(), 8, 8},
                        {{{"9", 1}}, 8, 8},
                        {{{"523", 1}}, 4, 4},
                        {{{"540", 1}, {"523", 1}}, 4, 4},
                        {{{"523", 1}, {"540", 1}}, 1, 4},
                        {{{"539", 1}, {"9", 1}, {"527", 2}}, 2, 8},
                        {{{"527", 1}, {"539", 1}, {"4", 1}}, 3, 8}};
  for (const Case& c : cases) {
    Unit* striker = Spawn();
    // Striker and target stand on opposite sides, here and for the hero's side below.
    Unit* target = Spawn(1, 1);
    striker->tal = c.tal;
    EXPECT_EQ(striker->OrdinaryKind(*target), c.kind) << c.tal.dump();
    Unit* hero_side = Spawn(1, 1);
    hero_side->tal = c.tal;
    EXPECT_EQ(hero_side->OrdinaryKind(*Spawn()), c.hero_kind) << c.tal.dump();
  }
}

TEST_F(AttributeTest, LowLifeTalentIsSpentOnceAtItsThreshold) {
  // Talent 520 gives its buff when a hit leaves the unit alive at or below a fifth of its
  // maximum life, once: the talent is spent.
  struct Case {
    int life;
    bool given;
  };
  // A fifth of 100 is 20, so 21 just misses and 20 just qualifies. 0 and -5 are at or below it
  // too, but the unit is dead.
  const Case cases[] = {{21, false}, {20, true}, {1, true}, {0, false}, {-5, false}};
  skills::SkillEngine& engine = skills::SkillEngine::Instance();
  for (const Case& c : cases) {
    Unit* u = Spawn();
    u->max_life = 100;
    u->life = c.life;
    u->tal["520"] = 1;
    battle::HitContext hit{*u, nullptr, 8, 10};
    engine.OnHit(battle::Hook::kHitSettled, hit);
    // The same moment once more with the same life: only the spent talent keeps a second buff
    // away.
    engine.OnHit(battle::Hook::kHitSettled, hit);
    // The threshold of 20 rests on this maximum, so a changed formula stops the test here and does
    // not give misleading results.
    ASSERT_EQ(u->GetMaxAttr(1), 100);
    EXPECT_EQ(u->self_buffs.size(), c.given ? 1u : 0u) << c.life;
    // A talent that did not act has to be kept for a later hit.
    EXPECT_EQ(u->HasTal("520"), !c.given) << c.life;
    if (c.given) {
      // Buff 520 with icon 360, type 3, for 3 turns.
      EXPECT_EQ(u->self_buffs[0], std::make_tuple(520, 360, 3, 3));
    }
  }
}

TEST_F(AttributeTest, ImmunityTalentsDrawInTheirOrder) {
  // Each immunity talent held draws once before the dodge roll, until one made the hit immune;
  // an immune hit rolls no dodge. A seed replays a run only while these counts hold.
  struct Case {
    Json tal;
    int draws;
  };
  // Without a talent only the dodge rolls. Talent 9 at level 0 rolls and fails, and then either
  // the dodge or 555 rolls second. At level 2 it is certain and ends the rolling at once, so 555
  // draws nothing.
  const Case cases[] = {{Json::object(), 1},
                        {{{"9", 0}}, 2},
                        {{{"9", 0}, {"555", 1}}, 2},
                        {{{"9", 2}, {"555", 1}}, 1},
                        {{{"555", 1}}, 1}};
  platform::Random& random = world->engine->random();
  for (const Case& c : cases) {
    Unit* u = Spawn(1, 1);
    u->tal = c.tal;
    random.Seed(7);
    u->Injury(100, 8, 1, nullptr, nullptr);
    // The next number marks how far the hit has moved the random source.
    const uint64_t after = random.Next();
    int draws = -1;
    // Counts the draws by replaying them: seed again, draw k times and see whether the same number
    // follows. If none of 0 to 4 fits, `draws` stays -1 and the check fails.
    for (int k = 0; k <= 4 && draws < 0; ++k) {
      random.Seed(7);
      for (int i = 0; i < k; ++i) random.Range(1, 101);
      if (random.Next() == after) draws = k;
    }
    EXPECT_EQ(draws, c.draws) << c.tal.dump();
  }
}

// Shows that the damage, healing and shield code acts on no skill by itself. With no hooks
// installed, talents, skill bar entries and buffs that act in the tests above change nothing, and
// only the plain rules remain.
TEST_F(AttributeTest, WithoutHooksNoSkillActs) {
  struct Uninstalled {
    // Takes the installed hooks before the constructor body clears the pointer. The destructor
    // puts them back however the test ends, so later tests find them again.
    battle::SkillHooks* kept = battle::SkillHooks::installed;
    Uninstalled() { battle::SkillHooks::installed = nullptr; }
    ~Uninstalled() { battle::SkillHooks::installed = kept; }
  } uninstalled;

  // The hero holds every id the pipeline knows; none of them acts.
  Unit* hero = Spawn(1, 0);
  Unit* foe = Spawn();
  hero->tal = {{"555", 1}, {"4", 2}, {"67", 3}, {"13", 1}};
  hero->skill_bar = {{324, 2}, {328, 1}};
  hero->buff_amount[340] = 7.9f;
  hero->shield = 30;
  EXPECT_EQ(hero->Injury(100, 8, 1, foe, nullptr), 100);
  // The shield takes 30 and life pays the other 70. Nothing is immune, although talent 555 is held
  // at 100 percent.
  EXPECT_EQ(hero->life, 930);
  EXPECT_EQ(hero->shield, 0);
  EXPECT_TRUE(foe->taken.empty());

  hero->neng = 20;
  // Only 70 points are missing, so 4930 are left over, yet neither the energy nor the shield gains
  // from them.
  hero->Treatment(5000);
  EXPECT_EQ(hero->life, 1000);
  EXPECT_EQ(hero->neng, 20);
  EXPECT_EQ(hero->shield, 0);
  hero->ShieldHandle(5000, 2);
  // Talent 13 would double this cap to 2000.
  EXPECT_EQ(hero->shield, 1000);

  Unit* enemy = Spawn();
  enemy->buff_layers[1] = 30;
  // The 30 layers take nothing: the full 50 are dealt, and no layer is used up.
  EXPECT_EQ(enemy->Injury(50, 8, 1, nullptr, hero), 50);
  EXPECT_TRUE(enemy->ceng.empty());
}

}  // namespace
