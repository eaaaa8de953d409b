// The floating numbers of a battle as the player reads them: a burst of hits never stacks its
// numbers on each other, the numbers keep their letters apart from any picture under them, and
// the last blow's numbers leave with the enemy they belong to.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "FloatTexts.h"
#include "ScenePicture.h"
#include "SkillBattle.h"
#include "platform/Widgets.h"

namespace {

using platform::Node;

TEST(FloatingNumbers, ABurstOfHitsKeepsEachNumberOnItsOwnRow) {
  SkillBattle b;
  for (int i = 0; i < 5; ++i) b.target().GetInjury(40 + i, 8, 0, nullptr);
  size_t most = 0;
  for (int f = 0; f < 50; ++f) {
    b.world.Frames(1);
    const std::vector<Floating> live = FloatTexts(b.world);
    most = std::max(most, live.size());
    for (size_t i = 0; i < live.size(); ++i)
      for (size_t j = i + 1; j < live.size(); ++j) {
        const float gap =
            std::abs((live[i].rect.y + live[i].rect.h / 2) - (live[j].rect.y + live[j].rect.h / 2));
        EXPECT_GE(gap, std::max(live[i].size, live[j].size))
            << live[i].text << " and " << live[j].text << " at frame " << f;
      }
  }
  EXPECT_EQ(most, 5u) << "all five numbers were up at once";
}

TEST(FloatingNumbers, TheLastBlowsNumbersLeaveWithTheEnemy) {
  SkillBattle b;
  battle::Enemy& e = b.target();
  e.life = 1;
  e.GetInjury(500, 8, 0, nullptr);
  e.GetInjury(7, 8, 0, nullptr);  // a second number still to come
  int waited = 0;
  while (!(e.Alive() && e.isoverdie == 0 && e.node()->Shown()) && waited++ < 120) b.world.Frames(1);
  ASSERT_LT(waited, 120) << "a new enemy takes the slot";
  const platform::Rect card = b.world.Find("Y1")->WorldRect();
  for (const Floating& f : FloatTextsOver(b.world, 0.6)) {
    const float x = f.rect.x + f.rect.w / 2, y = f.rect.y + f.rect.h / 2;
    EXPECT_FALSE(card.Contains(x, y)) << f.text << " floats over the new enemy";
  }
  for (const Floating& f : FloatTexts(b.world)) {
    const float x = f.rect.x + f.rect.w / 2, y = f.rect.y + f.rect.h / 2;
    EXPECT_FALSE(card.Contains(x, y)) << f.text << " floats over the new enemy";
  }
  const int before = e.life;
  e.GetInjury(30, 8, 0, nullptr);
  EXPECT_FALSE(FloatTextsOver(b.world, 0.3).empty()) << "the new enemy's own numbers show";
  EXPECT_LT(e.life, before);
}

TEST(FloatingNumbers, LettersAreRingedOverABrightPicture) {
  SkillBattle b;
  // A bright green ground, the colour of the boss that hid its numbers, and one number on it.
  Node* layer = b.world.Find("FloatTexts");
  Node* ground = layer->AddChild(std::make_unique<Node>("Ground"));
  ground->SetRect({200, 600, 320, 120});
  ground->Add<platform::Image>()->SetTint({64, 255, 64, 255});
  Node* number = b.world.engine->Instantiate("Run/FloatText", layer);
  ASSERT_NE(number, nullptr);
  number->SetPosition(250, 636);
  number->GetInChildren<platform::Label>()->SetText("-8888");
  b.world.Frames(1);

  const ScenePicture shot(*b.world.engine->Scene());
  ASSERT_TRUE(shot.ok());
  auto bare_green = [](platform::Color c) { return c.g - c.r > 120; };
  // Beside every pixel of the white letters lies the ring, never the bright green itself.
  int letters = 0, bare = 0;
  for (int y = 604; y < 716; ++y)
    for (int x = 204; x < 516; ++x) {
      if (shot.At(x, y).r < 240) continue;
      ++letters;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) bare += bare_green(shot.At(x + dx, y + dy));
    }
  EXPECT_GT(letters, 50) << "the number was drawn";
  EXPECT_EQ(bare, 0) << "letters touching the green";
}

}  // namespace
