// The first run's hints over the first battle: in order, once, skippable, kept in the settings.
#include <gtest/gtest.h>

#include <string>

#include "LevelStart.h"
#include "Taps.h"
#include "TestWorld.h"
#include "battle/AttRunLv.h"
#include "core/StaticSave.h"
#include "platform/Widgets.h"

namespace {

struct GuideWorld {
  GuideWorld() { StartLevel(world); }
  // What the hint panel shows: "-" while it is closed, else its step and first line.
  std::string Hint() const {
    if (!world.Find("Guide")->Shown()) return "-";
    const std::string text = world.Find("Guide/Box/Text")->Get<platform::Label>()->text();
    return world.Find("Guide/Box/Step")->Get<platform::Label>()->text() + " " +
           text.substr(0, text.find('\n'));
  }
  void Tap(const std::string& path) {
    world.Seconds(0.4);  // a hint's buttons take no press in its first moments
    Press(world, path, 1);
  }
  void ShowTile() {
    battle::AttRunLv::Instance->RefBtnUp("Y2", 0);
    world.Frames(1);
  }
  void NextBattle() {
    world.engine->LoadScene("Att");
    while (world.engine->SceneSwitchPending()) world.Frames(1);
    world.Frames(3);
  }
  TestWorld world;
};

TEST(Guide, AFreshInstallSeesTheHintsInOrderOnce) {
  GuideWorld g;
  EXPECT_EQ(g.Hint(), "1/4 点击上方的敌人即可攻击。");
  g.Tap("Guide/Box/Next");
  EXPECT_EQ(g.Hint(), "2/4 右下方是技能栏：点击技能施放，");
  g.Tap("Guide/Box/Next");
  EXPECT_EQ(g.Hint(), "3/4 右上角的按钮开启自动战斗，");
  g.Tap("Guide/Box/Next");
  EXPECT_EQ(g.Hint(), "-") << "the battle goes on until the first tile";
  g.ShowTile();
  EXPECT_EQ(g.Hint(), "4/4 敌人倒下后可能留下奖励格子，");
  g.Tap("Guide/Box/Next");
  EXPECT_EQ(g.Hint(), "-");
  g.ShowTile();
  EXPECT_EQ(g.Hint(), "-") << "once";

  g.NextBattle();
  EXPECT_EQ(g.Hint(), "-") << "the next run shows none";
  const platform::Json settings = *core::StaticSave::Read(*g.world.store, "arrange");
  EXPECT_EQ(settings["guide"], 4);
  EXPECT_EQ(settings["arr1"]["type"], 1) << "the other settings stay";
  EXPECT_FALSE(core::StaticSave::Read(*g.world.store)->contains("guide")) << "not in the save";
}

TEST(Guide, SkippingEndsEveryHintForGood) {
  for (const int skip_at : {1, 4}) {
    SCOPED_TRACE(skip_at);
    GuideWorld g;
    for (int hint = 1; hint < skip_at; ++hint) {
      if (hint == 3) g.ShowTile();  // no fourth hint before its time
      g.Tap("Guide/Box/Next");
    }
    if (skip_at == 4) g.ShowTile();
    ASSERT_EQ(g.Hint().substr(0, 3), std::to_string(skip_at) + "/4");
    g.Tap("Guide/Box/Skip");
    EXPECT_EQ(g.Hint(), "-");
    g.ShowTile();
    EXPECT_EQ(g.Hint(), "-");
    g.NextBattle();
    EXPECT_EQ(g.Hint(), "-");
  }
}

TEST(Guide, ADoubleTapOnAHintsButtonPassesOneHint) {
  GuideWorld g;
  g.world.Seconds(0.4);
  const platform::Rect r = g.world.Find("Guide/Box/Next")->WorldRect();
  for (int tap = 0; tap < 2; ++tap) {
    g.world.engine->PointerDown(r.x + r.w / 2, r.y + r.h / 2);
    g.world.engine->PointerUp(r.x + r.w / 2, r.y + r.h / 2);
    g.world.Seconds(0.08);
  }
  EXPECT_EQ(g.Hint(), "2/4 右下方是技能栏：点击技能施放，");
}

TEST(Guide, SettingsFromBeforeTheGuideShowNone) {
  TestWorld world;
  world.store->SetString("arrange", R"({"arr1":{"type":1,"num":1}})");
  StartLevel(world);
  EXPECT_FALSE(world.Find("Guide")->Shown());
}

}  // namespace
