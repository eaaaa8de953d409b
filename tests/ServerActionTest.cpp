// Server actions against a transport the test answers by hand: one request per action however
// often it is started, results that end when their producer is gone, and the refusals and
// checks of the account and login exchanges.
#include <gtest/gtest.h>

#include <functional>

#include "TestWorld.h"
#include "core/Home.h"
#include "core/HomeLogin.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "gameserver/Save.h"
#include "meta/Lv.h"
#include "meta/SetUp.h"
#include "platform/Widgets.h"
#include "server/ServerAction.h"
#include "server/StaticServer.h"

using core::Tool;
using platform::Json;
using platform::Node;
using platform::Pending;
using platform::Routine;

namespace {

// ---- Results that fail ------------------------------------------------------------------

// Awaits what it is given and keeps what it woke with.
class Waiter : public platform::Component {
 public:
  // Writes *out once the routine has been woken, so an empty optional means it is still waiting.
  // The pointer is raw: the optional must outlive the routine.
  template <class T>
  Routine Await(Pending<T> pending, std::optional<T>* out) {
    // A failed result still yields a value: the tests below wake with a reply whose network_error
    // is set, or with a plain false, so the waiter needs no error branch.
    T value = co_await pending;
    *out = std::move(value);
  }
  // Holds the producing side until it is killed, never delivering.
  Routine Produce(platform::Promise<bool> promise) {
    // Far longer than the test runs, so Set is never reached. The promise belongs to the coroutine
    // and goes with it when the node is destroyed, which is what ends the result.
    co_await platform::Wait{1e9};
    promise.Set(true);
  }
};

// Two sibling nodes, so that one can be destroyed with its routine while the other goes on
// waiting.
class PendingEnds : public ::testing::Test {
 protected:
  void SetUp() override {
    data.Write("Scenes/T.json", R"({"root": {"name": "Root", "children": [
      {"name": "A"}, {"name": "B"}]}})");
    world = std::make_unique<TestWorld>(data.Root());
    world->Enter("T");
    a = world->Find("A")->Add<Waiter>();
    b = world->Find("B")->Add<Waiter>();
  }
  // Declared before world and so destroyed after it, because the world is opened on this
  // directory.
  TempData data;
  std::unique_ptr<TestWorld> world;
  Waiter* a = nullptr;
  Waiter* b = nullptr;
};

TEST_F(PendingEnds, AFailedReplyWakesItsAwaiterAsANetworkError) {
  Pending<platform::HttpReply> reply;
  std::optional<platform::HttpReply> got;
  a->StartRoutine(a->Await(reply, &got));
  world->Frames(3);
  EXPECT_FALSE(got) << "still waiting";
  reply.Fail();
  reply.Set(platform::HttpReply{false, 200, "late"});  // the first end wins
  world->Frames(1);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->network_error);
  EXPECT_EQ(got->body, "");
  EXPECT_TRUE(reply.Failed());
}

TEST_F(PendingEnds, AKilledProducerWakesItsAwaiter) {
  Pending<bool> result;
  // The promise and result share one state, so the end of B's routine reaches the waiter on A
  // although neither node knows the other.
  b->StartRoutine(b->Produce(platform::Promise<bool>(result)));
  std::optional<bool> got;
  a->StartRoutine(a->Await(result, &got));
  world->Frames(2);
  EXPECT_FALSE(got);
  world->Find("B")->Destroy();
  world->Frames(2);
  ASSERT_TRUE(got) << "woken, not left hanging";
  EXPECT_FALSE(*got);
  // A false could also be a real answer; Failed is what tells a killed producer from one that said
  // no.
  EXPECT_TRUE(result.Failed());
  EXPECT_FALSE(world->engine->HasBackgroundWork());
}

// ---- One request per action -------------------------------------------------------------

// The home scene of a bound account with the secret realm open and plenty of gold.
class HomeActions : public ::testing::Test {
 public:
  void SetUp() override {
    core::HomeLogin::UserInitialization(*world.store);
    world.store->SetString("username", "player1");
    world.store->SetString("logintime", "tok");
    world.store->SetInt("masonry", 500);
    Json save = *core::StaticSave::Read(*world.store);
    save["diff"] = 2;
    save["lv2"] = 3;
    save["money"] = 150000;
    core::StaticSave::Write(*world.store, save);
    world.Enter("AttHome");
    world.Frames(3);
    ASSERT_NE(Tool::Instance, nullptr);
  }
  void Tap(const std::string& path) {
    Node* n = world.Find(path);
    ASSERT_NE(n, nullptr) << path;
    std::string why;
    ASSERT_TRUE(world.engine->Tap(n, &why)) << path << ": " << why;
  }
  void Answer(const std::string& endpoint, const std::string& body) {
    const int i = world.http.Last(endpoint);
    ASSERT_GE(i, 0) << endpoint;
    world.http.Reply(i, body);
    world.Frames(2);
  }
  // The pay panel of the secret realm, its entry costing 30 premium or 20000 gold.
  void OpenPayPanel() {
    Tap("Home/Start");
    Tap("LvFl/Btns/Image2");
    Answer("secretrealmcs", "1_5");
    ASSERT_TRUE(world.Find("MansoryPay")->Shown());
  }
  int64_t Money() { return (*core::StaticSave::Read(*world.store))["money"].get<int64_t>(); }
  std::string PromptText() {
    return world.Find("Prompt")->GetInChildren<platform::Label>()->text();
  }
  // Fails the endpoint's open request, and the retry a paid exchange sends after a lost answer.
  void FailOpen(const std::string& endpoint) {
    for (int i = world.http.Last(endpoint); i >= 0 && !world.http.requests[i].pending.Ready();
         i = world.http.Last(endpoint)) {
      world.http.Fail(i);
      world.Frames(1);
    }
  }
  TestWorld world;
};

TEST_F(HomeActions, EveryActionSendsOneRequestWhileItsFirstIsPending) {
  struct Case {
    const char* what;
    const char* endpoint;
    std::function<void(HomeActions&)> start;
  };
  const Case cases[] = {
      {"upload", "refusernew", [](HomeActions&) { Tool::Instance->DownUser(1); }},
      {"upload and wipe", "savememberlog", [](HomeActions&) { Tool::Instance->DelCache(2); }},
      {"video credit", "savenum", [](HomeActions&) { Tool::Instance->Adsave(); }},
      {"cloud load", "zdmember",
       [](HomeActions& t) {
         auto* setup = t.world.Find("Tool")->Get<meta::SetUp>();
         if (!setup) setup = t.world.Find("Tool")->Add<meta::SetUp>();
         setup->LoadUser();
       }},
      {"realm entry check", "secretrealmcs",
       [](HomeActions& t) {
         ASSERT_NO_FATAL_FAILURE(t.Tap("Home/Start"));
         ASSERT_NO_FATAL_FAILURE(t.Tap("LvFl/Btns/Image2"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = world.http.Count(c.endpoint);
    c.start(*this);
    c.start(*this);
    world.Seconds(6);
    EXPECT_TRUE(world.Find("Load")->Shown()) << "up as long as the transport may answer";
    c.start(*this);
    EXPECT_EQ(PromptText(), "请稍候");
    EXPECT_EQ(world.http.Count(c.endpoint), before + 1);
    FailOpen(c.endpoint);
    world.Frames(1);
    EXPECT_FALSE(world.Find("Load")->Shown()) << "a network error ends it like an answer";
    const int ended = world.http.Count(c.endpoint);
    c.start(*this);
    EXPECT_EQ(world.http.Count(c.endpoint), ended + 1) << "free again once it has ended";
    FailOpen(c.endpoint);
    world.Frames(1);
  }
}

TEST_F(HomeActions, TheRealmIsPaidOnceWhateverIsTappedWhileThePaymentRuns) {
  OpenPayPanel();
  Tap("MansoryPay/Btns/M1");
  Tap("MansoryPay/Btns/M1");
  world.Seconds(6);
  Tap("MansoryPay/Btns/M1");
  // M2 pays in gold. The guard has to cover both buttons, or 20000 gold would go while the premium
  // debit is still open.
  Tap("MansoryPay/Btns/M2");
  EXPECT_EQ(world.http.Count("upmasonry"), 1);
  EXPECT_EQ(Money(), 150000) << "no gold taken beside the premium payment";
  // A 3 refuses the debit: the player is told, the balance stays at 500 and the realm is not
  // requested.
  Answer("upmasonry", "3");
  EXPECT_EQ(PromptText(), "砖石不足");
  EXPECT_EQ(world.store->GetInt("masonry"), 500);
  EXPECT_EQ(world.http.Count("secretrealmlvrun"), 0);

  // Refused, the entry may be paid another way; that payment is guarded the same.
  Tap("MansoryPay/Btns/M2");
  Tap("MansoryPay/Btns/M2");
  Tap("MansoryPay/Btns/M1");
  // One entry of 20000 has left 150000. The gold goes at the tap, before secretrealmlvrun is
  // answered; the second M2 and the M1 after it change nothing.
  EXPECT_EQ(Money(), 130000);
  EXPECT_EQ(world.http.Count("upmasonry"), 1);
  EXPECT_EQ(world.http.Count("secretrealmlvrun"), 1);
  world.http.Reply(world.http.Last("secretrealmlvrun"), "1");
  // A single frame handles the answer but leaves the scene switch pending, the gap in which
  // another tap could pay again. Answer would run two frames and might miss it.
  world.Frames(1);
  ASSERT_TRUE(world.engine->SceneSwitchPending());
  Tap("MansoryPay/Btns/M2");
  EXPECT_EQ(Money(), 130000) << "nothing is paid while the battle loads";
  EXPECT_EQ(world.http.Count("secretrealmlvrun"), 1);
  world.Frames(3);
  EXPECT_EQ(world.engine->SceneName(), "Att");
}

TEST_F(HomeActions, OneEntryAtATimeInTheWholeSelection) {
  Tap("Home/Start");
  meta::Lv::Dungeons(*world.engine, 1);
  world.Frames(1);
  // The first tile takes the entry. The other tile and the realm button are separate ways in, yet
  // they are dropped while its check is unanswered.
  Tap("Dungeons/LvNums/1");
  Tap("Dungeons/LvNums/2");
  Tap("LvFl/Btns/Image2");
  EXPECT_EQ(world.http.Count("secretrealmcs"), 1);
  EXPECT_EQ(world.http.requests[world.http.Last("secretrealmcs")].Field("type"), "2");
  Answer("secretrealmcs", "1_5");
  meta::Lv::Dungeons(*world.engine, 1);  // the tiles are drawn anew; the pay buttons still act
  world.Frames(1);
  Tap("MansoryPay/Btns/M2");
  // Tapping another tile during the payment must neither send a check nor change which dungeon is
  // entered: runlv below is still 1.
  Tap("Dungeons/LvNums/2");
  EXPECT_EQ(world.http.Count("secretrealmcs"), 1);
  Answer("secretrealmlvrun", "1");
  EXPECT_EQ(world.store->GetString("runlv"), "1") << "the dungeon whose entry was paid";
  EXPECT_EQ(Money(), 130000);
}

TEST_F(HomeActions, ADebitAnsweredAfterTheSceneWasLeftIsStillHeld) {
  OpenPayPanel();
  Tap("MansoryPay/Btns/M1");
  const int debit = world.http.Last("upmasonry");
  world.engine->LoadScene("AttHome");  // the scene is left before the answer
  world.Frames(3);
  world.http.Reply(debit, "1_470_30");
  world.Frames(3);
  EXPECT_EQ(world.store->GetInt("masonry"), 470) << "what the server took is what the device holds";
  EXPECT_EQ(world.store->GetInt("masonry_count"), 30);
  EXPECT_FALSE(world.Find("Load")->Shown());
  EXPECT_EQ(world.http.Count("secretrealmlvrun"), 0) << "the entry itself left with its panel";

  // The entry is owed: the next one is recorded without a second payment.
  Tap("Home/Start");
  Tap("LvFl/Btns/Image2");
  Answer("secretrealmcs", "1_6");
  EXPECT_FALSE(world.Find("MansoryPay")->Shown());
  EXPECT_EQ(world.http.Count("upmasonry"), 1);
  Answer("secretrealmlvrun", "1");
  world.Frames(2);
  EXPECT_EQ(world.engine->SceneName(), "Att");
  EXPECT_FALSE(world.store->HasKey("owed_entry_3")) << "given once";
}

TEST_F(HomeActions, AGoldEntryWhoseRecordingFailedIsNotPaidTwice) {
  OpenPayPanel();
  Tap("MansoryPay/Btns/M2");
  world.http.Fail(world.http.Last("secretrealmlvrun"));
  world.Frames(2);
  EXPECT_EQ(PromptText(), "网络连接错误");
  EXPECT_EQ(Money(), 130000);
  Tap("MansoryPay/Btns/M2");
  EXPECT_EQ(world.http.Count("secretrealmlvrun"), 2);
  Answer("secretrealmlvrun", "1");
  world.Frames(2);
  EXPECT_EQ(Money(), 130000);
  EXPECT_EQ(world.engine->SceneName(), "Att");
}

// ---- The account check ------------------------------------------------------------------

TEST(AccountCheck, TheWrongTokenRefusalIsNeverAnAcceptance) {
  // A device that holds an account name and no token, answered with the server's refusal.
  TestWorld world;
  core::HomeLogin::UserInitialization(*world.store);
  world.store->SetString("username", "player1");
  world.store->SetString("logintime", "");
  world.store->SetInt("ad_count", 40);
  world.store->SetInt("masonry_count", 700);
  world.store->SetInt("masonry", 10);
  world.Enter("AttHome");
  world.Frames(1);
  world.http.Reply(world.http.Last("savemembercode"), "0_0_0__0_0_0_0__0_0_1.02_0");
  world.Frames(2);
  EXPECT_FALSE(world.Find("Top/Sz")->Shown());
  EXPECT_EQ(world.store->GetInt("ad_count"), 40);
  EXPECT_EQ(world.store->GetInt("masonry_count"), 700);
  EXPECT_EQ(world.store->GetInt("masonry"), 10);
  EXPECT_EQ(world.store->GetString("logintime"), "");
  EXPECT_TRUE(world.Find("YC")->Shown());
  world.engine->Panels().Close(*world.Find("Load"));  // the start-up's loading screen
  EXPECT_EQ(world.engine->Panels().Top(), world.Find("YC"));
  EXPECT_FALSE(world.engine->Panels().Back()) << "a blocked account stays blocked";
}

// ---- The login panel --------------------------------------------------------------------

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(LoginPanelRules, NamesAndPasswordsAsTheServerCountsThem) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // one character, two 16-bit units
  struct Case {
    std::string name, password;
    const char* prompt;  // null: sent
  };
  // Lengths are in 16-bit units except the password's upper limit, which is in bytes. A name needs
  // 5 to 32 units: two emoji make 4 and are too short, 16 make 32 and fit, 17 make 34 and do not.
  // A password needs 5 units and at most 256 bytes. Where a literal is split, the break keeps the
  // hex escape from swallowing the letters after it.
  const Case cases[] = {
      {"abcd", "12345", "账号或密码长度太短"},
      {"勇者之心啊", "1234", "账号或密码长度太短"},
      {"勇者之心啊", "12345", nullptr},
      {"ab" + emoji + "c", "12345", nullptr},  // 4 characters, 5 units
      {emoji + emoji, "12345", "账号或密码长度太短"},
      {"abcde", emoji + emoji, "账号或密码长度太短"},
      {Repeat("a", 32), "12345", nullptr},
      {Repeat("a", 33), "12345", "账号太长：最多32个字符，表情等符号算2个"},
      {Repeat(emoji, 16), "12345", nullptr},
      {Repeat(emoji, 17), "12345", "账号太长：最多32个字符，表情等符号算2个"},
      {Repeat("勇", 32), "12345", nullptr},
      {"ab_cd", "12345", "账号不能包含“_”或“|”"},
      {"ab|cd", "12345", "账号不能包含“_”或“|”"},
      {"abc\tde", "12345", "账号不能包含控制字符"},
      {"abc\x7F"
       "de",
       "12345", "账号不能包含控制字符"},
      {"abc\xC0\xAF"
       "de",
       "12345", "账号或密码含有无法识别的字符"},
      {"abcde",
       "123\xED\xA0\x80"
       "45",
       "账号或密码含有无法识别的字符"},
      {"abcde", Repeat("p", 256), nullptr},
      {"abcde", Repeat("p", 257), "密码太长：最多256字节"},
      {"abcde", "pass_|\twords", nullptr},  // a password may hold anything
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " / " + c.password);
    const char* fault = server::StaticServer::CredentialFault(c.name, c.password);
    // EXPECT_STREQ treats two null pointers as equal, so an accepted pair, with no fault and no
    // prompt, passes here too.
    EXPECT_STREQ(fault, c.prompt);
    // The server's own rules agree with what the panel lets through.
    EXPECT_EQ(!fault, gs::ValidName(c.name) && gs::ValidPassword(c.password));

    // Through the panel, for the texts its fields take whole (they stop at 32 characters).
    TestWorld world;
    // Set before the scene is entered, so that the login panel is open when its fields are filled.
    core::HomeLogin::open_login = true;
    world.Enter("HomeLogin");
    world.Frames(1);
    auto* name = world.Find("Login/Name")->Get<platform::InputField>();
    auto* password = world.Find("Login/Password")->Get<platform::InputField>();
    name->SetText(c.name);
    password->SetText(c.password);
    // A field that shortened or changed its text would test another input than the case names. The
    // direct checks above have already run, so just the panel part is passed over.
    if (name->text() != c.name || password->text() != c.password) continue;
    // Tapped twice: valid credentials must still send one request, and refused ones none.
    world.engine->Tap(world.Find("Login/Register"));
    world.engine->Tap(world.Find("Login/Register"));
    EXPECT_EQ(world.http.Count("formalzc"), c.prompt ? 0 : 1);
    if (c.prompt) {
      EXPECT_EQ(world.Find("Login/Prompt")->GetInChildren<platform::Label>()->text(), c.prompt);
    }
  }
}

TEST(LoginPanelRules, RegistrationNamesTheAccount) {
  TestWorld world;
  core::HomeLogin::open_login = true;
  world.Enter("HomeLogin");
  world.Frames(1);
  world.Find("Login/Name")->Get<platform::InputField>()->SetText("勇者之心啊");
  world.Find("Login/Password")->Get<platform::InputField>()->SetText("12345");
  world.engine->Tap(world.Find("Login/Register"));
  world.http.Reply(world.http.Last("formalzc"), "1|tok9");
  world.Frames(4);
  ASSERT_EQ(world.engine->SceneName(), "AttHome");
  EXPECT_TRUE(world.Find("Prompt")->Shown());
  EXPECT_EQ(world.Find("Prompt")->GetInChildren<platform::Label>()->text(),
            "注册成功，您的账号：勇者之心啊");
  EXPECT_EQ(world.Find("Home/AccountBtn/Text")->Get<platform::Label>()->text(), "勇者之心啊");
  // Entering the home again separates the two texts: the greeting is shown once, while the account
  // name on the button is there on each visit.
  world.engine->LoadScene("AttHome");
  world.Frames(3);
  EXPECT_FALSE(world.Find("Prompt")->Shown()) << "said once";
  EXPECT_EQ(world.Find("Home/AccountBtn/Text")->Get<platform::Label>()->text(), "勇者之心啊");
}

}  // namespace
