// The six game tables: the shipped files must be clean; broken copies must be reported exactly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "DataRules.h"

namespace {

using namespace datacheck;
using namespace datarules;
using testing::ElementsAre;
using testing::IsEmpty;

TEST(DataTables, ShippedTablesAreClean) {
  Problems problems;
  Tables t = LoadShipped(problems);
  // Has to stop the test: the structural checks fetch tables with at() and would throw on a
  // missing one, hiding the real reason, which is printed here.
  ASSERT_EQ(t.size(), kFiles.size()) << testing::PrintToString(problems);
  Problems found = CheckTables(t, AllRules());
  // Puts the findings of the rules after those of parsing, so that one message lists everything
  // wrong with the shipped files.
  problems.insert(problems.end(), found.begin(), found.end());
  std::string list;
  for (const auto& p : problems) list += "\n  " + p;
  EXPECT_TRUE(problems.empty()) << problems.size() << " problems:" << list;
}

// A rule whose path matches nothing checks nothing: every path must reach the shipped tables.
TEST(DataTables, EveryRuleReachesTheShippedTables) {
  const Tables& t = Shipped();
  std::vector<std::string> idle;
  for (const auto& r : Shapes())
    if (Walk(t.at(r.file), r.path).empty()) idle.push_back(r.file + " " + r.path);
  for (const auto& r : Refs())
    if (Walk(t.at(r.file), r.path).empty()) idle.push_back(r.file + " " + r.path);
  for (const auto& r : Ranges())
    if (Walk(t.at(r.file), r.path).empty()) idle.push_back(r.file + " " + r.path);
  for (const auto& r : Names())
    if (Walk(t.at(r.file), r.path).empty()) idle.push_back(r.file + " " + r.path);
  for (const auto& r : CodeRules())
    if (Walk(t.at(r.file), r.path).empty()) idle.push_back(r.file + " " + r.path);
  EXPECT_THAT(idle, IsEmpty());
}

// Pictures named by the tables: `ico` fields and ids that double as picture names.
TEST(DataTables, EveryPictureTheTablesNameExists) {
  struct Pictures {
    const char* file;
    const char* path;
    const char* folder;
    std::vector<std::string> suffixes;
  };
  // A "~" path takes the row's key as the picture name, the others take the value of "ico". The
  // suffixes list all pictures one row needs: mercenary 1 must have both "Img/Bg/Mercenary/1" and
  // "Img/Bg/Mercenary/1_1".
  const Pictures pictures[] = {
      {"Equip.json", "1/*/ico", "Img/", {""}},
      {"Equip.json", "3000/*/ico", "Img/Bg/Artifact/", {""}},
      {"Equip.json", "20000/*/ico", "Img/Bg/b1/", {""}},
      {"Enemy.json", "enemy/*/ico", "Img/Bg/Enemy/", {""}},
      {"Level.json", "2/~", "Img/Bg/DunBg/", {""}},
      {"User.json", "user/~", "Img/Bg/User/", {""}},
      {"User.json", "mercenary/~", "Img/Bg/Mercenary/", {"", "_1"}},
      {"User.json", "skill/*/ico", "Img/Bg/ico/", {""}},
      {"User.json", "feature/*/ico", "Img/Bg/b1/", {""}},
      {"Talent.json", "talent/*/ico", "Img/Bg/ico/", {""}},
  };
  std::vector<std::string> missing;
  for (const auto& p : pictures)
    for (const auto& m : Walk(Shipped().at(p.file), p.path))
      for (const auto& suffix : p.suffixes) {
        // IdOf accepts numbers, texts and member names alike. Another type becomes "?", so it
        // shows up as a missing picture instead of being skipped.
        std::string picture = p.folder + IdOf(m).value_or("?") + suffix;
        if (!std::filesystem::exists(std::string(RPG_DATA_DIR) + "/" + picture + ".png"))
          missing.push_back(std::string(p.file) + ": " + m.path + ": no picture " + picture);
      }
  EXPECT_THAT(missing, IsEmpty());
}

// A hand-written pair of files with one dangling reference, one duplicate id and one wrong type:
// the real shape and reference rules must report those three and nothing else.
TEST(DataTables, BrokenFixtureReportsExactlyItsFaults) {
  // Enemy 2 has a text for its life, and key "1" occurs twice. The innermost skill maps are empty
  // on purpose: a skill id there would be looked up in User.json, which this fixture does not
  // load, and would add a report.
  const std::string enemy = R"({"enemy": {
      "1": {"name": "骷髅战士", "life": 25, "att": 8, "def": 2, "gold": 1.5, "ico": "1",
            "skill": {"1": {}, "2": {}, "3": {}}},
      "2": {"name": "哥布林", "life": "很多", "att": 8, "def": 1, "gold": 1.5, "ico": "2",
            "skill": {"1": {}}},
      "1": {"name": "骷髅战士", "life": 25, "att": 8, "def": 2, "gold": 1.5, "ico": "1",
            "skill": {}}}})";
  // Enemy 7 does not exist, which is the dangling reference. The drop lists are empty, so no ids
  // point to the absent Equip.json.
  const std::string level = R"({"1": {"1": {
      "max_num": 30, "enemy": [1, 7], "enemy2": [2], "enemy_boss": [2], "enemy_over_boss": 1,
      "equip": {"1": {"enemy": {"back": [], "eq": []}, "boss": {"back": [], "eq": []}}}}}})";
  Problems problems;
  Tables t;
  t["Enemy.json"] = *Parse("Enemy.json", enemy, problems);
  t["Level.json"] = *Parse("Level.json", level, problems);
  // Leaves out the fixed ids and the structural checks, which would complain about the four tables
  // that are not there or throw on reaching for them. Rules for a file that is absent return at
  // once.
  Problems found = CheckTables(t, Rules{Shapes(), Refs(), {}, {}, {}, {}, {}});
  // The parsing problems stay in front, and the order matters: ElementsAre compares position by
  // position, with the duplicate key first, then shapes, then references.
  problems.insert(problems.end(), found.begin(), found.end());
  EXPECT_THAT(problems, ElementsAre("Enemy.json: enemy: duplicate key \"1\"",
                                    "Enemy.json: enemy/2/life: expected int, got string",
                                    "Level.json: 1/1/enemy/1: 7 is not in Enemy.json enemy"));
}

// The mercenary page and a run's unit build read these rows as they stand.
TEST(DataTables, BrokenMercenariesReportExactlyTheirFaults) {
  Tables t = Shipped();
  Json& mercs = t["User.json"]["mercenary"];
  mercs["2"]["name"] = mercs["1"]["name"];
  mercs["2"]["life"] = 0;
  mercs["3"]["feature"] = 999;
  mercs["4"]["skill"] = {{"0", 351}, {"5", 9999}, {"51", 348}, {"07", 349}};
  EXPECT_THAT(
      CheckTables(t, AllRules()),
      testing::UnorderedElementsAre(
          "User.json: mercenary/3/feature: 999 is not in User.json feature",
          "User.json: mercenary/4/skill/5: 9999 is not in User.json skill",
          "User.json: mercenary/4/skill: needs a level-1 skill",
          "User.json: mercenary/4/skill/0: not a level 1 to 50",
          "User.json: mercenary/4/skill/51: not a level 1 to 50",
          "User.json: mercenary/4/skill/07: not a level 1 to 50",
          "User.json: mercenary/4/skill/1: must be 351 (the favour gift gives mercenary 4 skill "
          "351)",
          "User.json: mercenary/2/life: 0 is outside 1 to 1000000000",
          "User.json: mercenary/2/name: \"弓箭手罗兰\" is also the name of mercenary/1/name"));
}

TEST(DataTables, UnreadableFileIsReported) {
  Problems problems;
  // The text breaks off in the middle of a value. Parse must return nothing and leave one problem
  // instead of letting the exception out.
  EXPECT_FALSE(Parse("Task.json", R"({"1": {"1": )", problems).has_value());
  // Guards the access to the first problem below. The wording after the prefix comes from the JSON
  // library, so just the beginning is compared.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_THAT(problems[0], testing::StartsWith("Task.json: does not parse:"));
}

}  // namespace
