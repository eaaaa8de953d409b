// Signing in when answers go missing, against the real game server on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "LocalServer.h"
#include "LossyHttp.h"
#include "ServerDb.h"
#include "platform/Engine.h"

namespace {

class SignIn : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Up()) << "the game server did not start"; }
  // Frames, a little apart, until `done` holds: the real server answers within a few.
  template <class Done>
  static void FramesUntil(TestWorld& world, Done done) {
    for (int i = 0; i < 400 && !done(); ++i) {
      world.Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  int64_t Accounts() { return ServerDb(server.DbFile()).Int("SELECT COUNT(*) FROM accounts", ""); }
  LocalServer server;
};

TEST_F(SignIn, AStaleTokenWithoutANameBecomesOneCleanGuest) {
  Device phone(server);
  core::HomeLogin::UserInitialization(*phone.world.store);
  phone.world.store->SetString("logintime", "0123456789abcdef0123456789abcdef");
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    phone.StartHome();
    FramesUntil(phone.world, [&] { return phone.world.Find("Top/Sz")->Shown(); });
    EXPECT_TRUE(phone.world.Find("Top/Sz")->Shown()) << "the check was accepted";
    EXPECT_FALSE(phone.world.Find("YC")->Shown());
    EXPECT_EQ(Accounts(), 1) << "one guest, whatever the starts";
    EXPECT_FALSE(phone.world.store->GetString("username").empty());
  }
}

TEST_F(SignIn, ASignInWhoseAnswerWasLostAsksForThePasswordInsteadOfWiping) {
  Device phone(server);
  phone.StartHome();
  phone.Login("勇者之心02", "secret2", "Register");
  phone.StartHome();
  ASSERT_TRUE(phone.world.Find("Top/Sz")->Shown());
  const std::string save = phone.world.store->GetString("user_system");
  const std::string old_token = phone.world.store->GetString("logintime");
  const char* kHash = "SELECT token_hash FROM accounts WHERE name = ?1";
  const std::string old_hash = ServerDb(server.DbFile()).Text(kHash, "勇者之心02");

  {
    LossyHttp lossy(*phone.http, "formallogin", 1);
    phone.world.engine->SetHttp(&lossy);
    phone.Login("勇者之心02", "secret2", "SignIn");
    ServerDb db(server.DbFile());
    FramesUntil(phone.world, [&] {
      lossy.Pass();
      return db.Text(kHash, "勇者之心02") != old_hash;
    });
    phone.world.Frames(2);
    phone.world.engine->SetHttp(phone.http.get());
  }
  ASSERT_EQ(phone.world.store->GetString("logintime"), old_token) << "the answer never came";

  // Every start asks again until the player has signed in.
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    phone.world.Enter("AttHome");
    FramesUntil(phone.world, [&] { return phone.world.engine->SceneName() == "HomeLogin"; });
    phone.world.Frames(2);
    ASSERT_EQ(phone.world.engine->SceneName(), "HomeLogin");
    EXPECT_TRUE(phone.world.Find("Login")->Shown()) << "asks for the password";
    EXPECT_EQ(phone.world.store->GetString("user_system"), save) << "nothing wiped";
    EXPECT_EQ(ServerDb(server.DbFile()).Int("SELECT COUNT(*) FROM save_audit", ""), 0);
  }

  phone.Login("勇者之心02", "secret2", "SignIn");
  phone.StartHome();
  FramesUntil(phone.world, [&] { return phone.world.Find("Top/Sz")->Shown(); });
  EXPECT_TRUE(phone.world.Find("Top/Sz")->Shown());
  EXPECT_FALSE(phone.world.Find("YC")->Shown());
}

}  // namespace
