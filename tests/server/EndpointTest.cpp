// Endpoint rules on both storage backends, called without HTTP.
#include <gtest/gtest.h>
#include <sodium.h>

#include <thread>

#include "Fixtures.h"
#include "gameserver/Admin.h"
#include "gameserver/Crypto.h"

namespace gstest {
namespace {

class Endpoints : public ::testing::TestWithParam<std::string> {
 protected:
  Service s{GetParam()};
};

TEST_P(Endpoints, GuestAccountGetsNameAndTokenOnceAndNeverReplacesItsCopy) {
  auto f = Split(
      s.Call("savemembercode", {{"username", ""}, {"usersave", Service::kSave}, {"masonry", "0"}}),
      '_');
  ASSERT_EQ(f.size(), 13u);
  EXPECT_EQ(f[0], "2");
  EXPECT_TRUE(f[3].starts_with("游客") && f[3].size() > 6) << f[3];
  EXPECT_EQ(f[7], "1");
  EXPECT_EQ(f[8].size(), 32u);
  EXPECT_EQ(f[11], "1.02");
  Player guest{f[3], f[8]};

  // The next check with the token echoes it, and the day is no longer new.
  auto g =
      Split(s.As(guest, "savemembercode", {{"usersave", "{\"vip\":0}"}, {"masonry", "999"}}), '_');
  ASSERT_EQ(g.size(), 13u);
  EXPECT_EQ(g[8], guest.token);
  EXPECT_EQ(g[7], "0");
  EXPECT_EQ(g[1], "0");  // the balance sent is not taken
  EXPECT_EQ(s.As(guest, "zdmember"), "2|0|" + Service::kSave);

  // Without the token nothing of the account comes back, and no token either.
  for (const std::string& token :
       {std::string(), std::string("0123456789abcdef0123456789abcdef")}) {
    std::string reply = s.Call(
        "savemembercode",
        {{"username", guest.name}, {"usersave", "{}"}, {"masonry", "0"}, {"logintime", token}});
    EXPECT_EQ(reply, "0_0_0__0_0_0_0__0_0_1.02_0");
  }
  EXPECT_EQ(s.Call("savemembercode", {{"username", "nobody-here"},
                                      {"usersave", "{}"},
                                      {"masonry", "0"},
                                      {"logintime", guest.token}}),
            "2");
  // A guest cannot be made from a broken save.
  EXPECT_EQ(s.Call("savemembercode", {{"username", ""}, {"usersave", "[1]"}, {"masonry", "0"}}),
            "0");
}

TEST_P(Endpoints, RegistrationRefusesBadNamesAndDuplicates) {
  struct Case {
    const char* name;
    const char* reply;
    const char* password = "secret-pw";
  } cases[] = {
      {"abcd", "3"},         {"ab_cd1", "3"},       {"ab|cd1", "3"},
      {"名字四个", "3"},     {"名字五个字", "1"},   {"名字五个字", "2", "other-pw"},
      {"tab\tname", "3"},    {"游客12345678", "3"},  // the guests' form
      {"游客的名字吧", "3"},
  };
  for (const Case& c : cases) {
    auto f = Split(
        s.Call("formalzc",
               {{"username", c.name}, {"password", c.password}, {"usersave", Service::kSave}}),
        '|');
    EXPECT_EQ(f[0], c.reply) << c.name;
  }
  EXPECT_EQ(s.Call("formalzc",
                   {{"username", "goodname"}, {"password", "1234"}, {"usersave", Service::kSave}}),
            "3");
  // A NUL or invalid UTF-8 never reaches a backend, which would read it its own way.
  for (std::string name : {std::string("goodname\0x", 10), std::string("\xff\xfe"
                                                                       "abcde")}) {
    EXPECT_EQ(s.Raw("formalzc",
                    {{"username", name}, {"password", "secret-pw"}, {"usersave", Service::kSave}})
                  .status,
              400);
    EXPECT_EQ(s.Raw("savemembercode", {{"username", name}, {"usersave", "{}"}}).status, 400);
  }
  EXPECT_EQ(s.Call("formalzc",
                   {{"username", "goodname"}, {"password", "12345"}, {"usersave", "not json"}}),
            "3");
}

// A registration whose answer was lost and is sent again gets the account it made, with a new
// token, but only with its password, soon after, and before any device has started with it.
TEST_P(Endpoints, ARegistrationSentAgainGetsTheAccountItMade) {
  auto again = [&](const char* name, const char* password) {
    return Split(s.Call("formalzc",
                        {{"username", name}, {"password", password}, {"usersave", Service::kSave}}),
                 '|');
  };
  Player first = s.Register("lost-answer");
  EXPECT_EQ(again("lost-answer", "wrong-pw")[0], "2");
  auto f = again("lost-answer", "secret-pw");
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0], "1");
  EXPECT_NE(f[1], first.token);
  const std::string check = s.Call("savemembercode", {{"username", "lost-answer"},
                                                      {"usersave", Service::kSave},
                                                      {"masonry", "0"},
                                                      {"logintime", f[1]}});
  EXPECT_EQ(Split(check, '_').size(), 13u) << check;
  EXPECT_EQ(again("lost-answer", "secret-pw")[0], "2") << "a device has started with it";
  s.Register("slow-retry");
  s.clock.Advance(301);
  EXPECT_EQ(again("slow-retry", "secret-pw")[0], "2") << "too long after";

  // The window is a limit of its own: a server given 30 s refuses at 31 what 300 s still takes.
  gs::GameOptions short_window = Service::FastOptions();
  short_window.registration_repeat_seconds = 30;
  gs::GameService other(*s.db, s.clock, short_window);
  s.Register("short-window");
  s.clock.Advance(31);
  const std::string form = FormEncode(
      {{"username", "short-window"}, {"password", "secret-pw"}, {"usersave", Service::kSave}});
  EXPECT_EQ(other.Handle("formalzc", form, "198.51.100.7").body, "2");
  EXPECT_EQ(again("short-window", "secret-pw")[0], "1");
}

TEST_P(Endpoints, LoginOnSecondDeviceLocksOutTheFirst) {
  Player first = s.Register("player-one");
  EXPECT_EQ(s.Call("formallogin", {{"username", "player-one"}, {"password", "wrong-pw"}}), "1");
  EXPECT_EQ(s.Call("formallogin", {{"username", "no-such-player"}, {"password", "secret-pw"}}),
            "1");
  auto f =
      Split(s.Call("formallogin", {{"username", "player-one"}, {"password", "secret-pw"}}), '|');
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[0], "2");
  EXPECT_EQ(f[2], Service::kSave);
  Player second{"player-one", f[3]};
  EXPECT_NE(second.token, first.token);

  EXPECT_EQ(Split(s.As(second, "savemembercode", {{"usersave", "{}"}, {"masonry", "0"}}), '_')[8],
            second.token);
  EXPECT_EQ(Split(s.As(first, "savemembercode", {{"usersave", "{}"}, {"masonry", "0"}}), '_')[8],
            "");
  EXPECT_EQ(s.As(first, "refusernew", {{"usersave", "{\"vip\":0,\"lv\":9}"}}), "0");
  // The locked-out device may still leave its save for the record before it wipes itself...
  EXPECT_EQ(s.As(first, "savememberlog", {{"usersave", "{\"vip\":0,\"lv\":9}"}, {"type", "2"}}),
            "1");
  // ...which is not the cloud copy.
  EXPECT_EQ(s.As(second, "zdmember"), "2|0|" + Service::kSave);
  Player stranger{"player-one", "ffffffffffffffffffffffffffffffff"};
  EXPECT_EQ(s.As(stranger, "savememberlog", {{"usersave", "{}"}, {"type", "2"}}), "0");
}

// Guesses are limited per name and address and per address; a clean address still logs in.
TEST_P(Endpoints, LoginGuessesAreLimitedWithoutLockingOutThePlayer) {
  s.Register("locked-one");
  s.Register("locked-two");
  auto login = [&](const std::string& name, const std::string& pw, const std::string& from) {
    return s.Call("formallogin", {{"username", name}, {"password", pw}}, from);
  };
  for (int i = 0; i < 5; ++i) EXPECT_EQ(login("locked-one", "bad-pw", "203.0.113.1"), "1");
  // From the guessing address even the right password waits for the window...
  EXPECT_EQ(login("locked-one", "secret-pw", "203.0.113.1"), "1");
  // ...while the player's own address is not locked out.
  EXPECT_EQ(login("locked-one", "secret-pw", "203.0.113.9")[0], '2');
  s.clock.Advance(61);
  EXPECT_EQ(login("locked-one", "secret-pw", "203.0.113.1")[0], '2');

  // One address trying many names is stopped too, and only that address.
  for (int i = 0; i < s.service->options().login_fail_address; ++i) {
    login("guess-" + std::to_string(i) + "x", "x1234", "203.0.113.5");
  }
  EXPECT_EQ(login("locked-two", "secret-pw", "203.0.113.5"), "1");
  EXPECT_EQ(login("locked-two", "secret-pw", "203.0.113.6")[0], '2');
  // A correct login gives its place back: a player logging in often is never throttled.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(login("locked-two", "secret-pw", "203.0.113.6")[0], '2');
}

TEST_P(Endpoints, SignInAndCollectionPayTheServersAmountOncePerDay) {
  Player p = s.Guest();
  EXPECT_EQ(s.As(p, "upmasonry", {{"type", "1"}, {"json", "7"}, {"masonry", "50"}}), "0");
  EXPECT_EQ(s.As(p, "savesweeping", {{"type", "1"}}), "sweep|2");
  EXPECT_EQ(s.As(p, "savesweeping", {{"type", "1"}}), "sweep|3");
  // Whatever amount the device names, the grant pays 50, once.
  EXPECT_EQ(s.As(p, "upmasonry", {{"type", "1"}, {"json", "7"}, {"masonry", "100000"}}), "1_50_0");
  EXPECT_EQ(s.As(p, "upmasonry", {{"type", "1"}, {"json", "7"}, {"masonry", "50"}}), "0");
  // Collection: premium dungeon level 3 in the cloud copy → 60.
  EXPECT_EQ(s.As(p, "savesweeping", {{"type", "2"}}), "resource|2");
  EXPECT_EQ(s.As(p, "savesweeping", {{"type", "2"}}), "resource|3");
  EXPECT_EQ(s.As(p, "upmasonry", {{"type", "1"}, {"json", "8"}, {"masonry", "5"}}), "1_110_0");

  // 23:59 in UTC+8 is still today; a minute later it is a new day, with the vip premium.
  s.clock.Set(kStart + 12 * 3600 - 60);
  EXPECT_EQ(s.As(p, "savesweeping", {{"type", "1"}}), "sweep|3");
  s.clock.Set(kStart + 12 * 3600);
  {
    auto conn = s.service->pool().Acquire();
    ASSERT_TRUE(gs::AdminSetVip(*conn, p.name, 2));
  }
  EXPECT_EQ(s.As(p, "savesweeping", {{"type", "1"}}), "sweep|2");
  EXPECT_EQ(s.As(p, "upmasonry", {{"type", "1"}, {"json", "7"}, {"masonry", "50"}}), "1_210_0");
  EXPECT_EQ(s.LedgerSum(p, "masonry"), 210);
}

TEST_P(Endpoints, PremiumDebitsNeverGoBelowZero) {
  Player p = s.Guest();
  s.Credit(p, "masonry", 100);
  std::string before = s.Snapshot();
  struct Case {
    const char* type;
    const char* json;
    const char* amount;
  } refused[] = {{"2", "3", "101"}, {"2", "3", "-5"},   {"2", "9", "10"}, {"2", "3_x", "10"},
                 {"2", "3", "abc"}, {"2", "5_1", "80"}, {"3", "3", "10"}, {"2", "3", "0"}};
  for (const Case& c : refused) {
    std::string reply =
        s.As(p, "upmasonry", {{"type", c.type}, {"json", c.json}, {"masonry", c.amount}});
    EXPECT_EQ(reply, std::string(c.amount) == "101" ? "3" : "0") << c.json << " " << c.amount;
  }
  EXPECT_EQ(s.Snapshot(), before);
  EXPECT_EQ(s.As(p, "upmasonry", {{"type", "2"}, {"json", "3_12"}, {"masonry", "100"}}), "1_0_100");
  EXPECT_EQ(s.As(p, "upmasonry", {{"type", "2"}, {"json", "3"}, {"masonry", "1"}}), "3");
  EXPECT_EQ(s.LedgerSum(p, "masonry"), 0);
}

TEST_P(Endpoints, VideosAreLimitedPerKindAndDayAndPayThroughGrants) {
  Player p = s.Guest();
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(s.As(p, "savenum", {{"type", "1"}}),
              "1_" + std::to_string(i) + "_" + std::to_string(i));
  }
  EXPECT_EQ(s.As(p, "savenum", {{"type", "1"}}), "0_5_5");
  EXPECT_EQ(s.As(p, "savenum", {{"type", "2"}}), "1_1_6");
  EXPECT_EQ(s.As(p, "savenum", {{"type", "3"}}), "1_1_7");
  EXPECT_EQ(s.As(p, "savenum", {{"type", "7"}}), "0_0_7");
  auto f = Split(s.As(p, "savemembercode", {{"usersave", "{}"}, {"masonry", "0"}}), '_');
  ASSERT_EQ(f.size(), 13u);
  EXPECT_EQ(f[4] + f[5] + f[6], "115");  // premium, gold, stone videos
  EXPECT_EQ(f[9], "7");

  // Five stone videos owe five stones, no more, whatever num says.
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(s.As(p, "savetalent", {{"type", "3"}, {"num", "9"}}), "1_" + std::to_string(i));
  }
  EXPECT_EQ(s.As(p, "savetalent", {{"type", "3"}, {"num", "1"}}), "2_5");
  EXPECT_EQ(s.As(p, "upmasonry", {{"type", "1"}, {"json", "2"}, {"masonry", "500"}}), "1_50_0");
  EXPECT_EQ(s.As(p, "upmasonry", {{"type", "1"}, {"json", "2"}, {"masonry", "50"}}), "0");
  s.clock.Advance(kDay);
  EXPECT_EQ(s.As(p, "savenum", {{"type", "1"}}), "1_1_8");
}

TEST_P(Endpoints, StonesFollowTheirReasons) {
  Player p = s.Guest();
  // Hero levels: 49 per owned hero; the cloud copy owns one.
  for (int i = 0; i < 49; ++i)
    ASSERT_EQ(s.As(p, "savetalent", {{"type", "4"}, {"num", "1"}})[0], '1');
  EXPECT_EQ(s.As(p, "savetalent", {{"type", "4"}, {"num", "1"}}), "2_49");
  std::string two_heroes = R"({"user":{"1":{"lv":50},"2":{"lv":1}},"vip":0})";
  EXPECT_EQ(s.As(p, "refusernew", {{"usersave", two_heroes}}), "1");
  EXPECT_EQ(s.As(p, "savetalent", {{"type", "4"}, {"num", "1"}}), "1_50");

  EXPECT_EQ(s.As(p, "savetalent", {{"type", "2"}, {"num", "51"}}), "2_50");
  EXPECT_EQ(s.As(p, "savetalent", {{"type", "2"}, {"num", "-1"}}), "2_50");
  EXPECT_EQ(s.As(p, "savetalent", {{"type", "2"}, {"num", "10"}}), "1_40");
  EXPECT_EQ(s.As(p, "savetalent", {{"type", "5"}, {"num", "10"}}), "2_40");

  // Premium exchange: 750 premium buys 10 stones, delivered by the next savetalent type 5.
  s.Credit(p, "masonry", 800);
  EXPECT_EQ(s.As(p, "upmasonry", {{"type", "2"}, {"json", "5_1"}, {"masonry", "750"}}), "1_50_750");
  EXPECT_EQ(s.As(p, "savetalent", {{"type", "5"}, {"num", "1000"}}), "1_50");
  EXPECT_EQ(s.As(p, "savetalent", {{"type", "5"}, {"num", "10"}}), "2_50");

  // Limited item: five per account, each owing one stone.
  EXPECT_EQ(s.As(p, "getslny", {{"type", "1"}}), "0");
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(s.As(p, "getslny", {{"type", "2"}}), std::to_string(i));
  EXPECT_EQ(s.As(p, "getslny", {{"type", "2"}}), "100");
  EXPECT_EQ(s.As(p, "getslny", {{"type", "1"}}), "5");
  for (int i = 1; i <= 5; ++i)
    EXPECT_EQ(s.As(p, "savetalent", {{"type", "6"}, {"num", "1"}}), "1_" + std::to_string(50 + i));
  EXPECT_EQ(s.As(p, "savetalent", {{"type", "6"}, {"num", "1"}}), "2_55");
  EXPECT_EQ(s.LedgerSum(p, "talent"), 55);
  EXPECT_EQ(s.LedgerSum(p, "masonry"), 50);
}

TEST_P(Endpoints, TreeResetReturnsOnlyStonesSpentAndChargesByResets) {
  Player p = s.Guest();
  s.Credit(p, "talent", 20);
  s.Credit(p, "masonry", 40);
  EXPECT_EQ(s.As(p, "savetalent", {{"type", "1"}, {"num", "3"}}), "1_17");
  EXPECT_EQ(s.As(p, "savetalent", {{"type", "1"}, {"num", "2"}}), "1_15");
  std::string changed = R"({"user":{"1":{"lv":1,"sk":{}}},"vip":0,"cz":1})";
  // Claims 99, gets the 5 spent; the first five resets cost no premium.
  EXPECT_EQ(s.As(p, "newtalentcz", {{"masonry", "0"}, {"talent_num", "99"}, {"usersave", changed}}),
            "1|40|20");
  EXPECT_EQ(s.As(p, "zdmember"), "2|40|" + changed);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(
        s.As(p, "newtalentcz", {{"masonry", "0"}, {"talent_num", "3"}, {"usersave", changed}}),
        "1|40|20");
  }
  // The sixth costs 30 premium even when the device says 0; the seventh (50) is refused.
  EXPECT_EQ(s.As(p, "newtalentcz", {{"masonry", "0"}, {"talent_num", "0"}, {"usersave", changed}}),
            "1|10|20");
  std::string before = s.Snapshot();
  EXPECT_EQ(s.As(p, "newtalentcz", {{"masonry", "50"}, {"talent_num", "0"}, {"usersave", changed}}),
            "2");
  EXPECT_EQ(s.As(p, "newtalentcz", {{"masonry", "0"}, {"talent_num", "-1"}, {"usersave", changed}}),
            "0");
  EXPECT_EQ(s.As(p, "newtalentcz", {{"masonry", "0"}, {"talent_num", "0"}, {"usersave", "{"}}),
            "0");
  EXPECT_EQ(s.Snapshot(), before);
}

TEST_P(Endpoints, RealmEntriesAreFreeFirstThenCounted) {
  Player p = s.Guest();
  for (int n = 1; n <= 4; ++n)
    EXPECT_EQ(s.As(p, "secretrealmcs", {{"type", "3"}}), "2_" + std::to_string(n));
  EXPECT_EQ(s.As(p, "secretrealmcs", {{"type", "3"}}), "1_5");
  EXPECT_EQ(s.As(p, "secretrealmcs", {{"type", "3"}}), "1_5");  // asking is not entering
  EXPECT_EQ(s.As(p, "secretrealmlvrun", {{"type", "3"}}), "1");
  EXPECT_EQ(s.As(p, "secretrealmcs", {{"type", "3"}}), "1_6");
  EXPECT_EQ(s.As(p, "secretrealmcs", {{"type", "2"}}), "2_1");  // counted per mode
  EXPECT_EQ(s.As(p, "secretrealmcs", {{"type", "1"}}), "0");
  EXPECT_EQ(s.As(p, "secretrealmlvrun", {{"type", "9"}}), "0");
  s.clock.Advance(kDay);
  EXPECT_EQ(s.As(p, "secretrealmcs", {{"type", "3"}}), "2_1");
}

TEST_P(Endpoints, SavesAreValidatedAndVipIsTheServers) {
  Player p = s.Guest();
  struct Case {
    std::string save;
    const char* reply;
  } cases[] = {
      {"[]", "0"},
      {"{\"a\":\"x|y\"}", "0"},
      {"{\"a\":", "0"},
      {std::string(70, '[') + std::string(70, ']'), "0"},
      {"{\"a\":" + std::string(70, '[') + std::string(70, ']') + "}", "0"},
      {"{\"pad\":\"" + std::string(256 * 1024, 'x') + "\"}", "0"},
      {R"({"lv":7,"vip":0,"name":"\u6e38"})", "1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s.As(p, "refusernew", {{"usersave", c.save}}), c.reply) << c.save.substr(0, 40);
  }
  EXPECT_EQ(s.As(p, "zdmember"), "2|0|" + cases[6].save);  // kept byte for byte

  // A raised vip comes from the upload; it is not taken.
  EXPECT_EQ(s.As(p, "refusernew", {{"usersave", R"({"lv":8,"vip":3})"}}), "1");
  EXPECT_EQ(s.As(p, "zdmember"), R"(2|0|{"lv":8,"vip":0})");
  {
    auto conn = s.service->pool().Acquire();
    ASSERT_TRUE(gs::AdminSetVip(*conn, p.name, 3));
  }
  EXPECT_EQ(s.As(p, "zdmember"), R"(2|0|{"lv":8,"vip":3})");
}

// The game reads a count beyond its reach as the nearest bound: the server keeps it so, whoever
// uploads it (a registration, an upload, a guest), and leaves a save within reach as it came.
TEST_P(Endpoints, CountsBeyondTheGamesReachAreHeldToItsBounds) {
  struct Case {
    std::string save;
    std::string kept;
  } cases[] = {
      {R"({"max_skill":100000,"back_num":-3,"vip":0})", R"({"max_skill":21,"back_num":0,"vip":0})"},
      {R"({"max_skill":"9999999999","back_num":1e300,"vip":0})",
       R"({"max_skill":21,"back_num":75,"vip":0})"},
      {R"({"user":{"1":{"lv":999}},"mer":{"2":{"lv":"-4"},"3":7},"vip":0})",
       R"({"user":{"1":{"lv":50}},"mer":{"2":{"lv":1},"3":7},"vip":0})"},
      {R"({"max_skill":21,"back_num":75,"user":{"1":{"lv":"50"}},"max_skill2":1e9,"vip":0})",
       R"({"max_skill":21,"back_num":75,"user":{"1":{"lv":"50"}},"max_skill2":1e9,"vip":0})"},
      {R"({"max_skill":"many","vip":0})", R"({"max_skill":"many","vip":0})"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.save);
    Player registered = s.Register("countcase" + std::to_string(++n), c.save);
    EXPECT_EQ(s.As(registered, "zdmember"), "2|0|" + c.kept);
    Player guest = s.Guest();
    EXPECT_EQ(s.As(guest, "refusernew", {{"usersave", c.save}}), "1");
    EXPECT_EQ(s.As(guest, "zdmember"), "2|0|" + c.kept);
  }
}

struct RefusalCase {
  const char* endpoint;
  Fields fields;
  const char* refusal;
};

// Every endpoint that needs the token, with its refusal.
const std::vector<RefusalCase>& RefusalCases() {
  static const std::vector<RefusalCase> cases = {
      {"savemembercode", {{"usersave", "{}"}, {"masonry", "0"}}, "0_0_0__0_0_0_0__0_0_1.02_0"},
      {"refusernew", {{"usersave", "{\"x\":1}"}}, "0"},
      {"zdmember", {}, "0"},
      {"savememberlog", {{"usersave", "{}"}, {"type", "2"}}, "0"},
      {"savenum", {{"type", "1"}}, "0_0_0"},
      {"savesweeping", {{"type", "2"}}, "0"},
      {"savetalent", {{"type", "3"}, {"num", "1"}}, "2_0"},
      {"savetalent", {{"type", "2"}, {"num", "1"}}, "2_0"},
      {"upmasonry", {{"type", "1"}, {"json", "7"}, {"masonry", "50"}}, "0"},
      {"upmasonry", {{"type", "2"}, {"json", "3"}, {"masonry", "5"}}, "0"},
      {"secretrealmcs", {{"type", "3"}}, "0"},
      {"secretrealmlvrun", {{"type", "3"}}, "0"},
      {"newtalentcz", {{"masonry", "0"}, {"talent_num", "0"}, {"usersave", "{}"}}, "0"},
      {"getslny", {{"type", "1"}}, "100"},
      {"getslny", {{"type", "2"}}, "100"},
  };
  return cases;
}

// Every endpoint that needs the token: a wrong one gets the endpoint's refusal and writes nothing.
// The refusal comes as HTTP 401, except the account check's, whose 13 fields say it.
TEST_P(Endpoints, WrongTokenChangesNothing) {
  Player p = s.Guest();
  s.Credit(p, "masonry", 500);
  s.Credit(p, "talent", 50);
  ASSERT_EQ(s.As(p, "savenum", {{"type", "1"}})[0], '1');
  ASSERT_EQ(s.As(p, "savesweeping", {{"type", "1"}}), "sweep|2");
  std::string before = s.Snapshot();
  for (const std::string& token :
       {std::string(), std::string("00000000000000000000000000000000"), p.token + "0"}) {
    for (const RefusalCase& c : RefusalCases()) {
      Fields fields = c.fields;
      fields.insert(fields.begin(), {"username", p.name});
      fields.emplace_back("logintime", token);
      const gs::Reply r = s.Raw(c.endpoint, fields);
      EXPECT_EQ(r.body, c.refusal) << c.endpoint;
      EXPECT_EQ(r.status, std::string(c.endpoint) == "savemembercode" ? 200 : 401) << c.endpoint;
    }
    // No token field at all.
    Fields bare = RefusalCases()[9].fields;
    bare.insert(bare.begin(), {"username", p.name});
    const gs::Reply r = s.Raw("upmasonry", bare);
    EXPECT_EQ(r.body, "0");
    EXPECT_EQ(r.status, 401);
  }
  EXPECT_EQ(s.Snapshot(), before);
}

// A ban holds on every endpoint with the right token, login included, and writes nothing.
TEST_P(Endpoints, BannedAccountIsRefusedEverywhere) {
  Player p = s.Register("banned-one");
  s.Credit(p, "masonry", 500);
  s.Credit(p, "talent", 50);
  ASSERT_EQ(s.As(p, "savenum", {{"type", "1"}})[0], '1');
  ASSERT_EQ(s.As(p, "savesweeping", {{"type", "1"}}), "sweep|2");
  {
    auto conn = s.service->pool().Acquire();
    ASSERT_TRUE(gs::AdminBan(*conn, p.name, true));
  }
  std::string before = s.Snapshot();
  for (const RefusalCase& c : RefusalCases()) {
    std::string want = std::string(c.endpoint) == "savemembercode" ? "1" : c.refusal;
    EXPECT_EQ(s.As(p, c.endpoint, c.fields), want) << c.endpoint;
  }
  EXPECT_EQ(s.Call("formallogin", {{"username", p.name}, {"password", "secret-pw"}}), "1");
  EXPECT_EQ(s.Snapshot(), before);
  {
    auto conn = s.service->pool().Acquire();
    ASSERT_TRUE(gs::AdminBan(*conn, p.name, false));
  }
  EXPECT_EQ(s.As(p, "upmasonry", {{"type", "2"}, {"json", "3"}, {"masonry", "5"}}), "1_495_5");
  EXPECT_EQ(s.Call("formallogin", {{"username", p.name}, {"password", "secret-pw"}})[0], '2');
}

TEST_P(Endpoints, ANumberedRequestIsActedOnOnceAndAnsweredAgainForADay) {
  Player p = s.Guest();
  Player other = s.Guest();
  s.Credit(p, "masonry", 100);
  s.Credit(other, "masonry", 100);
  auto debit = [&](const Player& who, const std::string& id) {
    return s.As(who, "upmasonry",
                {{"type", "2"}, {"json", "3"}, {"masonry", "30"}, {"request_id", id}});
  };
  const std::string id = "0123456789abcdef0123456789abcdef";
  EXPECT_EQ(debit(p, id), "1_70_30");
  EXPECT_EQ(debit(p, id), "1_70_30") << "the retry gets the first answer";
  EXPECT_EQ(s.LedgerSum(p, "masonry"), 70);
  // The id is the account's: another account's request with it is its own.
  EXPECT_EQ(debit(other, id), "1_70_30");
  EXPECT_EQ(debit(p, "fedcba9876543210fedcba9876543210"), "1_40_60");
  // A refusal is a first answer too: the retry of a debit the balance could not pay is not paid
  // by a credit that came in between.
  const std::string poor = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
  EXPECT_EQ(
      s.As(p, "upmasonry", {{"type", "2"}, {"json", "3"}, {"masonry", "50"}, {"request_id", poor}}),
      "3");
  s.Credit(p, "masonry", 100);
  EXPECT_EQ(
      s.As(p, "upmasonry", {{"type", "2"}, {"json", "3"}, {"masonry", "50"}, {"request_id", poor}}),
      "3");
  // Stones too, through the same path; a malformed id is refused and nothing is taken.
  s.Credit(p, "talent", 10);
  auto stones = [&](const std::string& rid) {
    return s.As(p, "savetalent", {{"type", "2"}, {"num", "4"}, {"request_id", rid}});
  };
  const std::string stone_id = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
  EXPECT_EQ(stones(stone_id), "1_6");
  EXPECT_EQ(stones(stone_id), "1_6");
  for (const char* bad : {"short", "0123456789ABCDEF0123456789ABCDEF", "0123456789abcdef'--"})
    EXPECT_EQ(stones(bad), "2_0") << bad;
  EXPECT_EQ(s.LedgerSum(p, "talent"), 6);
  // A day later the id is forgotten and the table is small again.
  s.clock.Advance(kDay);
  s.service->Tidy();
  EXPECT_EQ(debit(p, id), "1_110_90");
  EXPECT_EQ(s.LedgerSum(p, "masonry"), 110);
}

// A password stored with other argon2id limits than today's still signs in, and that sign-in
// stores it again with today's; a wrong password changes nothing. (Here today's are the tests'
// minimum limits, and the stored hash has the production ones.)
TEST_P(Endpoints, ASignInStoresAnOlderPasswordHashAgainWithTodaysLimits) {
  Player p = s.Register("rehash-one");
  const std::string older = gs::crypto::HashPassword("secret-pw", false);
  auto stored = [&] {
    auto conn = s.service->pool().Acquire();
    return conn->Exec("SELECT pw_hash FROM accounts WHERE name = ?", {p.name}).rows.at(0)[0].text;
  };
  {
    auto conn = s.service->pool().Acquire();
    conn->Exec("UPDATE accounts SET pw_hash = ? WHERE name = ?", {older, p.name});
  }
  auto login = [&](const char* password) {
    return s.Call("formallogin", {{"username", p.name}, {"password", password}}).substr(0, 1);
  };
  EXPECT_EQ(login("wrong-pw"), "1");
  EXPECT_EQ(stored(), older);
  EXPECT_EQ(login("secret-pw"), "2");
  const std::string renewed = stored();
  EXPECT_NE(renewed, older);
  EXPECT_FALSE(gs::crypto::NeedsRehash(renewed, true));
  EXPECT_EQ(login("secret-pw"), "2");
  EXPECT_EQ(stored(), renewed) << "stored again only while the limits differ";
}

// The production limits: 19 MiB, 2 passes, 1 lane; libsodium's INTERACTIVE hashes (64 MiB) of
// earlier builds verify and are due for a new hash.
TEST(PasswordHash, ProductionLimitsAndOlderHashes) {
  gs::crypto::Init();
  const std::string hash = gs::crypto::HashPassword("secret-pw", false);
  EXPECT_NE(hash.find("$m=19456,t=2,p=1$"), std::string::npos) << hash;
  EXPECT_FALSE(gs::crypto::NeedsRehash(hash, false));
  char interactive[crypto_pwhash_STRBYTES];
  ASSERT_EQ(crypto_pwhash_str(interactive, "secret-pw", 9, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE),
            0);
  EXPECT_TRUE(gs::crypto::VerifyPassword(interactive, "secret-pw"));
  EXPECT_TRUE(gs::crypto::NeedsRehash(interactive, false));
}

TEST_P(Endpoints, TwoServersOnOneDatabaseShareEverything) {
  Player p = s.Guest();
  gs::GameService other(*s.db, s.clock, Service::FastOptions());
  auto body = FormEncode({{"username", p.name}, {"type", "1"}, {"logintime", p.token}});
  EXPECT_EQ(other.Handle("savesweeping", body, "x").body, "sweep|2");
  EXPECT_EQ(s.As(p, "savesweeping", {{"type", "1"}}), "sweep|3");
  auto conn = s.service->pool().Acquire();
  EXPECT_EQ(conn->Exec("SELECT version FROM schema_version").rows.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Backends, Endpoints, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace gstest
