// The server binary killed with SIGKILL in the middle of a burst of credits and debits, then
// started again on the same database: every balance still equals its ledger, every redeemed
// grant is one credit row, and the restarted server serves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>
#include <vector>

#include "Fixtures.h"
#include "Hammer.h"

namespace gstest {
namespace {

class Kill : public ::testing::TestWithParam<std::string> {
 protected:
  Service s{GetParam()};
  ServerProcess server{s.dir.path()};
  std::string Url() const { return server.url("/api/index/"); }
};

TEST_P(Kill, SigkillMidBurstKeepsEveryLedgerEqualToItsBalance) {
  const std::vector<Player> players = s.FundedGuests(5);
  std::vector<HammerAccount> accounts;
  for (const Player& p : players) accounts.push_back({p.name, p.token});
  ASSERT_TRUE(server.Start(server.TestFlags(s.db_spec))) << server.log();
  std::string ca = server.ca();
  HammerResult burst;
  std::thread clients([&] { burst = RunHammer(Url(), ca, accounts, 24, 2.0, nullptr); });
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  int status = server.Stop(SIGKILL);
  clients.join();
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_GT(burst.requests, 50u);  // the kill came mid-burst

  ASSERT_TRUE(server.Start(server.TestFlags(s.db_spec))) << server.log();
  for (size_t i = 0; i < players.size(); ++i) {
    EXPECT_EQ(s.Balance(players[i], "masonry"), s.LedgerSum(players[i], "masonry")) << i;
    EXPECT_EQ(s.Balance(players[i], "talent"), s.LedgerSum(players[i], "talent")) << i;
  }
  auto conn = s.service->pool().Acquire();
  auto grants = conn->Exec("SELECT COUNT(*) FROM pending_grants WHERE redeemed_at IS NOT NULL");
  auto credits = conn->Exec("SELECT COUNT(*) FROM ledger WHERE amount > 0 AND endpoint <> 'admin'");
  EXPECT_EQ(grants.rows[0][0].Int(), credits.rows[0][0].Int());
  Client c(ca);
  HttpResult r = c.Post(Url() + "upmasonry", FormEncode({{"username", players[0].name},
                                                         {"type", "2"},
                                                         {"json", "3"},
                                                         {"masonry", "1"},
                                                         {"logintime", players[0].token}}));
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(r.body.starts_with("1_") || r.body == "3") << r.body;
  status = server.Stop(SIGTERM);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, Kill, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace gstest
