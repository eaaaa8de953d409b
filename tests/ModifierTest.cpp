// Stat changes recorded by their source and taken back by it, in the real battle scene.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "LevelStart.h"
#include "TestWorld.h"
#include "battle/AttRunLv.h"
#include "battle/Buff.h"
#include "battle/Enemy.h"
#include "battle/Halo.h"
#include "battle/User.h"
#include "core/StaticSave.h"
#include "skills/EnemySkills.h"

namespace {

using battle::Attribute;
using battle::AttRunLv;
using battle::Buff;
using battle::Enemy;
using battle::Halo;
using battle::ModifierSource;
using battle::User;
using platform::Json;

// A fresh account in level 1, its store in `backing`.
struct Battle {
  explicit Battle(std::unique_ptr<platform::Store> backing = platform::MakeMemoryStore(),
                  bool fresh = true)
      : world(RPG_DATA_DIR, std::move(backing)) {
    if (fresh) {
      StartLevel(world);
    } else {
      world.Enter("Att");
      world.Frames(3);
    }
  }
  User& hero() const { return *world.Find("Bottom")->Get<User>(); }
  User& mer() const { return *world.Find("Users/Mer")->Get<User>(); }
  Enemy& slot(int i) const { return *world.Find("Y" + std::to_string(i) + "/Enemy")->Get<Enemy>(); }
  platform::Node* Bar() const { return hero().BuffRow(); }
  // A second player-side unit that keeps nothing in the store.
  Attribute& Twin() {
    platform::Node* n = world.engine->Scene()->AddChild(std::make_unique<platform::Node>("Twin"));
    Attribute* twin = n->Add<Attribute>();
    twin->call_type = 1;
    return *twin;
  }
  TestWorld world;
};

// Every stat of a unit a source can change, with its effective values. The skill level bonuses
// are listed by value: a bonus taken back to 0 is no bonus.
using Snapshot = std::map<std::string, double>;
Snapshot Snap(const Attribute& u) {
  Snapshot m;
  const std::pair<const char*, double> fields[] = {
      {"att", u.att},
      {"def", u.def},
      {"max_life", u.max_life},
      {"max_neng", u.max_neng},
      {"add_att", u.add_att},
      {"add_def", u.add_def},
      {"add_max_life", u.add_max_life},
      {"vulnerability", u.vulnerability},
      {"treat", u.treat},
      {"gold", u.gold},
      {"mf", u.mf},
      {"exp", u.exp},
      {"money", u.money},
      {"combo", u.combo},
      {"five_neng", u.five_neng},
      {"five_life", u.five_life},
      {"att_life", u.att_life},
      {"reduce", u.reduce},
      {"max_reduce", u.max_reduce},
      {"fatal_att", u.fatal_att},
      {"overwhelming", u.overwhelming},
      {"dodge", u.dodge},
      {"att_per", u.att_per},
      {"def_per", u.def_per},
      {"life_per", u.life_per},
      {"neng_per", u.neng_per},
      {"effective1", u.GetMaxAttr(1)},
      {"effective2", u.GetMaxAttr(2)},
      {"effective3", u.GetMaxAttr(3)},
      {"effective4", u.GetMaxAttr(4)},
  };
  for (const auto& [k, v] : fields) m[k] = v;
  for (int i = 1; i <= 4; ++i) {
    m["res" + std::to_string(i)] = u.Resistance(i);
    m["max_res" + std::to_string(i)] = u.MaxResistance(i);
    m["ordinary_res" + std::to_string(i)] = (&u.ordinary_res1)[i - 1];
  }
  for (const auto& [k, v] : u.add_skill.items()) {
    if (v.is_number() && v.get<double>() != 0) m["add_skill." + k] = v.get<double>();
    if (v.is_object())
      for (const auto& [id, n] : v.items())
        if (n.is_number() && n.get<double>() != 0) m["add_skill." + k + "." + id] = n.get<double>();
  }
  return m;
}

struct Change {
  int code;
  float amount;
  int id;
};

// Three sources over a spread of codes: whole fields with fractions (the whole part goes both
// ways), real fields, the four-field codes and the skill level bonuses with their skill id.
// Real amounts are exact in binary, so "exactly" can mean equality.
const std::vector<Change> kSources[] = {
    {{1, 7.9f, 0}, {13, 2.5f, 0}, {25, 4.25f, 0}, {42, 2, 101}, {3, 40, 0}},
    {{1, 12, 0}, {31, 10.5f, 0}, {35, 5, 0}, {43, 1, 101}, {9, -6.7f, 0}, {32, -20, 0}},
    {{13, 0.5f, 0}, {2, -20, 0}, {19, 1, 0}, {15, 33, 0}, {11, 3.5f, 0}, {28, 10, 0}},
};

ModifierSource SourceOf(size_t i) {
  return {ModifierSource::Kind::kBuff, 1000 + i, static_cast<int>(i)};
}

// Adds the chosen sources change by change in turn, so their records interleave.
void AddInterleaved(Attribute& unit, const std::vector<size_t>& which) {
  for (size_t step = 0; step < 6; ++step)
    for (size_t i : which)
      if (step < kSources[i].size()) {
        const Change& c = kSources[i][step];
        unit.AddModifier(SourceOf(i), c.code, c.amount, c.id);
      }
}

TEST(Modifiers, ASourceTakesBackExactlyWhatItAddedOnce) {
  Battle b;
  User& hero = b.hero();
  const Snapshot before = Snap(hero);
  const size_t held = hero.ModifierRecords().size();  // the start's passive slots

  AddInterleaved(hero, {0, 1, 2});
  EXPECT_EQ(hero.ModifierRecords().size(), held + 17);
  EXPECT_EQ(hero.ModifierRecords().Of(SourceOf(1)).size(), 6u);
  EXPECT_EQ(hero.att, static_cast<int>(before.at("att")) + 7 + 12);
  EXPECT_EQ(hero.add_skill["skill_user"]["101"], 2.0);
  EXPECT_EQ(b.world.store->GetInt("att"), hero.att) << "stored as it changes";

  // The middle source goes: what is left is what the other two give on their own.
  const Snapshot all = Snap(hero);
  hero.RemoveModifiers(SourceOf(1));
  const Snapshot without_middle = Snap(hero);
  EXPECT_NE(without_middle, all);
  hero.RemoveModifiers(SourceOf(1));
  EXPECT_EQ(Snap(hero), without_middle) << "a second removal takes nothing";
  hero.RemoveModifiers({ModifierSource::Kind::kAura, 1001, 1});
  EXPECT_EQ(Snap(hero), without_middle) << "another kind with the same numbers is another source";

  // The same two sources alone on another unit change its stats by as much (the effective
  // values are not sums, so they are left out).
  const Json record = {{"att", 120}, {"def", 30}, {"life", 900}, {"neng", 50}};
  Attribute& twin = b.Twin();
  ASSERT_TRUE(twin.Initialization(record, 1));
  const Snapshot twin_before = Snap(twin);
  AddInterleaved(twin, {0, 2});
  auto delta = [](const Snapshot& from, const Snapshot& to) {
    Snapshot d;
    for (const auto& [k, v] : to)
      if (k.rfind("effective", 0) != 0) d[k] = v - (from.count(k) ? from.at(k) : 0);
    for (const auto& [k, v] : from)
      if (k.rfind("effective", 0) != 0 && !to.count(k)) d[k] = -v;
    std::erase_if(d, [](const auto& kv) { return kv.second == 0; });
    return d;
  };
  EXPECT_EQ(delta(before, without_middle), delta(twin_before, Snap(twin)));

  hero.RemoveModifiers(SourceOf(2));
  hero.RemoveModifiers(SourceOf(0));
  EXPECT_EQ(Snap(hero), before);
  EXPECT_EQ(hero.ModifierRecords().size(), held);

  // What a resume reads back from the store is what was there before.
  Attribute& reread = b.Twin();
  reread.wtype = 1;
  reread.RestoreStats();
  EXPECT_EQ(Snap(reread), before);

  // A new start of the stats leaves nothing for an old source to take.
  hero.AddModifier(SourceOf(0), 1, 50);
  ASSERT_TRUE(hero.Initialization(record, 1));
  const Snapshot fresh = Snap(hero);
  hero.RemoveModifiers(SourceOf(0));
  EXPECT_EQ(Snap(hero), fresh);
}

TEST(Modifiers, ARefreshedBuffKeepsOneSetOfRecords) {
  Battle b;
  User& hero = b.hero();
  hero.tal = {{"35", 3}};  // the buff's resistances: 2 + 2 × 3
  const Snapshot before = Snap(hero);
  const size_t held = hero.ModifierRecords().size();  // the start's passive slots
  Buff* rage = Buff::BuffAdd(27, 5, 3, b.Bar(), nullptr, &hero, 3, 9.5f, 0, 0, 0);
  ASSERT_NE(rage, nullptr);
  const size_t records = hero.ModifierRecords().Of(rage->Source()).size();
  EXPECT_EQ(records, 3u);
  const Snapshot started = Snap(hero);
  EXPECT_EQ(started.at("res2"), before.at("res2") + 8);

  EXPECT_EQ(Buff::BuffAdd(27, 5, 3, b.Bar(), nullptr, &hero, 5, 20, 0, 0, 0), rage);
  EXPECT_EQ(rage->ceng, 5);
  EXPECT_EQ(hero.ModifierRecords().Of(rage->Source()).size(), records);
  EXPECT_EQ(Snap(hero), started);

  Buff* curse = Buff::BuffAdd(507, 10, 2, b.Bar(), nullptr, &hero, 0, 2, 0, 0, 0);
  Buff::BuffAdd(507, 10, 2, b.Bar(), nullptr, &hero, 0, 3, 0, 0, 0);
  EXPECT_EQ(curse->ceng, 5);
  EXPECT_EQ(hero.ModifierRecords().Of(curse->Source()).size(), 1u);

  rage->Die();
  curse->Die();
  EXPECT_EQ(Snap(hero), before);
  EXPECT_EQ(hero.ModifierRecords().size(), held);
}

// The auras an enemy raises and the debuffs it carries leave with it, however it leaves.
TEST(Modifiers, NothingOfAnEnemyOutlastsItsDeathOrReplacement) {
  Battle b;
  Halo& halo = *Halo::Instance;
  auto quiet = [&] {
    EXPECT_FLOAT_EQ(halo.user_def_per, 0);
    EXPECT_FLOAT_EQ(halo.user_resistance4, 0);
    EXPECT_EQ(halo.ModifierRecords().size(), 0u);
  };
  const int hero_def = b.hero().GetMaxAttr(4);
  auto raise = [&](Enemy& e) {
    skills::StaticEnemySkill::RaiseAura(e, 543, 50);
    skills::StaticEnemySkill::RaiseAura(e, 553, 10);
    Buff::BuffAdd(40, 4, 2, e.DeBuffRow(), &e, &b.hero(), 9, 25, 0, 0, 1);
    EXPECT_EQ(e.ModifierRecords().size(), 1u);
  };

  // A kill: withdrawn by the death routine.
  Enemy& killed = b.slot(1);
  raise(killed);
  EXPECT_LT(b.hero().GetMaxAttr(4), hero_def);
  killed.GetInjury(killed.life + 1000, 6, 1, nullptr);
  b.world.Seconds(0.6);
  quiet();
  EXPECT_EQ(b.hero().GetMaxAttr(4), hero_def);
  EXPECT_EQ(killed.ModifierRecords().size(), 0u);

  // A replacement of a living enemy: retired first.
  AttRunLv& run = *AttRunLv::Instance;
  Enemy& replaced = b.slot(2);
  raise(replaced);
  run.AddEnemy(run.GetEnemy(run.enemys), "Y2", 0);
  quiet();
  EXPECT_EQ(replaced.ModifierRecords().size(), 0u);

  // A slot filled again while its enemy's death is still pending: the new enemy starts clean.
  Enemy& dying = b.slot(3);
  raise(dying);
  dying.GetInjury(dying.life + 1000, 6, 1, nullptr);
  ASSERT_EQ(dying.isoverdie, 1);
  run.AddEnemy(run.GetEnemy(run.enemys), "Y3", 0);
  quiet();
  EXPECT_EQ(dying.ModifierRecords().size(), 0u);
  b.world.Seconds(0.6);
  quiet();
}

// A companion's buff in the hero's bar ends after the companion came back anew: it takes nothing
// from the new one.
TEST(Modifiers, ABuffOutlivingItsOwnersNewStartTakesNothing) {
  Battle b;
  User& mer = b.mer();
  const float dodge = mer.dodge;
  Buff* guard = Buff::BuffAdd(33, 313, 3, b.Bar(), nullptr, &mer, 10, 12, 0, 0, 0);
  ASSERT_NE(guard, nullptr);
  EXPECT_FLOAT_EQ(mer.dodge, dodge + 12);
  mer.MerDieTime(1);
  const Json save = *core::StaticSave::Peek(*b.world.store);
  AttRunLv::Instance->CreateMerRun(mer, save, 1);
  const Snapshot revived = Snap(mer);
  guard->Die();
  EXPECT_EQ(Snap(mer), revived);
}

// The hero keys a resume reads, as the store holds them.
std::map<std::string, std::string> StoredHero(const platform::Store& store) {
  std::map<std::string, std::string> m;
  for (const char* k : {"att", "def", "add_att", "add_def", "vulnerability", "treat", "combo"})
    m[k] = std::to_string(store.GetInt(k));
  for (const char* k : {"fatal_att", "add_life", "dodge", "reduce", "att_per", "def_per",
                        "life_per", "resistance1", "resistance2", "resistance3", "resistance4"})
    m[k] = store.GetString(k);
  return m;
}

TEST(Modifiers, AResumedBuffTakesBackExactlyWhatItsStartAdded) {
  TempData dir;
  const std::string path = dir.Root() + "/save.db";
  Snapshot before;
  std::map<std::string, std::string> stored_before;
  Json entries;
  {
    Battle b(platform::OpenSqliteStore(path));
    User& hero = b.hero();
    hero.tal = {{"35", 3}};
    hero.Persist("tal");
    before = Snap(hero);
    stored_before = StoredHero(*b.world.store);
    Buff::BuffAdd(27, 5, 3, b.Bar(), nullptr, &hero, 3, 9.5f, 0, 0, 0);
    Buff::BuffAdd(528, 6, 3, b.Bar(), nullptr, &hero, 2, 0, 0, 0, 0);   // half the defence of now
    Buff::BuffAdd(550, 7, 3, b.Bar(), nullptr, &hero, 3, 30, 0, 0, 0);  // 30 % of the attack
    Buff::NegativeBuff(b.Bar(), 3);
    // Defence and talents change before the end: the ends still take back what the starts gave.
    hero.AddAttr(2, 40);
    entries = Json::parse(b.world.store->GetString(Buff::kStoreKey));
    ASSERT_EQ(entries.size(), 3u);
  }

  Battle resumed(platform::OpenSqliteStore(path), false);
  User& hero = resumed.hero();
  ASSERT_EQ(resumed.world.store->GetInt("isrun"), 1);
  hero.tal = Json::object();
  size_t held = 0;
  for (const Json& slot : Json::parse(resumed.world.store->GetString("skill")))
    held += slot.value("undo", Json::array()).size();
  for (const auto& [id, entry] : entries.items()) {
    Buff* b = Buff::Find(resumed.Bar(), std::stoi(id));
    ASSERT_NE(b, nullptr) << id;
    EXPECT_EQ(b->ceng, entry["ceng"]);
    EXPECT_EQ(hero.ModifierRecords().Of(b->Source()).size(), entry["undo"].size()) << id;
  }
  EXPECT_EQ(Json::parse(resumed.world.store->GetString(Buff::kStoreKey)), entries)
      << "the resume writes the entries as they were";
  for (int turn = 0; turn < 3; ++turn) Buff::NegativeBuff(resumed.Bar(), 3);
  EXPECT_TRUE(Buff::List(resumed.Bar()).empty());
  EXPECT_EQ(hero.ModifierRecords().size(), held) << "only the passive slots' own are left";

  hero.AddAttr(2, -40);
  EXPECT_EQ(Snap(hero), before);
  EXPECT_EQ(StoredHero(*resumed.world.store), stored_before);
}

}  // namespace
