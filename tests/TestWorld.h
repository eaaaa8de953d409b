#pragma once
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FakeHttp.h"
#include "ScopedValue.h"
#include "app/Game.h"
#include "core/Home.h"
#include "core/HomeLogin.h"
#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/DataFolder.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Store.h"

// A data folder of small files written by a test, removed afterwards.
class TempData {
 public:
  TempData() {
    static int counter = 0;
    // The process id separates test processes running at once, and the counter separates folders
    // within one process.
    root_ = std::filesystem::temp_directory_path() /
            ("rpg-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(root_);
  }
  ~TempData() { std::filesystem::remove_all(root_); }
  void Write(const std::string& path, const std::string& text) const {
    auto full = root_ / path;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << text;
  }
  // Copies a file of the game's own data folder.
  void CopyFromGame(const std::string& path) const {
    auto full = root_ / path;
    std::filesystem::create_directories(full.parent_path());
    std::filesystem::copy_file(std::filesystem::path(RPG_DATA_DIR) / path, full,
                               std::filesystem::copy_options::overwrite_existing);
  }
  std::string Root() const { return root_.string(); }

 private:
  std::filesystem::path root_;
};

// Log lines captured while a test runs. The engine's workers log too, several at once.
class LogCapture {
 public:
  LogCapture() {
    Lines().clear();
    platform::SetLogSink([](platform::LogLevel level, std::string_view line) {
      static std::mutex mutex;
      const std::lock_guard<std::mutex> lock(mutex);
      if (level == platform::LogLevel::kError) Lines().emplace_back(line);
    });
  }
  ~LogCapture() { platform::SetLogSink(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
};

// The real engine on an in-memory store, stepping game time by hand.
struct TestWorld {
  explicit TestWorld(const std::string& data = RPG_DATA_DIR,
                     std::unique_ptr<platform::Store> backing = platform::MakeMemoryStore(),
                     uint64_t seed = 7)
      : store(std::move(backing)), files(platform::MakeDiskFolder(data)) {
    app::RegisterGame();
    platform::EngineConfig config;
    config.store = store.get();
    config.files = files.get();
    config.audio = &audio;
    config.clock = &clock;
    config.http = &http;
    config.seed = seed;
    config.deterministic_io = true;
    engine = std::make_unique<platform::Engine>(config);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine->Frame(1.0 / 60.0);
  }
  // Adding 0.5 rounds to the nearest whole frame: 0.38 s is 22.8 frames and runs 23.
  void Seconds(double s) { Frames(static_cast<int>(s * 60 + 0.5)); }
  // Loads a scene and runs the frames until it is shown.
  void Enter(const std::string& scene) {
    engine->LoadScene(scene);
    // Stops after ten frames even if the scene has not appeared, so a wrong name cannot hang the
    // test.
    for (int i = 0; i < 10 && engine->SceneName() != scene; ++i) Frames(1);
  }
  platform::Node* Find(const std::string& path) const { return engine->Scene()->FindOrNull(path); }

  // What a screen leaves for the next scene dies with a world that never loaded that scene
  // (the game has one engine a process, the tests many).
  ScopedValue<bool> open_login{core::HomeLogin::open_login, false};
  ScopedValue<std::string> arrival_prompt{core::Home::arrival_prompt, {}};
  std::unique_ptr<platform::Store> store;
  std::unique_ptr<platform::DataFolder> files;
  platform::SilentAudio audio;
  platform::FixedClock clock;
  FakeHttp http;
  // The config holds plain pointers to the members above. Declared last, the engine is destroyed
  // first, while they still exist.
  std::unique_ptr<platform::Engine> engine;
};
