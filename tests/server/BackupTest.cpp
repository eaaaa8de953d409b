// Backups taken while players spend, restored into an empty database: every ledger still sums
// to its balance and a registered player signs in with the same name and password.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Fixtures.h"

namespace gstest {
namespace {

class Backup : public ::testing::TestWithParam<std::string> {};

// Accounts whose balance differs from the sum of their ledger, in either currency.
int64_t Unbalanced(gs::DbConn& db) {
  return db
      .Exec(
          "SELECT COUNT(*) FROM accounts a WHERE a.masonry <> (SELECT COALESCE(SUM(amount), 0)"
          " FROM ledger l WHERE l.account_id = a.id AND l.currency = 'masonry') OR a.talent <>"
          " (SELECT COALESCE(SUM(amount), 0) FROM ledger l WHERE l.account_id = a.id"
          " AND l.currency = 'talent')")
      .rows[0][0]
      .Int();
}

TEST_P(Backup, TakenUnderLoadRestoresLedgersBalancesAndLogins) {
  Service live(GetParam());
  Player registered = live.Register("keeps-pw-1");
  live.Credit(registered, "masonry", 300);
  std::vector<Player> players = live.FundedGuests(3);
  std::atomic<bool> stop{false};
  std::atomic<int> debits{0};
  std::thread spender([&] {
    for (int i = 0; !stop; ++i) {
      std::string r =
          live.As(players[i % 3], "upmasonry", {{"type", "2"}, {"json", "3"}, {"masonry", "1"}});
      if (r.starts_with("1_")) ++debits;
    }
  });
  while (debits < 20) std::this_thread::yield();
  const std::string file = live.dir.path() + "/backup";
  live.db->Backup(file);
  stop = true;
  spender.join();

  Service restored(GetParam());
  restored.db->Restore(file);
  auto conn = restored.service->pool().Acquire();
  EXPECT_EQ(conn->Exec("SELECT COUNT(*) FROM accounts").rows[0][0].Int(), 4);
  EXPECT_GE(conn->Exec("SELECT COUNT(*) FROM ledger WHERE amount = -1").rows[0][0].Int(), 20);
  EXPECT_EQ(Unbalanced(*conn), 0);
  EXPECT_EQ(restored.Balance(registered, "masonry"), 300);
  auto login = Split(
      restored.Call("formallogin", {{"username", "keeps-pw-1"}, {"password", "secret-pw"}}), '|');
  ASSERT_EQ(login.size(), 4u);
  EXPECT_EQ(login[0] + "|" + login[1], "2|300");
  EXPECT_EQ(restored.Call("formallogin", {{"username", "keeps-pw-1"}, {"password", "wrong-pw"}}),
            "1");
}

INSTANTIATE_TEST_SUITE_P(Backends, Backup, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace gstest
