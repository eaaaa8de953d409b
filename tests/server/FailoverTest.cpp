// A PostgreSQL connection lost in the middle of a request: retried on a fresh connection only
// where the request provably did not commit, and never applied twice.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Fixtures.h"
#include "gameserver/Metrics.h"

namespace gstest {
namespace {

TEST(Retry, OnlyWhatProvablyDidNotCommitRunsAgain) {
  struct Case {
    bool in_doubt, committed_before, numbered, retry;
  } cases[] = {
      {false, false, false, true},  // lost before COMMIT: rolled back by the server
      {false, false, true, true},
      {true, false, true, true},    // the kept answer repeats a commit that happened
      {true, false, false, false},  // might have committed, nothing to tell: answered 500
      {false, true, false, false},  // an earlier transaction of the request committed
      {false, true, true, false},
      {true, true, true, false},
  };
  for (const Case& c : cases) {
    gs::DbLost lost("gone", c.in_doubt);
    EXPECT_EQ(gs::MayRetry(lost, c.committed_before, c.numbered), c.retry)
        << c.in_doubt << c.committed_before << c.numbered;
  }
}

double Retries() {
  return MetricSample(gs::Metrics::Get().Text(), "gameserver_db_retries_total");
}

// The service's backends terminated by pg_terminate_backend from a connection of the test's own.
class PgTerminate : public ::testing::Test {
 protected:
  Service s{"postgres"};
  std::unique_ptr<gs::Database> admin_db = gs::Database::Open(s.db_spec);
  std::unique_ptr<gs::DbConn> admin = admin_db->Connect();
  std::unique_ptr<gs::DbConn> locker = admin_db->Connect();
  int64_t locker_pid = locker->Exec("SELECT pg_backend_pid()").rows[0][0].Int();

  // The service's backends on the test database, or only those waiting on a lock.
  int64_t Terminate(bool waiting_only) {
    auto res =
        admin->Exec(std::string("SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity"
                                " WHERE datname = current_database()"
                                " AND pid <> pg_backend_pid() AND pid <> ?") +
                        (waiting_only ? " AND wait_event_type = 'Lock'" : ""),
                    {locker_pid});
    return res.rows[0][0].Int();
  }
};

TEST_F(PgTerminate, DebitKilledMidRequestIsAppliedOnceOnAFreshConnection) {
  Player p = s.Guest();
  s.Credit(p, "masonry", 100);
  struct Case {
    const char* what;
    bool mid_request;  // else the pool's idle connections are killed between requests
    const char* request_id;
  } cases[] = {
      {"idle connections", false, ""},
      {"waiting on the account's row lock", true, ""},
      {"numbered, waiting on the row lock", true, "0123456789abcdef0123"},
  };
  int64_t balance = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double retries = Retries();
    Fields f = {{"type", "2"}, {"json", "3"}, {"masonry", "10"}};
    if (*c.request_id) f.emplace_back("request_id", c.request_id);
    std::string reply;
    if (!c.mid_request) {
      s.As(p, "savenum", {{"type", "3"}});  // a connection in the pool
      EXPECT_GE(Terminate(false), 1);
      reply = s.As(p, "upmasonry", f);
    } else {
      locker->Begin(true);
      locker->Exec("SELECT id FROM accounts WHERE name = ? FOR UPDATE", {p.name});
      std::thread request([&] { reply = s.As(p, "upmasonry", f); });
      int64_t killed = 0;
      for (int i = 0; i < 200 && killed == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        killed = Terminate(true);
      }
      EXPECT_EQ(killed, 1);
      locker->Rollback();
      request.join();
    }
    balance -= 10;
    EXPECT_EQ(reply, "1_" + std::to_string(balance) + "_" + std::to_string(100 - balance));
    EXPECT_GE(Retries(), retries + 1);
  }
  EXPECT_EQ(s.Balance(p, "masonry"), balance);
  EXPECT_EQ(s.LedgerSum(p, "masonry"), balance);
  // The numbered request asked again gets its first answer and changes nothing.
  EXPECT_EQ(
      s.As(p, "upmasonry",
           {{"type", "2"}, {"json", "3"}, {"masonry", "10"}, {"request_id", cases[2].request_id}}),
      "1_" + std::to_string(balance) + "_" + std::to_string(100 - balance));
  EXPECT_EQ(s.Balance(p, "masonry"), balance);
}

}  // namespace
}  // namespace gstest
