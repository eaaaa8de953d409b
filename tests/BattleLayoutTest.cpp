// Things that sat where they should not: the attribute sheet's columns at two heights, the
// dungeon list's last row under its close button, a companion's buff running over its card.
#include <gtest/gtest.h>

#include <string>

#include "ScenePicture.h"
#include "SkillBattle.h"
#include "battle/Buff.h"
#include "core/HomeLogin.h"
#include "platform/Widgets.h"

namespace {

using platform::Node;
using platform::Rect;

bool Overlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

bool Inside(const Rect& inner, const Rect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

// The first row of the picture within `area` that holds letters (light pixels).
int FirstInkRow(const ScenePicture& shot, const Rect& area) {
  for (int y = static_cast<int>(area.y); y < static_cast<int>(area.y + area.h); ++y)
    for (int x = static_cast<int>(area.x); x < static_cast<int>(area.x + area.w); ++x)
      if (const platform::Color c = shot.At(x, y); c.r > 200 && c.g > 180) return y;
  return -1;
}

TEST(BattleLayout, TheAttributeColumnsStartOnOneLine) {
  SkillBattle b;
  battle::User& h = b.hero();
  // Two lines on the left, one on the right (SkillBattle's hero has no other stat).
  h.five_neng = 0;
  h.att_life = 5;
  ASSERT_TRUE(b.world.engine->Tap(b.world.Find("Bottom/User/Attr")));
  b.world.Seconds(0.6);
  const ScenePicture shot(*b.world.engine->Scene());
  ASSERT_TRUE(shot.ok());
  const int left = FirstInkRow(shot, b.world.Find("DesText/Text1")->WorldRect());
  const int right = FirstInkRow(shot, b.world.Find("DesText/Text2")->WorldRect());
  ASSERT_GE(left, 0);
  ASSERT_GE(right, 0);
  EXPECT_NEAR(left, right, 2) << "attack and defence on one line";
}

TEST(BattleLayout, TheDungeonListEndsAboveItsCloseButton) {
  TestWorld world;
  core::HomeLogin::UserInitialization(*world.store);
  platform::Json save = platform::Json::parse(world.store->GetString("user_system"));
  save["lv"] = 5;
  save["lv2"] = 6;
  world.store->SetString("user_system", save.dump());
  world.Enter("AttHome");
  world.Frames(30);
  ASSERT_TRUE(world.engine->Tap(world.Find("Home/Start")));
  world.Seconds(0.6);
  ASSERT_TRUE(world.engine->Tap(world.Find("LvFl/Btns/Image3")));
  world.Seconds(0.6);
  Node* list = world.Find("Dungeons/LvNums");
  ASSERT_TRUE(list->ShownInTree());
  ASSERT_EQ(list->Children().size(), 6u);
  const Rect close = world.Find("Dungeons/Close")->WorldRect();
  for (const auto& tile : list->Children())
    EXPECT_FALSE(Overlap(tile->WorldRect(), close)) << "dungeon " << tile->Name();
}

TEST(BattleLayout, ACompanionsBuffsStayInsideItsCard) {
  SkillBattle b;
  Node* row = b.world.Find("Users/Mer/Call/Buffs");
  ASSERT_NE(battle::Buff::BuffAdd(1, 3, 1, row, nullptr, nullptr, 0, 30, 0, 0, 0), nullptr);
  b.world.Frames(1);
  Rect card = b.world.Find("Users/Mer/Call")->WorldRect();
  const float border = 2;
  card = {card.x + border, card.y + border, card.w - 2 * border, card.h - 2 * border};
  const Rect stats = b.world.Find("Users/Mer/Call/Att")->WorldRect();
  ASSERT_FALSE(row->Children().empty());
  for (const auto& icon : row->Children()) {
    EXPECT_TRUE(Inside(icon->WorldRect(), card)) << "icon " << icon->Name();
    EXPECT_FALSE(Overlap(icon->WorldRect(), stats)) << "icon " << icon->Name();
    EXPECT_TRUE(Inside(icon->Find("Num")->WorldRect(), icon->WorldRect()))
        << "the count of " << icon->Name() << " stays on its icon";
  }
}

}  // namespace
