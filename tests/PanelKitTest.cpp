#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "RunGame.h"
#include "Taps.h"
#include "TestWorld.h"
#include "battle/BtnUp.h"
#include "battle/Guide.h"
#include "battle/Medicament.h"
#include "battle/StaticUser.h"
#include "battle/UserBtn.h"
#include "core/Home.h"
#include "core/HomeLogin.h"
#include "core/HomeMenu.h"
#include "core/ListView.h"
#include "core/TalkSelect.h"
#include "core/Tool.h"
#include "items/Equip.h"
#include "meta/Hero.h"
#include "meta/Lv.h"
#include "meta/Mercenary.h"
#include "meta/SetUp.h"
#include "platform/Widgets.h"
#include "server/Login.h"

using platform::Json;
using platform::Node;

namespace {

// Asks a question and keeps the answer once its routine resumes.
class Asker : public platform::Component {
 public:
  platform::Routine Ask(std::string text) {
    platform::Pending<bool> asked = core::TalkSelect::Ask(*this, text, 1, 42);
    answer = co_await asked;
  }
  std::optional<bool> answer;
};

// Counts the taps that reach its node. One test also uses it merely as a component to own a
// question.
class TapCount : public platform::Component {
 public:
  void OnTap() override { ++taps; }
  int taps = 0;
};

// The home scene of the game's own data.
class HomeWorld : public ::testing::Test {
 public:
  void SetUp() override {
    core::HomeLogin::UserInitialization(*world.store);
    world.Enter("AttHome");
    world.Frames(3);
    ASSERT_NE(core::Tool::Instance, nullptr);
  }
  Node* AddNode(const std::string& name, Node* parent = nullptr) {
    return (parent ? parent : world.engine->Scene())->AddChild(std::make_unique<Node>(name));
  }
  void Tap(const std::string& path) { Press(world, path, 0); }
  TestWorld world;
};

using TalkSelectTest = HomeWorld;

TEST_F(TalkSelectTest, AnswersOnceAndNeverHangs) {
  struct Case {
    const char* what;
    // A plain function pointer takes only lambdas without captures, so the fixture and the asking
    // node are passed in.
    void (*act)(HomeWorld&, Node* asker);
    bool want;
  };
  const Case cases[] = {
      {"confirm", [](HomeWorld& w, Node*) { w.Tap("TalkSelect/Box/Btn1"); }, true},
      {"cancel", [](HomeWorld& w, Node*) { w.Tap("TalkSelect/Box/Btn2"); }, false},
      {"owner gone", [](HomeWorld&, Node* asker) { asker->Destroy(); }, false},
      {"dialogue removed", [](HomeWorld& w, Node*) { w.world.Find("TalkSelect")->Destroy(); },
       false},
  };
  for (const Case& c : cases) {
    Node* node = AddNode("Asker");
    auto* asker = node->Add<Asker>();
    asker->StartRoutine(asker->Ask("出售可获得100金币"));
    world.Frames(1);
    Node* dialogue = world.Find("TalkSelect");
    ASSERT_NE(dialogue, nullptr) << c.what;
    EXPECT_TRUE(dialogue->ShownInTree());
    EXPECT_EQ(world.Find("TalkSelect/Box/Text")->Get<platform::Label>()->text(),
              "出售可获得100金币");
    auto* confirm = world.Find("TalkSelect/Box/Btn1")->Get<core::TalkSelect>();
    EXPECT_EQ(confirm->type, 1);
    EXPECT_EQ(confirm->num, 42);
    // The handle is taken before the action because one case destroys the node; afterwards it
    // gives null instead of a dangling pointer.
    platform::NodeHandle alive = node->Handle();
    c.act(*this, node);
    world.Frames(2);
    EXPECT_EQ(world.Find("TalkSelect"), nullptr) << c.what << ": the dialogue closes";
    // With the owner gone its component is gone too, so only the closing of the dialogue can be
    // checked in that case.
    if (Node* still = alive.Get()) {
      ASSERT_TRUE(asker->answer.has_value()) << c.what;
      EXPECT_EQ(*asker->answer, c.want) << c.what;
      // The asker is removed so that the next case finds only its own node under this name.
      still->Destroy();
      world.Frames(1);
    }
  }
}

TEST_F(TalkSelectTest, OwnerGoneAnswersNoToWhoeverStillWaits) {
  Node* node = AddNode("Asker");
  // The test holds the pending answer itself, outside any routine of the owner, so it can still
  // read it once the owner is destroyed.
  platform::Pending<bool> answer = core::TalkSelect::Ask(*node->Add<TapCount>(), "确定吗");
  world.Frames(1);
  node->Destroy();
  world.Frames(2);
  ASSERT_TRUE(answer.Ready());
  EXPECT_FALSE(answer.Value());
  EXPECT_EQ(world.Find("TalkSelect"), nullptr);
}

TEST_F(TalkSelectTest, ANewQuestionReplacesTheOpenOneAndTheScreenBelowTakesNoTap) {
  Node* node = AddNode("Asker");
  auto* first = node->Add<Asker>();
  auto* second = node->Add<Asker>();
  first->StartRoutine(first->Ask("第一个"));
  second->StartRoutine(second->Ask("第二个"));
  world.Frames(2);
  // Opening the second question settles the first with false, so its routine resumes instead of
  // waiting forever, while the second stays unanswered.
  ASSERT_TRUE(first->answer.has_value());
  EXPECT_FALSE(*first->answer);
  EXPECT_FALSE(second->answer.has_value());
  EXPECT_EQ(world.Find("TalkSelect/Box/Text")->Get<platform::Label>()->text(), "第二个");
  // The tab bar lies outside the box, under the dimmed screen.
  auto* tab = world.Find("Home/Tabs/HeroBtn")->Add<TapCount>();
  EXPECT_FALSE(world.engine->TapAt(72, 1200));
  EXPECT_EQ(tab->taps, 0);
  Tap("TalkSelect/Box/Btn1");
  // No frame has run since the confirming tap, so the refusal must take effect at once and not
  // only when the dialogue is removed.
  EXPECT_FALSE(world.engine->Tap(world.Find("TalkSelect/Box/Btn2"))) << "answered once only";
  world.Frames(1);
  EXPECT_TRUE(*second->answer);
}

TEST_F(TalkSelectTest, TaskTextOutsideARunAnswersNoAtOnce) {
  platform::Pending<bool> answer = battle::StaticUser::TaskText(1, "是否确定删除技能", 7);
  // No frame is run before this check: without a run the answer is ready on return, and no
  // dialogue opens.
  ASSERT_TRUE(answer.Ready());
  EXPECT_FALSE(answer.Value());
  EXPECT_EQ(world.Find("TalkSelect"), nullptr);
}

// A list view on a scene node, with a page label beside it.
class ListViewTest : public HomeWorld {
 protected:
  // Builds Kit with the label Num and the list in it. The grid has five columns of 100 px cells.
  // With row_h 0 the tests turn pages; with a row height they scroll by rows.
  core::ListView* MakeList(int page_size, float row_h = 0) {
    Node* holder = AddNode("Kit");
    AddNode("Num", holder)->Add<platform::Label>();
    Node* at = AddNode("List", holder);
    at->SetRect({0, 200, 600, 400});
    auto* grid = at->Add<platform::Grid>();
    grid->cell_w = grid->cell_h = 100;
    grid->columns = 5;
    auto* list = at->Add<core::ListView>();
    // The tile template must carry an Equip component, because Fill stores the record index in its
    // num and Shown reads it back.
    list->tile = "Home/Back";
    list->page_size = page_size;
    list->columns = 5;
    list->row_h = row_h;
    list->page_label = "Kit/Num";
    return list;
  }
  // Record indices of the tiles shown, in order.
  std::vector<int> Shown(core::ListView* list) {
    world.Frames(1);
    std::vector<int> out;
    // A tile replaced by a redraw can still be among the children while it is dying, and would be
    // counted twice with its successor.
    for (auto& tile : list->node()->Children())
      if (!tile->Dying()) out.push_back(tile->Get<items::Equip>()->num);
    return out;
  }
  std::string Label() { return world.Find("Kit/Num")->Get<platform::Label>()->text(); }
  static void Fill(Node& tile, int i) { tile.Get<items::Equip>()->num = i; }
};

TEST_F(ListViewTest, PagesStayWithinTheirBoundaries) {
  struct Case {
    // Pages count from 1 and records from 0; first is -1 when no tile is expected.
    int count, page_size, ask, page, pages, first, tiles;
  };
  const Case cases[] = {
      {0, 15, 1, 1, 1, -1, 0},   // nothing: one empty page
      {0, 15, 3, 1, 1, -1, 0},   // no page beyond it
      {15, 15, 2, 1, 1, 0, 15},  // exactly one page
      {16, 15, 2, 2, 2, 15, 1},  // one more: a second page with one tile
      {16, 15, 9, 2, 2, 15, 1},  // forward past the end stays on the last page
      {16, 15, 0, 1, 2, 0, 15},  // back past the start stays on the first
      {40, 0, 2, 1, 1, 0, 40},   // no page size: every record on one page
  };
  for (const Case& c : cases) {
    core::ListView* list = MakeList(c.page_size);
    // The page count is rounded up and is at least 1: 16 records at 15 a page give 2 pages, and
    // asking for page 9 ends on page 2, whose first record is 15.
    list->Bind(c.count, Fill);
    list->ShowPage(c.ask);
    const std::vector<int> shown = Shown(list);
    const std::string at = "count " + std::to_string(c.count) + " page " + std::to_string(c.ask);
    EXPECT_EQ(list->Page(), c.page) << at;
    EXPECT_EQ(list->Pages(), c.pages) << at;
    EXPECT_EQ(Label(), std::to_string(c.page) + "/" + std::to_string(c.pages)) << at;
    // This must stop the test on a mismatch, since front() on an empty vector is undefined.
    ASSERT_EQ(static_cast<int>(shown.size()), c.tiles) << at;
    if (c.tiles) {
      EXPECT_EQ(shown.front(), c.first) << at;
    }
    // The whole Kit is destroyed, not just the list, because the next case looks up its label by
    // the same path.
    list->node()->Parent()->Destroy();
    world.Frames(1);
  }
}

TEST_F(ListViewTest, RecordsBindInOrder) {
  core::ListView* list = MakeList(2);
  // The tile takes its record's name so it can be found by path. With two records a page, page 2
  // holds only index 2, which is "c".
  list->Bind(Json::array({"a", "b", "c"}), [](Node& tile, const Json& record, int i) {
    tile.SetName(record.get<std::string>());
    Fill(tile, i);
  });
  list->ShowPage(2);
  EXPECT_EQ(Shown(list), std::vector<int>{2});
  EXPECT_NE(world.Find("Kit/List/c"), nullptr);
}

TEST_F(ListViewTest, VerticalDragScrollsByRowsWithinTheRecords) {
  // 23 records in rows of 5, 10 shown (two rows of 100 px): the window can start at row 0..3.
  core::ListView* list = MakeList(10, 100);
  list->Bind(23, Fill);
  platform::Engine& e = *world.engine;
  world.Frames(1);
  // The list covers y 200 to 600, so the press at 250 lands on it.
  e.PointerDown(300, 250);
  e.PointerMove(300, 200);
  e.PointerMove(300, 40);  // 210 px up: two rows
  // Two rows of five put record 10 first, and the window has already moved while the pointer is
  // still down.
  EXPECT_EQ(Shown(list).front(), 10);
  e.PointerMove(300, -900);  // far beyond: the last rows stay filled
  e.PointerUp(300, -900);
  // 23 records fill five rows, so a window of two rows can start no later than row 3. That is
  // record 15, and eight records remain.
  EXPECT_EQ(Shown(list), (std::vector<int>{15, 16, 17, 18, 19, 20, 21, 22}));
}

TEST_F(ListViewTest, TilesAreNamedByIndexAndEachRedrawMakesOnePage) {
  // The template's own name holds a "/": a tile named after it could not be found by a path.
  core::ListView* list = MakeList(15);
  int fills = 0;
  list->Bind(
      40,
      [&fills](Node& tile, int i) {
        ++fills;
        Fill(tile, i);
      },
      2);
  EXPECT_EQ(fills, 15) << "bound straight at page 2: one page of tiles made";
  EXPECT_EQ(Shown(list).front(), 15);
  EXPECT_EQ(world.Find("Kit/List/15")->Get<items::Equip>()->num, 15);
  EXPECT_EQ(world.Find("Kit/List/29")->Get<items::Equip>()->num, 29);
  list->ShowPage(3);
  EXPECT_EQ(fills, 25);
  EXPECT_EQ(Shown(list), (std::vector<int>{30, 31, 32, 33, 34, 35, 36, 37, 38, 39}));
  EXPECT_EQ(world.Find("Kit/List/15"), nullptr) << "the page before is removed";
  EXPECT_EQ(list->IndexOf(*world.Find("Kit/List/31")), 31);
  EXPECT_EQ(list->IndexOf(*world.Find("Kit")), -1);
}

TEST_F(ListViewTest, OneChosenRecordThroughPageTurnsUntilClearedOrRebound) {
  core::ListView* list = MakeList(10);
  std::map<int, bool> marks;  // record -> chosen, as last told
  int fills = 0;
  list->mark = [&marks](Node& tile, bool chosen) { marks[tile.Get<items::Equip>()->num] = chosen; };
  const auto fill = [&fills](Node& tile, int i) {
    ++fills;
    Fill(tile, i);
  };
  list->Bind(23, fill);
  EXPECT_TRUE(marks.empty()) << "nothing chosen, nothing marked";
  list->Select(3);
  EXPECT_EQ(list->Selected(), 3);
  EXPECT_EQ(marks.size(), 10u);
  EXPECT_TRUE(marks[3]);
  EXPECT_FALSE(marks[4]);
  list->Select(5);  // another record: the first one is unmarked
  EXPECT_FALSE(marks[3]);
  EXPECT_TRUE(marks[5]);
  marks.clear();
  list->ShowPage(2);
  EXPECT_EQ(list->Selected(), 5) << "the choice stays on another page";
  EXPECT_EQ(marks.size(), 10u);
  EXPECT_EQ(std::count_if(marks.begin(), marks.end(), [](auto& m) { return m.second; }), 0);
  list->ShowPage(1);
  EXPECT_TRUE(marks[5]) << "and is shown again on its own page";
  marks.clear();
  const int made = fills;
  list->ClearSelection();
  EXPECT_EQ(list->Selected(), -1);
  EXPECT_EQ(fills, made + 10) << "unmarked: the tiles are made anew";
  EXPECT_TRUE(marks.empty());
  list->ClearSelection();
  EXPECT_EQ(fills, made + 10) << "nothing to clear, nothing redrawn";
  list->Select(22);
  list->Select(23);  // beyond the records: no choice
  EXPECT_EQ(list->Selected(), -1);
  list->Select(2);
  list->Bind(3, fill);
  EXPECT_EQ(list->Selected(), -1) << "new records, no choice";
}

// The backpack on its list view, through the real equipment screen.
class BackpackDrag : public HomeWorld {
 protected:
  void SetUp() override {
    HomeWorld::SetUp();
    Tap("Home/Tabs/EquipBtn");
    world.Seconds(0.6);
  }
  std::string Page() { return world.Find("Equips/Nums/Num")->Get<platform::Label>()->text(); }
  // Presses at the centre of the list, moves half the distance, and releases at the full distance
  // one frame later. Drag(-200) thus passes through -100 before the release.
  void Drag(float dx) {
    const platform::Rect r = world.Find("Equips/Bottom/Backs")->WorldRect();
    const float x = r.x + r.w / 2, y = r.y + r.h / 2;
    world.engine->PointerDown(x, y);
    world.engine->PointerMove(x + dx / 2, y);
    world.Frames(1);
    world.engine->PointerUp(x + dx, y);
    world.Frames(1);
  }
  // Tiles are made anew at every redraw: count on the ones shown now, from 0.
  void CountTapsOnTiles() {
    for (auto& tile : world.Find("Equips/Bottom/Backs")->Children()) {
      // A counter left from before is reset, not joined by a second, because Taps reads one
      // counter per tile.
      auto* counter = tile->Get<TapCount>();
      (counter ? counter : tile->Add<TapCount>())->taps = 0;
    }
  }
  int Taps() {
    int taps = 0;
    for (auto& tile : world.Find("Equips/Bottom/Backs")->Children())
      if (auto* c = tile->Get<TapCount>()) taps += c->taps;
    return taps;
  }
};

TEST_F(BackpackDrag, SwipesTurnPagesAndAreNeverTaps) {
  ASSERT_EQ(Page(), "1/5");
  CountTapsOnTiles();
  Drag(4);  // a finger's wobble: still a tap
  EXPECT_EQ(Taps(), 1);
  EXPECT_EQ(Page(), "1/5");
  CountTapsOnTiles();
  Drag(-40);  // moved, but too short to turn: springs back, no tap
  EXPECT_EQ(Taps(), 0);
  EXPECT_EQ(Page(), "1/5");
  // 36 is the resting x of the list, so the short drag has left no offset behind.
  EXPECT_EQ(world.Find("Equips/Bottom/Backs")->rect().x, 36);
  Drag(-200);
  EXPECT_EQ(Page(), "2/5");
  // The home screen's own page number has to follow the list, not just the label.
  EXPECT_EQ(core::Home::Instance->page, 2);
  Drag(300);
  EXPECT_EQ(Page(), "1/5");
  Drag(300);
  EXPECT_EQ(Page(), "1/5") << "no page before the first";
  // Four taps lead from page 1 to page 5; the other two must be accepted and change nothing.
  for (int i = 0; i < 6; ++i) Tap("Equips/Nums/Next");
  EXPECT_EQ(Page(), "5/5") << "no page after the fifth";
  world.Frames(1);
  EXPECT_EQ(world.Find("Equips/Bottom/Backs")->Children().size(), 15u);
}

TEST_F(BackpackDrag, OpeningAtAPageBuildsItsTilesOnce) {
  Node* backs = world.Find("Equips/Bottom/Backs");
  const size_t before = backs->Children().size();
  core::Home::Instance->BackList(3);
  EXPECT_EQ(backs->Children().size(), before + 15) << "the old tiles go at the frame's end";
  world.Frames(1);
  EXPECT_EQ(Page(), "3/5");
  EXPECT_EQ(backs->Children().size(), 15u);
}

TEST(HeadlessKit, DragOpenAndFieldsCommands) {
  int status = 0;
  const std::string out = RunGame(
      "frames 5\ntap Home/Tabs/EquipBtn\nwait 0.6\ndrag Equips/Bottom/Backs -200 0\n"
      "text Equips/Nums/Num\ndrag Equips/Bottom/Backs 5 0\ntext Equips/Nums/Num\n"
      "drag Equips/Bottom/Backs left\ndrag Equips/Close/Nope 1 1\n"
      "open TalkSelect\ntext TalkSelect/Box/Text\nopen Nope\nfields Grid\n",
      &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out,
            "2/5\n2/5\nerror: drag needs a path and two distances\n"
            // The short drag was a tap on place 20, not bought yet: it asks to buy it.
            "error: drag Equips/Close/Nope: no such node\n购买需消耗500金币\n"
            "error: open Nope: no such template\n"
            R"([{"field":"cell_w","type":"number","default":100.0},)"
            R"({"field":"cell_h","type":"number","default":100.0},)"
            R"({"field":"spacing_x","type":"number","default":0.0},)"
            R"({"field":"spacing_y","type":"number","default":0.0},)"
            R"({"field":"columns","type":"whole number","default":1}])"
            "\n");
}

// A finger on the start button: kept off while the scene is new, then taken.
TEST(HeadlessKit, TouchPressesWhatLiesThereOnceTheSceneHasSettled) {
  int status = 0;
  const std::string out = RunGame(
      "frames 5\ntouch Home/Start\nshown LvFl\nwait 0.4\ntouch Home/Start\nshown LvFl\n"
      "touch Home/Nope\n",
      &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, "0\n1\nerror: touch Home/Nope: no such node\n");
}

// The game's action table with one kind more, listed but handled by nothing.
void WriteActionsWithDeadKind(const TempData& data) {
  Json actions = Json::parse(std::ifstream(std::string(RPG_DATA_DIR) + "/Settings/actions.json"));
  actions["Equip"]["99"] = "Polish";
  data.Write("Settings/actions.json", actions.dump());
}

// Scene data checked against the declarations as it loads.
TEST(SceneData, MisspeltFieldsWrongTypesAndKindsWithoutActionAreReported) {
  TempData data;
  WriteActionsWithDeadKind(data);
  data.Write("Scenes/T.json", R"({"root": {"name": "T", "children": [
      {"name": "Home", "children": [{"name": "Top", "children": [
        {"name": "Bg", "components": [{"component": "Image", "sprit": "Img/Ui/panel"}]},
        {"name": "Title", "components": [{"component": "Label", "size": "big", "text": "标题"}]},
        {"name": "Sell", "components": [{"component": "Button"}, {"component": "Equip", "type": 99}]},
        {"name": "Odd", "components": [{"component": "HomeMenu", "type": 99}]},
        {"name": "Fine", "components": [{"component": "Equip", "type": 3, "num": 2}]}]}]}]}})");
  LogCapture log;
  TestWorld world(data.Root());
  world.Enter("T");
  EXPECT_EQ(
      log.Lines(),
      (std::vector<std::string>{
          "unknown field \"sprit\" of Image in Scenes/T.json at Home/Top/Bg",
          "field \"size\" of Label should be whole number in Scenes/T.json at Home/Top/Title",
          "kind 99 of Equip (\"Polish\") has no handler in Scenes/T.json at Home/Top/Sell",
          "kind 99 of HomeMenu is not in Settings/actions.json in Scenes/T.json at Home/Top/Odd",
      }));
  EXPECT_EQ(world.Find("Home/Top/Title")->Get<platform::Label>()->text(), "标题")
      << "the other fields still load";
  EXPECT_EQ(world.Find("Home/Top/Title")->Get<platform::Label>()->font_size(), 26);
  log.Lines().clear();
  EXPECT_TRUE(world.engine->Tap(world.Find("Home/Top/Sell")));
  ASSERT_EQ(log.Lines().size(), 1u) << "a tap without an action is loud too";
  EXPECT_EQ(log.Lines()[0], "kind 99 of Equip (\"Polish\") has no handler");
}

TEST(SceneData, EveryGameSceneAndTemplateLoadsWithoutAReport) {
  namespace fs = std::filesystem;
  LogCapture log;
  TestWorld world;
  int files = 0;
  for (const char* dir : {"Scenes", "Prefabs"}) {
    const fs::path root = fs::path(RPG_DATA_DIR) / dir;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.path().extension() != ".json") continue;
      Json doc = Json::parse(std::ifstream(entry.path()));
      const std::string source =
          std::string(dir) + "/" + fs::relative(entry.path(), root).generic_string();
      // A document with a "root" entry holds its node there; otherwise the document is the node
      // itself.
      world.engine->BuildNode(doc.contains("root") ? doc["root"] : doc, source);
      ++files;
    }
  }
  // Without this, a wrong or empty data directory would pass with no reports.
  EXPECT_GT(files, 10);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{});
}

}  // namespace

// Code names kinds; the number is only ever read from scene data or the action table.
static_assert(!std::is_constructible_v<platform::TapKind, int>);
static_assert(!std::is_assignable_v<platform::TapKind&, int>);
static_assert(!std::equality_comparable_with<platform::TapKind, int>);

namespace {

// The kind names of the source `text`, by panel: `X::Taps().Named(engine, "Name")` or `.Is(…)`,
// `Taps()` alone inside the panel's own file `own`; every literal of the statement counts (a
// choice between two names).
std::vector<std::pair<std::string, std::string>> NamedKinds(const std::string& text,
                                                            const std::string& own) {
  auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  std::vector<std::pair<std::string, std::string>> found;
  for (size_t at = text.find("Taps()"); at != std::string::npos; at = text.find("Taps()", at + 1)) {
    std::string panel = own;
    if (at >= 2 && text.compare(at - 2, 2, "::") == 0) {
      size_t from = at - 2;
      while (from > 0 && word(text[from - 1])) --from;
      panel = text.substr(from, at - 2 - from);
    }
    size_t call = at + 6;
    while (call < text.size() && std::isspace(static_cast<unsigned char>(text[call]))) ++call;
    if (text.compare(call, 7, ".Named(") != 0 && text.compare(call, 4, ".Is(") != 0) continue;
    const std::string statement = text.substr(call, text.find(';', call) - call);
    for (size_t q = statement.find('"'); q != std::string::npos; q = statement.find('"', q + 1)) {
      size_t end = q + 1;
      while (end < statement.size() && word(statement[end])) ++end;
      if (end < statement.size() && statement[end] == '"' && end > q + 1) {
        found.emplace_back(panel, statement.substr(q + 1, end - q - 1));
        q = end;
      }
    }
  }
  return found;
}

// A kind number in code: `TapKind(21)`, `TapKind{21}`.
bool WritesKindNumber(const std::string& text) {
  for (size_t at = text.find("TapKind"); at != std::string::npos;
       at = text.find("TapKind", at + 1)) {
    size_t i = at + 7;
    auto skip = [&] {
      while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    };
    skip();
    if (i >= text.size() || (text[i] != '(' && text[i] != '{')) continue;
    ++i;
    skip();
    if (i < text.size() && text[i] == '-') ++i;
    if (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) return true;
  }
  return false;
}

}  // namespace

TEST(SceneData, KindsTheCodeSetsAreNamedListedAndHandled) {
  namespace fs = std::filesystem;
  TestWorld world(RPG_DATA_DIR);
  const std::map<std::string, const platform::ActionsBase*> tables = {
      {"HomeMenu", &core::HomeMenu::Taps()},
      {"Equip", &items::Equip::Taps()},
      {"Lv", &meta::Lv::Taps()},
      {"Hero", &meta::Hero::Taps()},
      {"Mercenary", &meta::Mercenary::Taps()},
      {"UserBtn", &battle::UserBtn::Taps()},
      {"BtnUp", &battle::BtnUp::Taps()},
      {"Login", &server::Login::Taps()},
      {"Medicament", &battle::Medicament::Taps()},
      {"Guide", &battle::Guide::Taps()},
      {"SetUp", &meta::SetUp::Taps()}};
  EXPECT_TRUE(WritesKindNumber("up->type = platform::TapKind{ 21 };"));
  EXPECT_FALSE(WritesKindNumber("up->type = platform::TapKind::Nothing();"));
  int checked = 0;
  LogCapture log;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(RPG_SOURCE_DIR) / "src")) {
    if (entry.path().extension() != ".cpp") continue;
    std::ifstream in(entry.path());
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::string file = entry.path().filename().string();
    EXPECT_FALSE(WritesKindNumber(text)) << file << " writes a kind number";
    for (const auto& [panel, name] : NamedKinds(text, entry.path().stem().string())) {
      SCOPED_TRACE(file + ": " + panel + " " + name);
      ASSERT_TRUE(tables.count(panel));
      const platform::TapKind kind = tables.at(panel)->Named(*world.engine, name);
      EXPECT_EQ(tables.at(panel)->Problem(*world.engine, kind), "");
      ++checked;
    }
  }
  EXPECT_GT(checked, 10) << "the scan found the code's kinds";
  // Every panel whose buttons select their action by kind is scanned; the scene data's kinds are
  // checked for handlers when the scenes load.
  const Json listed = Json::parse(std::ifstream(fs::path(RPG_DATA_DIR) / "Settings/actions.json"));
  for (const auto& [panel, names] : listed.items())
    EXPECT_TRUE(tables.count(panel)) << panel << "'s kinds are not scanned";
  // A listed kind without a handler is a button the scene generator builds and a tap ignores.
  for (const auto& [kind, name] : listed["Equip"].items())
    EXPECT_TRUE(items::Equip::Taps().Has(name.get<std::string>())) << kind << " " << name;
  EXPECT_TRUE(listed.contains("Login") && listed.contains("Medicament"));
  EXPECT_EQ(log.Lines(), std::vector<std::string>{});
}

namespace {

// The scenes' own panels: top-level nodes that start hidden and are drawn as a panel (its
// picture, or the modal dim over the screen), and the hidden templates drawn so.
std::set<std::string> PanelNames() {
  namespace fs = std::filesystem;
  auto drawn_as_panel = [](const Json& node) {
    for (const Json& c : node.value("components", Json::array())) {
      if (c.value("component", "") != "Image") continue;
      if (c.value("sprite", "").starts_with("Img/Ui/panel") || c.value("tint", "") == "#000000B3")
        return true;
    }
    return false;
  };
  std::set<std::string> names;
  for (const char* dir : {"Scenes", "Prefabs"}) {
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(RPG_DATA_DIR) / dir)) {
      if (entry.path().extension() != ".json") continue;
      const Json doc = Json::parse(std::ifstream(entry.path()));
      const Json& root = doc.contains("root") ? doc["root"] : doc;
      const Json top = std::string(dir) == "Scenes" ? root.value("children", Json::array())
                                                    : Json::array({root});
      for (const Json& node : top)
        if (!node.value("shown", true) && drawn_as_panel(node))
          names.insert(node.value("name", ""));
    }
  }
  return names;
}

std::vector<std::string> Literals(std::string_view text) {
  std::vector<std::string> found;
  for (size_t q = text.find('"'); q != std::string::npos; q = text.find('"', q + 1)) {
    const size_t end = text.find('"', q + 1);
    if (end == std::string::npos) break;
    found.emplace_back(text.substr(q + 1, end - q - 1));
    q = end;
  }
  return found;
}

// The panels that `text` shows with `SetShown(true)`: a path literal of the statement, or of the
// receiver's last binding before it, naming a panel; the file's `kName = "…"` constants count.
std::vector<std::string> ShownByHand(const std::string& text, const std::set<std::string>& panels) {
  auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  auto constant = [&](const std::string& name) {
    const size_t at = text.find(name + " = \"");
    const std::vector<std::string> value = at == std::string::npos
                                               ? std::vector<std::string>{}
                                               : Literals(text.substr(at, text.find(';', at) - at));
    return value.empty() ? std::string() : value[0];
  };
  std::vector<std::string> found;
  const std::string call = "SetShown(true)";
  for (size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
    const size_t start = text.find_last_of(";{}", at) + 1;
    std::string bound(text, start, at - start);
    size_t r = text.rfind("->", at);
    if (r != std::string::npos && r > start) {
      size_t from = r;
      while (from > start && word(text[from - 1])) --from;
      const std::string receiver = text.substr(from, r - from);
      const size_t binding =
          receiver.empty() ? std::string::npos : text.rfind(" " + receiver + " = ", start);
      if (binding != std::string::npos)
        bound += text.substr(binding, text.find(';', binding) - binding);
    }
    std::vector<std::string> paths = Literals(bound);
    for (size_t k = bound.find('k'); k != std::string::npos; k = bound.find('k', k + 1)) {
      if ((k > 0 && word(bound[k - 1])) || k + 1 >= bound.size() || !std::isupper(bound[k + 1]))
        continue;
      size_t end = k;
      while (end < bound.size() && word(bound[end])) ++end;
      paths.push_back(constant(bound.substr(k, end - k)));
    }
    for (const std::string& path : paths)
      if (panels.count(path)) found.push_back(path);
  }
  return found;
}

}  // namespace

// Panels open through the stack only: a panel shown by hand would miss the fade, the back key
// and the stack's order.
TEST(SceneData, NoPanelIsShownByHand) {
  namespace fs = std::filesystem;
  const std::set<std::string> panels = PanelNames();
  for (const char* panel : {"LvFl", "Lv", "MansoryPay", "CenterMap", "GameOver", "Login", "Load"})
    EXPECT_TRUE(panels.count(panel)) << panel;
  using Found = std::vector<std::string>;
  EXPECT_EQ(ShownByHand("Node* panel = SceneNode(engine, \"LvFl\");\n"
                        "if (!panel) return;\n  panel->SetShown(true);",
                        panels),
            Found{"LvFl"});
  EXPECT_EQ(ShownByHand("constexpr const char* kPanel = \"UserDes\";\n"
                        "Node* panel = Panel(engine, kPanel);\n panel->SetShown(true);",
                        panels),
            Found{"UserDes"});
  EXPECT_EQ(ShownByHand("if (Node* n = scene->Find(\"Login\")) n->SetShown(true);", panels),
            Found{"Login"});
  EXPECT_EQ(ShownByHand("if (Node* n = scene->FindOrNull(\"Top/Lv\")) n->SetShown(true);", panels),
            Found{})
      << "a node named like a panel elsewhere is no panel";
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(RPG_SOURCE_DIR) / "src")) {
    if (entry.path().extension() != ".cpp" || entry.path().filename() == "PanelStack.cpp") continue;
    std::ifstream in(entry.path());
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(ShownByHand(text, panels), Found{}) << entry.path().filename().string();
    ++files;
  }
  EXPECT_GT(files, 50);
}

TEST(SceneData, AKindSetByNameIsCheckedWhenSet) {
  TempData data;
  WriteActionsWithDeadKind(data);
  LogCapture log;
  TestWorld world(data.Root());
  const auto& taps = items::Equip::Taps();
  EXPECT_TRUE(taps.Is(*world.engine, taps.Named(*world.engine, "PageNext"), "PageNext"));
  EXPECT_EQ(log.Lines(), std::vector<std::string>{});
  EXPECT_TRUE(taps.Is(*world.engine, taps.Named(*world.engine, "Polish"), "Polish"));
  EXPECT_EQ(taps.Named(*world.engine, "Sparkle"), platform::TapKind::Nothing());
  EXPECT_EQ(log.Lines(),
            (std::vector<std::string>{"kind 99 of Equip (\"Polish\") has no handler",
                                      "no action \"Sparkle\" of Equip in Settings/actions.json"}));
}

using PanelStackTest = HomeWorld;

TEST_F(PanelStackTest, OpensFadesAndClosesTopmostFirst) {
  platform::PanelStack& panels = world.engine->Panels();
  Node* equips = world.Find("Equips");
  Node* modes = world.Find("LvFl");
  panels.Open(*equips);
  world.Seconds(0.25);
  EXPECT_NEAR(equips->Get<platform::Group>()->alpha(), 0.5, 0.05);
  panels.Open(*modes);
  world.Seconds(0.6);
  EXPECT_EQ(equips->Get<platform::Group>()->alpha(), 1);
  EXPECT_EQ(modes->Get<platform::Group>()->alpha(), 1);
  EXPECT_EQ(panels.Top(), modes);

  EXPECT_TRUE(panels.Back());
  EXPECT_FALSE(modes->Shown());
  EXPECT_EQ(panels.Top(), equips);
  Tap("Equips/Close");
  EXPECT_FALSE(equips->Shown()) << "the close button goes through the stack, at once";
  EXPECT_EQ(panels.Top(), nullptr);
  EXPECT_FALSE(panels.Back());
}

TEST_F(PanelStackTest, APanelHiddenOrRemovedElsewhereLeavesTheStack) {
  platform::PanelStack& panels = world.engine->Panels();
  Node* equips = world.Find("Equips");
  Node* pay = world.Find("MansoryPay");
  panels.Open(*equips);
  panels.Open(*pay);
  pay->SetShown(false);
  EXPECT_EQ(panels.Top(), equips);
  equips->Destroy();
  world.Frames(1);
  EXPECT_EQ(panels.Top(), nullptr);
  EXPECT_FALSE(panels.Back());
}

// Each opener shows its panel through the stack: it fades in, lies on top, and the back key closes
// it unless the panel waits for the player. A panel shown by hand would not be on top.
TEST_F(PanelStackTest, OpenersGoThroughTheStack) {
  struct Case {
    const char* panel;
    void (*open)(HomeWorld&);
    bool back_closes;
  };
  const Case cases[] = {
      {"LvFl", [](HomeWorld& w) { w.Tap("Home/Start"); }, true},
      {"Lv", [](HomeWorld& w) { meta::Lv::ScGk(*w.world.engine, 1); }, true},
      {"Load", [](HomeWorld&) { core::Tool::Instance->OpenLoad(); }, false},
  };
  platform::PanelStack& panels = world.engine->Panels();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.panel);
    c.open(*this);
    Node* panel = world.Find(c.panel);
    ASSERT_TRUE(panel->Shown());
    EXPECT_EQ(panels.Top(), panel);
    EXPECT_LT(panel->Get<platform::Group>()->alpha(), 1) << "fades in";
    world.Seconds(0.6);
    EXPECT_EQ(panel->Get<platform::Group>()->alpha(), 1);
    EXPECT_EQ(panels.Back(), c.back_closes);
    EXPECT_EQ(panel->Shown(), !c.back_closes);
    panels.Close(*panel);
  }
}

TEST_F(PanelStackTest, ReopeningAPanelKeepsItAndAKeptPanelCanStillClose) {
  platform::PanelStack& panels = world.engine->Panels();
  Node* levels = world.Find("Lv");
  meta::Lv::ScGk(*world.engine, 1);
  world.Seconds(0.6);
  meta::Lv::ScGk(*world.engine, 2);  // a difficulty tab redraws the open list
  EXPECT_EQ(levels->Get<platform::Group>()->alpha(), 1) << "no second fade";
  Node* load = world.Find("Load");
  panels.Open(*load, platform::PanelStack::OnBack::kStays);
  panels.Open(*levels);
  EXPECT_EQ(panels.Top(), load) << "an open panel stays where it is";
  EXPECT_FALSE(panels.Back());
  panels.Close(*load);
  EXPECT_EQ(panels.Top(), levels);
  EXPECT_TRUE(panels.Back());
}
