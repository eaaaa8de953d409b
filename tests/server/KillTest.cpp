// The server binary killed with SIGKILL in the middle of a burst of credits and debits, then
// started again on the same database: every balance still equals its ledger, every redeemed
// grant is one credit row, and the restarted server serves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "Fixtures.h"
#include "Hammer.h"

namespace gstest {
namespace {

class Kill : public ::testing::TestWithParam<std::string> {
 protected:
  Service s{GetParam()};

  // Starts the server binary on the test's database; returns its pid once it listens.
  pid_t Start() {
    std::string port_file = s.dir.path() + "/port";
    std::remove(port_file.c_str());
    // Everything the child needs is made before fork: after it only exec-safe calls.
    std::string log = s.dir.path() + "/server.log";
    std::string tls = s.dir.path() + "/tls";
    std::vector<const char*> argv = {GAMESERVER_BIN,
                                     "--db",
                                     s.db_spec.c_str(),
                                     "--self-signed",
                                     tls.c_str(),
                                     "--listen",
                                     "127.0.0.1:0",
                                     "--port-file",
                                     port_file.c_str(),
                                     "--fast-hash",
                                     "--io-threads",
                                     "2",
                                     "--workers",
                                     "8",
                                     nullptr};
    pid_t pid = fork();
    if (pid == 0) {
      int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      dup2(fd, 1);
      dup2(fd, 2);
      execv(GAMESERVER_BIN, const_cast<char* const*>(argv.data()));
      _exit(127);
    }
    // Bounded wait for the port file; the server takes well under a second.
    for (int i = 0; i < 600 && port_ == 0; ++i) {
      std::ifstream in(port_file);
      if (!(in >> port_)) {
        port_ = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    EXPECT_NE(port_, 0) << "the server did not start";
    return pid;
  }
  std::string Url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/api/index/"; }

  int port_ = 0;
};

TEST_P(Kill, SigkillMidBurstKeepsEveryLedgerEqualToItsBalance) {
  const std::vector<Player> players = s.FundedGuests(5);
  std::vector<HammerAccount> accounts;
  for (const Player& p : players) accounts.push_back({p.name, p.token});
  pid_t pid = Start();
  ASSERT_NE(port_, 0);
  std::string ca = s.dir.path() + "/tls/cert.pem";
  HammerResult burst;
  std::thread clients([&] { burst = RunHammer(Url(), ca, accounts, 24, 2.0, nullptr); });
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  clients.join();
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_GT(burst.requests, 50u);  // the kill came mid-burst

  port_ = 0;
  pid = Start();
  ASSERT_NE(port_, 0);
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
  kill(pid, SIGTERM);
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, Kill, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace gstest
