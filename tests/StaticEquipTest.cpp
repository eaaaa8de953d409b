// Item generation against its tables. The expected values come from a twin of the game's random
// source seeded alike: the test replays the same draws through its own copy of each table, so a
// wrong threshold, range end or draw order shows as a mismatch at some seed.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "TestWorld.h"
#include "core/Tool.h"
#include "items/StaticEquip.h"
#include "platform/Random.h"

using items::StaticEquip;
using platform::Json;

namespace {

// The smallest scene these tests need: a Tool component, which SetUp checks through
// Tool::Instance, and hidden Prompt and Load nodes.
const char* kScene = R"({"root": {"name": "Root", "children": [
  {"name": "Tool", "components": [{"component": "Tool"}]},
  {"name": "Prompt", "shown": false, "children": [{"name": "Text", "components": [{"component": "Label"}]}]},
  {"name": "Load", "shown": false}]}})";

// Level scaling in exact integers: x + x * (0.75 (d - 1) + 0.05 (L - 1)), truncated.
int R(int x, int d, int level) {
  // Multiplying the formula by 20 turns 0.75 into 15 and 0.05 into 1, so no rounding occurs before
  // the final cut. R(25, 2, 1) = 25 * 35 / 20 = 43. The 64-bit product keeps a large x from
  // overflowing.
  return static_cast<int>(int64_t{x} * (20 + 15 * (d - 1) + (level - 1)) / 20);
}

// The random source as the game sees it, replayed.
struct Twin {
  explicit Twin(uint64_t seed) : random(seed) {}
  // Range excludes its upper end, so the 1 is added to make high a possible result.
  int Between(int low, int high) { return random.Range(low, high + 1); }
  platform::Random random;
};

// A row covers the rolls above the previous row's upto, up to and including its own.
struct QualityRow {
  int upto, quality;
};
// Out of 10000 rolls, 1 to 5 give quality 6 (0.05 %), 6 to 800 give 5 (7.95 %), 801 to 1500 give 4
// (7 %), and so on down to 50 % for quality 1.
const QualityRow kQualityRows[] = {{5, 6}, {800, 5}, {1500, 4}, {3000, 3}, {5000, 2}, {10000, 1}};

// Expects r of at most 10000; a larger value would run past the last row. A roll of 800 stops at
// row 1, 801 at row 2.
int RowOf(int r) {
  int row = 0;
  while (r > kQualityRows[row].upto) ++row;
  return row;
}

// Codes whose value is a uniform roll between two scaled bounds, divided by `div`.
struct ValueRow {
  std::vector<int> codes;
  int low, high;
  // A double, so that the division keeps tenths: a roll of 7 with div 10 is worth 0.7.
  double div;
};
const ValueRow kValueRows[] = {
    {{4, 15}, 10, 25, 1}, {{5, 7, 11, 12, 13, 14}, 4, 13, 10},
    {{9}, 2, 5, 1},       {{10}, 2, 4, 1},
    {{16, 18}, 1, 3, 1},  {{17}, 3, 15, 1},
    {{20}, 2, 20, 1},     {{21, 22, 23, 24}, 3, 10, 1},
    {{25}, 2, 8, 1},      {{27, 28, 29, 30}, 3, 8, 1},
    {{50}, 100, 250, 1},
};

// Makes the same draws as the game for one code. Codes in the table, 19 and 100 take one draw; 101
// and unknown codes take none, which matters because a surplus draw would shift everything that
// follows.
double ExpectedValue(Twin& twin, int code, int d, int level) {
  for (const ValueRow& row : kValueRows)
    for (int c : row.codes)
      if (c == code) return twin.Between(R(row.low, d, level), R(row.high, d, level)) / row.div;
  // At difficulty 1, level 1 the scaled threshold is 1, so rolls 0 and 1 give 2 and the other 98
  // give 1.
  if (code == 19) return twin.Between(0, 99) > R(1, d, level) ? 1 : 2;
  if (code == 100) {
    const int roll = twin.Between(0, 99);
    // Rolls 0 to 10 give three sockets (11 %), 11 to 30 two (20 %), and 31 to 99 one (69 %).
    return roll <= 10 ? 3 : roll <= 30 ? 2 : 1;
  }
  if (code == 101) return 1;
  return 0;
}

struct PoolRow {
  int upto;
  std::vector<int> codes;
};
// Rolls run from 0 to 999, so the pools have chances of 0.2 %, 7.9 %, 22 % and 69.9 %. A code
// listed several times is likelier by that factor: 9 fills three of the 13 places in the last
// pool.
const PoolRow kPools[] = {{1, {19, 101}},
                          {80, {11, 7, 5, 12, 13, 100}},
                          {300, {20, 16, 50, 14, 18}},
                          {999, {9, 9, 9, 15, 15, 15, 21, 22, 10, 23, 24, 25, 4}}};

// The order of draws is fixed: first the pool, then a 1-based place within it, then whatever the
// value itself needs.
std::pair<int, double> ExpectedEntry(Twin& twin, int d, int level) {
  const int a = twin.Between(0, 999);
  const PoolRow* pool = kPools;
  while (a > pool->upto) ++pool;
  const int code = pool->codes[twin.Between(1, static_cast<int>(pool->codes.size())) - 1];
  return {code, ExpectedValue(twin, code, d, level)};
}

// Member order of a stored item. The check on shipped templates treats the last name apart, since
// "sk" is optional.
const std::vector<std::string> kRecordHead = {"id", "lock", "num", "qu", "extra", "sk"};

// Returns the keys in stored order, which the order checks below rely on.
std::vector<std::string> Keys(const Json& j) {
  std::vector<std::string> out;
  for (const auto& [k, v] : j.items()) out.push_back(k);
  return out;
}

// Random entries of a record beyond entry "1" and the template's fixed ones.
int RandomEntries(const Json& record, const Json& tmpl) {
  // Codes 100 and 101 do not appear under "extra" but as the members "hole" and "suit". They count
  // as random entries unless the template already fixes them.
  const Json spe = tmpl.value("spe", Json::object());
  int n = 0;
  for (const auto& [k, v] : record["extra"].items())
    if (k != "1" && !spe.contains(k)) ++n;
  if (record.contains("hole") && !spe.contains("100")) ++n;
  if (record.contains("suit") && !spe.contains("101")) ++n;
  return n;
}

class StaticEquipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data.Write("Scenes/T.json", kScene);
    // The tables can be empty objects because the tests pass their templates straight to the
    // generator.
    for (const char* table : {"Level", "Enemy", "User", "Equip", "Task"})
      data.Write(std::string("Json/") + table + ".json", "{}");
    world = std::make_unique<TestWorld>(data.Root());
    world->Enter("T");
    world->Frames(1);
    ASSERT_NE(core::Tool::Instance, nullptr);
  }
  void Seed(uint64_t seed) { world->engine->random().Seed(seed); }
  // The next draw of the game's source equals the twin's: both consumed the same draws.
  void ExpectInStep(Twin& twin, const std::string& what) {
    // Takes one more draw from both sources, so reseed before comparing another item.
    EXPECT_EQ(core::Tool::Instance->GetRandom(0, 1 << 30), twin.random.Range(0, 1 << 30))
        << what << ": a different number of draws";
  }
  static Json Template(const char* text) { return Json::parse(text); }

  TempData data;
  std::unique_ptr<TestWorld> world;
};

TEST(StaticEquipRules, SlotNames) {
  const std::pair<int, const char*> table[] = {{1, "鞋子"}, {2, "头盔"}, {3, "戒指"},
                                               {4, "主手"}, {5, "胸甲"}, {6, "副手"},
                                               {0, "鞋子"}, {7, "鞋子"}, {-3, "鞋子"}};
  // Slots outside 1 to 6, such as 0, 7 and -3, get the name of slot 1.
  for (auto [slot, name] : table) EXPECT_EQ(StaticEquip::GetEquipType(slot), name) << slot;
}

TEST_F(StaticEquipTest, LevelScaling) {
  struct Case {
    // A float on purpose: the last two cases depend on the rounding of single precision.
    float x;
    int diff, level;
    const char* run_type;  // nullptr: key absent
    int want;
  };
  // Type "2" triples the level: 10 counts as 30 and 15 as 45, so 60 at difficulty 3 gives 60 * (20
  // + 30 + 44) / 20 = 282. Types "1" and "3" leave the level as it is.
  const Case cases[] = {
      {10, 1, 1, nullptr, 10}, {10, 2, 1, "1", 17},  {25, 2, 1, "1", 43},
      {25, 4, 1, "1", 81},     {10, 2, 10, "1", 22}, {10, 2, 10, "2", 32},  // level 10 as 30
      {10, 1, 10, "2", 24},    {10, 1, 10, "3", 14}, {60, 3, 15, "2", 282},
      {45, 4, 40, "1", 233},   // single precision: the exact value would be 234
      {100, 4, 38, "1", 510},  // and double precision would give 509
  };
  for (const Case& c : cases) {
    // The key is removed if the case has none, otherwise the type of the preceding case would
    // still apply.
    if (c.run_type)
      world->store->SetString("runlv_type", c.run_type);
    else
      world->store->DeleteKey("runlv_type");
    EXPECT_EQ(StaticEquip::GetRandomEntry(c.x, c.diff, c.level), c.want)
        << c.x << " d" << c.diff << " L" << c.level << " " << (c.run_type ? c.run_type : "-");
  }
  // An integer under the text key is not a dungeon run.
  world->store->SetInt("runlv_type", 2);
  // 10 * 29 / 20 cut to 14 is the unlifted result; read as type 2 it would be 24.
  EXPECT_EQ(StaticEquip::GetRandomEntry(10, 1, 10), 14);
}

TEST_F(StaticEquipTest, QualityFollowsTheRollTableAndBounds) {
  // Pairs of maximum and minimum. In {2, 5} they contradict each other, and the minimum wins
  // because it is applied last.
  const std::pair<int, int> bounds[] = {{6, 1}, {3, 1}, {6, 4}, {2, 5}, {4, 4}};
  std::set<int> rows_hit;
  // Quality 6 comes up about once in 2000 rolls, so this many seeds are needed to meet the rarest
  // row, as the final check demands.
  for (uint64_t seed = 0; seed < 20000; ++seed) {
    Twin twin(seed);
    const int r = twin.Between(1, 10000);
    rows_hit.insert(RowOf(r));
    for (auto [max_q, min_q] : bounds) {
      int want = std::min(kQualityRows[RowOf(r)].quality, max_q);
      want = std::max(want, min_q);
      // GetQuality takes a draw, so the source is reset for each pair of bounds to see the same
      // roll again.
      Seed(seed);
      ASSERT_EQ(StaticEquip::GetQuality(max_q, min_q), want)
          << "seed " << seed << " r " << r << " bounds " << max_q << "/" << min_q;
    }
  }
  EXPECT_EQ(rows_hit.size(), std::size(kQualityRows));
}

TEST_F(StaticEquipTest, EntryValuesFollowTheValueTable) {
  // Besides the codes with rules of their own, this adds 1, 2, 26, 31 and 999, which have no range
  // and must yield 0 without a draw.
  std::vector<int> codes = {19, 100, 101, 1, 2, 26, 31, 999};
  for (const ValueRow& row : kValueRows)
    codes.insert(codes.end(), row.codes.begin(), row.codes.end());
  const std::pair<int, int> runs[] = {{1, 1}, {2, 1}, {3, 10}, {4, 15}};
  for (int code : codes)
    for (auto [d, level] : runs)
      for (uint64_t seed = 0; seed < 150; ++seed) {
        Twin twin(seed);
        const double want = ExpectedValue(twin, code, d, level);
        Seed(seed);
        const StaticEquip::Entry got = StaticEquip::GetEntryNum(code, d, level);
        ASSERT_EQ(got.code, code);
        ASSERT_DOUBLE_EQ(got.value, want) << "code " << code << " d" << d << " L" << level;
        // Catches a surplus or missing draw even where the value itself came out right.
        ExpectInStep(twin, "code " + std::to_string(code));
      }
}

TEST_F(StaticEquipTest, RandomEntryFollowsThePoolTable) {
  std::set<int> seen;
  // The first pool has a chance of 2 in 1000, about 12 hits in 6000 seeds, which leaves room for
  // both of its codes to turn up.
  for (uint64_t seed = 0; seed < 6000; ++seed) {
    const int d = 1 + static_cast<int>(seed % 3), level = 1 + static_cast<int>(seed % 15);
    Twin twin(seed);
    const auto [code, value] = ExpectedEntry(twin, d, level);
    Seed(seed);
    const StaticEquip::Entry got = StaticEquip::GetEntry(d, level);
    ASSERT_EQ(got.code, code) << "seed " << seed;
    ASSERT_DOUBLE_EQ(got.value, value) << "seed " << seed;
    seen.insert(code);
  }
  std::set<int> all;
  for (const PoolRow& p : kPools) all.insert(p.codes.begin(), p.codes.end());
  // Fails if a code from the pools is never produced, as well as if a foreign one appears.
  EXPECT_EQ(seen, all);
}

// Long-run frequencies of the rolls against the chances the tables state.
TEST_F(StaticEquipTest, RollFrequencies) {
  // The fixed seed makes the counts repeatable, so the tolerances cannot fail by chance from run
  // to run.
  Seed(20240601);
  const int kRolls = 200000;
  std::map<int, int> quality;
  for (int i = 0; i < kRolls; ++i) ++quality[StaticEquip::GetQuality(6, 1)];
  const std::pair<int, double> q_chance[] = {{1, 50}, {2, 20},   {3, 15},
                                             {4, 7},  {5, 7.95}, {6, 0.05}};
  // Quality 6 is expected about 100 times in 200000 rolls. It gets the narrow tolerance of 0.03
  // points because 0.5 would accept zero hits.
  for (auto [q, pct] : q_chance)
    EXPECT_NEAR(100.0 * quality[q] / kRolls, pct, pct < 1 ? 0.03 : 0.5) << "quality " << q;

  std::map<int, int> codes;
  for (int i = 0; i < kRolls; ++i) ++codes[StaticEquip::GetEntry(1, 1).code];
  // Sums the share of several codes in percent; a code that was not rolled counts as 0.
  auto pct = [&](std::initializer_list<int> cs) {
    int n = 0;
    for (int c : cs) n += codes[c];
    return 100.0 * n / kRolls;
  };
  EXPECT_NEAR(pct({19, 101}), 0.2, 0.06);
  EXPECT_NEAR(pct({11, 7, 5, 12, 13, 100}), 7.9, 0.4);
  EXPECT_NEAR(pct({20, 16, 50, 14, 18}), 22, 0.6);
  EXPECT_NEAR(pct({9}), 69.9 * 3 / 13, 0.5);  // three places in the common pool
  EXPECT_NEAR(pct({21}), 69.9 / 13, 0.3);

  std::map<int, int> sockets;
  for (int i = 0; i < kRolls; ++i)
    ++sockets[static_cast<int>(StaticEquip::GetEntryNum(100, 1, 1).value)];
  EXPECT_NEAR(100.0 * sockets[3] / kRolls, 11, 0.5);
  EXPECT_NEAR(100.0 * sockets[2] / kRolls, 20, 0.5);
  EXPECT_NEAR(100.0 * sockets[1] / kRolls, 69, 0.5);
}

TEST_F(StaticEquipTest, BaseValueByDifficulty) {
  struct Case {
    int num_type, diff, want;
  };
  // Difficulties 2 and 3 raise 50 to 54 and 59 for kinds 1 and 2, and to 70 and 95 for kind 3. For
  // kind 1 at difficulty 2 this is a fixed 4, not a percentage: the golden record below turns 10
  // into 14. Difficulty 4 gets no rise.
  const Case cases[] = {{1, 1, 50}, {1, 2, 54}, {1, 3, 59}, {1, 4, 50}, {2, 2, 54},
                        {2, 3, 59}, {3, 1, 50}, {3, 2, 70}, {3, 3, 95}, {3, 4, 50}};
  for (const Case& c : cases) {
    Json t = Template(R"({"num": 50, "quality": 1, "max_quality": 1})");
    t["num_type"] = c.num_type;
    auto item = StaticEquip::AddEquip(7, t, 1, c.diff, 1, 0);
    ASSERT_TRUE(item);
    EXPECT_EQ((*item)["num"], c.want) << "kind " << c.num_type << " d" << c.diff;
  }
}

TEST_F(StaticEquipTest, FinalBossLiftsPlainDropsOnly) {
  struct Case {
    int type, isboss, want_qu;
  };
  // Just the pair of type 1 and isboss 2 lifts quality 1 to 2, and it does so although the
  // template's max_quality is 1.
  const Case cases[] = {{1, 2, 2}, {1, 0, 1}, {1, 1, 1}, {1, 3, 1}, {2, 2, 1}, {2, 0, 1}};
  const Json t = Template(R"({"num": 5, "num_type": 1, "quality": 1, "max_quality": 1})");
  for (const Case& c : cases) {
    // The same seed for each case leaves type and isboss as the sole difference.
    Seed(3);
    auto item = StaticEquip::AddEquip(7, t, c.type, 1, 1, c.isboss);
    ASSERT_TRUE(item);
    EXPECT_EQ((*item)["qu"], c.want_qu) << "type " << c.type << " boss " << c.isboss;
    // The lifted quality also earns the base-value entry.
    EXPECT_EQ((*item)["extra"].contains("1"), c.want_qu == 2);
  }
  // A quality-2 roll is not lifted further.
  Json two = t;
  two["quality"] = two["max_quality"] = 2;
  EXPECT_EQ((*StaticEquip::AddEquip(7, two, 1, 1, 1, 2))["qu"], 2);
}

TEST_F(StaticEquipTest, EntryCountsByQuality) {
  struct Case {
    int quality;
    std::optional<int> cut;  // quality_num
    bool base_entry;
    int random_entries;
  };
  // With n = quality - quality_num, the base entry needs n of at least 2 and n - 2 random entries
  // follow. {6, 4} has n = 2: base entry, nothing random. {6, -30} asks for 34, but the pools hold
  // 22 different codes.
  const Case cases[] = {
      {1, {}, false, 0}, {2, {}, true, 0},   {3, {}, true, 1}, {4, {}, true, 2}, {5, {}, true, 3},
      {6, {}, true, 4},  {6, 1, true, 3},    {6, 4, true, 0},  {6, 5, false, 0}, {4, 3, false, 0},
      {3, 0, true, 1},   {6, -30, true, 22},  // asks for more than there are codes: every code
                                              // once, then stop
  };
  const int d = 2, level = 5;
  for (const Case& c : cases)
    for (uint64_t seed = 0; seed < 60; ++seed) {
      Json t = Template(R"({"num": 5, "num_type": 2})");
      // Equal minimum and maximum pin the quality whatever the roll says.
      t["quality"] = t["max_quality"] = c.quality;
      if (c.cut) t["quality_num"] = *c.cut;
      Seed(seed);
      auto item = StaticEquip::AddEquip(7, t, 1, d, level, 0);
      ASSERT_TRUE(item);
      const Json& extra = (*item)["extra"];
      ASSERT_EQ(extra.contains("1"), c.base_entry) << "q" << c.quality << " seed " << seed;
      ASSERT_EQ(RandomEntries(*item, t), c.random_entries) << "q" << c.quality << " seed " << seed;
      // Sockets and suit marks must be stored as members of the item, not as numbers under
      // "extra".
      EXPECT_FALSE(extra.contains("100") || extra.contains("101"));
      if (c.base_entry) {
        Twin twin(seed);
        // The generator rolls for quality even when the bounds leave no choice, so the twin has to
        // spend that draw too.
        twin.Between(1, 10000);  // the quality roll
        // Each quality step above 1 adds 20, so quality 6 adds 100 to the roll. At difficulty 2,
        // level 5 the roll lies between 58 and 117.
        const int want = twin.Between(R(30, d, level), R(60, d, level)) + 20 * (c.quality - 1);
        EXPECT_EQ(extra["1"], want);
        // Stored as a floating-point number although the value is whole, which shows in the saved
        // text as 190.0 rather than 190.
        EXPECT_TRUE(extra["1"].is_number_float());
      }
      if (item->contains("hole")) {
        const size_t n = (*item)["hole"].size();
        EXPECT_TRUE(n >= 1 && n <= 3) << n;
      }
    }
}

// Fixed entries: "19" as given, other codes a fresh roll plus the amount, sockets and suit
// capability from the template, never a second socket set or suit mark from the random draws.
TEST_F(StaticEquipTest, FixedEntriesOfTheTemplate) {
  const Json t = Template(R"({"num": 5, "num_type": 1, "quality": 6, "max_quality": 6,
      "spe": {"19": 3, "9": 5, "31": 8, "100": 2, "101": 405}})");
  const int d = 3, level = 4;
  for (uint64_t seed = 0; seed < 400; ++seed) {
    Twin twin(seed);
    twin.Between(1, 10000);
    // The fixed "19" takes its amount without a roll, so the draw right after the quality roll
    // belongs to "9".
    const double nine = ExpectedValue(twin, 9, d, level) + 5;
    Seed(seed);
    auto item = StaticEquip::AddEquip(7, t, 1, d, level, 0);
    ASSERT_TRUE(item);
    const Json& extra = (*item)["extra"];
    const std::vector<std::string> keys = Keys(extra);
    ASSERT_GE(keys.size(), 4u);
    // Fixed entries come first in template order, then the base entry "1"; random ones may follow.
    // The template's 100 and 101 are missing here because they become "hole" and "suit".
    const std::vector<std::string> head(keys.begin(), keys.begin() + 4);
    ASSERT_EQ(head, (std::vector<std::string>{"19", "9", "31", "1"}));
    EXPECT_EQ(extra["19"], 3.0);
    EXPECT_EQ(extra["9"], nine);
    EXPECT_EQ(extra["31"], 8.0);  // a code without a random range keeps its amount
    EXPECT_EQ((*item)["hole"], Json::parse(R"({"1": "", "2": ""})"));
    // A drop is marked as able to belong to a suit with an empty text; the template's 405 is not
    // copied. A shop item does carry the number.
    EXPECT_EQ((*item)["suit"], "");
    // Quality 6 earns four random entries on top of the fixed ones, which do not use up that
    // number.
    EXPECT_EQ(RandomEntries(*item, t), 4);
  }
}

// With a dungeon run stored, level 10 rolls its entries as level 30.
TEST_F(StaticEquipTest, DungeonRunScalesTheWholeItem) {
  const Json t = Template(R"({"num": 5, "num_type": 1, "quality": 3, "max_quality": 3})");
  world->store->SetString("runlv_type", "2");
  for (uint64_t seed = 0; seed < 50; ++seed) {
    Twin twin(seed);
    twin.Between(1, 10000);
    // The twin calculates with level 30 while AddEquip is given 10. The added 40 is 20 for each of
    // the two quality steps above 1.
    const int base = twin.Between(R(30, 2, 30), R(60, 2, 30)) + 40;
    const auto [code, value] = ExpectedEntry(twin, 2, 30);
    Seed(seed);
    auto item = StaticEquip::AddEquip(7, t, 1, 2, 10, 0);
    ASSERT_TRUE(item);
    EXPECT_EQ((*item)["extra"]["1"], base);
    // A socket roll shows up as the size of "hole". Code 101 leaves no number under "extra" to
    // compare.
    if (code == 100) {
      EXPECT_EQ((*item)["hole"].size(), static_cast<size_t>(value));
    } else if (code != 101) {
      EXPECT_EQ((*item)["extra"][std::to_string(code)], value) << code;
    }
  }
}

TEST_F(StaticEquipTest, MissingTemplateFieldsMakeNothing) {
  const Json full = Template(R"({"num": 5, "num_type": 3, "quality": 1, "max_quality": 2})");
  struct Case {
    const char* drop;
    int diff;
    bool made, sold;
  };
  // A drop needs "quality" but a shop item does not, as that takes max_quality. The kind matters
  // to a drop at difficulties 2 and 3 only, where it selects the rise of the base value.
  const Case cases[] = {
      {"num", 1, false, false},    {"max_quality", 1, false, false}, {"quality", 1, false, true},
      {"num_type", 1, true, true}, {"num_type", 2, false, true},     {"num_type", 3, false, true},
      {"num_type", 4, true, true},
  };
  for (const Case& c : cases) {
    Json t = full;
    t.erase(c.drop);
    EXPECT_EQ(StaticEquip::AddEquip(7, t, 1, c.diff, 1, 0).has_value(), c.made)
        << c.drop << " d" << c.diff;
    EXPECT_EQ(StaticEquip::ShopPayEquip(t, 7).has_value(), c.sold) << c.drop;
  }
  Json text = full;
  // A number given as text counts as missing.
  text["num"] = "5";
  EXPECT_FALSE(StaticEquip::AddEquip(7, text, 1, 1, 1, 0));
}

TEST_F(StaticEquipTest, ShopItemIsFixedAndDrawsNothing) {
  const Json t = Template(R"({"num": 12, "num_type": 2, "quality": 2, "max_quality": 4,
      "quality_num": 1, "skill": {"339": {"type": 3, "num": 10, "lv": 3}},
      "spe": {"9": 5, "101": 405, "19": 1, "100": 3, "13": 2.5}})");
  Seed(11);
  Twin twin(11);
  auto item = StaticEquip::ShopPayEquip(t, 87);
  ASSERT_TRUE(item);
  // Quality is max_quality and the fixed amounts are taken as they are, without rolls. "skill" and
  // "quality_num" have no effect: there is neither "sk" nor a base entry. "suit" precedes "hole"
  // because the template names 101 before 100.
  EXPECT_EQ(item->dump(),
            R"({"id":87,"lock":0,"num":12,"qu":4,"extra":{"9":5.0,"19":1.0,"13":2.5},)"
            R"("suit":405,"hole":{"1":"","2":"","3":""}})");
  // The twin has drawn nothing so far, so the sources agree only if the shop item took no draw.
  ExpectInStep(twin, "shop item");
}

// One whole drop written out by hand from the draws of seed 5, byte for byte as it is stored.
TEST_F(StaticEquipTest, GoldenDropRecord) {
  const Json t = Template(R"({"num": 10, "num_type": 1, "quality": 6, "max_quality": 6,
      "skill": {"339": {"type": 3, "num": 10, "lv": 3}}, "spe": {"101": 0, "9": 2, "19": 1}})");
  Seed(5);
  // Difficulty 2, level 1, final boss. The boss has no effect since the quality is already 6; that
  // quality gives the base entry and four random ones, 15, 18, 16 and 10.
  auto item = StaticEquip::AddEquip(64, t, 1, 2, 1, 2);
  ASSERT_TRUE(item);
  // Difficulty 2, level 1: R(1..5) = 1, 3, 5, 7, 8; R(10) 17, R(25) 43, R(30) 52, R(60) 105.
  // Draws: quality 8343 (1, raised to the template's 6); "9" 7 + 2; "1" 90 + 5 * 20;
  // 898/5 -> 15 = 31; 131/5 -> 18 = 1; 444/3 -> 9 taken (8); 789/6 -> 15 taken (31);
  // 153/2 -> 16 = 5; 893/9 -> 10 = 4.
  EXPECT_EQ(item->dump(),
            R"({"id":64,"lock":0,"num":14,"qu":6,)"
            R"("extra":{"9":9.0,"19":1.0,"1":190.0,"15":31.0,"18":1.0,"16":5.0,"10":4.0},)"
            R"("sk":{"339":{"type":3,"num":10,"lv":3}},"suit":""})");
}

// Every shipped template makes sound items at every difficulty.
TEST_F(StaticEquipTest, ShippedTemplatesGenerate) {
  std::ifstream in(std::string(RPG_DATA_DIR) + "/Json/Equip.json");
  std::stringstream text;
  text << in.rdbuf();
  const Json table = Json::parse(text.str());
  // Without this an empty table would let the loop below pass with nothing checked.
  ASSERT_GT(table["1"].size(), 0u);
  for (const auto& [key, t] : table["1"].items()) {
    const int id = std::stoi(key);
    for (int d = 1; d <= 3; ++d)
      for (uint64_t seed = 0; seed < 20; ++seed) {
        // Gives a different seed for each pair of seed and difficulty, so no two rounds for a
        // template repeat the same start.
        Seed(seed * 31 + d);
        auto item = StaticEquip::AddEquip(id, t, 1, d, 1 + static_cast<int>(seed % 15), 0);
        ASSERT_TRUE(item) << key;
        const int q = (*item)["qu"];
        EXPECT_GE(q, t["quality"].get<int>()) << key;
        // Should a template's minimum exceed its maximum, the minimum is the limit, as in
        // GetQuality.
        EXPECT_LE(q, std::max(t["quality"].get<int>(), t["max_quality"].get<int>())) << key;
        // Members in record order; sockets and suit mark in the order they were given.
        std::vector<std::string> keys = Keys(*item);
        ASSERT_GE(keys.size(), 5u) << key;
        EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 5),
                  std::vector<std::string>(kRecordHead.begin(), kRecordHead.end() - 1))
            << key;
        std::set<std::string> tail(keys.begin() + 5, keys.end());
        // Duplicate keys would collapse in the set and make it smaller than the list.
        EXPECT_EQ(tail.size(), keys.size() - 5);
        for (const std::string& k : tail) {
          EXPECT_TRUE(k == "sk" || k == "hole" || k == "suit") << k;
        }
        if (item->contains("sk")) {
          EXPECT_EQ(keys[5], "sk") << key;
        }
        // The rule from EntryCountsByQuality, applied to the quality actually rolled: quality 5
        // with no cut gives three random entries.
        const int n = q - t.value("quality_num", 0);
        EXPECT_EQ(RandomEntries(*item, t), std::max(0, n - 2)) << key;
        EXPECT_EQ(item->contains("sk"), t.contains("skill")) << key;
      }
    auto shop = StaticEquip::ShopPayEquip(t, id);
    ASSERT_TRUE(shop) << key;
    EXPECT_EQ((*shop)["qu"], t["max_quality"]) << key;
    EXPECT_FALSE(shop->contains("sk")) << key;
  }
}

}  // namespace
