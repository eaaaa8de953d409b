// The game's own client (libcurl) against the real game server over HTTPS on loopback.
#include <gtest/gtest.h>

#include "LocalServer.h"
#include "core/Home.h"
#include "core/HomeLogin.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "meta/SetUp.h"
#include "platform/Http.h"
#include "platform/Widgets.h"
#include "server/ServerConfig.h"

namespace {

std::string Prompt(Device& phone) {
  return phone.world.Find("Prompt")->GetInChildren<platform::Label>()->text();
}

// GoogleTest builds a new fixture for each test, so each gets its own LocalServer. Devices are
// locals of the test body: they share that server, which is how one device's actions reach
// another, and they are destroyed before it.
class EndToEnd : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no device runs without a server.
  void SetUp() override { ASSERT_TRUE(server.Up()) << "the game server did not start"; }
  LocalServer server;
};

TEST_F(EndToEnd, GuestGetsANameAndToken) {
  Device phone(server);
  phone.StartHome();
  EXPECT_FALSE(phone.world.store->GetString("username").empty());
  // The login token is kept under "logintime"; a later test swaps it to fake a wrong one.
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
  // The name must stay empty here, or the check after the correct password would prove nothing.
  second.Login("勇者之心01", "wrong-password", "SignIn");
  EXPECT_EQ(second.world.store->GetString("username"), "");
  second.Login("勇者之心01", "secret1", "SignIn");
  EXPECT_EQ(second.world.store->GetString("username"), "勇者之心01");
  EXPECT_EQ(second.world.store->GetString("user_system"),
            first.world.store->GetString("user_system"))
      << "the registration sent the save; the login brings it back";

  // The sign-in on the second device has displaced this one, which learns of it only at its next
  // start.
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
  // DownUser sends the local save to the server; LoadUser below fetches it. The frames between let
  // the request finish before the local copy is overwritten.
  core::Tool::Instance->DownUser(1);
  phone.world.Frames(3);
  // With the local save emptied, the money and the item can only come back from the server.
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
  EXPECT_EQ(Prompt(phone), "砖石不足");

  const std::string token = phone.world.store->GetString("logintime");
  phone.world.store->SetString("logintime", "not-my-token");
  core::Tool::Instance->DownUser(1);
  phone.world.Frames(3);
  EXPECT_EQ(Prompt(phone), "登录已失效，请重新登录") << "not the upload's own refusal";
  core::Tool::Instance->UpMasonry("3", 1, 2);
  phone.world.Frames(3);
  EXPECT_EQ(Prompt(phone), "登录已失效，请重新登录") << "not a short balance";
  EXPECT_EQ(phone.world.store->GetInt("masonry"), before);
  phone.world.store->SetString("logintime", token);
  auto* setup = phone.world.Find("Tool")->Add<meta::SetUp>();
  phone.world.store->SetString("user_system", "{\"changed\":1}");
  setup->LoadUser();
  phone.world.Frames(3);
  EXPECT_NE(phone.world.store->GetString("user_system"), "{\"changed\":1}")
      << "the cloud copy is still the one from the start";
}

}  // namespace
