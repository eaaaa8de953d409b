// The grids are arranged again only along the paths where something changed, and no change that
// moves a cell is ever missed: after each change every shown grid holds its cells in place.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestWorld.h"
#include "platform/Widgets.h"

namespace {

using platform::Grid;
using platform::Node;
using platform::Rect;

// Two grid panels side by side, a grid nested in a cell of the first, a hidden drawer with its
// own grid.
const char* kScene = R"({"root": {"name": "Root", "rect": [0, 0, 720, 1280], "children": [
  {"name": "Left", "rect": [0, 0, 360, 600],
   "components": [{"component": "Grid", "cell_w": 170, "cell_h": 200, "columns": 2}],
   "children": [
     {"name": "A", "children": [
       {"name": "Inner", "rect": [5, 5, 160, 190],
        "components": [{"component": "Grid", "cell_w": 50, "cell_h": 40, "columns": 3,
                        "spacing_x": 4}],
        "children": [{"name": "I1"}, {"name": "I2"},
                     {"name": "I3", "components": [{"component": "Label", "text": "x"}]}]}]},
     {"name": "B"}, {"name": "C"}]},
  {"name": "Right", "rect": [360, 0, 360, 600],
   "components": [{"component": "Grid", "cell_w": 120, "cell_h": 90, "columns": 1,
                   "spacing_y": 6}],
   "children": [{"name": "R1"}, {"name": "R2"}, {"name": "R3"}]},
  {"name": "Drawer", "rect": [0, 700, 720, 300], "shown": false,
   "components": [{"component": "Grid", "cell_w": 80, "cell_h": 80, "columns": 4}],
   "children": [{"name": "D1"}, {"name": "D2"}]}
]}})";

// Every shown grid's shown children sit in their cells, in order: what a full pass gives.
void ExpectCellsInPlace(const Node& node, std::vector<std::string>& misplaced) {
  if (!node.Shown()) return;
  if (const Grid* g = node.Get<Grid>()) {
    int i = 0;
    for (const auto& child : node.Children()) {
      if (!child->Shown() || child->Dying()) continue;
      const Rect r = child->rect();
      const float x = static_cast<float>(i % g->columns) * (g->cell_w + g->spacing_x);
      const float y = static_cast<float>(i / g->columns) * (g->cell_h + g->spacing_y);
      if (r.x != x || r.y != y || r.w != g->cell_w || r.h != g->cell_h)
        misplaced.push_back(child->Path());
      ++i;
    }
  }
  for (const auto& child : node.Children()) ExpectCellsInPlace(*child, misplaced);
}

class Layout : public testing::Test {
 public:
  void SetUp() override {
    data.Write("Scenes/Grids.json", kScene);
    data.Write("Prefabs/Cell.json",
               R"({"name": "Cell", "children": [{"name": "Text", "components": [
                   {"component": "Label", "text": "new"}]}]})");
    world = std::make_unique<TestWorld>(data.Root());
    world->Enter("Grids");
    ASSERT_NE(world->Find("Left/A/Inner/I3"), nullptr);
  }
  Node* Find(const std::string& path) const { return world->Find(path); }
  platform::Engine& engine() const { return *world->engine; }

  TempData data;
  std::unique_ptr<TestWorld> world;
};

TEST_F(Layout, EachChangeArrangesOnlyItsOwnGridAndNothingIsMissed) {
  struct Case {
    const char* what;
    std::function<void(Layout&)> change;
    int arranged;  // grids placed again
    int visited;   // nodes on the changed paths, the scene's root included
  };
  const std::vector<Case> cases = {
      {"text deep in a cell",
       [](Layout& t) { t.Find("Left/A/Inner/I3")->Get<platform::Label>()->SetText("y"); }, 0, 0},
      {"a deep cell hidden", [](Layout& t) { t.Find("Left/A/Inner/I1")->SetShown(false); }, 1, 4},
      {"the deep cell shown again", [](Layout& t) { t.Find("Left/A/Inner/I1")->SetShown(true); }, 1,
       4},
      {"a cell resized by hand", [](Layout& t) { t.Find("Right/R2")->SetSize(10, 10); }, 1, 2},
      {"a cell moved by hand", [](Layout& t) { t.Find("Right/R3")->SetPosition(300, 1); }, 1, 2},
      {"a child added deep",
       [](Layout& t) { t.engine().Instantiate("Cell", t.Find("Left/A/Inner")); }, 1, 6},
      {"a child removed", [](Layout& t) { t.Find("Right/R1")->Destroy(); }, 1, 2},
      {"a parent moved", [](Layout& t) { t.Find("Left")->SetPosition(0, 40); }, 0, 0},
      {"a cell holding a grid resized", [](Layout& t) { t.Find("Left/A")->SetSize(300, 300); }, 1,
       2},
      {"a child added to a hidden grid",
       [](Layout& t) { t.engine().Instantiate("Cell", t.Find("Drawer")); }, 0, 0},
      {"the hidden grid shown", [](Layout& t) { t.Find("Drawer")->SetShown(true); }, 1, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change(*this);
    world->Frames(1);
    EXPECT_EQ(engine().LastLayout().arranged, c.arranged);
    EXPECT_EQ(engine().LastLayout().visited, c.visited);
    std::vector<std::string> misplaced;
    ExpectCellsInPlace(*engine().Scene(), misplaced);
    EXPECT_TRUE(misplaced.empty()) << misplaced.front();
  }
  // The parent's move carried its cells with it: Left at 40, the nested grid 5 into its cell.
  EXPECT_EQ(Find("Left/A/Inner/I2")->WorldRect().y, 45.0f);
  // A frame where nothing changed walks nothing.
  world->Frames(1);
  EXPECT_EQ(engine().LastLayout().visited, 0);
}

}  // namespace
