// A finger's second tap never presses what its first one opened: the panel stack keeps a press
// from buttons that appeared under it less than a moment before.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DoubleTapScenes.h"
#include "TestWorld.h"
#include "platform/PanelStack.h"

namespace {

using platform::Node;

// A press and release at the middle of `path`, landing on whatever lies on top there.
void Touch(TestWorld& world, const std::string& path) {
  const platform::Rect r = world.Find(path)->WorldRect();
  world.engine->PointerDown(r.x + r.w / 2, r.y + r.h / 2);
  world.engine->PointerUp(r.x + r.w / 2, r.y + r.h / 2);
}

TEST(DoubleTap, TheSecondTapOfADoubleTapEndsWhereOneTapEnds) {
  struct Case {
    const char* name;
    std::function<void(TestWorld&)> enter;
    std::vector<std::string> before;  // taps that lead to the button, each given time to settle
    std::string tapped;
  };
  const Case cases[] = {
      {"start button over the realm button",
       [](TestWorld& w) { EnterHome(w, 2); },
       {},
       "Home/Start"},
      {"level tab over the first levels",
       [](TestWorld& w) { EnterHome(w, 1); },
       {"Home/Start"},
       "LvFl/Btns/Image1"},
      {"boss reward over its first option", EnterBattleWithBossReward, {}, "Y3/Btn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto single = [&](double gap) {
      auto world = std::make_unique<TestWorld>();
      c.enter(*world);
      for (const std::string& path : c.before) {
        Touch(*world, path);
        world->Seconds(0.5);
      }
      Touch(*world, c.tapped);
      if (gap >= 0) {
        world->Seconds(gap);
        Touch(*world, c.tapped);
      }
      world->Seconds(0.5);
      return Outcome(*world);
    };
    const std::string one = single(-1);
    EXPECT_EQ(single(0.05), one);
    EXPECT_EQ(single(0.1), one);
    // Once the panel has settled, the same finger presses what lies there: the check above
    // could fail.
    EXPECT_NE(single(0.4), one);
  }
}

struct Settle : ::testing::Test {
  void SetUp() override { EnterHome(world, 1); }
  TestWorld world;
};

TEST_F(Settle, APressBegunBeforeAPanelOpenedNeverReachesIt) {
  Node* levels = world.Find("LvFl/Btns/Image1");
  const platform::Rect r = levels->WorldRect();
  world.engine->PointerDown(r.x + r.w / 2, r.y + r.h / 2);
  world.engine->Panels().Open(*world.Find("LvFl"));
  world.Seconds(1);
  world.engine->PointerUp(r.x + r.w / 2, r.y + r.h / 2);
  world.Seconds(0.5);
  EXPECT_EQ(world.engine->Panels().Top(), world.Find("LvFl")) << "the level list never opened";
}

TEST_F(Settle, ANewSceneCountsAsOpened) {
  Touch(world, "Home/Start");
  world.Seconds(0.5);
  world.engine->Panels().Close(*world.Find("LvFl"));
  world.engine->LoadScene("AttHome");
  while (world.engine->SceneSwitchPending()) world.Frames(1);
  Touch(world, "Home/Start");
  world.Seconds(0.1);
  EXPECT_EQ(world.engine->Panels().Top(), nullptr) << "a tap just after the load";
  world.Seconds(0.3);
  Touch(world, "Home/Start");
  EXPECT_EQ(world.engine->Panels().Top(), world.Find("LvFl"));
}

// A panel redrawn in place may show other buttons under the finger: they settle anew.
TEST_F(Settle, APanelOpenedAgainSettlesAgain) {
  platform::PanelStack& panels = world.engine->Panels();
  panels.Open(*world.Find("LvFl"));
  world.Seconds(0.5);
  panels.Open(*world.Find("LvFl"));
  Touch(world, "LvFl/Btns/Image1");
  EXPECT_EQ(panels.Top(), world.Find("LvFl"));
  world.Seconds(0.35);
  Touch(world, "LvFl/Btns/Image1");
  EXPECT_EQ(panels.Top(), world.Find("Lv"));
}

}  // namespace
