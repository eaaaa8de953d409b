#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Node.h"
#include "platform/Store.h"
#include "platform/Widgets.h"
#include "platform/sdl/Sdl.h"
#include "platform/sdl/Textures.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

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

// Filled by CaptureLog and cleared in SetUp, so a test sees just the errors logged during its own
// run. Lines are copied because a string_view does not keep its text alive.
std::vector<std::string> g_errors;
void CaptureLog(platform::LogLevel level, std::string_view line) {
  if (level == platform::LogLevel::kError) g_errors.emplace_back(line);
}

// A picture read back from a PNG the renderer wrote.
class Shot {
 public:
  // A failed load leaves surface_ null, which ok() reports. The conversion to ARGB8888 is what
  // lets At() read any loaded PNG as one 32-bit word per pixel.
  explicit Shot(const std::string& path) {
    if (SDL_Surface* loaded = IMG_Load(path.c_str())) {
      surface_ = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
      SDL_FreeSurface(loaded);
    }
  }
  // SDL_FreeSurface accepts null, so a failed load needs no check here.
  ~Shot() { SDL_FreeSurface(surface_); }
  bool ok() const { return surface_ != nullptr; }
  // Does no bounds or null check: the caller makes sure that ok() holds and that the point lies in
  // the picture. The pitch counts bytes, so the row is found on a byte pointer before the cast.
  // The word 0xFF20C040 gives r 32, g 192, b 64 and a 255, which is kGreen.
  Color At(int x, int y) const {
    const auto* row = static_cast<const uint8_t*>(surface_->pixels) + y * surface_->pitch;
    const uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
    return {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)};
  }
  // Bounding box of the pixels brighter than the black background, within `area`.
  struct Box {
    // The corners start inverted so that the first match sets both. With no match count stays 0
    // and x1 - x0 is negative, so a "wider than" check fails as it should. Both corners are
    // inclusive.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, count = 0;
  };
  // Judges by the strongest channel, so pure red or pure blue counts as ink as much as white does.
  // A lower threshold also catches dim drawing and soft glyph edges.
  Box Ink(SDL_Rect area, int threshold = 80) const {
    return Find(area, [threshold](Color c) { return std::max({c.r, c.g, c.b}) >= threshold; });
  }
  // Clips the area to the picture first, so callers may pass a rect that sticks out without At()
  // reading past the pixels.
  Box Find(SDL_Rect area, const std::function<bool(Color)>& match) const {
    Box b;
    for (int y = std::max(0, area.y); y < std::min(surface_->h, area.y + area.h); ++y)
      for (int x = std::max(0, area.x); x < std::min(surface_->w, area.x + area.w); ++x) {
        const Color c = At(x, y);
        if (!match(c)) continue;
        b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
        ++b.count;
      }
    return b;
  }

 private:
  SDL_Surface* surface_ = nullptr;
};

// Compares colour without alpha. The tolerance absorbs rounding from blending and scaling.
bool Near(Color a, Color b, int tolerance = 4) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}
std::string Hex(Color c) {
  char s[16];
  std::snprintf(s, sizeof s, "#%02X%02X%02X", c.r, c.g, c.b);
  return s;
}

// The rect is relative to the parent. The parent owns the new node, so the returned pointer is
// good just as long as the parent keeps it.
Node* Child(Node* parent, platform::Rect r) {
  Node* n = parent->AddChild(std::make_unique<Node>("n"));
  n->SetRect(r);
  return n;
}
// Sets no sprite, so the tint itself is the colour the probes look for.
Image* Panel(Node* parent, platform::Rect r, Color tint) {
  Image* image = Child(parent, r)->Add<Image>();
  image->SetTint(tint);
  return image;
}

class SdlRenderTest : public ::testing::Test {
 protected:
  // SDL reads these variables when it starts its video and audio, so they must be set before any
  // test makes a renderer or mixer. Overwriting is on, so a value from the caller's shell cannot
  // bring in a real display or sound device.
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "sdl-render-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's writable buffer, and pattern
    // holds the real folder name afterwards. Some tests reuse that name as a path that differs
    // from run to run.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    files_ = platform::MakeDiskFolder(dir_.string());
    root_->SetRect({0, 0, 720, 1280});
    g_errors.clear();
    platform::SetLogSink(CaptureLog);
  }
  void TearDown() override {
    platform::SetLogSink(nullptr);
    // The error_code overload keeps a failed clean-up from throwing out of TearDown.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Writes a picture into the data folder: each column gets the colour of its quarter.
  void WritePicture(const std::string& path, std::vector<Color> quarters) {
    fs::create_directories((dir_ / path).parent_path());
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 4, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) {
        // Maps the 8 columns onto however many colours are given: with two, columns 0 to 3 get
        // index 0 and columns 4 to 7 get index 1. An empty list would index out of range.
        const Color c = quarters[x * quarters.size() / 8];
        // Alpha is widened to unsigned before the shift, since 255 << 24 does not fit a signed
        // int.
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x] =
            uint32_t(c.a) << 24 | c.r << 16 | c.g << 8 | c.b;
      }
    ASSERT_EQ(IMG_SavePNG(s, (dir_ / path).c_str()), 0);
    SDL_FreeSurface(s);
  }
  // Without an argument the renderer lives for this one call; a test passes its own to keep the
  // same renderer across several pictures. Failures are EXPECTs because a function that returns a
  // value cannot use ASSERT, so callers check ok() before reading pixels. The PNG is overwritten
  // by the next call, but a Shot already holds its pixels in memory.
  std::unique_ptr<Shot> Render(platform::Renderer* renderer = nullptr) {
    std::unique_ptr<platform::Renderer> own;
    // own is declared outside the if so that the new renderer is still alive at SavePng.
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

// One pixel in root coordinates and the colour it must have.
struct Probe {
  int x, y;
  Color expect;
};
// build adds nodes to a fresh root; the probes are then checked on the picture of that tree.
struct PanelCase {
  const char* name;
  std::function<void(Node&)> build;
  std::vector<Probe> probes;
};

TEST_F(SdlRenderTest, PanelsPositionsVisibilityFillAndGroupAlpha) {
  const std::vector<PanelCase> cases = {
      {"tint at its position",
       [](Node& root) {
         // Covers x 100 to 299 and y 200 to 299. The far edge is exclusive, hence green at 299 and
         // black at 300.
         Panel(&root, {100, 200, 200, 100}, kGreen);
       },
       {{150, 250, kGreen}, {299, 299, kGreen}, {99, 250, kBlack}, {300, 250, kBlack}}},
      {"position is the sum of the parents' rects",
       [](Node& root) {
         Node* outer = Child(&root, {50, 60, 400, 400});
         Node* inner = Child(outer, {20, 30, 300, 300});
         // Lands at x 50+20+10 = 80 and y 60+30+10 = 100. The probe at (79, 99) is just outside
         // that corner, and (15, 15) would be green if the parents' rects were ignored.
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
         // The panel's own flag stays on, so black here shows that the parent's flag reaches down.
         parent->SetShown(false);
       },
       {{150, 250, kBlack}}},
      {"later siblings draw over earlier ones",
       [](Node& root) {
         Panel(&root, {100, 200, 200, 100}, kGreen);
         // Overlaps the right half of the green panel, x 200 to 299, where the order of drawing
         // decides the colour.
         Panel(&root, {200, 200, 100, 100}, kRed);
       },
       {{150, 250, kGreen}, {250, 250, kRed}}},
      {"fill 0.5 covers only the left half",
       [](Node& root) {
         // Half of 200 leaves x 100 to 199 filled. The probes at 195 and 205 keep five pixels
         // clear of the cut.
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
         // 200 * 0.5 * 0.5 = 50 over black. If just one of the groups counted, the result would be
         // 100.
         Panel(b, {100, 200, 200, 100}, {200, 200, 200, 255});
       },
       {{150, 250, {50, 50, 50, 255}}}},
      {"rounded panel: transparent corner, border, fill",
       [](Node& root) {
         Image* p = Panel(&root, {100, 200, 200, 100}, kGreen);
         // With this radius the pixel at (101, 201) lies outside the corner's arc. At mid-height
         // the 4-pixel border covers x 100 to 103, so x 101 is red and the middle stays green.
         p->radius = 24;
         p->border = kRed;
         p->border_width = 4;
       },
       {{101, 201, kBlack}, {101, 250, kRed}, {200, 250, kGreen}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new root for each case, or panels from earlier cases would still be drawn.
    root_ = std::make_unique<Node>("root");
    root_->SetRect({0, 0, 720, 1280});
    c.build(*root_);
    auto shot = Render();
    // At() would read through a null surface, so a failed picture skips its probes and the other
    // cases still run.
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
  // Stretches the 8x4 picture to 400x100, which puts the colour seam at x 200. The probes at 50
  // and 350 stay far from any blending there.
  Image* image = Child(root_.get(), {0, 0, 400, 100})->Add<Image>();
  image->SetSprite("Img/Half");
  auto renderer = platform::sdl::MakeOffscreenRenderer(*files_);
  struct Case {
    const char* name;
    float offset, fill;
    Color tint, left, right;
  };
  // The offset is a fraction of the picture's width and wraps at whole numbers, so 2.5 and -0.5
  // both act as 0.5 and swap the halves. The grey tint scales 255 to 255 * 128 / 255 = 128. Fill
  // 0.5 ends at x 200, so the right probe finds the background.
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
  // The message is evaluated just when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(g_errors.empty()) << g_errors.front();
}

TEST_F(SdlRenderTest, MissingOrBrokenPictureDrawsPlaceholderAndLogsOnce) {
  // Paths are reported once per run, so each test run uses paths of its own.
  const std::string unique = dir_.filename().string();
  fs::create_directories(dir_ / "Img");
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // first render.
  std::ofstream(dir_ / "Img" / (unique + ".png")) << "not a png";
  Child(root_.get(), {100, 100, 200, 200})->Add<Image>()->SetSprite("Img/Nowhere/" + unique);
  Child(root_.get(), {400, 100, 200, 200})->Add<Image>()->SetSprite("Img/" + unique);
  // A second size of the same picture and a second renderer ask again: still one report each.
  Child(root_.get(), {100, 400, 50, 50})->Add<Image>()->SetSprite("Img/Nowhere/" + unique);
  // This picture is thrown away. The call is here for its log lines, and because the next one
  // builds a new renderer that meets the same paths again.
  Render();
  auto shot = Render();
  ASSERT_TRUE(shot->ok());
  // Asks for ink on at least a quarter of the rect rather than an exact look. The low threshold
  // lets a dim placeholder count.
  EXPECT_GT(shot->Ink({100, 100, 200, 200}, 30).count, 200 * 200 / 4);
  EXPECT_GT(shot->Ink({400, 100, 200, 200}, 30).count, 200 * 200 / 4);
  EXPECT_GT(shot->Ink({100, 400, 50, 50}, 30).count, 50 * 50 / 4);
  EXPECT_EQ(shot->Ink({0, 0, 720, 95}, 30).count, 0);
  int missing = 0, broken = 0;
  for (auto& line : g_errors) {
    missing += line.find("Img/Nowhere/" + unique + ".png") != std::string::npos;
    // Lines about the Nowhere path belong to the other counter.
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
  // A shadow would add ink beside the glyphs and shift the edges measured below.
  label->shadow = false;
  auto renderer = platform::sdl::MakeOffscreenRenderer(*files_);
  // Two full-width glyphs at size 40 are about 80 wide. Left starts at 200, centre at 200 + (320 -
  // 80) / 2 = 320, and right at 520 - 80 = 440.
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
    // No ink may show above or below the rect, which spans y 600 to 679.
    EXPECT_EQ(shot->Ink({0, 0, 720, 600}).count + shot->Ink({0, 680, 720, 600}).count, 0);
  }
}

TEST_F(SdlRenderTest, LabelMarkupColoursAndWrapping) {
  Label* colours = Child(root_.get(), {0, 100, 720, 80})->Add<Label>();
  // Four glyphs of about 60 make 240, which centred in 720 spans 240 to 480. The colour change
  // then falls at 360, where the counts below split the row.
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

  // Counts strongly red or strongly blue pixels. The second condition in each pair leaves out
  // white or mixed ones, so the zero checks mean the colours do not spill over.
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

  // Searches the full width of the page, not just the label's rect, so text running out at either
  // side would be caught.
  const auto lines = shot->Ink({0, 250, 720, 500});
  EXPECT_GE(lines.x0, 100);
  EXPECT_LE(lines.x1, 250);
  EXPECT_GT(lines.y1 - lines.y0, 3 * 30);  // four lines of five, five and two characters
  const auto one_line = shot->Ink({0, 780, 720, 100});
  EXPECT_GT(one_line.x1 - one_line.x0, 300);  // without wrap the text runs past its rect
  // Two lines at size 30 would be about 60 tall, so staying under 45 means a single line.
  EXPECT_LT(one_line.y1 - one_line.y0, 45);
}

TEST(TextureLruTest, EvictsLeastRecentlyUsedBeyondTheBound) {
  // Room for two entries. They are inserted with null textures and zero sizes, so the count bound
  // is what forces an eviction and no renderer is needed.
  platform::sdl::TextureLru lru(1 << 20, 2);
  lru.Insert("a", nullptr, 0, 0);
  lru.Insert("b", nullptr, 0, 0);
  ASSERT_NE(lru.Find("a"), nullptr);  // now "b" is the oldest
  lru.Insert("c", nullptr, 0, 0);
  // A lookup also counts as a use, so these checks change the order again; no insert follows that
  // could depend on it.
  EXPECT_NE(lru.Find("a"), nullptr);
  EXPECT_EQ(lru.Find("b"), nullptr);
  EXPECT_NE(lru.Find("c"), nullptr);
  EXPECT_EQ(lru.size(), 2u);
}

TEST_F(SdlRenderTest, InputFieldsShowPlaceholderBulletsAndCaret) {
  // Fields sit on white panels; their text is dark.
  auto field = [&](platform::Rect r) {
    Node* n = Child(root_.get(), r);
    n->Add<Image>();
    return n->Add<platform::InputField>();
  };
  platform::InputField* account = field({60, 100, 600, 80});
  account->placeholder = "请输入账号";
  platform::InputField* password = field({60, 300, 600, 80});
  password->password = true;
  // Three characters in five bytes, since the last one takes three in UTF-8.
  password->SetText("ab码");
  // Mid-grey with near-equal channels is the placeholder's colour; dark is the colour of text,
  // bullets and caret. The ranges do not overlap, so one count cannot pass for the other.
  const auto grey = [](Color c) { return c.r < 200 && c.r > 100 && Near(c, {c.r, c.r, c.r, 255}); };
  const auto dark = [](Color c) { return c.r < 100 && c.g < 100 && c.b < 100; };
  auto renderer = platform::sdl::MakeOffscreenRenderer(*files_);

  auto shot = Render(renderer.get());
  ASSERT_TRUE(shot->ok());
  EXPECT_GT(shot->Find({60, 100, 600, 80}, grey).count, 100);
  // An unfocused empty field shows neither text nor caret.
  EXPECT_EQ(shot->Find({60, 100, 600, 80}, dark).count, 0);
  // One bullet per character, not per byte: three separate blobs along the middle row.
  int blobs = 0;
  // Walks the field's middle row, y 300 + 80 / 2 = 340, and counts each step from light to dark.
  // inside carries the previous pixel's state.
  for (int x = 60, inside = 0; x < 660; ++x) {
    const bool ink = dark(shot->At(x, 340));
    blobs += ink && !inside;
    inside = ink;
  }
  EXPECT_EQ(blobs, 3);
  // Measured before focus, so its right edge marks where the caret should follow.
  const auto bullets = shot->Find({60, 300, 600, 80}, dark);

  auto store = platform::MakeMemoryStore();
  platform::SilentAudio audio;
  platform::FixedClock clock;
  platform::Engine engine(
      {.store = store.get(), .files = files_.get(), .audio = &audio, .clock = &clock});
  // Locals are destroyed in reverse order, so this runs before the engine goes. Without it root_,
  // a fixture member, would outlive the engine.
  struct Detach {  // the tree goes before the engine it is attached to
    std::unique_ptr<Node>& root;
    ~Detach() { root.reset(); }
  } detach{root_};
  root_->AttachTo(&engine);
  engine.Focus(password);
  auto focused = Render(renderer.get());
  ASSERT_TRUE(focused->ok());
  // Looks in a 20-pixel strip just right of the last bullet. If no caret is drawn the box stays
  // inverted and the height check fails.
  const auto caret = focused->Find({bullets.x1 + 1, 300, 20, 80}, dark);
  EXPECT_GT(caret.y1 - caret.y0, 25);
  EXPECT_LE(caret.x1 - caret.x0, 3);
}

TEST_F(SdlRenderTest, MixerAudioPlaysClipsFromTheDataFolderAndReportsMissingOnesOnce) {
  // A short silent clip: 16-bit mono PCM.
  fs::create_directories(dir_ / "Sound");
  {
    // A tenth of a second at 22050 samples per second; two bytes each make 4410 bytes.
    const int samples = 2205, bytes = samples * 2;
    SDL_RWops* out = SDL_RWFromFile((dir_ / "Sound/click.wav").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    SDL_RWwrite(out, "RIFF", 4, 1);
    // The RIFF size leaves out its own first eight bytes: the 44-byte header gives 36, plus the
    // samples.
    SDL_WriteLE32(out, 36 + bytes);
    SDL_RWwrite(out, "WAVEfmt ", 8, 1);
    // The format chunk: 16 bytes long, PCM, one channel, 22050 samples and 22050 * 2 = 44100 bytes
    // per second, 2 bytes per frame, 16 bits per sample.
    SDL_WriteLE32(out, 16);
    SDL_WriteLE16(out, 1);
    SDL_WriteLE16(out, 1);
    SDL_WriteLE32(out, 22050);
    SDL_WriteLE32(out, 44100);
    SDL_WriteLE16(out, 2);
    SDL_WriteLE16(out, 16);
    SDL_RWwrite(out, "data", 4, 1);
    SDL_WriteLE32(out, bytes);
    for (int i = 0; i < samples; ++i) SDL_WriteLE16(out, 0);
    SDL_RWclose(out);
  }
  const std::string missing = "Sound/" + dir_.filename().string();
  {
    // The mixer is destroyed at the end of this block, before the log is read, so errors from
    // shutting down are counted too.
    auto audio = platform::sdl::MakeMixerAudio(*files_);
    for (int i = 0; i < 3; ++i) {
      audio->Play("Sound/click", 0.5f);
      audio->Play(missing, 1);
    }
    audio->PlayMusic("Sound/click", 0.3f);
    audio->PlayMusic(missing, 1);
    audio->PlayMusic(missing, 1);
    audio->PlayMusic("", 0);
  }
  int about_click = 0, about_missing = 0;
  for (auto& line : g_errors) {
    about_click += line.find("click") != std::string::npos;
    about_missing += line.find(missing) != std::string::npos;
  }
  EXPECT_EQ(about_click, 0) << g_errors.front();
  // Three sound calls and two music calls on the same path give two reports, so the two kinds are
  // remembered separately.
  EXPECT_EQ(about_missing, 2);  // once as a sound, once as music
}

// Drives the window loop from inside: one scripted input event per frame, as a player would.
class WindowScript : public platform::Component {
 public:
  void Start() override {
    SetUpdating(true);
    started_ = engine().Time();
  }
  void Update(float) override {
    // A press right after the scene appeared would be kept from its buttons.
    if (step_ == 5 && engine().Time() - started_ <= platform::PanelStack::kSettleSeconds) return;
    SDL_Event e{};
    switch (step_++) {
      case 0:
        engine().Focus(node()->Parent()->Find("Field")->Get<platform::InputField>());
        return;
      case 1:
        e.type = SDL_TEXTINPUT;
        std::snprintf(e.text.text, sizeof e.text.text, "ab普");
        break;
      case 2:
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLK_BACKSPACE;
        break;
      case 3:
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLK_RETURN;
        break;
      case 4:
        e.type = SDL_TEXTINPUT;  // no field has the keyboard now: dropped
        std::snprintf(e.text.text, sizeof e.text.text, "zz");
        break;
      case 5:
        // Window pixels of the logical point (600, 1100) in a 540x960 window: a press and
        // its release, a tap.
        Mouse(e, SDL_MOUSEBUTTONDOWN, 450, 825);
        break;
      case 6:
        Mouse(e, SDL_MOUSEBUTTONUP, 450, 825);
        break;
      case 7:
        Mouse(e, SDL_MOUSEBUTTONDOWN, 450, 825);
        break;
      case 8:
        // Pressed and moved well beyond a tap's wobble: a drag, never a tap.
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = WindowId();
        e.motion.state = SDL_BUTTON_LMASK;
        e.motion.x = 300;
        e.motion.y = 825;
        break;
      case 9:
        Mouse(e, SDL_MOUSEBUTTONUP, 300, 825);
        break;
      default:
        e.type = SDL_QUIT;
        quit_sent = true;
        break;
    }
    SDL_PushEvent(&e);
  }

 private:
  static void Mouse(SDL_Event& e, Uint32 type, int x, int y) {
    e.type = type;
    e.button.windowID = WindowId();
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
  }
  static Uint32 WindowId() {
    for (Uint32 id = 1; id < 64; ++id)
      if (SDL_GetWindowFromID(id)) return id;
    return 0;
  }
  int step_ = 0;
  double started_ = 0;

 public:
  bool quit_sent = false;
};

// Sits beside a Button on the same node and counts the taps that reach it.
class TapCount : public platform::Component {
 public:
  void OnTap() override { ++taps; }
  int taps = 0;
};

TEST_F(SdlRenderTest, WindowLoopTypesIntoTheFocusedFieldAndTapsInLogicalCoordinates) {
  // A press and release make one tap on "Lower"; a press dragged sideways makes none.
  platform::Engine::RegisterComponent("WindowScript",
                                      [] { return std::make_unique<WindowScript>(); });
  platform::Engine::RegisterComponent("TapCount", [] { return std::make_unique<TapCount>(); });
  fs::create_directories(dir_ / "Scenes");
  // A tap taken in window pixels would land on "Upper"; in logical pixels it is "Lower".
  std::ofstream(dir_ / "Scenes/Input.json") << R"({"root": {"name": "Input", "children": [
      {"name": "Script", "components": [{"component": "WindowScript"}]},
      {"name": "Field", "rect": [60, 200, 600, 80], "components": [{"component": "InputField"}]},
      {"name": "Upper", "rect": [0, 700, 720, 200],
       "components": [{"component": "Button"}, {"component": "TapCount"}]},
      {"name": "Lower", "rect": [0, 1000, 720, 200],
       "components": [{"component": "Button"}, {"component": "TapCount"}]}]}})";
  auto store = platform::MakeMemoryStore();
  platform::SilentAudio audio;
  platform::FixedClock clock;
  platform::EngineConfig config{
      .store = store.get(), .files = files_.get(), .audio = &audio, .clock = &clock};
  // Declared after the store, audio and clock it points to, so it is destroyed before them.
  platform::Engine engine(config);
  engine.LoadScene("Input");
  platform::sdl::WindowOptions options;
  options.quit_after_seconds = 60;  // a safety net: the script quits long before
  {
#if defined(__SANITIZE_ADDRESS__)
    // The video driver loads and unloads system GL libraries that keep their caches; their
    // allocations cannot be named in a suppression once the library is gone.
    __lsan::ScopedDisabler system_libraries;
#endif
    ASSERT_EQ(platform::sdl::RunWindow(engine, *files_, options), 0);
  }
  ASSERT_NE(engine.Scene(), nullptr);
  EXPECT_TRUE(engine.Scene()->Find("Script")->Get<WindowScript>()->quit_sent);
  // "ab" needs the typed text to arrive, one backspace to remove one character, and the later "zz"
  // to be dropped.
  EXPECT_EQ(engine.Scene()->Find("Field")->Get<platform::InputField>()->text(), "ab");
  EXPECT_EQ(engine.Focused(), nullptr);
  EXPECT_EQ(engine.Scene()->Find("Upper")->Get<TapCount>()->taps, 0);
  // Exactly one: the plain press and release counts, the dragged one does not.
  EXPECT_EQ(engine.Scene()->Find("Lower")->Get<TapCount>()->taps, 1);
}

}  // namespace

namespace {

using Steady = std::chrono::steady_clock;

// Waits 1.5 s of game time in a window that has nothing else to do, then closes it.
class IdleWait : public platform::Component {
 public:
  void Start() override { StartRoutine(WaitThenQuit(this)); }
  static platform::Routine WaitThenQuit(IdleWait* self) {
    self->begun = Steady::now();
    co_await platform::Wait{1.5};
    self->ended = Steady::now();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  }
  Steady::time_point begun, ended;
};

TEST_F(SdlRenderTest, WaitsInAnIdleWindowTakeTheirRealTime) {
  platform::Engine::RegisterComponent("IdleWait", [] { return std::make_unique<IdleWait>(); });
  fs::create_directories(dir_ / "Scenes");
  std::ofstream(dir_ / "Scenes/Idle.json")
      << R"({"root": {"name": "Idle", "components": [{"component": "IdleWait"}]}})";
  auto store = platform::MakeMemoryStore();
  platform::SilentAudio audio;
  platform::FixedClock clock;
  platform::EngineConfig config{
      .store = store.get(), .files = files_.get(), .audio = &audio, .clock = &clock};
  platform::Engine engine(config);
  engine.LoadScene("Idle");
  platform::sdl::WindowOptions options;
  options.quit_after_seconds = 20;
  {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler system_libraries;
#endif
    ASSERT_EQ(platform::sdl::RunWindow(engine, *files_, options), 0);
  }
  const auto* wait = engine.Scene()->Get<IdleWait>();
  ASSERT_GT(wait->ended, wait->begun) << "the wait never ended";
  EXPECT_NEAR(std::chrono::duration<double>(wait->ended - wait->begun).count(), 1.5, 0.15);
}

}  // namespace
