// The merchant's socket service paid with premium through the real game server on loopback:
// the first is free and asks the server nothing, then however often the player taps each
// service is paid once, a refusal changes nothing, and the ledger adds up to the balance.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "LocalServer.h"
#include "ServerDb.h"
#include "core/StaticSave.h"
#include "server/PaidJobs.h"

using platform::Json;

namespace {

const Json kHelmet =
    Json::parse(R"({"id": 22, "lock": 0, "num": 7, "qu": 3, "extra": {"15": 20.0, "9": 3.0}})");

class PaidService : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Up()) << "the game server did not start"; }
  LocalServer server;
};

// A guest with `masonry` on the server and the helmet in the backpack, its service panel open
// and the life entry chosen; `used` says the free service is gone.
struct Customer {
  Customer(const LocalServer& server, int64_t masonry, bool used)
      : phone(server), db(server.DbFile()) {
    phone.StartHome();
    name = phone.world.store->GetString("username");
    db.Int("UPDATE accounts SET masonry = " + std::to_string(masonry) + " WHERE name = ?1", name);
    Json save = *core::StaticSave::Read(*phone.world.store);
    save["back"] = Json::array({kHelmet});
    if (used) save["wks"] = 1;
    core::StaticSave::Write(*phone.world.store, save);
    Tap("Home/Tabs/EquipBtn");
    phone.world.Seconds(0.6);
    Tap("Equips/Bottom/Backs/0");
    Tap("Equips/EquDes/Box/Btn/A8");
    Tap("Equips/Hole/Box/Center/0");
  }
  void Tap(const std::string& path) { phone.Tap(path); }
  // "S" taps the sockets button, "Y" the dialogue's confirm, "." lets the dialogue come up.
  void Play(const std::string& taps) {
    for (char t : taps) {
      if (t == '.') phone.world.Seconds(0.6);
      if (t == 'S') Tap("Equips/Hole/Box/Holes");
      if (t == 'Y') Tap("TalkSelect/Box/Btn1");
    }
    phone.Settle();
  }
  Json Save() { return *core::StaticSave::Read(*phone.world.store); }
  int64_t Masonry() { return db.Int("SELECT masonry FROM accounts WHERE name = ?1", name); }
  int64_t Paid() { return db.LedgerRows(name, "upmasonry", "5_3"); }
  Device phone;
  ServerDb db;
  std::string name;
};

TEST_F(PaidService, TheFirstIsFreeAndTheNextIsPaidOnceWhateverIsTapped) {
  Customer free(server, 1000, false);
  free.Play("S.Y");
  EXPECT_EQ(free.Paid(), 0);
  EXPECT_EQ(free.Masonry(), 1000);
  EXPECT_EQ(free.Save()["wks"], 1);
  EXPECT_TRUE(free.Save()["back"][0].contains("hole"));
  EXPECT_FALSE(free.Save()["back"][0]["extra"].contains("15")) << "the chosen entry is given up";

  for (const char* taps : {"S.Y", "S.YY", "S.YYY", "S.YSY", "SS.YY"}) {
    SCOPED_TRACE(taps);
    Customer c(server, 1000, true);
    c.Play(taps);
    EXPECT_EQ(c.Paid(), 1);
    EXPECT_EQ(c.Masonry(), 500);
    EXPECT_EQ(c.db.LedgerBalance(c.name, "masonry"), c.Masonry());
    EXPECT_EQ(c.phone.world.store->GetInt("masonry"), 500);
    const Json item = c.Save()["back"][0];
    EXPECT_TRUE(item.contains("hole"));
    EXPECT_EQ(item["extra"], (Json{{"9", 3.0}}));
    EXPECT_FALSE(c.phone.world.store->HasKey("owed_socket_service"));
  }
}

TEST_F(PaidService, ARefusedPaymentChangesNothing) {
  Customer c(server, 50, true);
  const Json before = c.Save();
  c.Play("S.Y");
  EXPECT_EQ(c.Paid(), 0);
  EXPECT_EQ(c.Masonry(), 50);
  EXPECT_EQ(c.Save(), before);
  EXPECT_FALSE(c.phone.world.store->HasKey("owed_socket_service"));
}

// The backpack changed while the payment was on its way: the service cannot be given to another
// item, and the paid receipt stays for the next one instead of being lost.
TEST_F(PaidService, APaymentWhoseItemMovedKeepsItsReceipt) {
  Customer c(server, 1000, true);
  c.Tap("Equips/Hole/Box/Holes");
  c.phone.world.Seconds(0.6);
  c.Tap("TalkSelect/Box/Btn1");
  Json save = c.Save();
  save["back"].insert(save["back"].begin(), Json::parse(R"({"id": 12, "extra": {}})"));
  core::StaticSave::Write(*c.phone.world.store, save);
  c.Play("");
  EXPECT_EQ(c.Paid(), 1);
  EXPECT_EQ(c.Masonry(), 500);
  EXPECT_EQ(c.Save()["back"], save["back"]) << "nothing given to the item now at that place";
  EXPECT_TRUE(c.phone.world.store->HasKey("owed_socket_service"));
}

}  // namespace
