#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "platform/sdl/Sdl.h"
#include "platform/sdl/Textures.h"

namespace {

namespace fs = std::filesystem;
using platform::Color;
using platform::Group;
using platform::Image;
using platform::Label;
using platform::Node;

constexpr Color kBlack{0, 0, 0, 255};
constexpr Color kGreen{32, 192, 64, 255};
constexpr Color kRed{220, 40, 40, 255};

std::vector<std::string> g_errors;
void CaptureLog(platform::LogLevel level, std::string_view line) {
  if (level == platform::LogLevel::kError) g_errors.emplace_back(line);
}

// A picture read back from a PNG the renderer wrote.
class Shot {
 public:
  explicit Shot(const std::string& path) {
    if (SDL_Surface* loaded = IMG_Load(path.c_str())) {
      surface_ = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
      SDL_FreeSurface(loaded);
    }
  }
  ~Shot() { SDL_FreeSurface(surface_); }
  bool ok() const { return surface_ != nullptr; }
  Color At(int x, int y) const {
    const auto* row = static_cast<const uint8_t*>(surface_->pixels) + y * surface_->pitch;
    const uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
    return {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)};
  }
  // Bounding box of the pixels brighter than the black background, within `area`.
  struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, count = 0;
  };
  Box Ink(SDL_Rect area, int threshold = 80) const {
    Box b;
    for (int y = std::max(0, area.y); y < std::min(surface_->h, area.y + area.h); ++y)
      for (int x = std::max(0, area.x); x < std::min(surface_->w, area.x + area.w); ++x) {
        const Color c = At(x, y);
        if (std::max({c.r, c.g, c.b}) < threshold) continue;
        b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
        ++b.count;
      }
    return b;
  }

 private:
  SDL_Surface* surface_ = nullptr;
};

bool Near(Color a, Color b, int tolerance = 4) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}
std::string Hex(Color c) {
  char s[16];
  std::snprintf(s, sizeof s, "#%02X%02X%02X", c.r, c.g, c.b);
  return s;
}

Node* Child(Node* parent, platform::Rect r) {
  Node* n = parent->AddChild(std::make_unique<Node>("n"));
  n->SetRect(r);
  return n;
}
Image* Panel(Node* parent, platform::Rect r, Color tint) {
  Image* image = Child(parent, r)->Add<Image>();
  image->SetTint(tint);
  return image;
}

class SdlRenderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "sdl-render-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    files_ = platform::MakeDiskFolder(dir_.string());
    root_->SetRect({0, 0, 720, 1280});
    g_errors.clear();
    platform::SetLogSink(CaptureLog);
  }
  void TearDown() override {
    platform::SetLogSink(nullptr);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Writes a picture into the data folder: each column gets the colour of its quarter.
  void WritePicture(const std::string& path, std::vector<Color> quarters) {
    fs::create_directories((dir_ / path).parent_path());
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 4, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) {
        const Color c = quarters[x * quarters.size() / 8];
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x] =
            uint32_t(c.a) << 24 | c.r << 16 | c.g << 8 | c.b;
      }
    ASSERT_EQ(IMG_SavePNG(s, (dir_ / path).c_str()), 0);
    SDL_FreeSurface(s);
  }
  std::unique_ptr<Shot> Render(platform::Renderer* renderer = nullptr) {
    std::unique_ptr<platform::Renderer> own;
    if (!renderer) renderer = (own = platform::sdl::MakeOffscreenRenderer(*files_)).get();
    const std::string png = (dir_ / "shot.png").string();
    EXPECT_TRUE(renderer->SavePng(*root_, png));
    auto shot = std::make_unique<Shot>(png);
    EXPECT_TRUE(shot->ok());
    return shot;
  }

  fs::path dir_;
  std::unique_ptr<platform::DataFolder> files_;
  std::unique_ptr<Node> root_ = std::make_unique<Node>("root");
};

struct Probe {
  int x, y;
  Color expect;
};
struct PanelCase {
  const char* name;
  std::function<void(Node&)> build;
  std::vector<Probe> probes;
};

TEST_F(SdlRenderTest, PanelsPositionsVisibilityFillAndGroupAlpha) {
  const std::vector<PanelCase> cases = {
      {"tint at its position",
       [](Node& root) {
         Panel(&root, {100, 200, 200, 100}, kGreen);
       },
       {{150, 250, kGreen}, {299, 299, kGreen}, {99, 250, kBlack}, {300, 250, kBlack}}},
      {"position is the sum of the parents' rects",
       [](Node& root) {
         Node* outer = Child(&root, {50, 60, 400, 400});
         Node* inner = Child(outer, {20, 30, 300, 300});
         Panel(inner, {10, 10, 20, 20}, kGreen);
       },
       {{85, 105, kGreen}, {15, 15, kBlack}, {79, 99, kBlack}}},
      {"hidden node",
       [](Node& root) {
         Panel(&root, {100, 200, 200, 100}, kGreen)->node()->SetShown(false);
       },
       {{150, 250, kBlack}}},
      {"hidden parent hides its subtree",
       [](Node& root) {
         Node* parent = Child(&root, {0, 0, 720, 1280});
         Panel(parent, {100, 200, 200, 100}, kGreen);
         parent->SetShown(false);
       },
       {{150, 250, kBlack}}},
      {"later siblings draw over earlier ones",
       [](Node& root) {
         Panel(&root, {100, 200, 200, 100}, kGreen);
         Panel(&root, {200, 200, 100, 100}, kRed);
       },
       {{150, 250, kGreen}, {250, 250, kRed}}},
      {"fill 0.5 covers only the left half",
       [](Node& root) {
         Panel(&root, {100, 200, 200, 100}, kGreen)->SetFill(0.5f);
       },
       {{110, 250, kGreen}, {195, 250, kGreen}, {205, 250, kBlack}, {290, 250, kBlack}}},
      {"group alpha 0 draws nothing",
       [](Node& root) {
         Node* faded = Child(&root, {0, 0, 720, 1280});
         faded->Add<Group>()->SetAlpha(0);
         Panel(faded, {100, 200, 200, 100}, kGreen);
       },
       {{150, 250, kBlack}}},
      {"group alphas multiply down the subtree",
       [](Node& root) {
         Node* a = Child(&root, {0, 0, 720, 1280});
         a->Add<Group>()->SetAlpha(0.5f);
         Node* b = Child(a, {0, 0, 720, 1280});
         b->Add<Group>()->SetAlpha(0.5f);
         Panel(b, {100, 200, 200, 100}, {200, 200, 200, 255});
       },
       {{150, 250, {50, 50, 50, 255}}}},
      {"rounded panel: transparent corner, border, fill",
       [](Node& root) {
         Image* p = Panel(&root, {100, 200, 200, 100}, kGreen);
         p->radius = 24;
         p->border = kRed;
         p->border_width = 4;
       },
       {{101, 201, kBlack}, {101, 250, kRed}, {200, 250, kGreen}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    root_ = std::make_unique<Node>("root");
    root_->SetRect({0, 0, 720, 1280});
    c.build(*root_);
    auto shot = Render();
    if (!shot->ok()) continue;
    for (const Probe& p : c.probes)
      EXPECT_TRUE(Near(shot->At(p.x, p.y), p.expect))
          << "at " << p.x << "," << p.y << ": " << Hex(shot->At(p.x, p.y)) << " expected "
          << Hex(p.expect);
  }
}

TEST_F(SdlRenderTest, PicturesScaleTintFillAndScrollWithWrapAround) {
  constexpr Color kPureRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255};
  WritePicture("Img/Half.png", {kPureRed, kBlue});
  Image* image = Child(root_.get(), {0, 0, 400, 100})->Add<Image>();
  image->SetSprite("Img/Half");
  auto renderer = platform::sdl::MakeOffscreenRenderer(*files_);
  struct Case {
    const char* name;
    float offset, fill;
    Color tint, left, right;
  };
  const Case cases[] = {
      {"scaled to the rect", 0, 1, {255, 255, 255, 255}, kPureRed, kBlue},
      {"tint multiplies", 0, 1, {128, 128, 128, 255}, {128, 0, 0, 255}, {0, 0, 128, 255}},
      {"offset 0.5 swaps the halves", 0.5f, 1, {255, 255, 255, 255}, kBlue, kPureRed},
      {"offset wraps: 2.5 is 0.5", 2.5f, 1, {255, 255, 255, 255}, kBlue, kPureRed},
      {"negative offset wraps too", -0.5f, 1, {255, 255, 255, 255}, kBlue, kPureRed},
      {"fill crops the right part", 0, 0.5f, {255, 255, 255, 255}, kPureRed, kBlack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    image->SetOffsetX(c.offset);
    image->SetFill(c.fill);
    image->SetTint(c.tint);
    auto shot = Render(renderer.get());
    if (!shot->ok()) continue;
    EXPECT_TRUE(Near(shot->At(50, 50), c.left, 6)) << Hex(shot->At(50, 50));
    EXPECT_TRUE(Near(shot->At(350, 50), c.right, 6)) << Hex(shot->At(350, 50));
  }
  EXPECT_TRUE(g_errors.empty()) << g_errors.front();
}

TEST_F(SdlRenderTest, MissingOrBrokenPictureDrawsPlaceholderAndLogsOnce) {
  // Paths are reported once per run, so each test run uses paths of its own.
  const std::string unique = dir_.filename().string();
  fs::create_directories(dir_ / "Img");
  std::ofstream(dir_ / "Img" / (unique + ".png")) << "not a png";
  Child(root_.get(), {100, 100, 200, 200})->Add<Image>()->SetSprite("Img/Nowhere/" + unique);
  Child(root_.get(), {400, 100, 200, 200})->Add<Image>()->SetSprite("Img/" + unique);
  // A second size of the same picture and a second renderer ask again: still one report each.
  Child(root_.get(), {100, 400, 50, 50})->Add<Image>()->SetSprite("Img/Nowhere/" + unique);
  Render();
  auto shot = Render();
  ASSERT_TRUE(shot->ok());
  EXPECT_GT(shot->Ink({100, 100, 200, 200}, 30).count, 200 * 200 / 4);
  EXPECT_GT(shot->Ink({400, 100, 200, 200}, 30).count, 200 * 200 / 4);
  EXPECT_GT(shot->Ink({100, 400, 50, 50}, 30).count, 50 * 50 / 4);
  EXPECT_EQ(shot->Ink({0, 0, 720, 95}, 30).count, 0);
  int missing = 0, broken = 0;
  for (auto& line : g_errors) {
    missing += line.find("Img/Nowhere/" + unique + ".png") != std::string::npos;
    broken += line.find("Img/" + unique + ".png") != std::string::npos &&
              line.find("Nowhere") == std::string::npos;
  }
  EXPECT_EQ(missing, 1);
  EXPECT_EQ(broken, 1);
}

TEST_F(SdlRenderTest, LabelsDrawCjkGlyphsInsideTheirRectByAlignment) {
  struct Case {
    platform::Align align;
    int expect_left, expect_right;  // ink edges, within a tolerance
  };
  const platform::Rect r{200, 600, 320, 80};
  Label* label = Child(root_.get(), r)->Add<Label>();
  label->SetText("普通");
  label->SetFontSize(40);
  label->shadow = false;
  auto renderer = platform::sdl::MakeOffscreenRenderer(*files_);
  const Case cases[] = {{platform::Align::kLeft, 200, 280},
                        {platform::Align::kCenter, 320, 400},
                        {platform::Align::kRight, 440, 520}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.align));
    label->align = c.align;
    auto shot = Render(renderer.get());
    if (!shot->ok()) continue;
    const auto ink = shot->Ink({200, 600, 320, 80});
    EXPECT_GT(ink.count, 150);
    EXPECT_NEAR(ink.x0, c.expect_left, 6);
    EXPECT_NEAR(ink.x1, c.expect_right, 6);
    EXPECT_NEAR((ink.y0 + ink.y1) / 2, 640, 8);  // vertically centred
    EXPECT_EQ(shot->Ink({0, 0, 720, 600}).count + shot->Ink({0, 680, 720, 600}).count, 0);
  }
}

TEST_F(SdlRenderTest, LabelMarkupColoursAndWrapping) {
  Label* colours = Child(root_.get(), {0, 100, 720, 80})->Add<Label>();
  colours->SetText("<color=#FF0000>红红</color><color=#0000FF>蓝蓝</color>");
  colours->SetFontSize(60);
  colours->shadow = false;
  const std::string twelve = "一二三四五六七八九十百千";
  Label* wrapped = Child(root_.get(), {100, 300, 150, 400})->Add<Label>();
  wrapped->SetText(twelve);
  wrapped->SetFontSize(30);
  wrapped->wrap = true;
  Label* single = Child(root_.get(), {100, 800, 150, 60})->Add<Label>();
  single->SetText(twelve);
  single->SetFontSize(30);
  auto shot = Render();
  ASSERT_TRUE(shot->ok());

  auto count = [&](SDL_Rect area, bool red) {
    int n = 0;
    for (int y = area.y; y < area.y + area.h; ++y)
      for (int x = area.x; x < area.x + area.w; ++x) {
        const Color c = shot->At(x, y);
        n += red ? c.r > 150 && c.b < 60 : c.b > 150 && c.r < 60;
      }
    return n;
  };
  EXPECT_GT(count({0, 100, 360, 80}, true), 200);
  EXPECT_EQ(count({0, 100, 360, 80}, false), 0);
  EXPECT_GT(count({360, 100, 360, 80}, false), 200);
  EXPECT_EQ(count({360, 100, 360, 80}, true), 0);

  const auto lines = shot->Ink({0, 250, 720, 500});
  EXPECT_GE(lines.x0, 100);
  EXPECT_LE(lines.x1, 250);
  EXPECT_GT(lines.y1 - lines.y0, 3 * 30);  // four lines of five, five and two characters
  const auto one_line = shot->Ink({0, 780, 720, 100});
  EXPECT_GT(one_line.x1 - one_line.x0, 300);  // without wrap the text runs past its rect
  EXPECT_LT(one_line.y1 - one_line.y0, 45);
}

TEST(TextureLruTest, EvictsLeastRecentlyUsedBeyondTheBound) {
  platform::sdl::TextureLru lru(1 << 20, 2);
  lru.Insert("a", nullptr, 0, 0);
  lru.Insert("b", nullptr, 0, 0);
  ASSERT_NE(lru.Find("a"), nullptr);  // now "b" is the oldest
  lru.Insert("c", nullptr, 0, 0);
  EXPECT_NE(lru.Find("a"), nullptr);
  EXPECT_EQ(lru.Find("b"), nullptr);
  EXPECT_NE(lru.Find("c"), nullptr);
  EXPECT_EQ(lru.size(), 2u);
}

}  // namespace
