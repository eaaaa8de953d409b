// The real stack: libcurl over HTTPS to the server on loopback, on both backends.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "Fixtures.h"
#include "Hammer.h"

namespace gstest {
namespace {

class Https : public ::testing::TestWithParam<std::string> {
 protected:
  // Must stay declared before device: members are built in declaration order, and device needs
  // s.ca().
  HttpsService s{GetParam()};
  Client device{s.ca()};

  std::string Post(const std::string& endpoint, const Fields& f, Client* via = nullptr,
                   long status = 200) {
    HttpResult r = (via ? via : &device)->Post(s.url(endpoint), FormEncode(f));
    EXPECT_FALSE(r.transport_error) << endpoint;
    EXPECT_EQ(r.status, status) << endpoint;
    return r.body;
  }
  std::string Check(const Player& p, Client* via = nullptr) {
    return Post("savemembercode",
                {{"username", p.name},
                 {"usersave", Service::kSave},
                 {"masonry", "0"},
                 {"logintime", p.token}},
                via);
  }
};

TEST_P(Https, GuestThenRegisterAndLoginElsewhereLocksOutTheFirstDevice) {
  // An empty username with no logintime creates a guest; its name comes back in field 3 and its
  // token in field 8.
  auto g = Split(
      Post("savemembercode", {{"username", ""}, {"usersave", Service::kSave}, {"masonry", "0"}}),
      '_');
  ASSERT_EQ(g.size(), 13u);
  Player guest{g[3], g[8]};
  EXPECT_EQ(Split(Check(guest), '_')[8], guest.token);

  auto z = Split(
      Post("formalzc",
           {{"username", "device-one"}, {"password", "pass-word"}, {"usersave", Service::kSave}}),
      '|');
  ASSERT_EQ(z.size(), 2u);
  Player first{"device-one", z[1]};
  EXPECT_EQ(Split(Check(first), '_')[8], first.token);

  Client phone2(s.ca());
  auto l = Split(
      Post("formallogin", {{"username", "device-one"}, {"password", "pass-word"}}, &phone2), '|');
  ASSERT_EQ(l.size(), 4u);
  Player second{"device-one", l[3]};
  EXPECT_EQ(Split(Check(second, &phone2), '_')[8], second.token);
  // The first device's check still gets a full 13-field reply after the second login. Only the
  // token in field 8 tells it that it has been displaced.
  auto locked = Split(Check(first), '_');
  ASSERT_EQ(locked.size(), 13u);
  EXPECT_NE(locked[8], first.token);  // the client's comparison fails: logged in elsewhere
  EXPECT_NE(locked[0], "2");
  EXPECT_EQ(Post("savememberlog", {{"username", first.name},
                                   {"usersave", Service::kSave},
                                   {"type", "2"},
                                   {"logintime", first.token}}),
            "1");
}

TEST_P(Https, OverdraftAndWrongTokenChangeNothingAndSignInPaysOncePerDay) {
  Player p = s.Guest();
  s.Credit(p, "masonry", 30);
  auto debit = [&](const Player& who, int amount, long status = 200) {
    return Post("upmasonry",
                {{"username", who.name},
                 {"type", "2"},
                 {"json", "6_3"},
                 {"masonry", std::to_string(amount)},
                 {"logintime", who.token}},
                nullptr, status);
  };
  std::string before = s.Snapshot();
  EXPECT_EQ(debit(p, 31), "3");
  // A refused token says so by its status, as the same "0" may also mean a spent grant.
  EXPECT_EQ(debit({p.name, "deadbeefdeadbeefdeadbeefdeadbeef"}, 5, 401), "0");
  EXPECT_EQ(
      Post("refusernew", {{"username", p.name}, {"usersave", "{\"lv\":99}"}, {"logintime", "x"}},
           nullptr, 401),
      "0");
  EXPECT_EQ(s.Snapshot(), before);
  EXPECT_EQ(debit(p, 30), "1_0_30");

  auto sign_in = [&] {
    std::string r =
        Post("savesweeping", {{"username", p.name}, {"type", "1"}, {"logintime", p.token}});
    if (r == "sweep|2") {
      EXPECT_EQ(Post("upmasonry", {{"username", p.name},
                                   {"type", "1"},
                                   {"json", "7"},
                                   {"masonry", "50"},
                                   {"logintime", p.token}})
                    .substr(0, 2),
                "1_");
    }
    return r;
  };
  EXPECT_EQ(sign_in(), "sweep|2");
  EXPECT_EQ(sign_in(), "sweep|3");
  s.clock.Advance(kDay);
  EXPECT_EQ(sign_in(), "sweep|2");
  EXPECT_EQ(s.Balance(p, "masonry"), 100);
  EXPECT_EQ(s.LedgerSum(p, "masonry"), 100);
}

TEST_P(Https, GarbageAndOversizedRequestsAreRefusedAndTheServerLivesOn) {
  Player p = s.Guest();
  // 614400 bytes. The server has to answer with 413 rather than just drop the connection, which
  // would show up as a transport error.
  HttpResult big = device.Post(s.url("refusernew"), std::string(600 * 1024, 'a'));
  EXPECT_FALSE(big.transport_error);
  EXPECT_EQ(big.status, 413);
  Client c(s.ca());
  EXPECT_EQ(c.Post(s.url("refusernew"), "username=%zz").status, 400);
  EXPECT_EQ(c.Post(s.url("refusernew"), "a=1&a=2").status, 400);
  EXPECT_EQ(c.Post(s.url("nosuchendpoint"), "a=1").status, 404);
  EXPECT_EQ(c.Get(s.url("zdmember")).status, 405);

  // The fixed seed and plain modulo, instead of a library distribution, give the same bodies on
  // every run, so a failure can be repeated.
  std::mt19937 rng(7);
  const char* endpoints[] = {"savemembercode", "upmasonry", "savetalent", "formallogin",
                             "refusernew"};
  for (int i = 0; i < 200; ++i) {
    std::string body(rng() % 300, '\0');
    // The literal holds 12 characters plus its terminating NUL, so index 12 is valid and puts zero
    // bytes into the bodies too.
    for (char& ch : body) ch = "a=&%+0_|1\xff{}"[rng() % 13];
    HttpResult r = c.Post(s.url(endpoints[i % 5]), body);
    ASSERT_FALSE(r.transport_error);
    // Random bytes may happen to form a valid form body, so 200 is as acceptable as 400; a 5xx
    // status is not.
    EXPECT_TRUE(r.status == 200 || r.status == 400) << r.status << " for " << body;
  }

  // A request line no HTTP parser accepts, straight over TLS.
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_load_verify_locations(ctx, s.ca().c_str(), nullptr);
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(s.http->port());
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, fd);
  ASSERT_EQ(SSL_connect(ssl), 1);
  std::string junk = "\x01\x02 garbage \xff\r\n\r\n";
  SSL_write(ssl, junk.data(), static_cast<int>(junk.size()));
  // Zero-filled and read one byte short, so buf stays a terminated string even if the read fails.
  char buf[256] = {};
  int n = SSL_read(ssl, buf, sizeof buf - 1);
  EXPECT_GT(n, 0);
  EXPECT_TRUE(std::string(buf).starts_with("HTTP/1.1 400")) << buf;
  SSL_free(ssl);
  close(fd);
  SSL_CTX_free(ctx);

  // The token issued before the garbage must still be accepted, which shows the server kept both
  // running and its state.
  EXPECT_EQ(Split(Check(p), '_')[8], p.token);
}

// 50 clients crediting and debiting five accounts through two servers on one database, each
// with its own connections and writer as two processes would have: only refusals, and every
// ledger adds up to its balance and to what the clients were told.
TEST_P(Https, ConcurrentCreditsAndDebitsKeepTheLedgerExact) {
  const std::vector<Player> players = s.FundedGuests(5);
  std::vector<HammerAccount> accounts;
  for (const Player& p : players) accounts.push_back({p.name, p.token});
  double seconds = 4;
  if (const char* env = std::getenv("SERVER_HAMMER_SECONDS")) seconds = std::atof(env);
  // The second server has its own database handle and service but shares the database and the
  // clock with the first.
  auto other_db = gs::Database::Open(s.db_spec);
  gs::GameService other(*other_db, s.clock, Service::FastOptions());
  auto other_http = ServeHttps(other, s.dir.path() + "/tls");
  std::string other_url = "https://127.0.0.1:" + std::to_string(other_http->port()) + "/api/index/";
  HammerResult o;
  // Only the other run receives the clock pointer; this one gets nullptr. The thread writes o, so
  // o may be read only after join.
  std::thread second([&] { o = RunHammer(other_url, s.ca(), accounts, 25, seconds, nullptr); });
  HammerResult r = RunHammer(s.url(""), s.ca(), accounts, 25, seconds, &s.clock);
  second.join();
  other_http->Stop();
  EXPECT_GT(o.requests, 100u);
  // Checked before merging because the totals below add up o's error count but don't carry over
  // its first_error text.
  EXPECT_EQ(o.errors, 0u) << o.first_error;
  r.requests += o.requests;
  r.refusals += o.refusals;
  r.errors += o.errors;
  // Accounts were built in the order of players, so index i means the same account in both
  // results.
  for (size_t i = 0; i < players.size(); ++i) {
    r.masonry_credits[i] += o.masonry_credits[i];
    r.masonry_debits[i] += o.masonry_debits[i];
    r.talent_credits[i] += o.talent_credits[i];
    r.talent_debits[i] += o.talent_debits[i];
  }
  EXPECT_EQ(r.errors, 0u) << r.first_error;
  EXPECT_GT(r.requests, 200u);
  for (size_t i = 0; i < players.size(); ++i) {
    int64_t m = s.Balance(players[i], "masonry");
    int64_t t = s.Balance(players[i], "talent");
    EXPECT_GE(m, 0);
    EXPECT_EQ(m, s.LedgerSum(players[i], "masonry"));
    EXPECT_EQ(t, s.LedgerSum(players[i], "talent"));
    // 2000 and 100 are the opening balances. With 500 credited and 300 debited, for example,
    // masonry must end at 2200; a lost update or a credit applied twice breaks the equality.
    EXPECT_EQ(m, 2000 + r.masonry_credits[i] - r.masonry_debits[i]) << i;
    EXPECT_EQ(t, 100 + r.talent_credits[i] - r.talent_debits[i]) << i;
  }
  auto conn = s.service->pool().Acquire();
  auto grants = conn->Exec("SELECT COUNT(*) FROM pending_grants WHERE redeemed_at IS NOT NULL");
  // With 'admin' rows left out, the number of positive ledger rows must equal the number of
  // redeemed grants. A grant paid out twice would leave more credits than grants.
  auto credits = conn->Exec("SELECT COUNT(*) FROM ledger WHERE amount > 0 AND endpoint <> 'admin'");
  EXPECT_EQ(grants.rows[0][0].Int(), credits.rows[0][0].Int());
  std::printf("hammer: %lu requests, %lu refusals in %.0f s\n",
              static_cast<unsigned long>(r.requests), static_cast<unsigned long>(r.refusals),
              seconds);
}

// The lambda puts the backend's name into the test name in place of an index.
INSTANTIATE_TEST_SUITE_P(Backends, Https, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace gstest
