// What worn equipment gives a unit: the grants worked out from the item records and the tables,
// and those grants on the hero and the mercenary of a real run.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "LevelStart.h"
#include "TestWorld.h"
#include "battle/Halo.h"
#include "battle/User.h"
#include "items/StaticEquip.h"
#include "platform/Json.h"

namespace {

using items::StaticEquip;
using platform::Json;
using Grant = StaticEquip::Grant;

// Templates 11 (attack, base 12), 21 (life, base 20) and 31 (defence, base 10); gems 1 and 2,
// runes 16 and 17, the runeword 16_17, suit 401 at two and three pieces.
const Json kEquip = Json::parse(R"({
  "1": {"11": {"num": 12, "num_type": 1}, "21": {"num": 20, "num_type": 3},
        "31": {"num": 10, "num_type": 2}},
  "2": {"401": {"name": "s", "lv": [
        {"num": 2, "type": 1, "add_type": 9, "add_num": 20},
        {"num": 3, "type": 5, "add_type": 0, "add_num": 1, "id": 7}]}},
  "3": {"16_17": {"name": "w", "type": [4], "describe": [
        {"type": 1, "add_type": 13, "add_num": 4}, {"type": 3, "add_type": 10, "add_num": 2, "id": 7}]}},
  "20000": {"1": {"add_type": 4, "add_num": 5}, "2": {"add_type": 15, "add_num": 30},
            "16": {"add_type": 9, "add_num": 3}, "17": {"add_type": 10, "add_num": 3}}
})");
const Json kUser = Json::parse(R"({"skill": {"7": {"name": "k"}}, "user": {"1": {"name": "h"}}})");

Json Worn(const Json& items, const Json& levels = Json::object()) {
  return Json{{"equip", items}, {"equip_lv", levels}};
}

std::vector<Grant> Grants(const Json& account, int type = 1) {
  return StaticEquip::SaveEquipUser(account, type, kEquip, kUser);
}

}  // namespace

namespace items {
void PrintTo(const StaticEquip::Grant& g, std::ostream* out) {
  *out << (g.suit ? "suit " : "item ") << g.source << " kind " << g.kind << " A " << g.a << " B "
       << g.b << " id " << g.id;
}
}  // namespace items

namespace {

Grant Stat(int source, int code, int amount) {
  return {source, false, 1, code, amount, 0};
}

TEST(EquipStats, EnhancementBonusIsTenPercentPerLevelWithItsFloor) {
  struct Case {
    int num, lv, num_type, want;
  } cases[] = {
      {12, 0, 1, 0},
      {12, 3, 1, 3},
      {12, 3, 3, 15},
      {100, 3, 1, 30},
      {100, 3, 3, 30},
      {5, 2, 2, 2},
      {1000, 30, 1, 3000},
      {12, -1, 3, 0},
      {2000000000, 30, 1, 2147483647},  // saturates rather than wrapping
  };
  for (const Case& c : cases)
    EXPECT_EQ(StaticEquip::UpEquipAttribute(c.num, c.lv, c.num_type), c.want)
        << c.num << " at level " << c.lv << " type " << c.num_type;
}

TEST(EquipStats, BaseValueTakesEntryOneAndTheSlotLevel) {
  struct Case {
    const char* item;
    const char* levels;
    Grant want;
  } cases[] = {
      {R"({"1": {"id": 11, "extra": {}}})", "{}", Stat(11, 9, 12)},
      {R"({"1": {"id": 11, "extra": {"1": 0}}})", "{}", Stat(11, 9, 13)},            // at least 1
      {R"({"1": {"id": 11, "extra": {"1": 50}}})", "{}", Stat(11, 9, 18)},           // 12 + 6
      {R"({"1": {"id": 11, "extra": {"1": 50}}})", R"({"1": 2})", Stat(11, 9, 21)},  // 18 + 3
      {R"({"2": {"id": 21, "extra": {}}})", R"({"2": 3})", Stat(21, 15, 35)},        // floor 15
      {R"({"3": {"id": "31", "extra": {}}})", R"({"3": 10})", Stat(31, 10, 20)},
      {R"({"3": {"id": 31, "extra": {}}})", R"({"4": 10})", Stat(31, 10, 10)},  // other slot
  };
  for (const Case& c : cases) {
    const std::vector<Grant> got = Grants(Worn(Json::parse(c.item), Json::parse(c.levels)));
    ASSERT_EQ(got.size(), 1u) << c.item;
    EXPECT_EQ(got[0], c.want) << c.item << " levels " << c.levels;
  }
}

TEST(EquipStats, EntriesApplyTheirValueRoundedHalfToEven) {
  struct Case {
    double value;
    int want;
  } cases[] = {{0.4, 0}, {0.5, 0}, {0.6, 1}, {1.3, 1}, {1.5, 2}, {2.5, 2}, {15, 15}};
  for (const Case& c : cases) {
    Json item = {{"id", 11}, {"extra", {{"5", c.value}}}};
    const std::vector<Grant> got = Grants(Worn({{"1", item}}));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], Stat(11, 5, c.want)) << c.value;
  }
}

TEST(EquipStats, SocketsGiveTheirPiecesOrTheRunewordAlone) {
  struct Case {
    const char* hole;
    std::vector<Grant> want;  // after the base grant
  } cases[] = {
      {R"({"1": "1", "2": 2, "3": ""})", {Stat(11, 4, 5), Stat(11, 15, 30)}},
      // The runeword counts whatever slot the item is in (11 is no slot of its list).
      {R"({"1": "16", "2": "17"})", {Stat(11, 13, 4), {11, false, 3, 10, 2, 7}}},
      // An empty third socket makes the key 16_17_: no runeword, the runes one by one.
      {R"({"1": "16", "2": "17", "3": ""})", {Stat(11, 9, 3), Stat(11, 10, 3)}},
      {R"({"1": "", "2": ""})", {}},
  };
  for (const Case& c : cases) {
    Json item = {{"id", 11}, {"extra", Json::object()}, {"hole", Json::parse(c.hole)}};
    std::vector<Grant> got = Grants(Worn({{"1", item}}));
    ASSERT_FALSE(got.empty());
    got.erase(got.begin());
    EXPECT_EQ(got, c.want) << c.hole;
  }
}

TEST(EquipStats, SuitsGiveTheLevelsTheirWornPiecesReach) {
  auto piece = [](int id, const Json& suit) {
    return Json{{"id", id}, {"extra", Json::object()}, {"suit", suit}};
  };
  const Grant two{401, true, 1, 9, 20, 0}, three{401, true, 5, 0, 1, 7};
  struct Case {
    Json worn;
    std::vector<Grant> want;
  } cases[] = {
      {{{"1", piece(11, 401)}}, {}},
      {{{"1", piece(11, 401)}, {"2", piece(21, "")}}, {}},  // fusable, not fused
      {{{"1", piece(11, 401)}, {"2", piece(21, "401")}}, {two}},
      {{{"1", piece(11, 401)}, {"2", piece(21, 401)}, {"3", piece(31, 401)}}, {two, three}},
  };
  for (const Case& c : cases) {
    std::vector<Grant> got = Grants(Worn(c.worn));
    std::vector<Grant> suit;
    for (const Grant& g : got)
      if (g.suit) suit.push_back(g);
    EXPECT_EQ(suit, c.want) << c.worn.dump();
  }
}

TEST(EquipStats, AGrantTheTablesLackIsSkippedAloneAndTheMercenaryReadsItsOwnSlots) {
  LogCapture log;
  const Json item = {{"id", 11},
                     {"extra", {{"9", 2}}},
                     {"sk",
                      {{"7", {{"type", 2}, {"num", 10}, {"lv", 3}}},
                       {"99", {{"type", 3}, {"num", 10}, {"lv", 3}}},
                       {"1", {{"type", 6}, {"num", 0}, {"lv", 1}}}}},
                     {"hole", {{"1", "1"}, {"2", "88"}}},
                     {"suit", 999}};
  const Json unknown = {{"id", 77}, {"extra", Json::object()}};
  Json account = {{"mer_equip", {{"1", item}, {"2", unknown}}}, {"mer_equip_lv", {{"1", 1}}}};
  const std::vector<Grant> want{Stat(11, 9, 13),
                                Stat(11, 9, 2),
                                {11, false, 2, 10, 3, 7},
                                {11, false, 6, 0, 1, 1},
                                Stat(11, 4, 5)};
  EXPECT_EQ(Grants(account, 2), want);
  EXPECT_TRUE(Grants(account, 1).empty()) << "the hero wears nothing";
  for (const char* missing : {"skill 99", "material 88", "suit 999", "item 77"}) {
    bool logged = false;
    for (const std::string& line : LogCapture::Lines())
      logged = logged || line.find(missing) != std::string::npos;
    EXPECT_TRUE(logged) << missing;
  }
}

}  // namespace

namespace {

using battle::ModifierSource;
using battle::User;
using Kind = ModifierSource::Kind;

struct Stats {
  int att = 0, def = 0, life = 0;
  float crit = 0;
  bool operator==(const Stats&) const = default;
};

void PrintTo(const Stats& s, std::ostream* out) {
  *out << "att " << s.att << " def " << s.def << " life " << s.life << " crit " << s.crit;
}

Stats Of(const User& u) {
  return {u.GetMaxAttr(3), u.GetMaxAttr(4), u.GetMaxAttr(1), u.fatal_att};
}

User& Hero(TestWorld& w) {
  return *w.Find("Bottom")->Get<User>();
}
User& Mercenary(TestWorld& w) {
  return *w.Find("Users/Mer")->Get<User>();
}

// A berserker blade (base 45, +20 %, slot level 2) and ring of one suit, a helmet with a red
// gem; the mercenary's short sword at level 1. Both carry starting run gold.
void WearBerserker(Json& doc) {
  doc["equip"]["4"] = {{"id", 90}, {"extra", {{"1", 20}, {"5", 1.5}, {"50", 100}}}, {"suit", 401}};
  doc["equip"]["3"] = {{"id", 91}, {"extra", Json::object()}, {"suit", "401"}};
  doc["equip"]["2"] = {{"id", 92}, {"extra", {{"15", 40}}}, {"hole", {{"1", "6"}, {"2", ""}}}};
  doc["equip_lv"]["4"] = 2;
  doc["mer_equip"]["4"] = {{"id", 14}, {"extra", {{"50", 120}}}};
  doc["mer_equip_lv"]["4"] = 1;
}

void Resume(TestWorld& w) {
  w.Enter("AttHome");
  for (int i = 0; i < 10 && w.engine->SceneName() != "Att"; ++i) w.Frames(1);
  w.Frames(3);
  ASSERT_EQ(w.engine->SceneName(), "Att");
}

TEST(EquipInBattle, WornItemsRaiseBothUnitsOnceAndTheirSourcesTakeBackExactlyThat) {
  Stats hero_bare, mer_bare;
  {
    TestWorld plain;
    StartLevel(plain);
    hero_bare = Of(Hero(plain));
    mer_bare = Of(Mercenary(plain));
    ASSERT_EQ(plain.store->GetInt("money"), 0);
  }
  TestWorld w;
  StartLevel(w, "1", "1", 1, WearBerserker);
  // Blade 45 + 9 + 10 (level 2), ring 12, suit of two +20; helmet 14 defence, 40 + 15 life.
  const Stats hero_worn{hero_bare.att + 96, hero_bare.def + 14, hero_bare.life + 55,
                        hero_bare.crit + 2};
  EXPECT_EQ(Of(Hero(w)), hero_worn);
  EXPECT_EQ(Of(Mercenary(w)),
            (Stats{mer_bare.att + 7, mer_bare.def, mer_bare.life, mer_bare.crit}));
  EXPECT_EQ(w.store->GetInt("money"), 220);

  // A resume rebuilds the mercenary and records the hero's grants: nothing twice.
  Resume(w);
  EXPECT_EQ(Of(Hero(w)), hero_worn);
  EXPECT_EQ(Of(Mercenary(w)).att, mer_bare.att + 7);
  EXPECT_EQ(w.store->GetInt("money"), 220) << "starting gold once per run";

  User& hero = Hero(w);
  for (const ModifierSource& s : {ModifierSource{Kind::kItem, hero.UnitNumber(), 90},
                                  ModifierSource{Kind::kItem, hero.UnitNumber(), 91},
                                  ModifierSource{Kind::kItem, hero.UnitNumber(), 92},
                                  ModifierSource{Kind::kSuit, hero.UnitNumber(), 401}})
    hero.RemoveModifiers(s);
  EXPECT_EQ(Of(hero), hero_bare);
  Mercenary(w).RemoveModifiers({Kind::kItem, Mercenary(w).UnitNumber(), 14});
  EXPECT_EQ(Of(Mercenary(w)), mer_bare);

  // A new run gives the starting gold again.
  w.store->SetInt("isrun", 0);
  w.Enter("Att");
  w.Frames(3);
  EXPECT_EQ(w.store->GetInt("money"), 220);
}

// The runeword of four runes in a helmet: a guarding aura on the scene's Halo (skill 350 at
// level 2: 2 + 1 x 2) and all skills +1; suit 406's six pieces an on-attack cast.
TEST(EquipInBattle, SkillGrantsReachTheAuraAndTheOnAttackListOncePerScene) {
  TestWorld w;
  StartLevel(w, "1", "1", 1, [](Json& doc) {
    doc["equip"]["2"] = {{"id", 92},
                         {"extra", Json::object()},
                         {"hole", {{"1", "26"}, {"2", "27"}, {"3", "28"}, {"4", "29"}}}};
    for (const char* slot : {"1", "3", "4", "5", "6"})
      doc["equip"][slot] = {{"id", 90}, {"extra", Json::object()}, {"suit", 406}};
    doc["equip"]["2"]["suit"] = 406;
  });
  ASSERT_NE(battle::Halo::Instance, nullptr);
  EXPECT_FLOAT_EQ(battle::Halo::Instance->user_def_per, 4);
  EXPECT_FLOAT_EQ(battle::Halo::Instance->user_resistance3, 4);
  const Json& cast = Hero(w).activeSkill;
  ASSERT_TRUE(cast.contains("550")) << cast.dump();
  EXPECT_EQ(cast["550"], (Json{{"rand", 10}, {"lv", 3}, {"type", 1}}));
  EXPECT_EQ(Hero(w).tal.value("halo350", 0), 2) << Hero(w).tal.dump();
  // The note in `tal` brings the aura back on each new Halo, once, however often the run resumes.
  for (int resume = 1; resume <= 2; ++resume) {
    SCOPED_TRACE("resume " + std::to_string(resume));
    Resume(w);
    const battle::Halo& halo = *battle::Halo::Instance;
    EXPECT_FLOAT_EQ(halo.user_def_per, 4);
    EXPECT_FLOAT_EQ(halo.user_resistance3, 4);
    EXPECT_EQ(halo.ModifierRecords().size(), 5u) << "five fields of one aura";
    EXPECT_EQ(Hero(w).tal, (Json{{"halo350", 2}, {"fea1", 1}}));
    EXPECT_TRUE(Hero(w).activeSkill.contains("550"));
  }
}

}  // namespace
