#include <gtest/gtest.h>

#include "TestWorld.h"
#include "core/Home.h"
#include "core/HomeLogin.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "platform/Widgets.h"
#include "server/StaticRefusals.h"
#include "server/StaticServer.h"

using core::Tool;
using platform::Json;
using server::StaticServer;

namespace {

// The home scene with a bound account, talking to a server the test plays.
class ServerClient : public ::testing::Test {
 protected:
  // Works on whatever world currently holds, so tests that replace the world inside a loop call it
  // again by hand.
  void SetUp() override {
    core::HomeLogin::UserInitialization(*world->store);
    world->store->SetString("username", "player1");
    world->store->SetString("logintime", "tok");
    world->store->SetInt("masonry", 10);
  }
  // Kept apart from SetUp so that a test can still change the store before the scene sends its
  // check.
  void EnterHome() {
    world->Enter("AttHome");
    world->Frames(1);
  }
  // The account check's 13 fields with a few replaced.
  static std::string Check(std::map<int, std::string> changes = {}) {
    // Fields count from 0. The tests below rely on 1 for the premium balance, 3 for the name, 8
    // for the token, 9 and 10 for ad_count and masonry_count, 11 for the version and 12 for
    // talent.
    std::vector<std::string> f = {"2", "120", "0",  "player1", "1",    "2", "3",
                                  "0", "tok", "40", "700",     "1.02", "9"};
    // The index is not range checked, so keys must lie between 0 and 12.
    for (auto& [i, v] : changes) f[i] = v;
    std::string out;
    for (size_t i = 0; i < f.size(); ++i) out += (i ? "_" : "") + f[i];
    return out;
  }
  // Answers the latest account check. The two frames let the routine that waits for it resume and
  // store the outcome.
  void AnswerCheck(const std::string& body) {
    const int i = world->http.Last("savemembercode");
    ASSERT_GE(i, 0);
    world->http.Reply(i, body);
    world->Frames(2);
  }
  bool Shown(const char* path) { return world->Find(path)->Shown(); }
  std::string YcText() { return world->Find("YC")->GetInChildren<platform::Label>()->text(); }

  // Held by pointer so that a case can start over with an empty store and no old requests.
  std::unique_ptr<TestWorld> world = std::make_unique<TestWorld>();
};

TEST_F(ServerClient, EveryRequestButLoginCarriesTheToken) {
  EnterHome();
  const auto& check = world->http.requests.at(world->http.Last("savemembercode"));
  // The token is appended after the request's own fields, hence the look at the last one.
  EXPECT_EQ(check.fields.back().first, "logintime");
  EXPECT_EQ(check.Field("logintime"), "tok");
  EXPECT_EQ(check.Field("masonry"), "10");
  // The check uploads the whole save as it stands in the store.
  EXPECT_EQ(check.Field("usersave"), world->store->GetString("user_system"));
  EXPECT_NE(check.url.find("/api/index/savemembercode"), std::string::npos);
}

TEST_F(ServerClient, AcceptedCheckStoresBalancesAndOpensTheHome) {
  EnterHome();
  // Closed until the server has answered; entering the scene alone must not open it.
  EXPECT_FALSE(Shown("Top/Sz"));
  AnswerCheck(Check({{7, "1"}}));
  EXPECT_TRUE(Shown("Top/Sz"));
  EXPECT_EQ(world->store->GetInt("masonry"), 120);
  EXPECT_EQ(world->store->GetInt("talent"), 9);
  EXPECT_EQ(world->store->GetInt("ad_count"), 40);
  EXPECT_EQ(world->store->GetInt("masonry_count"), 700);
  EXPECT_EQ(world->Find("Top/Masonry")->GetInChildren<platform::Label>()->text(), "120");
  world->Frames(3);  // the new day runs once the User table is there
  EXPECT_TRUE(world->store->HasKey("shop_skill"));
  EXPECT_EQ(Json::parse(world->store->GetString("task")).size(), 3u);
}

TEST_F(ServerClient, CheckOutcomesThatStoreNothing) {
  struct Case {
    std::string reply;
    bool yc;
    const char* text;
    int wipe_type;  // 0 = no upload-and-wipe
  };
  const Case cases[] = {
      {"2", false, "", 0},
      {"", false, "", 0},
      {"<html>500</html>", false, "", 0},
      {Check({{1, "12x"}}), false, "", 0},  // a number that is not one
      {Check({{11, "1.01"}}), true, "请更新到最新版本", 0},
      {Check({{8, "other"}}), true,
       "您已在其他设备登陆，如需登陆请退出游戏从新进入。"
       "本机的进度已保留，再次登录此账号时可以恢复。",
       2},
      {"1", true, "账号player1数据异常，请联系管理员QQ10086", 3},
  };
  for (const Case& c : cases) {
    world = std::make_unique<TestWorld>();
    SetUp();
    EnterHome();
    AnswerCheck(c.reply);
    EXPECT_EQ(world->store->GetInt("masonry"), 10) << c.reply;
    EXPECT_FALSE(Shown("Top/Sz")) << c.reply;
    EXPECT_EQ(Shown("YC"), c.yc) << c.reply;
    EXPECT_EQ(Shown("Home"), !c.yc) << c.reply;
    if (c.yc) {
      EXPECT_EQ(YcText(), c.text);
    }
    const int wipe = world->http.Last("savememberlog");
    if (c.wipe_type == 0) {
      EXPECT_EQ(wipe, -1) << c.reply;
    } else {
      ASSERT_GE(wipe, 0) << c.reply;
      EXPECT_EQ(world->http.requests[wipe].Field("type"), std::to_string(c.wipe_type));
    }
  }
}

TEST_F(ServerClient, WipeOnlyAfterTheServerConfirmsTheUpload) {
  struct Case {
    std::string body;
    long status;
    bool wiped;
  };
  // Both parts must agree: a body of 1 with status 500 does not count, nor does status 200 with
  // another body. Otherwise the device would lose a save the server never took.
  const Case cases[] = {{"1", 200, true}, {"1", 500, false}, {"0", 200, false}, {"", 200, false}};
  for (const Case& c : cases) {
    world = std::make_unique<TestWorld>();
    SetUp();
    EnterHome();
    // A token other than the stored one is what makes the client upload with the intent to wipe.
    AnswerCheck(Check({{8, "other"}}));
    world->http.Reply(world->http.Last("savememberlog"), c.body, c.status);
    world->Frames(2);
    EXPECT_EQ(world->store->HasKey("user_system"), !c.wiped) << c.status << " " << c.body;
  }
}

TEST_F(ServerClient, GuestAdoptsTheNameAndTokenTheServerMade) {
  // Changed after SetUp and before the scene is entered, so the check goes out as a guest's.
  world->store->SetString("username", "");
  world->store->SetString("logintime", "");
  EnterHome();
  EXPECT_EQ(world->http.requests.at(world->http.Last("savemembercode")).Field("username"), "");
  // For player1 a different token in field 8 meant another device; for a guest the same field,
  // with the name in field 3, is taken over.
  AnswerCheck(Check({{3, "guest777"}, {8, "newtok"}, {7, "1"}}));
  EXPECT_EQ(world->store->GetString("username"), "guest777");
  EXPECT_EQ(world->store->GetString("logintime"), "newtok");
  EXPECT_TRUE(Shown("Top/Sz"));
}

// A device that got no guest, or found the server busy, is told so and asks again after a pause
// that grows.
TEST_F(ServerClient, NoGuestOrABusyServerIsAskedAgainLater) {
  world->store->SetString("username", "");
  world->store->SetString("logintime", "");
  EnterHome();
  AnswerCheck("0");
  EXPECT_EQ(world->Find("Prompt")->GetInChildren<platform::Label>()->text(),
            server::StaticRefusals::Text(server::Refusal::kBusy));
  world->Seconds(4);
  EXPECT_EQ(world->http.Count("savemembercode"), 1);
  world->Seconds(2);
  ASSERT_EQ(world->http.Count("savemembercode"), 2);
  world->http.Reply(world->http.Last("savemembercode"), "", 503);
  world->Seconds(9);
  EXPECT_EQ(world->http.Count("savemembercode"), 2);
  world->Seconds(2);
  ASSERT_EQ(world->http.Count("savemembercode"), 3);
  AnswerCheck(Check({{3, "guest778"}, {8, "newtok"}, {7, "1"}}));
  EXPECT_EQ(world->store->GetString("username"), "guest778");
  EXPECT_TRUE(Shown("Top/Sz"));
}

// A paid exchange answered 503 changes nothing and says the server is busy.
TEST_F(ServerClient, ABusyServerAppliesNothing) {
  EnterHome();
  for (const char* endpoint : {"upmasonry", "savetalent"}) {
    platform::Pending<bool> done = std::string(endpoint) == "upmasonry"
                                       ? Tool::Instance->UpMasonry("3", 10, 2)
                                       : Tool::Instance->UpTalent(5, 2, false);
    world->http.Reply(world->http.Last(endpoint), "1_0_0", 503);
    world->Frames(2);
    ASSERT_TRUE(done.Ready()) << endpoint;
    EXPECT_FALSE(done.Value()) << endpoint;
    EXPECT_EQ(world->store->GetInt("masonry"), 10) << endpoint;
    EXPECT_EQ(world->Find("Prompt")->GetInChildren<platform::Label>()->text(),
              server::StaticRefusals::Text(server::Refusal::kBusy))
        << endpoint;
  }
}

// An account the server no longer knows starts again as a guest made from this device's save.
TEST_F(ServerClient, AnAccountGoneStartsAgainAsAGuest) {
  EnterHome();
  AnswerCheck("2");
  EXPECT_EQ(world->Find("Prompt")->GetInChildren<platform::Label>()->text(),
            "账号已不存在，将用本机存档重新开始");
  ASSERT_EQ(world->http.Count("savemembercode"), 2);
  const auto& again = world->http.requests.at(world->http.Last("savemembercode"));
  EXPECT_EQ(again.Field("username"), "");
  EXPECT_EQ(again.Field("usersave"), world->store->GetString("user_system"));
  AnswerCheck(Check({{3, "guest779"}, {8, "newtok"}, {7, "1"}}));
  EXPECT_EQ(world->store->GetString("username"), "guest779");
  EXPECT_EQ(world->store->GetString("logintime"), "newtok");
}

TEST_F(ServerClient, NoCheckWhileHandingOverToTheBattle) {
  // Must be set before entering, since the check is sent as the home starts.
  world->store->SetInt("isrun", 1);
  EnterHome();
  EXPECT_EQ(world->http.Count("savemembercode"), 0);
}

TEST_F(ServerClient, StoneChangeIsAcceptedOnlyExplicitly) {
  EnterHome();
  struct Case {
    std::string reply;
    int64_t talent;
    bool accepted;
  };
  // The cases share one world, so a refused reply has to leave what the previous case stored: 7
  // stays through four refusals until 1_3 makes it 3.
  const Case cases[] = {{"1_7", 7, true},  {"0_0", 7, false}, {"<p>x_y</p>", 7, false},
                        {"2_7", 7, false}, {"1_x", 7, false}, {"1_3", 3, true}};
  for (const Case& c : cases) {
    platform::Pending<bool> done = Tool::Instance->UpTalent(5, 2, false);
    world->http.Reply(world->http.Last("savetalent"), c.reply);
    world->Frames(2);
    EXPECT_EQ(world->store->GetInt("talent"), c.talent) << c.reply;
    ASSERT_TRUE(done.Ready()) << c.reply << ": every handled reply ends the result";
    // A refusal ends the result with false; it does not fail it, unlike a job whose scene is gone.
    EXPECT_EQ(done.Value(), c.accepted) << c.reply;
  }
}

TEST_F(ServerClient, PremiumChangeAndSpendingAchievements) {
  EnterHome();
  struct Case {
    std::string reply;
    int64_t masonry;
    bool achieved13;
  };
  // The balance carries over: 10, then 90, still 90, then 80. The third field earns achievement 13
  // at 5000 but not at 4999, and an unreadable second field blocks both the balance and the
  // achievement.
  const Case cases[] = {{"3_0_0", 10, false},
                        {"1_90_4999", 90, false},
                        {"1_x_5000", 90, false},
                        {"1_80_5000", 80, true}};
  for (const Case& c : cases) {
    Tool::Instance->UpMasonry("3", 10, 2);
    world->http.Reply(world->http.Last("upmasonry"), c.reply);
    world->Frames(2);
    EXPECT_EQ(world->store->GetInt("masonry"), c.masonry) << c.reply;
    Json save = *core::StaticSave::Read(*world->store);
    EXPECT_EQ(save["achieve"].contains("13"), c.achieved13) << c.reply;
  }
  const auto& last = world->http.requests.at(world->http.Last("upmasonry"));
  EXPECT_EQ(last.Field("json"), "3");
  EXPECT_EQ(last.Field("type"), "2");
}

TEST_F(ServerClient, EveryEndOfAPaidExchangeBringsTheOverlayDown) {
  EnterHome();
  struct Case {
    const char* endpoint;
    const char* reply;  // null: a network error
    const char* prompt;
  };
  const Case cases[] = {
      {"upmasonry", nullptr, "网络连接错误"},  {"upmasonry", "3", "砖石不足"},
      {"upmasonry", "1_x_5", "数据错误"},      {"upmasonry", "<html>502</html>", "数据错误"},
      {"savetalent", nullptr, "网络连接错误"}, {"savetalent", "2_5", "强化石不足"},
      {"savetalent", "1_7_8", "数据错误"},     {"savetalent", "1_", "数据错误"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.endpoint) + " " + (c.reply ? c.reply : "network error"));
    const std::string save = world->store->GetString("user_system");
    world->Find("Prompt")->SetShown(false);
    platform::Pending<bool> done = std::string(c.endpoint) == "upmasonry"
                                       ? Tool::Instance->UpMasonry("3", 10, 2)
                                       : Tool::Instance->UpTalent(5, 2, false);
    EXPECT_TRUE(Shown("Load"));
    const int i = world->http.Last(c.endpoint);
    if (c.reply) {
      world->http.Reply(i, c.reply);
    } else {
      // A lost answer is asked for once more, under the same request id; a second loss ends it.
      world->http.Fail(i);
      world->Frames(1);
      const int retry = world->http.Last(c.endpoint);
      ASSERT_NE(retry, i);
      EXPECT_EQ(world->http.requests[retry].Field("request_id").size(), 32u);
      EXPECT_EQ(world->http.requests[retry].Field("request_id"),
                world->http.requests[i].Field("request_id"));
      world->http.Fail(retry);
    }
    world->Frames(2);
    EXPECT_FALSE(Shown("Load"));
    ASSERT_TRUE(done.Ready());
    EXPECT_FALSE(done.Value());
    EXPECT_EQ(world->store->GetInt("masonry"), 10);
    EXPECT_FALSE(world->store->HasKey("talent"));
    EXPECT_FALSE(world->store->HasKey("masonry_count"));
    EXPECT_EQ(world->store->GetString("user_system"), save);
    EXPECT_EQ(Shown("Prompt"), c.prompt != nullptr);
    if (c.prompt) {
      EXPECT_EQ(world->Find("Prompt")->GetInChildren<platform::Label>()->text(), c.prompt);
    }
  }
}

TEST_F(ServerClient, LevelStonesWaitTheirTurnWhileTapsAreRefused) {
  EnterHome();
  Json save = *core::StaticSave::Read(*world->store);
  EXPECT_EQ(Tool::Instance->AddExp(save, 338, "1", 1), 2);
  ASSERT_EQ(world->http.Count("savetalent"), 1) << "one credit on its way at a time";
  EXPECT_FALSE(Shown("Load")) << "the game's own credits keep the screen free";
  platform::Pending<bool> tapped = Tool::Instance->UpTalent(5, 2, false);
  EXPECT_TRUE(tapped.Failed());
  EXPECT_EQ(world->Find("Prompt")->GetInChildren<platform::Label>()->text(), "请稍候");
  world->http.Reply(world->http.Last("savetalent"), "1_1");
  world->Frames(2);
  ASSERT_EQ(world->http.Count("savetalent"), 2);
  EXPECT_EQ(world->store->GetInt("talent"), 1);
  world->http.Reply(world->http.Last("savetalent"), "1_2");
  world->Frames(2);
  EXPECT_EQ(world->store->GetInt("talent"), 2);
  EXPECT_EQ(world->http.Count("savetalent"), 2);
  for (const auto& r : world->http.requests) {
    if (r.endpoint == "savetalent") {
      EXPECT_EQ(r.Field("type") + r.Field("num"), "41");
    }
  }
  Tool::Instance->UpTalent(5, 2, false);
  EXPECT_EQ(world->http.Count("savetalent"), 3) << "free again once the queue is done";
}

TEST_F(ServerClient, VideoCreditNeedsThreeFields) {
  EnterHome();
  world->store->SetInt("adtype", 2);
  Tool::Instance->Adsave();
  // One field short: nothing is stored and no premium is asked for, but the action has ended, so
  // the next Adsave can send again.
  world->http.Reply(world->http.Last("savenum"), "1_2");
  world->Frames(2);
  EXPECT_EQ(world->http.Count("upmasonry"), 0);
  EXPECT_FALSE(world->store->HasKey("ad_count"));
  Tool::Instance->Adsave();
  // The third field becomes ad_count. The premium itself is asked for with upmasonry, which stays
  // unanswered here.
  world->http.Reply(world->http.Last("savenum"), "1_3_50");
  world->Frames(2);
  EXPECT_EQ(world->http.Count("upmasonry"), 1) << "the premium comes with a second exchange";
  EXPECT_EQ(world->store->GetInt("ad_count"), 50);
  EXPECT_EQ(world->store->GetInt("masonry"), 10) << "unchanged until upmasonry answers";
  EXPECT_TRUE((*core::StaticSave::Read(*world->store))["achieve"].contains("9"));
}

TEST_F(ServerClient, AStoneCreditIsHeldWhateverSceneItsAnswerFinds) {
  EnterHome();
  platform::Pending<bool> done = Tool::Instance->UpTalent(1, 4, false);
  const int i = world->http.Last("savetalent");
  world->Enter("Att");
  EXPECT_FALSE(done.Ready()) << "the credit is still on its way";
  world->http.Reply(i, "1_99");
  world->Frames(3);
  EXPECT_EQ(world->store->GetInt("talent"), 99);
  ASSERT_TRUE(done.Ready());
  EXPECT_TRUE(done.Value());
}

// The login panel of the first scene.
class LoginPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    core::HomeLogin::open_login = true;
    world->Enter("HomeLogin");
    world->Frames(1);
  }
  void Type(const char* name, const char* password) {
    world->Find("Login/Name")->Get<platform::InputField>()->SetText(name);
    world->Find("Login/Password")->Get<platform::InputField>()->SetText(password);
  }
  std::string Prompt() {
    return world->Find("Login/Prompt")->GetInChildren<platform::Label>()->text();
  }
  std::unique_ptr<TestWorld> world = std::make_unique<TestWorld>();
};

TEST_F(LoginPanel, ShortOrBadNamesNeverLeaveTheDevice) {
  ASSERT_TRUE(world->Find("Login")->Shown());
  EXPECT_EQ(world->engine->Panels().Top(), world->Find("Login"));
  Type("abcd", "12345");
  world->engine->Tap(world->Find("Login/SignIn"));
  EXPECT_EQ(Prompt(), "账号或密码长度太短");
  Type("ab_cd", "12345");
  world->engine->Tap(world->Find("Login/Register"));
  EXPECT_EQ(world->http.requests.size(), 0u);
  Type("勇者之心啊", "12345");
  world->engine->Tap(world->Find("Login/Register"));
  ASSERT_EQ(world->http.Count("formalzc"), 1) << "five characters are enough";
  const auto& req = world->http.requests[0];
  EXPECT_EQ(req.Field("usersave"), world->store->GetString("user_system"));
  EXPECT_EQ(req.Field("logintime"), "<absent>");
  world->http.Reply(0, "1|tok9");
  world->Frames(3);
  EXPECT_EQ(world->store->GetString("username"), "勇者之心啊");
  EXPECT_EQ(world->store->GetString("logintime"), "tok9");
  EXPECT_EQ(world->engine->SceneName(), "AttHome");
}

// A busy server is never a wrong password or a system error: the same request goes again a few
// times after growing pauses, then the player is told to try later. A sign-in carries the token
// the device holds, so that the name's own device still gets in while others guess at it.
TEST_F(LoginPanel, ABusyServerIsAskedAgainAFewTimes) {
  world->store->SetString("logintime", "held-token");
  Type("player1", "secret1");
  world->engine->Tap(world->Find("Login/SignIn"));
  for (int sent = 1; sent <= 3; ++sent) {
    ASSERT_EQ(world->http.Count("formallogin"), sent);
    const auto& login = world->http.requests.at(world->http.Last("formallogin"));
    EXPECT_EQ(login.Field("password"), "secret1");
    EXPECT_EQ(login.Field("logintime"), "held-token");
    world->http.Reply(world->http.Last("formallogin"), "", 503);
    world->Frames(2);
    EXPECT_EQ(Prompt(), sent < 3 ? server::kRetryingText
                                 : server::StaticRefusals::Text(server::Refusal::kBusy))
        << sent;
    world->engine->Tap(world->Find("Login/Register"));
    EXPECT_EQ(world->http.Count("formalzc"), sent < 3 ? 0 : 1) << "one exchange at a time";
    world->Seconds(sent == 1 ? 6 : 11);
  }
  EXPECT_EQ(world->http.Count("formallogin"), 3) << "bounded";
  world->http.Reply(world->http.Last("formalzc"), "", 503);
  world->Frames(2);
  EXPECT_EQ(Prompt(), server::kRetryingText);
  world->Seconds(4);
  EXPECT_EQ(world->http.Count("formalzc"), 1) << "the pause comes first";
  world->Seconds(2);
  ASSERT_EQ(world->http.Count("formalzc"), 2);
  world->http.Reply(world->http.Last("formalzc"), "1|tok5");
  world->Frames(3);
  EXPECT_EQ(world->store->GetString("username"), "player1");
  EXPECT_EQ(world->engine->SceneName(), "AttHome");
}

TEST_F(LoginPanel, LoginReplyIsCheckedBeforeTheSaveIsReplaced) {
  const std::string before = world->store->GetString("user_system");
  const char* broken[] = {"2|120|", "2|120|{\"money\":5}", "2|x|{}|tok", "2|120|[1]|tok", "9"};
  for (const char* reply : broken) {
    Type("player1", "secret1");
    world->engine->Tap(world->Find("Login/SignIn"));
    world->http.Reply(world->http.Last("formallogin"), reply);
    world->Frames(2);
    EXPECT_EQ(world->store->GetString("user_system"), before) << reply;
    EXPECT_EQ(Prompt(), "数据错误") << reply;
  }
  world->engine->Tap(world->Find("Login/SignIn"));
  Json copy = core::HomeLogin::InitialDocument();
  copy["money"] = 5;
  world->http.Reply(world->http.Last("formallogin"), "2|120|" + copy.dump() + "|tok2");
  world->Frames(3);
  EXPECT_EQ(world->store->GetString("user_system"), copy.dump());
  EXPECT_EQ(world->store->GetInt("masonry"), 120);
  EXPECT_EQ(world->engine->SceneName(), "AttHome");
}

TEST_F(LoginPanel, ItsTwoButtonsSendOneRequestAtATime) {
  Type("勇者之心啊", "12345");
  world->engine->Tap(world->Find("Login/Register"));
  world->engine->Tap(world->Find("Login/SignIn"));
  world->engine->Tap(world->Find("Login/Register"));
  EXPECT_EQ(world->http.Count("formalzc"), 1);
  EXPECT_EQ(world->http.Count("formallogin"), 0);
  ASSERT_NE(world->Find("Prompt"), nullptr);
  EXPECT_TRUE(world->Find("Prompt")->Shown());
  EXPECT_EQ(world->Find("Prompt")->GetInChildren<platform::Label>()->text(), "请稍候");
  world->http.Reply(world->http.Last("formalzc"), "2");
  world->Frames(2);
  EXPECT_EQ(Prompt(), "账号已存在");
  world->engine->Tap(world->Find("Login/SignIn"));
  EXPECT_EQ(world->http.Count("formallogin"), 1) << "free again once answered";
}

TEST(ServerWire, SplitAndNumbers) {
  // Separators at the end yield empty fields, and an empty text yields one, so the field count
  // always exceeds the separators by one.
  EXPECT_EQ(StaticServer::Split("a_b__", '_'), (std::vector<std::string>{"a", "b", "", ""}));
  EXPECT_EQ(StaticServer::Split("", '_'), (std::vector<std::string>{""}));
  EXPECT_EQ(StaticServer::ToInt("-12"), -12);
  // No plus sign, fraction, trailing letter or leading space is let through, and the last text is
  // too large for 64 bits.
  for (const char* bad : {"", "+1", "1.5", "12x", " 1", "99999999999999999999"})
    EXPECT_FALSE(StaticServer::ToInt(bad)) << bad;
  EXPECT_EQ(StaticServer::Utf16Length("abcd"), 4u);
  EXPECT_EQ(StaticServer::Utf16Length("勇者"), 2u);
  EXPECT_EQ(StaticServer::Utf16Length("\xF0\x9F\x98\x80"), 2u);
  EXPECT_FALSE(StaticServer::Utf16Length("\xED\xA0\x80"));  // a lone surrogate
  EXPECT_TRUE(platform::AllowedServerUrl("https://game.example/api"));
  EXPECT_TRUE(platform::AllowedServerUrl("http://127.0.0.1:8080"));
  EXPECT_FALSE(platform::AllowedServerUrl("http://127.0.0.1.evil.example/"));
  EXPECT_FALSE(platform::AllowedServerUrl("http://game.example/"));
  EXPECT_FALSE(platform::AllowedServerUrl("ftp://127.0.0.1/"));
}

}  // namespace
