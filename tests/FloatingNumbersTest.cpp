// The floating numbers of a battle as the player reads them: a burst of hits never stacks its
// numbers on each other, the numbers keep their letters apart from any picture under them, and
// the last blow's numbers leave with the enemy they belong to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "FloatTexts.h"
#include "ScenePicture.h"
#include "SkillBattle.h"
#include "battle/AttRunLv.h"
#include "battle/FloatText.h"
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

// The numbers and hit marks of a steady battle reuse the nodes of the ones before: none is made
// or destroyed per hit, and a reused one reads and sits as a new one would.
TEST(FloatingNumbers, LaterHitsReuseTheNodesOfEarlierOnes) {
  SkillBattle b;
  Node* layer = b.world.Find("FloatTexts");
  auto burst = [&](int base) {
    for (int i = 0; i < 3; ++i) b.target().GetInjury(base + i, 8, 0, nullptr);
    b.world.Seconds(0.35);  // all three up, none fading yet
  };
  burst(40);
  b.world.Seconds(1);
  EXPECT_TRUE(FloatTexts(b.world).empty()) << "the first burst has gone";
  std::vector<const Node*> first;
  for (const auto& child : layer->Children()) first.push_back(child.get());

  burst(70);
  std::vector<const Node*> second;
  for (const auto& child : layer->Children()) second.push_back(child.get());
  std::sort(first.begin(), first.end());
  std::sort(second.begin(), second.end());
  EXPECT_EQ(second, first) << "the second burst took the first one's nodes";
  const std::vector<Floating> live = FloatTexts(b.world);
  ASSERT_EQ(live.size(), 3u);
  for (const auto& child : layer->Children()) {
    if (!child->Shown()) continue;
    EXPECT_EQ(child->Get<platform::Group>()->alpha(), 1.0f) << "not faded";
  }
  // Fresh or reused, a number is drawn above the texts before it: the first node rests while
  // the third still shows, and the next number takes the first.
  b.world.Seconds(0.57);
  b.target().GetInjury(99, 8, 0, nullptr);
  b.world.Seconds(0.13);
  const Node* top = layer->Children().back().get();
  ASSERT_TRUE(top->Shown());
  ASSERT_GE(FloatTexts(b.world).size(), 2u);
  for (const auto& child : layer->Children()) {
    if (!child->Shown() || child.get() == top) continue;
    EXPECT_LT(top->Get<battle::FloatText>()->Age(), child->Get<battle::FloatText>()->Age());
  }

  battle::AttRunLv& run = *battle::AttRunLv::Instance;
  Node* at = b.target().node();
  const size_t children = at->Children().size();
  for (int i = 0; i < 4; ++i) {
    run.PlayAnim("", at);
    b.world.Seconds(0.5);
  }
  EXPECT_EQ(at->Children().size(), children + 1) << "one hit mark, shown and rested in turn";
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
