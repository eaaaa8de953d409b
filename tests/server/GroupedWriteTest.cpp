// SQLite's grouped write transactions: many callers share one commit, yet each caller's work
// stands or falls alone, and nobody hears back before the commit.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "Fixtures.h"

namespace gstest {
namespace {

// Runs writes against a fresh SQLite file and checks which rows survive. Work returning true must
// stay, work returning false or throwing must vanish without touching its neighbours, and the
// caller learns the outcome through Write's return or WriteLater's callback. The CHECK on v gives
// the tests a statement that fails on demand. Members are declared in order of dependence, so the
// pool goes before the database and the folder last.
class GroupedWrites : public ::testing::Test {
 protected:
  GroupedWrites() : db(gs::Database::Open(NewBackend("sqlite", dir))), pool(*db) {
    pool.Acquire()->ExecScript(
        "CREATE TABLE t (k INTEGER PRIMARY KEY, v INTEGER NOT NULL CHECK (v >= 0))");
  }
  bool Has(int64_t k) { return !pool.Acquire()->Exec("SELECT 1 FROM t WHERE k = ?", {k}).empty(); }

  TempDir dir;
  std::unique_ptr<gs::Database> db;
  gs::ConnPool pool;
};

TEST_F(GroupedWrites, DeclinedOrFailedWorkIsUndoneAloneAndCallersReturnAfterTheCommit) {
  ASSERT_TRUE(db->GroupsWrites());
  enum Mode { kKeep, kDecline, kFail };
  constexpr int kThreads = 16, kEach = 40;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      auto conn = pool.Acquire();
      for (int j = 0; j < kEach; ++j) {
        // Keys run from 0 to 639 without overlap, so k % 3 spreads the three modes over every
        // thread.
        int64_t k = t * kEach + j;
        auto mode = static_cast<Mode>(k % 3);
        bool threw = false;
        try {
          conn->Write([&](gs::DbConn& db) {
            db.Exec("INSERT INTO t (k, v) VALUES (?, 1)", {k});
            // The first insert has already succeeded here; the CHECK failure must take row k away
            // with it.
            if (mode == kFail) db.Exec("INSERT INTO t (k, v) VALUES (?, -1)", {k + 100000});
            return mode == kKeep;
          });
        } catch (const gs::DbError&) {
          threw = true;
        }
        // Read on this thread's own connection: a kept write is already committed.
        bool present = !conn->Exec("SELECT 1 FROM t WHERE k = ?", {k}).empty();
        if (threw != (mode == kFail) || present != (mode == kKeep)) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  auto n = pool.Acquire()->Exec("SELECT COUNT(*) FROM t").rows[0][0].Int();
  // Kept keys are the multiples of 3 below 640: (640 + 2) / 3 = 214, the division rounded up.
  EXPECT_EQ(n, (kThreads * kEach + 2) / 3);
}

TEST_F(GroupedWrites, QueuedWorkAnswersLaterAndNestedWritesAreSavepoints) {
  std::promise<std::exception_ptr> kept, failed;
  db->WriteLater(
      [](gs::DbConn& db) {
        db.Exec("INSERT INTO t (k, v) VALUES (1, 1)");
        db.Write([](gs::DbConn& inner) {
          inner.Exec("INSERT INTO t (k, v) VALUES (2, 1)");
          return false;
        });
        return true;
      },
      [&](std::exception_ptr e) { kept.set_value(e); });
  // The body only throws, so the bool return type has to be spelled out.
  db->WriteLater(
      [](gs::DbConn& db) -> bool {
        db.Exec("INSERT INTO t (k, v) VALUES (3, 1)");
        throw gs::DbError("refused");
      },
      [&](std::exception_ptr e) { failed.set_value(e); });
  // A null exception_ptr means success. Both get() calls block until the callbacks have run, so
  // the rows are looked up only after both outcomes are known.
  EXPECT_FALSE(kept.get_future().get());
  EXPECT_TRUE(failed.get_future().get());
  EXPECT_TRUE(Has(1));
  EXPECT_FALSE(Has(2));
  EXPECT_FALSE(Has(3));
}

}  // namespace
}  // namespace gstest
