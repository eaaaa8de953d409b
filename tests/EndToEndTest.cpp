// The game's own client (libcurl) against the real game server over HTTPS on loopback.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "TestWorld.h"
#include "core/Home.h"
#include "core/HomeLogin.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "meta/SetUp.h"
#include "platform/Http.h"
#include "platform/Widgets.h"
#include "server/ServerConfig.h"

namespace {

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

 private:
  TempData dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// One device: its own store, the real transport, the home scene.
struct Device {
  explicit Device(const LocalServer& server) {
    server::ServerConfig::Current().base_url = server.Url();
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
  TestWorld world;
  std::unique_ptr<platform::Http> http;
};

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Up()) << "the game server did not start"; }
  LocalServer server;
};

TEST_F(EndToEnd, GuestGetsANameAndToken) {
  Device phone(server);
  phone.StartHome();
  EXPECT_FALSE(phone.world.store->GetString("username").empty());
  EXPECT_FALSE(phone.world.store->GetString("logintime").empty());
  EXPECT_TRUE(phone.world.Find("Top/Sz")->Shown()) << "the check was accepted";
}

TEST_F(EndToEnd, LoginOnASecondDeviceLocksTheFirstOut) {
  Device first(server);
  first.StartHome();
  first.Login("勇者之心01", "secret1", "Register");
  ASSERT_EQ(first.world.store->GetString("username"), "勇者之心01");
  first.StartHome();
  ASSERT_TRUE(first.world.Find("Top/Sz")->Shown());

  Device second(server);
  second.Login("勇者之心01", "wrong-password", "SignIn");
  EXPECT_EQ(second.world.store->GetString("username"), "");
  second.Login("勇者之心01", "secret1", "SignIn");
  EXPECT_EQ(second.world.store->GetString("username"), "勇者之心01");
  EXPECT_EQ(second.world.store->GetString("user_system"),
            first.world.store->GetString("user_system"))
      << "the registration sent the save; the login brings it back";

  first.StartHome();
  EXPECT_TRUE(first.world.Find("YC")->Shown());
  first.world.Frames(3);
  EXPECT_FALSE(first.world.store->HasKey("user_system")) << "uploaded, then wiped";
  EXPECT_FALSE(first.world.store->HasKey("logintime"));
}

TEST_F(EndToEnd, CloudSaveRoundTripsByteForByte) {
  Device phone(server);
  phone.StartHome();
  platform::Json save = *core::StaticSave::Read(*phone.world.store);
  save["money"] = 4321;
  save["back"].push_back({{"id", 101}, {"qu", 3}, {"name", "短剑"}});
  core::StaticSave::Write(*phone.world.store, save);
  const std::string uploaded = phone.world.store->GetString("user_system");
  core::Tool::Instance->DownUser(1);
  phone.world.Frames(3);
  phone.world.store->SetString("user_system", "{}");
  auto* setup = phone.world.Find("Tool")->Add<meta::SetUp>();
  setup->LoadUser();
  phone.world.Frames(3);
  platform::Json loaded = *core::StaticSave::Read(*phone.world.store);
  loaded.erase("vip");  // the server writes its own privilege level into every copy
  save.erase("vip");
  EXPECT_EQ(loaded.dump(), save.dump());
}

TEST_F(EndToEnd, RefusedDebitAndAWrongTokenChangeNothing) {
  Device phone(server);
  phone.StartHome();
  const int64_t before = phone.world.store->GetInt("masonry");
  core::Tool::Instance->UpMasonry("3", static_cast<int>(before) + 1000, 2);
  phone.world.Frames(3);
  EXPECT_EQ(phone.world.store->GetInt("masonry"), before);
  EXPECT_EQ(phone.world.Find("Prompt")->GetInChildren<platform::Label>()->text(), "砖石不足");

  const std::string token = phone.world.store->GetString("logintime");
  phone.world.store->SetString("logintime", "not-my-token");
  core::Tool::Instance->DownUser(1);
  phone.world.Frames(3);
  phone.world.store->SetString("logintime", token);
  auto* setup = phone.world.Find("Tool")->Add<meta::SetUp>();
  phone.world.store->SetString("user_system", "{\"changed\":1}");
  setup->LoadUser();
  phone.world.Frames(3);
  EXPECT_NE(phone.world.store->GetString("user_system"), "{\"changed\":1}")
      << "the cloud copy is still the one from the start";
}

}  // namespace
