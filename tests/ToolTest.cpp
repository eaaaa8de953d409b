#include <gtest/gtest.h>

#include <set>

#include "TestWorld.h"
#include "core/HomeLogin.h"
#include "core/Presentation.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "platform/Widgets.h"

using core::Tool;
using platform::Json;
using platform::Node;

namespace {

const char* kScene = R"({"root": {"name": "Root", "children": [
  {"name": "Tool", "components": [{"component": "Tool", "prompt": "Prompt", "load": "Load"},
                                  {"component": "SoundSource", "clip": "Sound/click"}]},
  {"name": "Prompt", "shown": false, "children": [{"name": "Text", "components": [{"component": "Label"}]}]},
  {"name": "Load", "shown": false},
  {"name": "Panel", "shown": false},
  {"name": "Plot", "components": [{"component": "Label"}, {"component": "PlotText"}]}
]}})";

const char* kUser =
    R"({"mercenary": {"2": {"name": "弓手", "skill": {"1": 330, "5": 331}, "feature": "7"}},
  "public_skill": [[1, 2, 3, 4, 5, 6, 7], [11, 12, 13], [21, 22], [31]]})";

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data.Write("Scenes/T.json", kScene);
    data.Write("Json/User.json", kUser);
    Start();
  }
  // Can run again after a test rewrites its files: the new world gets a fresh memory store, and
  // tool is read again because the old pointer belonged to the replaced world.
  void Start() {
    world = std::make_unique<TestWorld>(data.Root());
    world->Enter("T");
    world->Frames(1);
    tool = Tool::Instance;
    ASSERT_NE(tool, nullptr);
  }
  bool Shown(const char* path) { return world->Find(path)->Shown(); }

  TempData data;
  std::unique_ptr<TestWorld> world;
  Tool* tool = nullptr;
};

TEST(ToolRules, ExperienceCurve) {
  const std::pair<int, int> table[] = {{1, 150},    {2, 187},    {3, 233},
                                       {10, 1103},  {20, 10257}, {21, 12821},
                                       {30, 51328}, {31, 59882}, {49, 332923}};
  for (auto [lv, need] : table) EXPECT_EQ(Tool::UpExp(lv), need) << "level " << lv;
}

TEST(ToolRules, QualityColoursAndNames) {
  EXPECT_EQ(Tool::GetColor(3, "a"), "<color=#4C4CFF>a</color>");
  EXPECT_EQ(Tool::GetColor(9, "a"), "<color=#E7E494>a</color>");
  EXPECT_EQ(Tool::GetColor(11, "x"), "x");
  EXPECT_EQ(Tool::GetColor(1, "x"), "x");
  EXPECT_EQ(Tool::GetColorText(6), "<color=#C58C72>神话</color>");
  EXPECT_EQ(Tool::GetColorText(7), "普通");
  EXPECT_EQ(Tool::GetColor(4), (platform::Color{255, 0, 145, 215}));
  EXPECT_EQ(Tool::GetColor(8), (platform::Color{255, 255, 255, 255}));
}

TEST(ToolRules, ArtifactExperience) {
  const std::pair<int, int> table[] = {{1, 25}, {4, 100}, {10, 300}, {0, 15}, {11, 15}};
  for (auto [lv, need] : table) EXPECT_EQ(Tool::GetArtifactExp(lv), need) << lv;
}

TEST_F(ToolTest, AddExpLevelsUpAndStopsAtFifty) {
  struct Case {
    int lv, exp, type;
    int64_t add;
    int want_lv, want_exp, credits;
  };
  const Case cases[] = {
      {1, 0, 1, 150, 2, 0, 1},         // exactly enough
      {1, 0, 1, 337, 2, 187, 1},       // a remainder equal to the next need stays
      {1, 0, 1, 338, 3, 1, 2},         // one more levels twice
      {1, 100, 1, 49, 1, 149, 0},      // not enough
      {49, 0, 1, 10000000, 50, 0, 1},  // one stone, not one per phantom level
      {50, 0, 1, 5000, 50, 0, 0},      // at the cap nothing happens
      {1, 0, 2, 150, 2, 0, 0},         // a mercenary levels without stones
  };
  for (const Case& c : cases) {
    Json save = core::HomeLogin::InitialDocument();
    const char* section = c.type == 1 ? "user" : "mer";
    save[section]["1"]["lv"] = c.lv;
    save[section]["1"]["exp"] = c.exp;
    const int before = world->http.Count("savetalent");
    tool->AddExp(save, c.add, "1", c.type);
    // The credits go one after another, each once the one before it was answered.
    for (int i = world->http.Last("savetalent"); i >= 0 && !world->http.requests[i].pending.Ready();
         i = world->http.Last("savetalent")) {
      world->http.Reply(i, "1_1");
      world->Frames(1);
    }
    EXPECT_EQ(save[section]["1"]["lv"], c.want_lv) << c.lv << "+" << c.add;
    EXPECT_EQ(save[section]["1"]["exp"], c.want_exp) << c.lv << "+" << c.add;
    EXPECT_EQ(world->http.Count("savetalent") - before, c.credits) << c.lv << "+" << c.add;
    if (c.credits) {
      const auto& credit = world->http.requests[world->http.Last("savetalent")];
      EXPECT_EQ(credit.Field("type"), "4");
      EXPECT_EQ(credit.Field("num"), "1");
    }
  }
}

TEST_F(ToolTest, RandomBoundsAndLookups) {
  // The upper bound is left out, except that equal bounds return that bound.
  std::set<int> seen;
  for (int i = 0; i < 200; ++i) seen.insert(tool->GetRandom(1, 3));
  EXPECT_EQ(seen, (std::set<int>{1, 2}));
  EXPECT_EQ(tool->GetRandom(5, 5), 5);

  const std::pair<int, int> vip[] = {{0, 50}, {1, 75}, {2, 100}, {3, 150}, {4, 50}};
  for (auto [level, masonry] : vip) {
    core::StaticSave::Write(*world->store, Json{{"vip", level}});
    EXPECT_EQ(tool->GetSignMasonry(), masonry) << level;
  }
  world->store->SetInt("runlv_diff", 2);
  EXPECT_EQ(tool->EventDiffNum(4), 12);
  world->store->SetInt("runlv_diff", 3);
  EXPECT_EQ(tool->EventDiffNum(4), 4);

  world->store->SetInt("gold", 5);
  tool->PlayerPrefsInc("gold", 7);
  tool->PlayerPrefsDec("gold", 2);
  EXPECT_EQ(world->store->GetInt("gold"), 10);
  Json save = {{"money", 10}};
  Tool::AddMoney(save, -4);
  EXPECT_EQ(save["money"], 6);
}

TEST_F(ToolTest, PromptHidesWhenTheEarliestWaitEnds) {
  tool->NoText("第一条");
  world->Seconds(1);
  tool->NoText("第二条");
  EXPECT_EQ(world->Find("Prompt/Text")->Get<platform::Label>()->text(), "第二条");
  // These 27 frames bring the first prompt to 1.45 s and the next 6 to 1.55 s, on either side of
  // its 1.5 s wait.
  world->Seconds(0.45);
  EXPECT_TRUE(Shown("Prompt"));
  world->Seconds(0.1);
  EXPECT_FALSE(Shown("Prompt")) << "the first prompt's wait hides the second text after 0.5 s";
}

TEST_F(ToolTest, LoadingOverlayHidesItselfAfterFiveSeconds) {
  tool->OpenLoad();
  world->Seconds(3);
  tool->OpenLoad();  // a second opening restarts the time
  // The first opening's five seconds would have ended 2 s into this stretch, so an overlay still
  // shown at the end proves that its timer was dropped.
  world->Seconds(4.9);
  EXPECT_TRUE(Shown("Load"));
  world->Seconds(0.2);
  EXPECT_FALSE(Shown("Load"));
  tool->OpenLoad();
  tool->CloseLoad();
  EXPECT_FALSE(Shown("Load"));
}

TEST_F(ToolTest, FadesInAndOutOverHalfASecond) {
  Node* panel = world->Find("Panel");
  tool->GameInOrOut(panel, true);
  EXPECT_TRUE(panel->Shown());
  auto* group = panel->Get<platform::Group>();
  EXPECT_EQ(group->alpha(), 0);
  world->Seconds(0.25);
  EXPECT_NEAR(group->alpha(), 0.5, 0.05);
  world->Seconds(0.3);
  EXPECT_EQ(group->alpha(), 1);
  tool->GameInOrOut(panel, false);
  world->Seconds(0.25);
  EXPECT_NEAR(group->alpha(), 0.5, 0.05);
  EXPECT_TRUE(panel->Shown());
  world->Seconds(0.3);
  EXPECT_FALSE(panel->Shown());
  EXPECT_EQ(group->alpha(), 1) << "shown again by any means, it is not left transparent";
}

TEST_F(ToolTest, AddMerGrantsFromTheTable) {
  core::StaticSave::Write(*world->store, Json{{"mer", Json::object()}});
  EXPECT_TRUE(tool->AddMer(nullptr, "2"));
  // Of the two skills in the table only 330, under key 1, is granted, and the feature text 7
  // becomes a number in a list. The comparison is of text, so key order counts too.
  EXPECT_EQ(world->store->GetString("user_system"),
            R"({"mer":{"2":{"exp":0,"lv":1,"sk":{"330":1},"fea":[7]}}})");
  const std::string before = world->store->GetString("user_system");
  EXPECT_FALSE(tool->AddMer(nullptr, "99"));
  EXPECT_EQ(world->store->GetString("user_system"), before);
  // With a save passed in, the mercenary goes into that document, and its missing mer section is
  // created.
  Json caller = Json::object();
  EXPECT_TRUE(tool->AddMer(&caller, "2"));
  EXPECT_EQ(caller["mer"]["2"]["lv"], 1);
}

TEST_F(ToolTest, ShopOfferHoldsFiveDistinctSkills) {
  std::map<std::string, int> tiers;
  for (int round = 0; round < 300; ++round) {
    world->engine->random().Seed(round);
    tool->RefShopSkill();
    Json offer = Json::parse(world->store->GetString("shop_skill"));
    // The offer is an object keyed by skill id, so five entries mean five different skills.
    ASSERT_EQ(offer.size(), 5u) << "round " << round;
    int tier1 = 0;
    for (auto& [id, price] : offer.items()) {
      ++tiers[std::to_string(price.get<int>())];
      if (price == 1000) ++tier1;
    }
    EXPECT_TRUE(tier1 == 1 || tier1 == 2);
  }
  EXPECT_GT(tiers["5000"] + tiers["20000"], 0) << "the rare tiers come up now and then";
}

TEST_F(ToolTest, ShopOfferEndsOnThinTables) {
  // The lists hold 2 + 1 + 0 + 0 ids, fewer than the five wanted, so a loop that waited for five
  // would never end.
  data.Write("Json/User.json", R"({"public_skill": [[1, 2], [11], [], []]})");
  Start();
  world->Frames(2);
  for (int round = 0; round < 50; ++round) {
    world->engine->random().Seed(round);
    tool->RefShopSkill();
    Json offer = Json::parse(world->store->GetString("shop_skill"));
    EXPECT_EQ(offer.size(), 3u) << "every id once, then the drawing stops";
  }
  data.Write("Json/User.json", "{");
  Start();
  tool->RefShopSkill();
  EXPECT_EQ(world->store->GetString("shop_skill"), "{}");
}

TEST_F(ToolTest, DailyTaskOffersFollowProgress) {
  struct Case {
    int diff, lv;
    std::set<int> allowed;
  };
  const std::set<int> base = {1, 2, 3, 4, 5};
  const std::set<int> mid = {1, 2, 3, 4, 5, 11, 13, 14, 15, 16, 17};
  const std::set<int> all = {1, 2, 3, 4, 5, 11, 13, 14, 15, 16, 17, 18, 19, 20};
  // Within diff 1 a higher level opens more tasks, diff 2 has them all from level 1, and diff 3 is
  // back to the base set even at level 15.
  const Case cases[] = {{1, 1, base}, {1, 4, mid}, {1, 10, all}, {2, 1, all}, {3, 15, base}};
  for (const Case& c : cases) {
    std::set<int> seen;
    for (int round = 0; round < 60; ++round) {
      core::StaticSave::Write(*world->store, Json{{"diff", c.diff}, {"lv", c.lv}});
      tool->RefDay();
      Json task = Json::parse(world->store->GetString("task"));
      ASSERT_EQ(task.size(), 3u);
      for (auto& [id, one] : task.items()) {
        EXPECT_EQ(one, 1);
        seen.insert(std::stoi(id));
      }
    }
    for (int id : seen) EXPECT_TRUE(c.allowed.count(id)) << id << " for diff " << c.diff;
    EXPECT_EQ(world->store->GetInt("shop_money"), 0);
    // One id may be missing, since 60 rounds of three tasks make each candidate likely but not
    // certain to appear.
    EXPECT_GE(seen.size(), c.allowed.size() - 1) << "every candidate can come up";
  }
}

TEST_F(ToolTest, PlotTextTypesOneCodePointAtATime) {
  auto* plot = world->Find("Plot")->Get<core::PlotText>();
  auto* label = world->Find("Plot")->Get<platform::Label>();
  plot->spe_text = "一二三四五六七八九十";
  plot->type = 1;
  world->Frames(1);
  // This character takes three bytes in UTF-8, so a label cut by bytes would not match.
  EXPECT_EQ(label->text(), "一");
  world->Seconds(0.38);
  // is_end is 1 while characters are still coming, here after 24 frames or 0.4 s, and 2 once the
  // text is complete.
  EXPECT_EQ(plot->is_end, 1);
  world->Seconds(0.05);
  EXPECT_EQ(label->text(), "一二三四五六七八九十");
  EXPECT_EQ(plot->is_end, 2);

  plot->spe_text = "abc";  // ignored until type goes back to 1
  world->Seconds(0.2);
  EXPECT_EQ(label->text(), "一二三四五六七八九十");

  plot->spe_time = 0;  // the floor is 0.01 s per character
  plot->spe_text = "abcdefgh";
  plot->type = 1;
  world->Frames(1);
  world->Seconds(0.05);
  // Four frames have run and each added one character, though 0.067 s at 0.01 s per character
  // would allow six.
  EXPECT_EQ(label->text().size(), 4u);

  plot->spe_time = 0.04f;
  plot->spe_text = "XYZ";  // a new text while typing replaces the old one
  // Four of the eight letters are showing at this point. Setting type starts over, so they do not
  // stay in front of XYZ.
  plot->type = 1;
  world->Seconds(0.5);
  EXPECT_EQ(label->text(), "XYZ");
}

}  // namespace
