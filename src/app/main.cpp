#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "app/Game.h"
#include "app/SaveStore.h"
#include "battle/UserBtn.h"
#include "platform/Clock.h"
#include "platform/DataFolder.h"
#include "platform/Engine.h"
#include "platform/Http.h"
#include "platform/Log.h"
#include "platform/ScriptDriver.h"
#include "platform/Store.h"
#include "platform/sdl/Sdl.h"
#include "server/ServerConfig.h"

namespace {

struct Options {
  bool headless = false;
  std::string data = RPG_DEFAULT_DATA_DIR;
  std::string store;
  std::string script = "-";
  std::string server;
  std::string ca;
  std::string settings;
  double http_timeout = 0;  // seconds; 0 = the settings file's, else the transport's default
  uint64_t seed = 0;
  // Tells an explicit "--seed 0" apart from no seed at all.
  bool seeded = false;
  double quit_after = 0;
};

const char* kUsage =
    "usage: game [--headless] [--data DIR] [--store FILE] [--seed N] [--script FILE|-]\n"
    "            [--server URL] [--ca FILE] [--settings FILE] [--http-timeout SECONDS]\n"
    "            [--quit-after SECONDS]"
#ifdef RPG_DEV_BUILD
    " [--dev-buttons]"
#endif
    "\n";

// The server's address and contact: the settings file (default: the data folder's), then the
// command line.
void ApplyServerSettings(const platform::DataFolder& files, Options& o) {
  std::optional<platform::Json> doc;
  // A path from --settings is resolved against the working directory, while the default file is
  // looked up in the data folder.
  if (!o.settings.empty()) {
    auto folder = platform::MakeDiskFolder(".");
    doc = platform::ReadJsonObject(*folder, o.settings);
  } else {
    doc = platform::ReadJsonObject(files, "Settings/server.json");
  }
  server::ServerConfig& config = server::ServerConfig::Current();
  if (doc) {
    // The current value doubles as the default, so a key missing from the file changes nothing.
    config.base_url = doc->value("base_url", config.base_url);
    config.support = doc->value("support", config.support);
    if (o.ca.empty()) o.ca = doc->value("ca_file", std::string());
    const auto timeout = doc->find("http_timeout");
    // Zero can only mean that the option was not given, since ParseArgs refuses values that are
    // not positive. An explicit timeout therefore stays ahead of the file's.
    if (o.http_timeout == 0 && timeout != doc->end() && timeout->is_number())
      o.http_timeout = timeout->get<double>();
  }
  // Applied after the file so that the command line wins. The trailing slashes are then stripped
  // whatever the source, so two at the end both go.
  if (!o.server.empty()) config.base_url = o.server;
  while (!config.base_url.empty() && config.base_url.back() == '/') config.base_url.pop_back();
}

// Returns false for an unknown option or a missing value. Numbers that cannot be converted throw
// from std::stoull or std::stod instead, and main answers both with the usage text and status 2.
bool ParseArgs(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    std::string number;
    if (arg == "--headless") {
      o.headless = true;
    } else if (arg == "--data") {
      if (!value(o.data)) return false;
    } else if (arg == "--store") {
      if (!value(o.store)) return false;
    } else if (arg == "--script") {
      if (!value(o.script)) return false;
    } else if (arg == "--server") {
      if (!value(o.server)) return false;
    } else if (arg == "--ca") {
      if (!value(o.ca)) return false;
    } else if (arg == "--settings") {
      if (!value(o.settings)) return false;
    } else if (arg == "--seed") {
      if (!value(number)) return false;
      o.seed = std::stoull(number);
      o.seeded = true;
    } else if (arg == "--http-timeout") {
      if (!value(number)) return false;
      o.http_timeout = std::stod(number);
      // Written as a negation so that NaN is refused along with zero and negative numbers.
      if (!(o.http_timeout > 0)) return false;
#ifdef RPG_DEV_BUILD
    } else if (arg == "--dev-buttons") {
      // Only a developer's build knows the flag: the battle screen gets its test buttons.
      battle::UserBtn::dev_buttons = true;
#endif
    } else if (arg == "--quit-after") {
      if (!value(number)) return false;
      o.quit_after = std::stod(number);
    } else {
      return false;
    }
  }
  return true;
}

std::unique_ptr<platform::Store> OpenStore(const Options& o) {
  // Scripted runs without a file keep nothing: they never touch the player's own save.
  std::string path = o.store;
  if (path.empty() && !o.headless) path = platform::sdl::DefaultStorePath();
  if (path.empty()) return platform::MakeMemoryStore();
  return app::OpenSaveStore(path);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    if (!ParseArgs(argc, argv, options)) {
      std::cerr << kUsage;
      return 2;
    }
  } catch (const std::exception&) {
    std::cerr << kUsage;
    return 2;
  }
  if (options.headless) {
    platform::SetLogQuiet(true);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
  }
  auto files = platform::MakeDiskFolder(options.data);
  auto store = OpenStore(options);
  auto clock = platform::MakeSystemClock();
  platform::SilentAudio silent;
  std::unique_ptr<platform::Audio> mixer;
  if (!options.headless) mixer = platform::sdl::MakeMixerAudio(*files);

  platform::EngineConfig config;
  config.store = store.get();
  config.files = files.get();
  config.audio = mixer ? mixer.get() : &silent;
  config.clock = clock.get();
  config.seed = options.seeded ? options.seed : static_cast<uint64_t>(clock->UtcSeconds());
  config.deterministic_io = options.headless;

  app::RegisterGame();
  ApplyServerSettings(*files, options);
  int code = 0;
  {
    platform::Engine engine(config);
    // Scripted runs talk to a server only when told which one.
    std::unique_ptr<platform::Http> http;
    if (!options.headless || !options.server.empty()) {
      platform::HttpSettings settings;
      settings.ca_file = options.ca;
      if (options.http_timeout > 0) settings.timeout_seconds = options.http_timeout;
      http = platform::MakeCurlHttp(engine, settings);
      engine.SetHttp(http.get());
    }
    engine.LoadScene("HomeLogin");
    if (options.headless) {
      auto renderer = platform::sdl::MakeOffscreenRenderer(*files);
      platform::ScriptDriver driver(engine, renderer.get());
      if (options.script == "-") {
        code = driver.Run(std::cin, std::cout);
      } else {
        std::ifstream script(options.script);
        if (!script) {
          std::cerr << "cannot open script " << options.script << "\n";
          return 2;
        }
        code = driver.Run(script, std::cout);
      }
    } else {
      platform::sdl::WindowOptions window;
      window.quit_after_seconds = options.quit_after;
      code = platform::sdl::RunWindow(engine, *files, window);
    }
  }
  store->Sync();
  return code;
}
