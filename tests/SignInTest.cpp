// Signing in when answers go missing, against the real game server on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "LocalServer.h"
#include "LossyHttp.h"
#include "ServerDb.h"
#include "core/StaticKeptSave.h"
#include "core/StaticSave.h"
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
  // Phone A registers `name` and plays on locally; phone B then signs in to it, and A's next start
  // is locked out. Returns A's progress as it was when it was locked out.
  std::string LockedOut(Device& a, const std::string& name) {
    a.StartHome();
    a.Login(name, "secret3", "Register");
    a.StartHome();
    FramesUntil(a.world, [&] { return a.world.Find("Top/Sz")->Shown(); });
    platform::Json doc = *core::StaticSave::Read(*a.world.store);
    doc["diff"] = 2;
    doc["lv"] = 9;
    doc["user"]["1"]["lv"] = 20;
    core::StaticSave::Write(*a.world.store, doc);
    a.world.store->SetString("to_day", "2027-1-2");
    const std::string progress = a.world.store->GetString("user_system");

    Device b(server);
    b.Login(name, "secret3", "SignIn");
    FramesUntil(b.world, [&] { return b.world.engine->SceneName() == "AttHome"; });
    a.StartHome();
    FramesUntil(a.world, [&] { return !a.world.store->HasKey("user_system"); });
    EXPECT_TRUE(a.world.Find("YC")->Shown());
    EXPECT_NE(a.world.Find("YC")->GetInChildren<platform::Label>()->text().find("进度已保留"),
              std::string::npos);
    EXPECT_TRUE(core::StaticKeptSave::Has(*a.world.store));
    return progress;
  }
  // Signs in on the first scene and waits for the home scene, the question or a refusal.
  static void SignInAgain(Device& phone, const std::string& name, const std::string& password) {
    phone.Login(name, password, "SignIn");
    FramesUntil(phone.world, [&] {
      platform::Node* prompt = phone.world.Find("Login/Prompt");
      return phone.world.engine->SceneName() == "AttHome" || phone.world.Find("TalkSelect") ||
             (prompt && prompt->Shown());
    });
  }
  static void Answer(Device& phone, const char* button) {
    phone.world.engine->Tap(phone.world.Find(std::string("TalkSelect/Box/") + button));
    phone.world.Frames(3);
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

TEST_F(SignIn, ALoginElsewhereKeepsTheProgressUntilTheSameAccountSignsInAgain) {
  Device a(server);
  const std::string progress = LockedOut(a, "勇者之心03");
  platform::Store& store = *a.world.store;

  SignInAgain(a, "勇者之心03", "wrong-password");
  EXPECT_EQ(a.world.Find("Login/Prompt")->GetInChildren<platform::Label>()->text(),
            "登录失败账号或密码错误");
  EXPECT_FALSE(a.world.Find("TalkSelect"));
  EXPECT_TRUE(core::StaticKeptSave::Has(store)) << "a wrong password changes nothing";

  // Taking the cloud copy leaves the progress aside for the next sign-in.
  SignInAgain(a, "勇者之心03", "secret3");
  ASSERT_TRUE(a.world.Find("TalkSelect")) << "the kept progress is offered";
  const std::string asked = a.world.Find("TalkSelect/Box/Text")->Get<platform::Label>()->text();
  EXPECT_NE(asked.find("（难度2第9关·20级）比云存档（难度1第1关·1级）新"), std::string::npos)
      << asked;
  Answer(a, "Btn2");
  EXPECT_EQ(a.world.engine->SceneName(), "AttHome");
  EXPECT_NE(store.GetString("user_system"), progress);
  EXPECT_TRUE(core::StaticKeptSave::Has(store));

  SignInAgain(a, "勇者之心03", "secret3");
  ASSERT_TRUE(a.world.Find("TalkSelect"));
  Answer(a, "Btn1");
  EXPECT_EQ(a.world.engine->SceneName(), "AttHome");
  EXPECT_EQ(store.GetString("user_system"), progress) << "the progress is back";
  EXPECT_EQ(store.GetString("to_day"), "2027-1-2");
  EXPECT_FALSE(core::StaticKeptSave::Has(store));
  EXPECT_FALSE(store.GetString("logintime").empty());
}

TEST_F(SignIn, ASignInToAnotherAccountDropsTheKeptProgress) {
  Device other(server);
  other.StartHome();
  other.Login("勇者之心04", "secret4", "Register");
  Device a(server);
  LockedOut(a, "勇者之心03");
  SignInAgain(a, "勇者之心04", "secret4");
  EXPECT_EQ(a.world.engine->SceneName(), "AttHome");
  EXPECT_FALSE(a.world.Find("TalkSelect"));
  EXPECT_FALSE(core::StaticKeptSave::Has(*a.world.store));
}

}  // namespace
