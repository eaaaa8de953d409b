// The game in a real window on an X server, clicked through the window system (xdotool): what a
// player's double tap and an idle screen's timing come to where only the window shows them.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "DoubleTapScenes.h"
#include "TestWorld.h"
#include "core/HomeLogin.h"
#include "platform/sdl/Sdl.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using platform::Node;
using Steady = std::chrono::steady_clock;

constexpr int kWindowWidth = 540;  // the window's default size, 3/4 of the logical screen
constexpr float kScale = kWindowWidth / 720.0f;

// A memory store that reports each frame's commit: the frame loop commits once a frame, so the
// test sees the screen at every frame without asking the loop for a single one more.
class WatchedStore : public platform::Store {
 public:
  int64_t GetInt(std::string_view k) const override { return inner_->GetInt(k); }
  std::string GetString(std::string_view k) const override { return inner_->GetString(k); }
  void SetInt(std::string_view k, int64_t v) override { inner_->SetInt(k, v); }
  void SetString(std::string_view k, std::string_view v) override { inner_->SetString(k, v); }
  bool HasKey(std::string_view k) const override { return inner_->HasKey(k); }
  void DeleteKey(std::string_view k) override { inner_->DeleteKey(k); }
  void DeleteAll() override { inner_->DeleteAll(); }
  void Commit() override {
    committed = true;
    if (on_commit) on_commit();
  }
  std::function<void()> on_commit;
  std::atomic<bool> committed = false;

 private:
  std::unique_ptr<platform::Store> inner_ = platform::MakeMemoryStore();
};

struct WindowWorld {
  WindowWorld()
      : store(new WatchedStore), world(RPG_DATA_DIR, std::unique_ptr<platform::Store>(store)) {}

  // An xdotool click on the middle of `path`: `repeat` clicks `delay_ms` apart.
  std::string Click(const std::string& path, int repeat = 1, int delay_ms = 0) const {
    const platform::Rect r = world.Find(path)->WorldRect();
    return "mousemove --sync --window %1 " + std::to_string(int((r.x + r.w / 2) * kScale)) + " " +
           std::to_string(int((r.y + r.h / 2) * kScale)) + " click --repeat " +
           std::to_string(repeat) + " --delay " + std::to_string(delay_ms) + " 1 ";
  }

  // Opens the window on the scene as it stands, plays `clicks` (an xdotool command chain on the
  // game's window, "%1"), waits `linger` seconds and closes the window.
  void Play(const std::string& clicks, double linger = 0.6) {
    bool played = false;
    store->committed = false;
    std::thread player([&] {
      // The window's loop has run a frame: the window it opened is the one it keeps (making the
      // renderer may make the window anew).
      for (int i = 0; i < 1000 && !store->committed; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // The pattern "." ends the search's arguments.
      const std::string command = "timeout 10 xdotool search --sync --onlyvisible --pid " +
                                  std::to_string(getpid()) + " --classname . " + clicks +
                                  " >/dev/null 2>&1";
      played = std::system(command.c_str()) == 0;
      clicked = Steady::now();
      std::this_thread::sleep_for(std::chrono::duration<double>(linger));
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    });
    platform::sdl::WindowOptions options;
    options.quit_after_seconds = 20;  // a safety net: the player closes it long before
    {
#if defined(__SANITIZE_ADDRESS__)
      // The video driver's system libraries keep caches that no suppression can name.
      __lsan::ScopedDisabler system_libraries;
#endif
      EXPECT_EQ(platform::sdl::RunWindow(*world.engine, *world.files, options), 0);
    }
    player.join();
    EXPECT_TRUE(played) << "xdotool could not click the window: " << clicks;
  }

  Steady::time_point clicked;  // when the last click had gone out
  WatchedStore* store;         // owned by the world
  TestWorld world;
};

class InWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
};

TEST_F(InWindow, ADoubleClickEndsWhereOneClickEnds) {
  struct Case {
    const char* name;
    void (*enter)(TestWorld&);
    const char* before;  // clicked once first, then given time to settle
    const char* clicked;
  };
  const Case cases[] = {
      {"开始冒险", [](TestWorld& w) { EnterHome(w, 2); }, nullptr, "Home/Start"},
      {"the level tab", [](TestWorld& w) { EnterHome(w, 2); }, "Home/Start", "LvFl/Btns/Image1"},
      {"a boss-reward tile", EnterBattleWithBossReward, nullptr, "Y3/Btn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto play = [&](int repeat, int delay_ms) {
      WindowWorld w;
      c.enter(w.world);
      std::string clicks = c.before ? w.Click(c.before) + "sleep 0.6 " : "";
      clicks += w.Click(c.clicked, repeat, delay_ms);
      w.Play(clicks);
      return Outcome(w.world);
    };
    const std::string single = play(1, 0);
    EXPECT_EQ(play(2, 40), single);
    EXPECT_EQ(play(2, 120), single);
  }
}

TEST_F(InWindow, APromptStaysItsStatedTimeInAnIdleWindow) {
  WindowWorld w;
  w.world.engine->SetHttp(nullptr);  // no exchange keeps the loop awake
  core::HomeLogin::UserInitialization(*w.world.store);
  w.world.Enter("AttHome");
  w.world.Seconds(0.5);
  Node* prompt = w.world.Find("Prompt");
  // The prompt shows at the click; it is gone at the first frame that finds it hidden again.
  bool seen = false;
  Steady::time_point hidden;
  uint64_t frames = 0;
  w.store->on_commit = [&] {
    ++frames;
    if (prompt->Shown()) seen = true;
    if (seen && !prompt->Shown() && hidden == Steady::time_point()) hidden = Steady::now();
  };
  w.Play(w.Click("Home/TaskBtn"), 2.5);  // "该功能即将开放" for 1.5 s
  ASSERT_TRUE(seen) << "no prompt came";
  ASSERT_NE(hidden, Steady::time_point()) << "the prompt never went";
  EXPECT_NEAR(std::chrono::duration<double>(hidden - w.clicked).count(), 1.5, 0.15);
  EXPECT_LT(frames, 30u) << "the window was not idle";
}

}  // namespace
