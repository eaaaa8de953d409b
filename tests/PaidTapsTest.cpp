// Paid actions tapped twice and three times through the real game server on loopback: the
// server's ledger and daily counts show each payment once.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "LocalServer.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "server/StaticServer.h"

using platform::Json;

namespace {

// Reads the server's database beside the running server.
class ServerDb {
 public:
  explicit ServerDb(const std::string& file) {
    // Opens without the create flag, so a wrong path fails here instead of making an empty
    // database. Write access is needed because Payer sets the premium balance through this
    // connection.
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      ADD_FAILURE() << "cannot open " << file;
    // The server writes the same file, so a locked database is waited for up to 10 s before a
    // statement fails.
    sqlite3_busy_timeout(db_, 10000);
  }
  ~ServerDb() { sqlite3_close(db_); }
  // The first column of the first row, 0 when there is none.
  int64_t Int(const std::string& sql, const std::string& name) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sqlite3_errmsg(db_) << ": " << sql;
      return -1;
    }
    sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    // One step also carries out a statement that returns no row, such as the UPDATE in Payer, and
    // the result is then 0.
    const int64_t value = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    return value;
  }
  // Only the name is bound; the reason becomes part of the SQL text, so it must contain no quote.
  int64_t LedgerRows(const std::string& name, const std::string& reason) {
    return Int(
        "SELECT COUNT(*) FROM ledger l JOIN accounts a ON a.id = l.account_id"
        " WHERE a.name = ?1 AND l.reason = '" +
            reason + "'",
        name);
  }
  int64_t Daily(const std::string& name, const std::string& kind) {
    return Int(
        "SELECT d.n FROM daily_counts d JOIN accounts a ON a.id = d.account_id"
        " WHERE a.name = ?1 AND d.kind = '" +
            kind + "'",
        name);
  }

 private:
  sqlite3* db_ = nullptr;
};

class PaidTaps : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Up()) << "the game server did not start"; }
  LocalServer server;
};

// A guest whose free secret-realm entries of the day are used up, with premium and gold to pay
// the next one, looking at the pay panel.
struct Payer {
  explicit Payer(const LocalServer& server) : phone(server), db(server.DbFile()) {
    phone.StartHome();
    name = phone.world.store->GetString("username");
    // The premium balance is set in the server's database, while the gold below goes into the
    // phone's own save. The tests therefore check premium through db and gold through Money.
    db.Int("UPDATE accounts SET masonry = 1000 WHERE name = ?1", name);
    Json save = *core::StaticSave::Read(*phone.world.store);
    save["diff"] = 2;
    save["money"] = 150000;
    core::StaticSave::Write(*phone.world.store, save);
    // Four entries of type 3 bring the day's realm3 count to 4, which the test asserts before it
    // taps; the paid entry makes it 5.
    for (int i = 0; i < 4; ++i) {
      platform::FormFields form = {{"username", name}, {"type", "3"}};
      server::StaticServer::Send(*phone.world.engine, "secretrealmcs", std::move(form));
      phone.world.Frames(1);
    }
    Tap("Home/Start");
    Tap("LvFl/Btns/Image2");
    phone.world.Frames(2);
  }
  // A tap the way a player makes it; the buttons are gone once the battle has loaded.
  void Tap(const std::string& path) {
    // A tap on a missing node is skipped, since the last taps of a case may come after the scene
    // has changed.
    if (platform::Node* node = phone.world.Find(path)) phone.world.engine->Tap(node);
  }
  int64_t Money() { return (*core::StaticSave::Read(*phone.world.store))["money"].get<int64_t>(); }
  Device phone;
  ServerDb db;
  std::string name;
};

TEST_F(PaidTaps, TheRealmEntryIsPaidOnce) {
  struct Case {
    std::vector<const char*> taps;  // "." lets one frame pass
    bool premium;                   // the first payment tapped
  };
  // M1 pays 30 premium and M2 pays 20000 gold. In the last case M1 comes first, so the M2 taps
  // must leave the gold at 150000 while premium drops from 1000 to 970.
  const Case cases[] = {
      {{"M1", "M1"}, true},
      {{"M1", "M1", "M1"}, true},
      {{"M1", ".", "M1", ".", "M1", "."}, true},
      {{"M2", "M2"}, false},
      {{"M2", ".", "M2", ".", "M2"}, false},
      {{"M1", "M2", ".", "M2", "M1"}, true},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const char* t : c.taps) trace += std::string(t) + " ";
    SCOPED_TRACE(trace);
    // A new Payer for each case starts again from four entries and full balances, so no case sees
    // the payments of another.
    Payer payer(server);
    ASSERT_TRUE(payer.phone.world.Find("MansoryPay")->Shown());
    ASSERT_EQ(payer.db.Daily(payer.name, "realm3"), 4);
    for (const char* t : c.taps) {
      if (std::string(t) == ".") {
        payer.phone.world.Frames(1);
      } else {
        payer.Tap(std::string("MansoryPay/Btns/") + t);
      }
    }
    for (int i = 0; i < 20 && payer.phone.world.engine->SceneName() != "Att"; ++i)
      payer.phone.world.Frames(1);
    EXPECT_EQ(payer.phone.world.engine->SceneName(), "Att");
    EXPECT_EQ(payer.db.LedgerRows(payer.name, "6_3"), c.premium ? 1 : 0);
    EXPECT_EQ(payer.db.Int("SELECT masonry FROM accounts WHERE name = ?1", payer.name),
              c.premium ? 970 : 1000);
    EXPECT_EQ(payer.Money(), c.premium ? 150000 : 130000);
    EXPECT_EQ(payer.db.Daily(payer.name, "realm3"), 5) << "one entry recorded";
  }
}

TEST_F(PaidTaps, ThePremiumVideoIsCreditedOnce) {
  for (int taps : {2, 3}) {
    SCOPED_TRACE(taps);
    Device phone(server);
    phone.StartHome();
    ServerDb db(server.DbFile());
    const std::string name = phone.world.store->GetString("username");
    phone.world.store->SetInt("adtype", 2);
    // The calls come back to back with no frame between them; the five frames after them give the
    // replies time to arrive.
    for (int i = 0; i < taps; ++i) core::Tool::Instance->Adsave();
    phone.world.Frames(5);
    EXPECT_EQ(db.LedgerRows(name, "2"), 1);
    EXPECT_EQ(db.Int("SELECT ad_count FROM accounts WHERE name = ?1", name), 1);
    EXPECT_EQ(phone.world.store->GetInt("ad_count"), 1);
    EXPECT_EQ(phone.world.store->GetInt("masonry"),
              db.Int("SELECT masonry FROM accounts WHERE name = ?1", name));
    // Equal balances alone would also hold if both were still 0.
    EXPECT_GT(phone.world.store->GetInt("masonry"), 0);
  }
}

}  // namespace
