// Where the home screen's controls lie: a button takes the taps where it is drawn, and the panels
// leave the tab bar's labels visible.
#include <gtest/gtest.h>

#include "TestWorld.h"
#include "core/HomeLogin.h"
#include "platform/Widgets.h"

namespace {

using platform::Node;
using platform::Rect;

struct HomeScreen {
  HomeScreen() {
    core::HomeLogin::UserInitialization(*world.store);
    world.Enter("AttHome");
    world.Frames(3);
  }
  // A tap at the middle of the node, as a finger lands on what it sees.
  bool TapMiddle(const std::string& path) {
    const Rect r = world.Find(path)->WorldRect();
    return world.engine->TapAt(r.x + r.w / 2, r.y + r.h / 2);
  }
  std::string Prompt() const {
    const Node* box = world.Find("Prompt");
    return box && box->ShownInTree() ? box->GetInChildren<platform::Label>()->text() : "";
  }
  TestWorld world;
};

TEST(HomeScreen, TheSettingsGearTakesItsOwnTapsNotTheAccountButtons) {
  HomeScreen h;
  ASSERT_NE(h.world.Find("Top/Sz"), nullptr);
  h.world.Find("Top/Sz")->SetShown(true);  // as after a login
  EXPECT_TRUE(h.TapMiddle("Top/Sz"));
  EXPECT_FALSE(h.world.engine->SceneSwitchPending()) << "the account button took the tap";
  // The gear answers as the settings button does.
  h.world.Frames(1);
  EXPECT_TRUE(h.world.Find("SetUp/HomeSetUp")->Shown()) << "the gear did nothing";
  h.world.engine->Panels().Back();
  EXPECT_TRUE(h.TapMiddle("Home/AccountBtn"));
  EXPECT_TRUE(h.world.engine->SceneSwitchPending()) << "the account button opens the login";
}

float Bottom(const Node& n) {
  float bottom = n.WorldRect().y + n.WorldRect().h;
  for (const auto& child : n.Children()) bottom = std::max(bottom, Bottom(*child));
  return bottom;
}

TEST(HomeScreen, PanelsEndAboveTheTabBar) {
  HomeScreen h;
  const float tabs = h.world.Find("Home/Tabs")->WorldRect().y;
  for (const char* panel : {"Equips", "Lv", "Dungeons", "LvFl", "MansoryPay"}) {
    ASSERT_NE(h.world.Find(panel), nullptr) << panel;
    EXPECT_LE(Bottom(*h.world.Find(panel)), tabs) << panel;
  }
}

}  // namespace
