// Skill records: the typed rows and their defaults, the level formula in single precision, the
// id families, descriptions, the aim markers and the book's rebuild when a new table arrives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "TestWorld.h"
#include "battle/SkillBook.h"
#include "core/Tool.h"
#include "skills/StaticSkill.h"

namespace {

using battle::SkillBook;
using battle::SkillDef;
using platform::Json;
using platform::Node;
using skills::SkillFamily;
using skills::StaticSkill;
using testing::ElementsAre;
using testing::IsEmpty;

// Parses one table row and gives it the fixed id 7. The id comes from the argument, so rows in
// these tests can leave it out.
SkillDef Row(const char* json) {
  return SkillDef::FromRow(7, Json::parse(json));
}

// Each case derives its text and its whole number from one float, num + num_lv × lv. For {5, 0.35,
// 3} that is 5 + 1.05, shown as "6.05" and truncated to 6.
TEST(StaticSkill, LevelFormulaRoundsInSinglePrecision) {
  struct Case {
    float num, num_lv;
    int lv;
    const char* text;
    int whole;
  };
  const Case cases[] = {
      {0.1f, 0.2f, 1, "0.3", 0},        // 0.30000000000000004 in double
      {0, 0.7f, 10, "7", 7},            // the float product rounds up to 7 before truncation
      {100, -0.1f, 10, "99", 99},       // 98.99999998... if the sum were not rounded to float
      {1.1f, 0.1f, 3, "1.4000001", 1},  // what single precision gives, shown as it is
      {5, 0.35f, 3, "6.05", 6},        {20, 12, 3, "56", 56},
      {17.5f, 2.5f, 0, "17.5", 17},    {-10, 2.5f, 3, "-2.5", -2},  // truncated toward zero
  };
  for (const Case& c : cases) {
    const float v = StaticSkill::LevelNum(c.num, c.num_lv, c.lv);
    EXPECT_EQ(StaticSkill::NumText(v), c.text) << c.num << " + " << c.num_lv << " x " << c.lv;
    EXPECT_EQ(StaticSkill::Whole(v), c.whole) << c.num << " + " << c.num_lv << " x " << c.lv;
  }
}

// Very small and very large values must come out in plain digits, where general-purpose formatting
// may switch to an exponent: 1e-5f is "0.00001". Minus zero loses its sign.
TEST(StaticSkill, NumbersAreWrittenShortestWithoutExponent) {
  const std::pair<float, const char*> floats[] = {
      {17.5f, "17.5"},    {20, "20"},        {0.1f, "0.1"},     {-0.0f, "0"},
      {1e-5f, "0.00001"}, {1e6f, "1000000"}, {-2.25f, "-2.25"},
  };
  for (auto [v, text] : floats) EXPECT_EQ(StaticSkill::NumText(v), text) << text;
  // The table's own numbers, as written: a double keeps the digits a float would lose.
  EXPECT_EQ(StaticSkill::NumText(1.23456789), "1.23456789");
  // The same decimal as the float case above, passed as a double. Had it gone through a float
  // first, the shortest text would be 0.10000000149011612.
  EXPECT_EQ(StaticSkill::NumText(0.1), "0.1");
}

// One nearly empty row and one full row pin both ends. A missing audio or max_lv reads as 1 and
// not 0, while a missing life stays distinguishable because it is an optional.
TEST(SkillDef, AbsentFieldsTakeTheirDefaultsAndCostsAreNeverNegative) {
  const SkillDef bare = Row(R"({"name": "雷击", "num": 5, "num_lv": 1})");
  EXPECT_EQ(bare.id, 7);
  EXPECT_EQ(bare.audio, 1);
  EXPECT_EQ(bare.spe, 0);
  EXPECT_EQ(bare.x, 0);
  EXPECT_FALSE(bare.life.has_value());
  EXPECT_FALSE(bare.all);
  EXPECT_FALSE(bare.has_num_c);
  EXPECT_EQ(bare.ShownMaxLv(), 1);
  EXPECT_EQ(bare.NumC(3), 0);

  // Quoted numbers ("12", "17.5", "2") must read like plain ones. The three negative costs are
  // raised to 0, but y keeps its sign.
  const SkillDef full = Row(R"({"type": 3, "ico": "12", "num": "17.5", "num_lv": 2.5,
      "cooling_time": -3, "enemy_cooling_time": -1, "neng": -10, "spe": 2, "life": 60, "all": 0,
      "anim": "Anim/Fire", "x": 1.5, "y": -20, "audio": 4, "max_lv": 10, "lv": 3, "money": 500,
      "lv_money": 300, "user": "2", "time": 2})");
  EXPECT_EQ(full.type, 3);
  EXPECT_EQ(full.ico, 12);
  EXPECT_EQ(full.Num(2), 22.5f);  // decimal text reads as its number
  EXPECT_EQ(full.cooling_time, 0);
  EXPECT_EQ(full.enemy_cooling_time, 0);
  EXPECT_EQ(full.neng, 0);
  EXPECT_EQ(full.spe, 2);
  EXPECT_EQ(full.life, 60.0f);
  EXPECT_TRUE(full.all);  // present is what counts, whatever its value
  EXPECT_EQ(full.anim, "Anim/Fire");
  EXPECT_EQ(full.x, 1.5f);
  EXPECT_EQ(full.y, -20.0f);
  EXPECT_EQ(full.audio, 4);
  EXPECT_EQ(full.ShownMaxLv(), 10);
  EXPECT_EQ(full.user, 2);
  EXPECT_EQ(full.time, 2);
}

// Effects read the second value only with its step num_lv_c; descriptions and lookups with num_c.
TEST(SkillDef, SecondAndThirdValuesFollowTheirPresenceRules) {
  // With a base and no step, NumC drops the 30 altogether and not just its growth, while ShownNumC
  // gives 30 + 0 × 5 = 30.
  const SkillDef base_only = Row(R"({"num_c": 30, "num_e": 4})");
  EXPECT_EQ(base_only.NumC(5), 0);
  EXPECT_EQ(base_only.NumE(5), 0);
  EXPECT_EQ(base_only.ShownNumC(5), 30.0f);
  EXPECT_EQ(base_only.ShownNumE(5), 4.0f);

  // With a step and no base, the base counts as 0: 0 + 2 × 5 = 10 and 0 + 0.5 × 5 = 2.5. The shown
  // variants return no value, which a caller can tell from a real 0.
  const SkillDef step_only = Row(R"({"num_lv_c": 2, "num_lv_e": 0.5})");
  EXPECT_EQ(step_only.NumC(5), 10.0f);
  EXPECT_EQ(step_only.NumE(5), 2.5f);
  EXPECT_FALSE(step_only.ShownNumC(5).has_value());
  EXPECT_FALSE(step_only.ShownNumE(5).has_value());
}

TEST(StaticSkill, DescriptionsInTheirThreeModes) {
  const char* full = R"({"num": 17.5, "num_lv": 2.5, "num_c": 10, "num_lv_c": 0.5, "num_e": 3,
      "num_lv_e": 1, "describe": "造成A%伤害，C%概率眩晕E回合，A", "describe2": "A(每级+B)，C"})";
  const char* no_c = R"({"num": 20, "num_lv": 12, "describe": "获得A点护盾C",
      "describe2": "获得A(每级+B)点护盾C"})";
  const char* c_no_step = R"({"num": 0.1, "num_lv": 0.2, "num_c": 40, "describe": "A与C",
      "describe2": "A+B与C"})";
  const char* no_growth =
      R"({"num": 1, "num_lv": 0, "describe2": "造成A（每级+B）倍伤害，A（每级+B%）次"})";
  struct Case {
    const char* row;
    int lv, type;
    const char* text;
  };
  const Case cases[] = {
      {full, 1, 1, "造成20%伤害，10.5%概率眩晕4回合，20"},
      {full, 3, 2, "17.5(每级+2.5)，11.5"},
      {full, 1, 3,
       "当前等级 造成20%伤害，10.5%概率眩晕4回合，20\r\n下一级  <color=#2DAA44>造成22.5%伤害，11%"
       "概率眩晕5回合，22.5</color>"},
      {full, 0, 3, "造成20%伤害，10.5%概率眩晕4回合，20"},  // not learned: level 1, no prefix
      {full, -2, 3, "造成20%伤害，10.5%概率眩晕4回合，20"},
      {full, 1, 0, ""},
      {full, 1, 4, ""},
      // Without num_c a "C" stays as written in every mode.
      {no_c, 2, 1, "获得44点护盾C"},
      {no_c, 2, 2, "获得20(每级+12)点护盾C"},
      {no_c, 0, 3, "获得32点护盾C"},
      // num_c without num_lv_c: shown as num_c + 0 × level (effects read 0).
      {c_no_step, 1, 1, "0.3与40"},
      {c_no_step, 5, 2, "0.1+0.2与40"},
      // A step of 0 is left out, not shown as "+0".
      {no_growth, 1, 2, "造成1倍伤害，1次"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StaticSkill::SkillDes(Row(c.row), c.lv, c.type), c.text)
        << c.row << " lv " << c.lv << " type " << c.type;
}

// Six entries, three of them usable. "0302" carries a valid id field but is still left out, so the
// key decides and not the field; "x" is no number and the value of "9" is no object.
SkillBook SmallBook() {
  return SkillBook(Json::parse(R"({
      "1": {"id": 1, "num": 20, "num_lv": 12, "num_c": 5, "num_lv_c": 1},
      "35": {"id": 35, "num": 0.5, "num_lv": 0.25},
      "301": {"id": 301, "num": 80, "num_lv": 10, "num_e": 2},
      "0302": {"id": 302, "num": 1, "num_lv": 1},
      "x": {"num": 1, "num_lv": 1},
      "9": 3})"));
}

TEST(SkillBook, FindsRowsByIdAsTheTableWritesThem) {
  const SkillBook book = SmallBook();
  EXPECT_EQ(book.size(), 3u);
  ASSERT_NE(book.Find(301), nullptr);
  EXPECT_EQ(book.Find(301)->num, 80);
  // Comparing pointers shows that the text lookup leads to the very same record, not to a copy.
  EXPECT_EQ(book.Find("301"), book.Find(301));
  EXPECT_EQ(book.Find(999), nullptr);
  EXPECT_EQ(book.Find(302), nullptr);  // keyed "0302": no id is written that way
  EXPECT_EQ(book.Find(9), nullptr);    // not a row
  // Record 301 exists, yet the text must match its key exactly; parsing it as a number would
  // wrongly accept the leading zero.
  EXPECT_EQ(book.Find("0301"), nullptr);
  EXPECT_EQ(book.Find("-1"), nullptr);
  EXPECT_EQ(book.Find(""), nullptr);
  EXPECT_EQ(SkillBook(Json::array()).size(), 0u);
}

// Worked from SmallBook: 20 + 12 × 3 = 56 and 0.5 + 0.25 × 3 = 1.25. An unknown id gives 0 instead
// of failing.
TEST(StaticSkill, LookupsByIdUseTheFormula) {
  const SkillBook book = SmallBook();
  EXPECT_EQ(StaticSkill::GetMaxSkillNum(1, 3, book), 56.0f);
  EXPECT_EQ(StaticSkill::GetTalNum(35, 3, book), 1.25f);
  EXPECT_EQ(StaticSkill::GetMaxSkillNum(999, 3, book), 0);

  auto job = StaticSkill::GetTalNumJob(1, 2, book);
  EXPECT_EQ(job.num, 44.0f);
  EXPECT_EQ(job.num_c, 7.0f);
  EXPECT_EQ(job.num_e, 0);  // no num_e
  job = StaticSkill::GetTalNumJob(301, 1, book);
  EXPECT_EQ(job.num_c, 0);  // no num_c
  // Row 301 has num_e without num_lv_e, so this is 2 + 0 × 1. These lookups follow the rule of the
  // shown values; SkillDef::NumE would read 0 for such a row.
  EXPECT_EQ(job.num_e, 2.0f);
  job = StaticSkill::GetTalNumJob(999, 1, book);
  EXPECT_EQ(job.num + job.num_c + job.num_e, 0);
}

TEST(StaticSkill, ClassSkillsAndFamilies) {
  EXPECT_THAT(StaticSkill::GetUserSkill(), ElementsAre(1, 2, 10, 14, 69, 3, 19, 27, 29, 71, 25, 39,
                                                       42, 46, 40, 52, 53, 55, 63, 73));
  EXPECT_THAT(StaticSkill::HeroSkills(1), ElementsAre(1, 2, 10, 14, 69));
  // The flat list above is not in argument order: 3 gives its last five ids and 4 the five before
  // them. A slice computed from the argument would swap the two.
  EXPECT_THAT(StaticSkill::HeroSkills(3), ElementsAre(52, 53, 55, 63, 73));
  EXPECT_THAT(StaticSkill::HeroSkills(4), ElementsAre(25, 39, 42, 46, 40));
  EXPECT_THAT(StaticSkill::HeroSkills(0), IsEmpty());
  EXPECT_THAT(StaticSkill::HeroSkills(5), IsEmpty());
  // Mostly values at or near the edges of the ranges. Ids below 100 need more than a range test: 5
  // and 76 are attributes, while 1 and 73 are class skills.
  const std::pair<int, SkillFamily> families[] = {
      {1, SkillFamily::kClass},      {73, SkillFamily::kClass},     {5, SkillFamily::kAttribute},
      {76, SkillFamily::kAttribute}, {99, SkillFamily::kAttribute}, {300, SkillFamily::kRun},
      {354, SkillFamily::kRun},      {501, SkillFamily::kItem},     {599, SkillFamily::kItem},
      {0, SkillFamily::kNone},       {100, SkillFamily::kNone},     {400, SkillFamily::kNone},
      {600, SkillFamily::kNone},     {-1, SkillFamily::kNone},
  };
  for (auto [id, family] : families) EXPECT_EQ(StaticSkill::Family(id), family) << id;
}

std::unique_ptr<Node> Child(const std::string& name, std::vector<std::unique_ptr<Node>> kids = {}) {
  auto n = std::make_unique<Node>(name);
  for (auto& k : kids) n->AddChild(std::move(k));
  return n;
}

// Builds name/Enemy with the children Mz and AttRun. The vectors are filled by push_back because a
// braced list would have to copy its unique_ptr elements.
std::unique_ptr<Node> Slot(const std::string& name) {
  std::vector<std::unique_ptr<Node>> parts;
  parts.push_back(Child("Mz"));
  parts.push_back(Child("AttRun"));
  std::vector<std::unique_ptr<Node>> enemy;
  enemy.push_back(Child("Enemy", std::move(parts)));
  return Child(name, std::move(enemy));
}

// The scene has no Y3, and that gap must not keep Y4 and Boss from being switched.
TEST(StaticSkill, AimMarkersShowWhileArmedAndHideOnCastOrCancel) {
  Node scene("Att");
  for (const char* slot : {"Y1", "Y2", "Y4", "Boss"}) scene.AddChild(Slot(slot));  // no Y3
  std::vector<Node*> markers;
  for (const char* slot : {"Y1", "Y2", "Y4", "Boss"})
    markers.push_back(scene.FindOrNull(std::string(slot) + "/Enemy/Mz"));
  // Hidden beforehand, so the checks after the first DesZx call cannot pass on the nodes' initial
  // state.
  for (Node* m : markers) m->SetShown(false);

  StaticSkill::DesZx(scene, 1);
  for (Node* m : markers) EXPECT_TRUE(m->Shown()) << m->Path();
  EXPECT_TRUE(scene.FindOrNull("Y1/Enemy/AttRun")->Shown());
  StaticSkill::DesZx(scene, 2);
  for (Node* m : markers) EXPECT_FALSE(m->Shown()) << m->Path();
  // AttRun shares its parent with Mz, so this fails if the whole Enemy node is hidden instead of
  // the marker alone.
  EXPECT_TRUE(scene.FindOrNull("Y1/Enemy/AttRun")->Shown());
  StaticSkill::DesZx(scene, 3);  // anything but 2 shows
  for (Node* m : markers) EXPECT_TRUE(m->Shown()) << m->Path();
}

// The book follows the scene's User table: built once per load, rebuilt when a new one arrives,
// empty without a table.
TEST(SkillBook, CurrentIsRebuiltWhenANewTableArrives) {
  TempData data;
  data.Write("Scenes/T.json", R"({"root": {"name": "Root", "children": [
      {"name": "Tool", "components": [{"component": "Tool"}]}]}})");
  auto user = [](int num) {
    return R"({"skill": {"1": {"id": 1, "num": )" + std::to_string(num) + R"(, "num_lv": 1}}})";
  };
  data.Write("Json/User.json", user(20));
  auto world = std::make_unique<TestWorld>(data.Root());
  EXPECT_EQ(SkillBook::Current().Find(1), nullptr);  // no scene, no table
  world->Enter("T");
  // The table is loaded while frames run. The assertion below stops the test here if it never
  // arrives.
  world->Frames(2);
  ASSERT_TRUE(core::Tool::Instance && core::Tool::Instance->userJob);
  const SkillDef* first = SkillBook::Current().Find(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->num, 20);
  EXPECT_EQ(SkillBook::Current().Find(1), first);  // not rebuilt while the table stands

  data.Write("Json/User.json", user(35));
  world->engine->LoadScene("T");
  world->Frames(3);
  // After the reload the test compares num and leaves `first` alone: the rebuild may have freed
  // that record, and a new one could even get the same address.
  ASSERT_NE(SkillBook::Current().Find(1), nullptr);
  EXPECT_EQ(SkillBook::Current().Find(1)->num, 35);
  // Without a book argument the lookup uses the current one: 35 + 1 × 2 = 37.
  EXPECT_EQ(StaticSkill::GetMaxSkillNum(1, 2), 37.0f);

  // With the world gone, the cached book must not go on serving rows of its table.
  world.reset();
  EXPECT_EQ(SkillBook::Current().Find(1), nullptr);
}

}  // namespace
