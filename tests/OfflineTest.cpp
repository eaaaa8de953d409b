// Without a server the home screen says so at once, and a button that asked it says why it failed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestWorld.h"
#include "core/HomeLogin.h"
#include "core/Tool.h"
#include "platform/Widgets.h"

namespace {

class Offline : public ::testing::Test {
 protected:
  void SetUp() override {
    core::HomeLogin::UserInitialization(*world.store);
    world.store->SetString("username", "player1");
    world.store->SetString("logintime", "tok");
    EnterHome();
  }
  void EnterHome() {
    world.engine->LoadScene("AttHome");
    while (world.engine->SceneSwitchPending()) world.Frames(1);
    world.Frames(1);
  }
  void End(const std::string& endpoint, const char* reply) {
    const int i = world.http.Last(endpoint);
    ASSERT_GE(i, 0) << endpoint;
    reply ? world.http.Reply(i, reply) : world.http.Fail(i);
    world.Frames(2);
  }
  bool MarkShown() const { return world.Find("Offline")->ShownInTree(); }
  std::string Prompt() const {
    return world.Find("Prompt")->Shown()
               ? world.Find("Prompt")->GetInChildren<platform::Label>()->text()
               : "";
  }
  TestWorld world;
};

TEST_F(Offline, TheMarkFollowsTheLastExchangeAcrossAStart) {
  EXPECT_FALSE(MarkShown());
  End("savemembercode", nullptr);
  EXPECT_TRUE(MarkShown()) << "the account check found no server";
  EXPECT_EQ(Prompt(), "") << "what the game asked on its own says nothing";

  EnterHome();
  EXPECT_TRUE(MarkShown()) << "from the first frame, before the new check answers";
  End("savemembercode", "2");
  EXPECT_FALSE(MarkShown()) << "a refusal is an answer: the server is there";

  core::Tool::Instance->UpMasonry("3", 10, 2);
  End("upmasonry", nullptr);
  world.http.Fail(world.http.Last("upmasonry"));  // the paid exchange's one retry
  world.Frames(2);
  EXPECT_TRUE(MarkShown()) << "lost mid-play";
}

// A tapped exchange that finds no server says why, once, whichever panel asked; one the game made
// on its own stays quiet.
TEST_F(Offline, ATappedExchangeThatFindsNoServerSaysWhy) {
  End("savemembercode", "2");
  struct Case {
    int type;
    const char* prompt;
  };
  for (const Case c : {Case{1, "网络连接错误"}, Case{2, ""}}) {
    SCOPED_TRACE(c.type);
    world.Find("Prompt")->SetShown(false);
    core::Tool::Instance->DownUser(c.type);
    End("refusernew", nullptr);
    EXPECT_EQ(Prompt(), c.prompt);
    EXPECT_TRUE(MarkShown());
  }
}

}  // namespace
