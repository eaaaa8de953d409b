// A finger's second tap never presses what its first one opened: the panel stack keeps a press
// from buttons that appeared under it less than a moment before.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LevelStart.h"
#include "TestWorld.h"
#include "battle/AttRunLv.h"
#include "battle/BtnUp.h"
#include "core/HomeLogin.h"
#include "core/StaticSave.h"
#include "platform/PanelStack.h"
#include "platform/Widgets.h"

namespace {

using platform::Node;

// A press and release at the middle of `path`, landing on whatever lies on top there.
void Touch(TestWorld& world, const std::string& path) {
  const platform::Rect r = world.Find(path)->WorldRect();
  world.engine->PointerDown(r.x + r.w / 2, r.y + r.h / 2);
  world.engine->PointerUp(r.x + r.w / 2, r.y + r.h / 2);
}

// What a tap can change on the screens below: the top panel and which of its parts show, a scene
// on its way, the chosen run and what was asked of the server.
std::string Outcome(TestWorld& world) {
  const Node* top = world.engine->Panels().Top();
  std::string out = top ? top->Name() : "-";
  if (top)
    for (const auto& part : top->Children())
      if (part->Shown()) out += "/" + part->Name();
  return out + " " + (world.engine->SceneSwitchPending() ? "switch" : "stay") + " " +
         world.store->GetString("runlv_type") + " " + std::to_string(world.http.requests.size());
}

// An account past the first levels; from the second difficulty on, the secret realm's button shows
// under the start button.
void EnterHome(TestWorld& world, int diff) {
  core::HomeLogin::UserInitialization(*world.store);
  platform::Json save = *core::StaticSave::Read(*world.store);
  save["diff"] = diff;
  save["lv"] = 8;
  core::StaticSave::Write(*world.store, save);
  world.Enter("AttHome");
  world.Seconds(0.5);
}

void EnterBattleWithBossReward(TestWorld& world) {
  // Settings of an install that has seen the first run's hints.
  world.store->SetString("arrange", R"({"arr1":{"type":1,"num":1},"arr2":{"type":1,"num":1}})");
  StartLevel(world);
  battle::AttRunLv::Instance->RefBtnUp("Y3", 0);
  world.Find("Y3/Btn")->Get<battle::BtnUp>()->type =
      battle::BtnUp::Taps().Named(*world.engine, "BossReward");
  world.Seconds(0.5);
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

}  // namespace
