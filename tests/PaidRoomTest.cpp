// Backpack places bought with premium through the real game server on loopback: however often
// the player taps, each place is paid once, a refusal changes nothing, and the server's ledger
// adds up to the balance the device shows.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "LocalServer.h"
#include "ServerDb.h"
#include "core/StaticSave.h"
#include "platform/Widgets.h"
#include "server/PaidJobs.h"

using platform::Json;

namespace {

class PaidRoom : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Up()) << "the game server did not start"; }
  LocalServer server;
};

// A guest at 35 places (the next costs 100 premium) with `masonry` on the server, looking at
// the backpack page that holds place 35.
struct Buyer {
  Buyer(const LocalServer& server, int64_t masonry) : phone(server), db(server.DbFile()) {
    phone.StartHome();
    name = phone.world.store->GetString("username");
    db.Int("UPDATE accounts SET masonry = " + std::to_string(masonry) + " WHERE name = ?1", name);
    Json save = *core::StaticSave::Read(*phone.world.store);
    save["back_num"] = 35;
    core::StaticSave::Write(*phone.world.store, save);
    Tap("Home/Tabs/EquipBtn");
    phone.world.Seconds(0.6);
    Tap("Equips/Nums/Next");
    Tap("Equips/Nums/Next");
  }
  void Tap(const std::string& path) { phone.Tap(path); }
  void Settle() { phone.Settle(); }
  int BackNum() { return (*core::StaticSave::Read(*phone.world.store))["back_num"].get<int>(); }
  int64_t Masonry() { return db.Int("SELECT masonry FROM accounts WHERE name = ?1", name); }
  Device phone;
  ServerDb db;
  std::string name;
};

TEST_F(PaidRoom, EachPlaceIsPaidOnceWhateverIsTapped) {
  // "T" taps place 35, "Y" the dialogue's confirm, "." lets the dialogue come up.
  const std::vector<std::string> cases = {"T.Y", "T.YY", "T.YYY", "T.YTY", "TT.YY"};
  for (const std::string& taps : cases) {
    SCOPED_TRACE(taps);
    Buyer b(server, 1000);
    for (char t : taps) {
      if (t == '.') b.phone.world.Seconds(0.6);
      if (t == 'T') b.Tap("Equips/Bottom/Backs/35");
      if (t == 'Y') b.Tap("TalkSelect/Box/Btn1");
    }
    b.Settle();
    EXPECT_EQ(b.db.LedgerRows(b.name, "upmasonry", "3"), 1);
    EXPECT_EQ(b.Masonry(), 900);
    EXPECT_EQ(b.db.LedgerBalance(b.name, "masonry"), b.Masonry());
    EXPECT_EQ(b.phone.world.store->GetInt("masonry"), 900);
    EXPECT_EQ(b.BackNum(), 36);
    EXPECT_FALSE(b.phone.world.store->HasKey("owed_back_room"));
  }
}

TEST_F(PaidRoom, ARefusedPaymentChangesNothing) {
  Buyer b(server, 50);
  b.Tap("Equips/Bottom/Backs/35");
  b.phone.world.Seconds(0.6);
  b.Tap("TalkSelect/Box/Btn1");
  b.Settle();
  EXPECT_EQ(b.db.LedgerRows(b.name, "upmasonry", "3"), 0);
  EXPECT_EQ(b.Masonry(), 50);
  EXPECT_EQ(b.BackNum(), 35);
  EXPECT_FALSE(b.phone.world.store->HasKey("owed_back_room"));
}

// The cap reached while the payment was on its way (another writer filled it): the place cannot be
// given, and the paid receipt stays kept and says so instead of being dropped.
TEST_F(PaidRoom, APaymentTheCapOvertookKeepsItsReceipt) {
  Buyer b(server, 1000);
  b.Tap("Equips/Bottom/Backs/35");
  b.phone.world.Seconds(0.6);
  b.Tap("TalkSelect/Box/Btn1");
  Json save = *core::StaticSave::Read(*b.phone.world.store);
  save["back_num"] = 75;
  core::StaticSave::Write(*b.phone.world.store, save);
  b.Settle();
  EXPECT_EQ(b.db.LedgerRows(b.name, "upmasonry", "3"), 1);
  EXPECT_EQ(b.Masonry(), 900);
  EXPECT_EQ(b.BackNum(), 75);
  EXPECT_TRUE(b.phone.world.store->HasKey("owed_back_room"));
  platform::Node* prompt = b.phone.world.Find("Prompt");
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->GetInChildren<platform::Label>()->text(),
            "背包已达上限，已付的砖石记录在案，不会丢失");
}

}  // namespace
