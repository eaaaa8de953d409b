// Saves the game never wrote (a cloud copy is a save too): counts far beyond what play reaches,
// documents nested deeper than the server accepts, chosen ids that name no record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>

#include "DataChecker.h"
#include "LevelStart.h"
#include "TestWorld.h"
#include "battle/AttRunLv.h"
#include "battle/StaticReward.h"
#include "battle/User.h"
#include "battle/UserBtn.h"
#include "core/HomeLogin.h"
#include "core/SaveCaps.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "gameserver/Save.h"
#include "platform/Widgets.h"
#include "server/PaidJobs.h"
#include "skills/RunSkillSystem.h"
#include "skills/Skill.h"
#include "skills/StaticSkill.h"

namespace {

using battle::AttRunLv;
using core::StaticSave;
using platform::Json;

constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int kInt32Max = std::numeric_limits<int>::max();

// Free places the skill bar shows for a run-state count of `slots`: the run skills it holds
// take theirs.
int Expected(int slots) {
  int held = 0;
  for (const auto& child : AttRunLv::Instance->SkillBar()->Children())
    if (auto* s = child->Get<skills::Skill>())
      held += skills::StaticSkill::Family(s->id) != skills::SkillFamily::kClass ? 1 : 0;
  return std::max(0, slots - held);
}

int FreeSlots() {
  int free = 0;
  for (const auto& child : AttRunLv::Instance->SkillBar()->Children())
    if (!child->Dying() && !child->Get<skills::Skill>()) ++free;
  return free;
}

std::string Nested(int depth, char open, char close) {
  return std::string(depth, open) + std::string(depth, close);
}

// The client takes exactly the documents the server takes, so no cloud copy is unplayable for
// its depth alone; a hundred thousand levels are refused without recursing.
TEST(HostileSave, NestingIsRefusedWhereTheServerRefusesIt) {
  struct Case {
    std::string text;
    bool accepted;
  };
  std::string objects = "1";
  for (int i = 0; i < core::kMaxSaveDepth; ++i) objects = "{\"a\":" + objects + "}";
  const Case cases[] = {
      {objects, true},
      {"{\"a\":" + objects + "}", false},
      {"{\"a\":" + Nested(core::kMaxSaveDepth - 1, '[', ']') + "}", true},
      {"{\"a\":" + Nested(core::kMaxSaveDepth, '[', ']') + "}", false},
      {"{\"a\":" + Nested(100000, '[', ']') + "}", false},
      {"{\"s\":\"" + Nested(1000, '[', ']') + "\"}", true},  // brackets in text are text
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StaticSave::Parse(c.text).has_value(), c.accepted) << c.text.size();
    EXPECT_EQ(gs::CheckSave(c.text, 0).has_value(), c.accepted) << c.text.size();
  }
}

TEST(HostileSave, ADeepSaveGoesToTheRepairPanel) {
  TestWorld world;
  // Playable but for one member nested far too deep.
  std::string deep = core::HomeLogin::InitialDocument().dump();
  deep.insert(1, "\"a\":" + Nested(100000, '[', ']') + ",");
  world.store->SetString("user_system", deep);
  world.Enter("HomeLogin");
  world.Frames(3);
  EXPECT_EQ(world.engine->SceneName(), "HomeLogin");
  platform::Node* panel = world.Find("Repair");
  EXPECT_TRUE(panel && panel->ShownInTree());
  EXPECT_EQ(world.store->GetString("user_system_damaged"), deep);
}

// Every JSON value the game keeps in the store goes through the save's depth limit: nested a
// hundred thousand deep, each is read as its default with a log line naming it, and play goes on.
TEST(HostileSave, EveryDeepStoreValueIsReadAsItsDefault) {
  using Read = void (*)(TestWorld&);
  struct Case {
    const char* key;
    char open;  // the kind the game keeps there
    Read read;
  };
  auto resume = [](TestWorld& w) {
    w.Enter("AttHome");  // the home scene sees the unfinished run and comes back
    for (int i = 0; i < 10 && w.engine->SceneName() != "Att"; ++i) w.Frames(1);
    w.Frames(3);
  };
  const Read home = [](TestWorld& w) {
    w.store->SetInt("isrun", 0);
    w.Enter("AttHome");
    w.Frames(3);
  };
  const Read game_over = [](TestWorld&) { AttRunLv::Instance->GameOver(1); };
  const Read paid = [](TestWorld& w) { server::StaticPaidJobs::Resume(*w.engine); };
  const Read skill_auto = [](TestWorld& w) { battle::UserBtn::DesSkillAuto(*w.engine, 1); };
  const Case cases[] = {
      {"skill", '{', resume},         {"buffs", '{', resume},         {"activeSkill", '{', resume},
      {"passiveSkill", '{', resume},  {"add_skill", '{', resume},     {"tal", '{', resume},
      {"over_equip", '[', game_over}, {"skillauto", '{', skill_auto}, {"arrange", '{', home},
      {"paid_exchange", '{', paid},
  };
  const std::string deep_object = [] {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "{\"a\":";
    return text + "1" + std::string(100000, '}');
  }();
  const std::string deep_array = Nested(100000, '[', ']');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    TestWorld world;
    StartLevel(world);
    ASSERT_TRUE(AttRunLv::Instance);
    world.store->SetString(c.key, c.open == '{' ? deep_object : deep_array);
    LogCapture log;
    c.read(world);
    world.Frames(2);
    const std::string line = std::string("save: the store's ") + c.key + " is damaged";
    EXPECT_TRUE(std::any_of(log.Lines().begin(), log.Lines().end(),
                            [&](const std::string& l) { return l.starts_with(line); }));
    EXPECT_TRUE(world.engine->Scene()) << "still playing";
  }
}

// The save's slot count and talent, whatever they hold, start a run with at most the slots the
// skill-bar event reaches; the store's count read mid-run is held to the same.
TEST(HostileSave, RunSkillSlotsStayWithinReach) {
  struct Case {
    Json max_skill;
    Json talent;
    int slots;
  };
  const int cap = static_cast<int>(core::kRunSkillCap.high);
  const Case cases[] = {
      {1000, nullptr, cap},    {100000, nullptr, cap}, {kInt32Max, 3, cap},
      {kInt64Min, nullptr, 0}, {-7, nullptr, 0},       {"100000", nullptr, cap},
      {6, kInt32Max, cap},     {1e300, nullptr, cap},  {6, 3, 9},
  };
  for (const Case& c : cases) {
    TestWorld world;
    StartLevel(world, "1", "1", 1, [&c](Json& doc) {
      doc["max_skill"] = c.max_skill;
      if (!c.talent.is_null()) doc["tal"]["5"] = c.talent;
    });
    ASSERT_TRUE(AttRunLv::Instance) << c.max_skill;
    EXPECT_EQ(world.store->GetInt("max_skill"), c.slots) << c.max_skill;
    EXPECT_EQ(FreeSlots(), Expected(c.slots)) << c.max_skill;
  }
  TestWorld world;
  StartLevel(world);
  for (int64_t stored : {kInt64Max, kInt64Min, int64_t{5000000}}) {
    world.store->SetInt("max_skill", stored);
    AttRunLv::Instance->Skills().RefillFreeSlots();
    world.Frames(1);
    EXPECT_EQ(FreeSlots(), Expected(stored > 0 ? cap : 0)) << stored;
  }
}

// A level beyond the cap builds the units of the cap, at once.
TEST(HostileSave, UnitLevelsStayWithinReach) {
  auto units = [](const Json& lv) {
    TestWorld world;
    StartLevel(world, "1", "1", 1, [&lv](Json& doc) {
      doc["user"]["1"]["lv"] = lv;
      doc["mer"]["1"]["lv"] = lv;
    });
    std::ostringstream out;
    for (battle::User* u : AttRunLv::Instance->Companions())
      out << u->node()->Name() << ":" << u->att << "/" << u->def << "/" << u->max_life << " ";
    return out.str();
  };
  const std::string top = units(core::kUnitLevelCap.high);
  EXPECT_NE(top, units(core::kUnitLevelCap.high - 1));
  for (const Json& lv : {Json(51), Json(1000000), Json(kInt32Max), Json("2147483647")})
    EXPECT_EQ(units(lv), top) << lv;

  // Experience climbs from the lowest level, never from far below it.
  TestWorld world;
  StartLevel(world);
  const int cap = static_cast<int>(core::kUnitLevelCap.high);
  for (const Json& lv : {Json(std::numeric_limits<int>::min()), Json(-5), Json(0)}) {
    Json save = {{"mer", {{"1", {{"lv", lv}, {"exp", 0}}}}}};
    EXPECT_EQ(core::Tool::Instance->AddExp(save, kInt64Max / 2, "1", 2), cap - 1) << lv;
    EXPECT_EQ(save["mer"]["1"]["lv"], cap) << lv;
  }
}

// Loot never grows the backpack past the places a player can buy.
TEST(HostileSave, TheBackpackStaysWithinReach) {
  const Json templates = {{"11", {{"money", 15}}}};
  const Json item = {{"type", 2}, {"equip", {{"id", 11}, {"lock", 0}, {"num", 1}, {"qu", 1}}}};
  const Json loot = {item, item, item};
  const int cap = static_cast<int>(core::kBackpackCap.high);
  for (const Json& back_num : {Json(1000), Json(kInt64Max), Json("100000"), Json(1e300)}) {
    Json save = {{"back_num", back_num}, {"back", Json::array()}};
    for (int i = 0; i < cap - 1; ++i) save["back"].push_back(item["equip"]);
    battle::StaticReward::OverEquipAdd(save, loot, Json::object(), templates);
    EXPECT_EQ(save["back"].size(), static_cast<size_t>(cap)) << back_num;
  }
}

// The repair check and the battle read the chosen ids alike: whatever the field holds, the run
// has its hero and its mercenary, alive.
TEST(HostileSave, ChosenIdsResolveOrAreRepaired) {
  struct Case {
    Json id;
    bool kept;  // read as id 1 as it is, else rewritten to the first record
  };
  const Case cases[] = {{1, true},      {"1", true},   {"01", true},     {" 1", false},
                        {"abc", false}, {true, false}, {nullptr, false}, {3, false},
                        {0, false},     {-1, false},   {5, false},       {kInt64Min, false}};
  for (const char* field : {"def_user", "def_mer"}) {
    for (const Case& c : cases) {
      TestWorld world;
      StartLevel(world, "1", "1", 1, [&](Json& doc) { doc[field] = c.id; });
      ASSERT_EQ(world.engine->SceneName(), "Att") << field << " " << c.id;
      ASSERT_TRUE(AttRunLv::Instance);
      battle::User* hero = AttRunLv::Instance->Hero();
      ASSERT_TRUE(hero) << field << " " << c.id;
      EXPECT_GT(hero->max_life, 0) << field << " " << c.id;
      int mercenaries = 0;
      for (battle::User* u : AttRunLv::Instance->Companions())
        mercenaries += u->node()->Name() == "Mer" && u->max_life > 0 ? 1 : 0;
      EXPECT_EQ(mercenaries, 1) << field << " " << c.id;
      const Json save = Json::parse(world.store->GetString("user_system"));
      EXPECT_EQ(save[field], c.kept ? c.id : Json(1)) << field << " " << c.id;
    }
  }
  Json second = core::HomeLogin::InitialDocument();
  second["user"]["3"] = second["user"]["1"];
  second["user"].erase("1");
  ASSERT_TRUE(StaticSave::ResolveChosen(second));
  EXPECT_EQ(second["def_user"], 3) << "the first record that resolves";
  second["def_user"] = "abc";
  second["mer"] = Json::object();
  const Json unplayable = second;
  EXPECT_FALSE(StaticSave::ResolveChosen(second)) << "no mercenary to choose";
  EXPECT_EQ(second, unplayable);
}

std::string ReadData(const std::string& name) {
  std::ifstream in(std::string(RPG_DATA_DIR) + "/Json/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The tables and a new account stay within the caps the readers apply, so a cap never cuts a
// value the game itself gave.
datacheck::Problems CheckCaps(const datacheck::Tables& t) {
  const Json start = core::HomeLogin::InitialDocument();
  const double base_skills = start["max_skill"].get<double>();
  datacheck::Rules rules;
  rules.ranges = {{"Talent.json", "talent/5/max_lv", 0,
                   static_cast<double>(core::kRunSkillCap.high) - base_skills}};
  std::set<int64_t> ids;
  for (int64_t id = core::kUnitIdCap.low; id <= core::kUnitIdCap.high; ++id) ids.insert(id);
  rules.codes = {{"User.json", "user/~", ids, "a hero id the save can choose"},
                 {"User.json", "mercenary/~", ids, "a mercenary id the save can choose"}};
  datacheck::Problems out = datacheck::CheckTables(t, rules);
  const Json* start_values[] = {&start["back_num"], &start["user"]["1"]["lv"],
                                &start["mer"]["1"]["lv"]};
  const core::SaveCap* caps[] = {&core::kBackpackCap, &core::kUnitLevelCap, &core::kUnitLevelCap};
  for (size_t i = 0; i < std::size(caps); ++i) {
    const int64_t v = start_values[i]->get<int64_t>();
    if (v < caps[i]->low || v > caps[i]->high)
      out.push_back("a new account's " + std::string(caps[i]->key) + " is beyond its cap");
  }
  return out;
}

// The server holds an uploaded save's counts to bounds of its own: they are the game's caps, or
// a cloud copy would play differently after a load.
TEST(HostileSave, TheServerHoldsCountsToTheGamesCaps) {
  struct Case {
    const core::SaveCap& cap;
    Json::json_pointer at;
  };
  const Case cases[] = {{core::kRunSkillCap, Json::json_pointer("/max_skill")},
                        {core::kBackpackCap, Json::json_pointer("/back_num")},
                        {core::kUnitLevelCap, Json::json_pointer("/user/1/lv")},
                        {core::kUnitLevelCap, Json::json_pointer("/mer/1/lv")}};
  for (const Case& c : cases) {
    for (int64_t count : {kInt64Min, kInt64Max}) {
      Json save = core::HomeLogin::InitialDocument();
      save[c.at] = count;
      std::optional<gs::CheckedSave> kept = gs::CheckSave(save.dump(), 0);
      ASSERT_TRUE(kept) << c.cap.key;
      EXPECT_EQ(Json::parse(kept->body)[c.at], c.cap.Clamp(count)) << c.cap.key << " " << count;
    }
  }
}

TEST(HostileSave, TheTablesStayWithinTheCaps) {
  datacheck::Problems parse;
  datacheck::Tables shipped;
  for (const char* name : {"Talent.json", "User.json"})
    if (auto doc = datacheck::Parse(name, ReadData(name), parse)) shipped[name] = std::move(*doc);
  ASSERT_TRUE(parse.empty());
  ASSERT_EQ(shipped.size(), 2u);
  EXPECT_EQ(CheckCaps(shipped), datacheck::Problems{});

  datacheck::Tables beyond = shipped;
  beyond["Talent.json"]["talent"]["5"]["max_lv"] = 16;
  beyond["User.json"]["user"]["5"] = beyond["User.json"]["user"]["1"];
  EXPECT_EQ(CheckCaps(beyond).size(), 2u);
}

}  // namespace
