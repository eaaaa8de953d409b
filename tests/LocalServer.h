#pragma once
// The real game server on loopback for tests: its own process, port, database and certificate,
// and devices that talk to it with the game's own transport.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "TestWorld.h"
#include "core/HomeLogin.h"
#include "platform/Http.h"
#include "platform/Widgets.h"
#include "server/PaidJobs.h"
#include "server/ServerConfig.h"

// A game server of its own on a free port, with a fresh database and certificate.
class LocalServer {
 public:
  LocalServer() {
    const std::string port_file = dir_.Root() + "/port";
    const std::string db = "sqlite:" + dir_.Root() + "/game.db";
    pid_ = fork();
    if (pid_ == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(RPG_GAMESERVER_BIN, RPG_GAMESERVER_BIN, "--listen", "127.0.0.1:0", "--port-file",
            port_file.c_str(), "--self-signed", dir_.Root().c_str(), "--db", db.c_str(),
            "--fast-hash", static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (port_ == 0 && std::chrono::steady_clock::now() < deadline) {
      std::ifstream(port_file) >> port_;
      if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~LocalServer() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool Up() const { return port_ != 0; }
  std::string Url() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string Ca() const { return dir_.Root() + "/cert.pem"; }
  std::string DbFile() const { return dir_.Root() + "/game.db"; }

 private:
  TempData dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// One device: its own store, the real transport, the home scene.
struct Device {
  explicit Device(const LocalServer& server)
      : base_url(server::ServerConfig::Current().base_url, server.Url()) {
    http = platform::MakeCurlHttp(*world.engine, {server.Ca()});
    world.engine->SetHttp(http.get());
  }
  ~Device() { world.engine->SetHttp(nullptr); }
  void StartHome() {
    if (!world.store->HasKey("user_system")) core::HomeLogin::UserInitialization(*world.store);
    world.Enter("AttHome");
    world.Frames(3);
  }
  void Login(const std::string& name, const std::string& password, const char* button) {
    core::HomeLogin::open_login = true;
    world.Enter("HomeLogin");
    world.Frames(1);
    world.Find("Login/Name")->Get<platform::InputField>()->SetText(name);
    world.Find("Login/Password")->Get<platform::InputField>()->SetText(password);
    world.engine->Tap(world.Find(std::string("Login/") + button));
    world.Frames(4);
  }
  // A tap on `path` (nothing when the scene lacks it) and one frame.
  void Tap(const std::string& path) {
    if (platform::Node* node = world.Find(path)) world.engine->Tap(node);
    world.Frames(1);
  }
  // Frames until no paid exchange is on its way (at most about 2 s), then three more.
  void Settle() {
    for (int i = 0; i < 400 && server::StaticPaidJobs::Busy(*world.engine); ++i) {
      world.Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    world.Frames(3);
  }
  ScopedValue<std::string> base_url;
  TestWorld world;
  std::unique_ptr<platform::Http> http;
};
