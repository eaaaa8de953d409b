// The floating numbers of a battle as the player reads them: a burst of hits never stacks its
// numbers on each other, the numbers keep their letters apart from any picture under them, and
// the last blow's numbers leave with the enemy they belong to.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "FloatTexts.h"
#include "SkillBattle.h"
#include "platform/Widgets.h"
#include "platform/sdl/Sdl.h"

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

  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  const TempData dir;
  const std::string png = dir.Root() + "/shot.png";
  const auto files = platform::MakeDiskFolder(RPG_DATA_DIR);
  ASSERT_TRUE(platform::sdl::MakeOffscreenRenderer(*files)->SavePng(*b.world.engine->Scene(), png));
  SDL_Surface* loaded = IMG_Load(png.c_str());
  ASSERT_NE(loaded, nullptr);
  SDL_Surface* shot = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  auto at = [shot](int x, int y) {
    const auto* row = static_cast<const uint8_t*>(shot->pixels) + y * shot->pitch;
    return reinterpret_cast<const uint32_t*>(row)[x];
  };
  auto red = [](uint32_t p) { return int(p >> 16 & 0xFF); };
  auto green = [](uint32_t p) { return int(p >> 8 & 0xFF); };
  // Beside every pixel of the white letters lies the ring, never the bright green itself.
  int letters = 0, bare = 0;
  for (int y = 604; y < 716; ++y)
    for (int x = 204; x < 516; ++x) {
      if (red(at(x, y)) < 240) continue;
      ++letters;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          const uint32_t n = at(x + dx, y + dy);
          if (green(n) - red(n) > 120) ++bare;
        }
    }
  SDL_FreeSurface(shot);
  EXPECT_GT(letters, 50) << "the number was drawn";
  EXPECT_EQ(bare, 0) << "letters touching the green";
}

}  // namespace
