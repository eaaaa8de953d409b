#include <gtest/gtest.h>

#include <thread>

#include "TestWorld.h"
#include "platform/Widgets.h"

using platform::Node;
using platform::Routine;

namespace {

// Flags shared with a routine: set when it resumes and when its frame is destroyed.
struct Trace {
  int resumed = 0;
  bool frame_destroyed = false;
  // Engine time of the resume; -1 until a wait has ended.
  double resumed_at = -1;
  std::thread::id thread;
};

// As a local of a coroutine it is destroyed both when the body finishes and when a suspended frame
// is torn down. A set frame_destroyed with resumed still 0 therefore means the routine was
// cancelled.
struct FrameGuard {
  Trace* trace;
  ~FrameGuard() { trace->frame_destroyed = true; }
};

class Probe : public platform::Component {
 public:
  // The scene's number goes to seen_in_load and not to value, so value stays 0 until a test
  // assigns it and Start's copy shows whether that assignment came first.
  void Load(const platform::Json& f) override { seen_in_load = f.value("value", 0); }
  void Start() override { value_at_start = value; }
  void Update(float dt) override { updated += dt; }
  Routine WaitThen(Trace* trace, double seconds) {
    // Declared before the co_await so that it is alive during the suspension; after it, a
    // cancelled wait would leave frame_destroyed false.
    FrameGuard guard{trace};
    co_await platform::Wait{seconds};
    ++trace->resumed;
    trace->resumed_at = engine().Time();
  }
  Routine DestroyOwnNode(Trace* trace) {
    co_await platform::Wait{0.1};
    node()->Destroy();
    // Destroy returns into the still running body, so this suspension is where the routine gives
    // up control and can be dropped.
    co_await platform::Wait{0.1};
    ++trace->resumed;  // must never run: the owner is gone
  }
  Routine AwaitBackground(Trace* trace) {
    FrameGuard guard{trace};
    int v = co_await engine().RunInBackground<int>([] { return 42; });
    trace->resumed = v;
    trace->thread = std::this_thread::get_id();
  }
  int value = 0, value_at_start = -1, seen_in_load = 0;
  float updated = 0;
};

class Counter : public platform::Component {
 public:
  void OnTap() override { ++taps; }
  int taps = 0;
};

// Button's world rectangle starts at 100 + 10 = 110 on both axes and spans 110 to 210 by 110 to
// 160. Cover comes after Panel and reaches 300, so it lies over the button once it is shown.
const char* kScene = R"({"root": {"name": "Root", "rect": [0, 0, 720, 1280], "children": [
  {"name": "Panel", "rect": [100, 100, 400, 400], "children": [
    {"name": "Button", "rect": [10, 10, 100, 50],
     "components": [{"component": "Button"}, {"component": "Counter"}]},
    {"name": "Probe", "components": [{"component": "Probe", "value": 5}]}
  ]},
  {"name": "Cover", "rect": [0, 0, 300, 300], "shown": false,
   "components": [{"component": "Image", "tint": "#000000"}]},
  {"name": "List", "rect": [0, 600, 720, 600],
   "components": [{"component": "Grid", "cell_w": 100, "cell_h": 50, "columns": 3}]}
]}})";

const char* kTile = R"({"name": "Tile", "rect": [0, 0, 10, 10],
  "components": [{"component": "Probe"}],
  "children": [{"name": "Text", "components": [{"component": "Label", "text": "hi"}]}]})";

class EngineTest : public ::testing::Test {
 protected:
  // Components are registered and files written before Enter, because the scene names both. A
  // failed assertion here keeps the test body from running.
  void SetUp() override {
    platform::Engine::RegisterComponent("Probe", [] { return std::make_unique<Probe>(); });
    platform::Engine::RegisterComponent("Counter", [] { return std::make_unique<Counter>(); });
    data.Write("Scenes/Test.json", kScene);
    data.Write("Scenes/Other.json", R"({"root": {"name": "Other"}})");
    data.Write("Prefabs/Tile.json", kTile);
    world = std::make_unique<TestWorld>(data.Root());
    world->Enter("Test");
    ASSERT_EQ(world->engine->SceneName(), "Test");
  }
  Probe* probe() { return world->Find("Panel/Probe")->Get<Probe>(); }

  // Declared before world and so destroyed after it: the world's data root outlives the world.
  TempData data;
  std::unique_ptr<TestWorld> world;
};

TEST_F(EngineTest, PathLookupAndLoudMiss) {
  LogCapture log;
  EXPECT_EQ(world->Find("Panel/Button")->Name(), "Button");
  EXPECT_EQ(world->Find("/Panel//Button")->Name(), "Button");
  EXPECT_EQ(world->Find("Panel/Nope"), nullptr);
  // TestWorld's Find is silent on a miss, while the scene node's own Find logs the full path from
  // Root, so only the second lookup adds a line.
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(world->engine->Scene()->Find("Panel/Nope"), nullptr);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0], "node not found: Root/Panel/Nope");
  EXPECT_EQ(probe()->seen_in_load, 5);
  EXPECT_EQ(world->Find("Panel/Button")->WorldRect().x, 110);
}

TEST_F(EngineTest, WaitsResumeOnGameTimeOnly) {
  for (double seconds : {0.0, 0.5, 1.5, 3.0}) {
    Trace trace;
    const double start = world->engine->Time();
    probe()->StartRoutine(probe()->WaitThen(&trace, seconds));
    EXPECT_EQ(trace.resumed, 0) << "a wait never ends in the frame it starts";
    // A frame is 1/60 second. For 0.5 this stops at 28 of 30 frames, and the three frames that
    // follow cross the deadline with one to spare. For 0 the argument is negative and the routine
    // must still be waiting.
    world->Seconds(seconds - 2.0 / 60);
    EXPECT_EQ(trace.resumed, 0) << seconds;
    world->Frames(3);
    EXPECT_EQ(trace.resumed, 1) << seconds;
    // The small tolerance absorbs rounding from summing frame times.
    EXPECT_GE(trace.resumed_at - start + 1e-9, seconds);
    EXPECT_TRUE(trace.frame_destroyed);
  }
}

// Finished routines leave their slot and frame for the next ones: a later routine in a reused
// slot waits its own time, and the id of the one before stays dead.
TEST_F(EngineTest, ReusedRoutineSlotsKeepEachRoutineApart) {
  platform::Scheduler& scheduler = world->engine->scheduler();
  Trace first;
  const platform::RoutineId old_id = probe()->StartRoutine(probe()->WaitThen(&first, 0.1));
  world->Seconds(0.2);
  ASSERT_EQ(first.resumed, 1);
  Trace a, b;
  const platform::RoutineId id_a = probe()->StartRoutine(probe()->WaitThen(&a, 1));
  probe()->StartRoutine(probe()->WaitThen(&b, 0.3));
  EXPECT_NE(id_a, old_id);
  EXPECT_FALSE(scheduler.Alive(old_id));
  scheduler.Kill(old_id);  // names nothing any more
  world->Seconds(0.5);
  EXPECT_EQ(a.resumed, 0);
  EXPECT_EQ(b.resumed, 1);
  EXPECT_TRUE(scheduler.Alive(id_a));
  world->Seconds(0.6);
  EXPECT_EQ(a.resumed, 1);
  EXPECT_EQ(first.resumed, 1) << "a finished routine never runs again";
}

TEST_F(EngineTest, RoutineDiesWithItsNodeWithoutResuming) {
  Trace trace;
  Node* panel = world->Find("Panel");
  probe()->StartRoutine(probe()->WaitThen(&trace, 1));
  // Taken before Destroy, from Probe's parent: the test shows that destruction reaches routines of
  // descendants too.
  platform::NodeHandle handle = panel->Handle();
  panel->Destroy();
  EXPECT_FALSE(handle) << "a handle is null as soon as its node is queued";
  EXPECT_TRUE(trace.frame_destroyed) << "the routine is torn down at once";
  EXPECT_EQ(world->Find("Panel"), nullptr);
  world->Seconds(2);
  EXPECT_EQ(trace.resumed, 0);
  // The cancelled wait must not stay behind in the scheduler either.
  EXPECT_EQ(world->engine->scheduler().Count(), 0u);
}

TEST_F(EngineTest, RoutineThatDestroysItsOwnNodeStops) {
  Trace trace;
  probe()->StartRoutine(probe()->DestroyOwnNode(&trace));
  world->Seconds(1);
  EXPECT_EQ(trace.resumed, 0);
  EXPECT_EQ(world->Find("Panel/Probe"), nullptr);
  EXPECT_NE(world->Find("Panel/Button"), nullptr);
}

TEST_F(EngineTest, BackgroundResultArrivesOnTheMainThread) {
  Trace trace;
  probe()->StartRoutine(probe()->AwaitBackground(&trace));
  EXPECT_EQ(trace.resumed, 0);
  world->Frames(1);
  EXPECT_EQ(trace.resumed, 42);
  EXPECT_EQ(trace.thread, std::this_thread::get_id());

  Trace orphan;
  probe()->StartRoutine(probe()->AwaitBackground(&orphan));
  // Destroyed after the work was requested but before the frame that would deliver 42.
  world->Find("Panel")->Destroy();
  world->Frames(3);
  EXPECT_EQ(orphan.resumed, 0) << "a result for a destroyed owner is dropped";
  EXPECT_TRUE(orphan.frame_destroyed);
}

TEST_F(EngineTest, TemplateComponentsStartAfterTheCallerFilledThem) {
  Node* list = world->Find("List");
  std::vector<platform::NodeHandle> tiles;
  for (int i = 0; i < 4; ++i) {
    Node* tile = world->engine->Instantiate("Tile", list);
    ASSERT_NE(tile, nullptr);
    tile->Get<Probe>()->value = i + 1;
    tiles.push_back(tile->Handle());
  }
  world->Frames(1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(tiles[i]->Get<Probe>()->value_at_start, i + 1);
  // With three columns of 100 by 50, index 3 falls in column 0 of row 1, at (0, 50), and index 2
  // at x = 200. Hiding index 1 moves index 2 into column 1, at x = 100.
  EXPECT_EQ(tiles[3]->rect().x, 0);
  EXPECT_EQ(tiles[3]->rect().y, 50) << "the grid puts the fourth cell on the second row";
  EXPECT_EQ(tiles[2]->rect().x, 200);
  tiles[1]->SetShown(false);
  world->Frames(1);
  EXPECT_EQ(tiles[2]->rect().x, 100) << "hidden cells take no place";
  EXPECT_EQ(world->engine->Instantiate("Missing", list), nullptr);
}

TEST_F(EngineTest, DestroyIsDeferredAndSafeForNestedQueues) {
  Node* list = world->Find("List");
  Node* tile = world->engine->Instantiate("Tile", list);
  Node* text = tile->FindOrNull("Text");
  // The text is due for removal by itself and again as part of the tile's subtree, so the frame's
  // end has to cope with both being queued.
  text->Destroy();
  tile->Destroy();  // the parent follows its child in the same frame
  EXPECT_EQ(list->Children().size(), 1u) << "removal waits for the frame's end";
  world->Frames(1);
  EXPECT_TRUE(list->Children().empty());
}

TEST_F(EngineTest, TapsReachTheTopmostShownButton) {
  auto* counter = world->Find("Panel/Button")->Get<Counter>();
  int hooks = 0;
  world->engine->SetTapHook([&hooks] { ++hooks; });
  // The point (150, 130) lies inside the button; (50, 50) lies outside Panel altogether. This is
  // the one tap that gets through, hence the final counts of 1.
  EXPECT_TRUE(world->engine->TapAt(150, 130));
  EXPECT_FALSE(world->engine->TapAt(50, 50)) << "no button there";
  world->Find("Cover")->SetShown(true);
  EXPECT_FALSE(world->engine->TapAt(150, 130)) << "a panel above covers the button";
  std::string why;
  // Only the parent is hidden, so the reason "hidden" shows that Tap looks at ancestors as well as
  // at the button itself.
  world->Find("Panel")->SetShown(false);
  EXPECT_FALSE(world->engine->Tap(world->Find("Panel/Button"), &why));
  EXPECT_EQ(why, "hidden");
  EXPECT_FALSE(world->engine->Tap(world->Find("List"), &why));
  EXPECT_EQ(why, "not a button");
  EXPECT_EQ(counter->taps, 1);
  EXPECT_EQ(hooks, 1) << "the click sound plays once per delivered tap";
}

TEST_F(EngineTest, HiddenNodesDoNotUpdate) {
  probe()->SetUpdating(true);
  world->Frames(6);
  // Six frames of 1/60 second add up to 0.1; the same figure after hiding means that no further
  // Update ran.
  EXPECT_NEAR(probe()->updated, 0.1f, 1e-4);
  EXPECT_TRUE(world->engine->WantsEveryFrame());
  world->Find("Panel")->SetShown(false);
  EXPECT_FALSE(world->engine->WantsEveryFrame()) << "an idle screen needs no frames";
  world->Frames(6);
  EXPECT_NEAR(probe()->updated, 0.1f, 1e-4);
}

TEST_F(EngineTest, SceneLoadReplacesTheSceneAndKillsItsRoutines) {
  Trace trace;
  // The wait is far longer than the two frames the load is given, so frame_destroyed can only come
  // from the old scene's removal.
  probe()->StartRoutine(probe()->WaitThen(&trace, 0.5));
  world->engine->LoadScene("Other");
  EXPECT_EQ(world->engine->SceneName(), "Test") << "loading is asynchronous";
  world->Frames(2);
  EXPECT_EQ(world->engine->SceneName(), "Other");
  EXPECT_TRUE(trace.frame_destroyed);
  world->Seconds(1);
  EXPECT_EQ(trace.resumed, 0);

  LogCapture log;
  world->engine->LoadScene("Missing");
  world->Frames(3);
  EXPECT_EQ(world->engine->SceneName(), "Other");
  ASSERT_FALSE(log.Lines().empty());
  EXPECT_NE(log.Lines()[0].find("Scenes/Missing.json"), std::string::npos);
}

TEST(EngineBuild, BadNodeDataIsLoggedNotFatal) {
  LogCapture log;
  TestWorld world;
  auto node = world.engine->BuildNode(platform::Json::parse(
      R"({"name": "N", "rect": [1, 2], "components": [{"component": "Nope"},
          {"component": "Label", "size": "big"}], "children": [7]})"));
  // Building goes on past each bad part: the child 7 still yields a node, and the Label is
  // attached despite its unusable size. The two-number rectangle adds no log line, which is why
  // three are expected.
  EXPECT_EQ(node->Name(), "N");
  EXPECT_EQ(node->Children().size(), 1u);
  EXPECT_NE(node->Get<platform::Label>(), nullptr);
  EXPECT_EQ(log.Lines().size(), 3u) << "unknown component, bad field, bad child";
}

}  // namespace

TEST(Widgets, InputLimitCountsCharactersNotBytes) {
  TestWorld world;
  Node node("Field");
  auto* field = node.Add<platform::InputField>();
  field->max_length = 5;
  // These characters take three bytes each in UTF-8, so a limit of 5 bytes would cut the second
  // one apart. Counted as characters, five of the eight remain.
  field->SetText("勇者之心永不言败");
  EXPECT_EQ(field->text(), "勇者之心永");
  field->SetText("abc");
  EXPECT_EQ(field->text(), "abc");
  field->SetText("abcdefg");
  EXPECT_EQ(field->text(), "abcde");
}
