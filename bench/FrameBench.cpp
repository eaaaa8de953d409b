// One frame of the home screen drawn offscreen: what a redraw costs once the caches are warm.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/Game.h"
#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/DataFolder.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Node.h"
#include "platform/Store.h"
#include "platform/Widgets.h"
#include "platform/sdl/Sdl.h"

namespace {

using platform::Color;
using platform::Node;

// The parent takes ownership of the new node, so the returned pointer is borrowed and lasts only
// as long as the tree. Rects read as x, y, width, height within the parent: a resource slot 116
// wide holds its number at {40, 0, 72, 44}, which ends at 112.
Node* Add(Node* parent, const char* name, platform::Rect r) {
  Node* n = parent->AddChild(std::make_unique<Node>(name));
  n->SetRect(r);
  return n;
}
// The border's alpha decides its width: the default border has alpha 0 and gets width 0, while the
// top bar's {200, 160, 80, 255} gets 2.
platform::Image* Panel(Node* n, Color tint, float radius = 0, Color border = {0, 0, 0, 0}) {
  auto* image = n->Add<platform::Image>();
  image->SetTint(tint);
  image->radius = radius;
  image->border = border;
  image->border_width = border.a ? 2 : 0;
  return image;
}
platform::Image* Picture(Node* n, const std::string& sprite) {
  auto* image = n->Add<platform::Image>();
  image->SetSprite(sprite);
  return image;
}
// Returns the label so that callers can set what has no parameter here, such as bold or wrap, or
// keep it for later changes.
platform::Label* Text(Node* n, const std::string& text, int size, Color color = {},
                      platform::Align align = platform::Align::kCenter) {
  auto* label = n->Add<platform::Label>();
  label->SetText(text);
  label->SetFontSize(size);
  label->SetColor(color);
  label->align = align;
  return label;
}

// Paired by index with the resource names in Home, whose loop runs to a literal 3; a new entry
// needs a name, an icon and a new bound.
const char* const kResourceIcons[] = {"Img/Ui/money", "Img/Ui/masonry", "Img/Ui/stone"};
// Paired by index with the eight feature names in Home.
const char* const kFeatureIcons[] = {
    "Img/Ui/ico_shop",     "Img/Ui/ico_artifact", "Img/Ui/ico_feature", "Img/Ui/ico_guide",
    "Img/Ui/ico_resource", "Img/Ui/ico_skill",    "Img/Ui/ico_task",    "Img/Ui/ico_setup"};
const char* const kTabIcons[] = {"Img/Ui/ico_hero", "Img/Ui/ico_equip", "Img/Ui/ico_battle",
                                 "Img/Ui/ico_shop", "Img/Ui/ico_left"};

// Roughly what the home screen holds: a full-screen background, a resource bar, the hero, a row
// of panel buttons, a grid of feature icons, a notice and the bottom navigation.
struct Home {
  // Owns the whole tree. It is initialized before the constructor's body runs, so the body can
  // attach nodes to it at once.
  std::unique_ptr<Node> root = std::make_unique<Node>("AttHome");
  // Points into the tree under root, at the first resource's label, and must not be used once root
  // is gone.
  platform::Label* gold = nullptr;

  Home() {
    root->SetRect({0, 0, 720, 1280});
    Picture(Add(root.get(), "Bg", {0, 0, 720, 1280}), "Img/Ui/bg_home");
    Picture(Add(root.get(), "Cloud", {0, 140, 720, 300}), "Img/Bg/bg/109")->SetOffsetX(0.3f);

    Node* top = Add(root.get(), "Top", {0, 0, 720, 120});
    Panel(top, {20, 24, 36, 220}, 0, {200, 160, 80, 255});
    Picture(Add(top, "Head", {16, 14, 92, 92}), "Img/Bg/User/1");
    Text(Add(top, "Name", {120, 14, 220, 44}), "勇者阿尔托", 28, {}, platform::Align::kLeft)->bold =
        true;
    Text(Add(top, "Lv", {120, 60, 220, 40}), "等级 <color=#FFD700>35</color>", 24, {},
         platform::Align::kLeft);
    const char* resources[] = {"金币", "钻石", "强化石"};
    for (int i = 0; i < 3; ++i) {
      // Slots start at x 340, 464 and 588; the last one ends at 704, inside the 720 wide screen.
      Node* slot = Add(top, "Res", {340.0f + i * 124, 24, 116, 44});
      Panel(slot, {0, 0, 0, 150}, 22);
      Picture(Add(slot, "Icon", {4, 4, 36, 36}), kResourceIcons[i]);
      auto* value = Text(Add(slot, "Num", {40, 0, 72, 44}),
                         std::string(resources[i]) + " " + std::to_string(12345 * (i + 1)), 18);
      if (i == 0) gold = value;
    }

    Node* hero = Add(root.get(), "Hero", {160, 300, 400, 480});
    Picture(hero, "Img/Bg/User/2");
    Node* life = Add(hero, "Life", {50, 490, 300, 24});
    Panel(life, {40, 40, 40, 255}, 12);
    Panel(Add(life, "Bar", {2, 2, 296, 20}), {200, 40, 40, 255})->SetFill(0.7f);

    const char* panels[] = {"英雄", "佣兵", "天赋", "装备"};
    for (int i = 0; i < 4; ++i) {
      // A step of 172 for a width of 160 leaves gaps of 12; the fourth button starts at 540 and
      // ends at 700.
      Node* button = Add(root.get(), "Btn", {24.0f + i * 172, 820, 160, 72});
      Picture(button, "Img/Ui/button_gold");
      button->Add<platform::Button>();
      Text(Add(button, "Text", {0, 0, 160, 72}), panels[i], 30, {255, 240, 210, 255})->bold = true;
    }

    const char* features[] = {"商店", "神器", "特性", "攻略", "资源", "技能", "任务", "设置"};
    Node* grid = Add(root.get(), "Grid", {24, 910, 672, 200});
    for (int i = 0; i < 8; ++i) {
      // The remainder picks the column and the integer division the row, before either becomes a
      // float: cell 5 is column 1, row 1, at {168, 100}.
      Node* cell = Add(grid, "Cell", {(i % 4) * 168.0f, (i / 4) * 100.0f, 160, 92});
      Panel(cell, {0, 0, 0, 120}, 12);
      Picture(Add(cell, "Icon", {52, 6, 56, 56}), kFeatureIcons[i]);
      Text(Add(cell, "Text", {0, 60, 160, 30}), features[i], 20);
    }

    Node* notice = Add(root.get(), "Notice", {24, 130, 672, 90});
    Panel(notice, {0, 0, 0, 140}, 10);
    auto* text = Text(Add(notice, "Text", {12, 0, 648, 90}),
                      "公告：今日登录可领取<color=#FFD700>钻石×100</color>，完成三次挑战再得"
                      "<color=#00FF7F>强化石×5</color>。",
                      20, {}, platform::Align::kLeft);
    text->wrap = true;

    Node* nav = Add(root.get(), "Nav", {0, 1140, 720, 140});
    Panel(nav, {30, 24, 20, 245});
    const char* tabs[] = {"主页", "背包", "出征", "商城", "更多"};
    for (int i = 0; i < 5; ++i) {
      // Five tabs of 144 fill the 720 width exactly.
      Node* tab = Add(nav, "Tab", {i * 144.0f, 0, 144, 140});
      Picture(Add(tab, "Icon", {32, 14, 80, 80}), kTabIcons[i]);
      Text(Add(tab, "Text", {0, 96, 144, 36}), tabs[i], 24);
    }
    // The toast lies over the hero: y 600 to 680 within the hero's 300 to 780.
    Node* toast = Add(root.get(), "Toast", {160, 600, 400, 80});
    toast->Add<platform::Group>()->SetAlpha(0.8f);
    Panel(toast, {0, 0, 0, 200}, 20);
    Text(Add(toast, "Text", {0, 0, 400, 80}), "已领取今日奖励", 26);
  }
};

// The renderer is built on a reference to this folder, so each benchmark keeps the folder in a
// local declared before the renderer, which is therefore destroyed first.
std::unique_ptr<platform::DataFolder> Files() {
  return platform::MakeDiskFolder(RPG_DATA_DIR);
}

// Nothing in the tree changes between draws, and building the folder, renderer and tree stays
// outside the timed loop.
void BM_HomeFrame(benchmark::State& state) {
  auto files = Files();
  auto renderer = platform::sdl::MakeOffscreenRenderer(*files);
  Home home;
  renderer->Draw(*home.root);  // the first frame fills the caches
  for (auto _ : state) renderer->Draw(*home.root);
}

// The same screen with one number changing every frame (a counter, a countdown).
void BM_HomeFrameOneLabelChanging(benchmark::State& state) {
  auto files = Files();
  auto renderer = platform::sdl::MakeOffscreenRenderer(*files);
  Home home;
  renderer->Draw(*home.root);
  int gold = 0;
  for (auto _ : state) {
    // Counting up gives a different text on every pass, so no draw repeats the previous label.
    // Building the string and setting it are part of the measured time.
    home.gold->SetText("金币 " + std::to_string(++gold));
    renderer->Draw(*home.root);
  }
}

// The real home scene with the game's controllers, after its first second.
void BM_AttHomeScene(benchmark::State& state) {
  auto files = Files();
  // Checked before anything else is built, so a data folder without this scene reports an error
  // instead of a figure.
  if (!files->Read("Scenes/AttHome.json")) return state.SkipWithError("no Scenes/AttHome.json");
  // The engine's configuration holds plain pointers to the store, files, audio and clock; all are
  // declared before the engine and so outlive it.
  auto store = platform::MakeMemoryStore();
  platform::SilentAudio audio;
  platform::FixedClock clock;
  platform::EngineConfig config{.store = store.get(),
                                .files = files.get(),
                                .audio = &audio,
                                .clock = &clock,
                                .seed = 1,
                                .deterministic_io = true};
  app::RegisterGame();
  platform::Engine engine(config);
  engine.LoadScene("AttHome");
  // The scene is tested only after these 60 frames, which add up to one second of game time.
  for (int i = 0; i < 60; ++i) engine.Frame(1.0 / 60);
  if (!engine.Scene()) return state.SkipWithError("AttHome did not load");
  auto renderer = platform::sdl::MakeOffscreenRenderer(*files);
  renderer->Draw(*engine.Scene());
  // Only drawing is timed: the engine runs no further frames, so the scene stays as the 60th frame
  // left it.
  for (auto _ : state) renderer->Draw(*engine.Scene());
}

// Each repetition calls the function again with a fresh setup, and only the statistics over the
// ten are reported.
BENCHMARK(BM_HomeFrame)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly();
BENCHMARK(BM_HomeFrameOneLabelChanging)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly();
BENCHMARK(BM_AttHomeScene)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly();

}  // namespace

// Defines the program's main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
