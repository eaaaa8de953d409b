// Writes sent later (with the next read or the COMMIT): they keep their order, stand or fall
// with their transaction, and a failed one leaves the connection ready for the next request.
#include <gtest/gtest.h>

#include "Fixtures.h"

namespace gstest {
namespace {

class DeferredWrites : public ::testing::TestWithParam<std::string> {
 protected:
  DeferredWrites() : db(gs::Database::Open(NewBackend(GetParam(), dir))), conn(db->Connect()) {
    conn->ExecScript("CREATE TABLE t (k INTEGER PRIMARY KEY, v INTEGER NOT NULL CHECK (v >= 0))");
  }
  int64_t Count() { return conn->Exec("SELECT COUNT(*) FROM t").rows[0][0].Int(); }

  TempDir dir;
  std::unique_ptr<gs::Database> db;
  std::unique_ptr<gs::DbConn> conn;
};

TEST_P(DeferredWrites, ReadsSeeThemAndTheirTransactionDecidesTheirFate) {
  {
    gs::Transaction tx(*conn, true);
    conn->ExecLater("INSERT INTO t (k, v) VALUES (?, ?)", {int64_t{1}, int64_t{5}});
    conn->ExecLater("UPDATE t SET v = v + 1 WHERE k = ?", {int64_t{1}});
    EXPECT_EQ(conn->Exec("SELECT v FROM t WHERE k = ?", {int64_t{1}}).rows.at(0)[0].Int(), 6);
    conn->ExecLater("INSERT INTO t (k, v) VALUES (?, ?)", {int64_t{2}, int64_t{0}});
    tx.Commit();
  }
  EXPECT_EQ(Count(), 2);

  {
    gs::Transaction tx(*conn, true);
    conn->ExecLater("INSERT INTO t (k, v) VALUES (?, ?)", {int64_t{3}, int64_t{1}});
  }  // rolled back
  EXPECT_EQ(Count(), 2);

  // A failing write (sent with the COMMIT on PostgreSQL): nothing of its transaction stays, and the
  // connection takes the next transaction as if nothing had happened.
  uint64_t commits = conn->commits();
  auto failing = [&] {
    gs::Transaction tx(*conn, true);
    conn->ExecLater("INSERT INTO t (k, v) VALUES (?, ?)", {int64_t{4}, int64_t{1}});
    conn->ExecLater("UPDATE t SET v = -1 WHERE k = ?", {int64_t{2}});
    tx.Commit();
  };
  EXPECT_THROW(failing(), gs::DbError);
  EXPECT_EQ(conn->commits(), commits);
  EXPECT_TRUE(conn->healthy());
  {
    gs::Transaction tx(*conn, true);
    conn->ExecLater("INSERT INTO t (k, v) VALUES (?, ?)", {int64_t{5}, int64_t{1}});
    tx.Commit();
  }
  auto rows = conn->Exec("SELECT COUNT(*), SUM(k), SUM(v) FROM t").rows.at(0);
  EXPECT_EQ(rows[0].Int(), 3);
  EXPECT_EQ(rows[1].Int(), 1 + 2 + 5);
  EXPECT_EQ(rows[2].Int(), 6 + 0 + 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, DeferredWrites, ::testing::Values("sqlite", "postgres"));

}  // namespace
}  // namespace gstest
