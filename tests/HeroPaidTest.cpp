// Hero enhancement paid in stones or premium through the real game server on loopback: however
// often the player taps, a step is paid once and given once; a refusal changes nothing; the
// device's balance is the server's ledger; a step answered late goes to the save as it is then.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "LocalServer.h"
#include "ServerDb.h"
#include "core/StaticSave.h"
#include "meta/Hero.h"
#include "server/PaidJobs.h"

using platform::Json;

namespace {

class HeroPaid : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Up()) << "the game server did not start"; }
  LocalServer server;
};

// A guest with `stones` and `masonry` on the server, at the hero page's enhancement panel; the
// warrior's attack at count 19 (a 1-stone step), defence at 20 (2 stones).
struct Enhancer {
  Enhancer(const LocalServer& server, int64_t stones, int64_t masonry)
      : phone(server), db(server.DbFile()) {
    phone.StartHome();
    name = phone.world.store->GetString("username");
    db.Int("UPDATE accounts SET talent = " + std::to_string(stones) +
               ", masonry = " + std::to_string(masonry) + " WHERE name = ?1",
           name);
    Json save = Save();
    save["user"]["1"]["att"] = 19;
    save["user"]["1"]["def"] = 20;
    save["stone"] = 20;
    core::StaticSave::Write(*phone.world.store, save);
    Tap("Home/Tabs/HeroBtn");
    phone.world.Seconds(0.6);
    Tap("User/Btns/QhBtn");
    phone.world.Seconds(0.6);
  }
  void Tap(const std::string& path) { phone.Tap(path); }
  void Settle() { phone.Settle(); }
  Json Save() const { return *core::StaticSave::Read(*phone.world.store); }
  int64_t Server(const char* column) {
    return db.Int(std::string("SELECT ") + column + " FROM accounts WHERE name = ?1", name);
  }
  std::string Text(const std::string& path) const {
    platform::Node* n = phone.world.Find(path);
    auto* label = n ? n->GetInChildren<platform::Label>() : nullptr;
    return label ? label->text() : "<none>";
  }
  Device phone;
  ServerDb db;
  std::string name;
};

constexpr const char* kAttack = "User/Qh/Box/Center/Att1/";

TEST_F(HeroPaid, AStoneStepIsPaidAndGivenOnceWhateverIsTapped) {
  for (int taps : {1, 2, 3}) {
    SCOPED_TRACE(taps);
    Enhancer e(server, 20, 0);
    // Taps while the first one is on its way; once it is answered a tap buys the next step.
    for (int i = 0; i < taps; ++i)
      e.phone.world.engine->Tap(e.phone.world.Find(std::string(kAttack) + "Qh"));
    e.Settle();
    EXPECT_EQ(e.db.LedgerRows(e.name, "savetalent", "2"), 1);
    EXPECT_EQ(e.Server("talent"), 19);
    EXPECT_EQ(e.db.LedgerBalance(e.name, "talent"), 19);
    EXPECT_EQ(e.phone.world.store->GetInt("talent"), 19) << "the server's figure, taken once";
    EXPECT_EQ(e.Save()["user"]["1"]["att"], 20);
    EXPECT_EQ(e.Save()["stone"], 20) << "the save's stones are not lowered again";
    EXPECT_EQ(e.Text("User/Qh/Box/Num"), "强化石(19)");
    EXPECT_EQ(e.Text(std::string(kAttack) + "Qh/QhText"), "2") << "the next tier";
    EXPECT_FALSE(e.phone.world.store->HasKey(meta::Hero::OwedKey("1", 1)));
  }
}

TEST_F(HeroPaid, APremiumStepIsPaidAndGivenOnceWhateverIsTapped) {
  for (int taps : {1, 2, 3}) {
    SCOPED_TRACE(taps);
    Enhancer e(server, 0, 100);
    e.Tap("User/Qh/Box/Center/Att2/Pay");
    e.phone.world.Seconds(0.6);
    for (int i = 0; i < taps; ++i)
      e.phone.world.engine->Tap(e.phone.world.Find("User/SkillUp/Box/Btn"));
    e.Settle();
    EXPECT_EQ(e.db.LedgerRows(e.name, "upmasonry", "2"), 1);
    EXPECT_EQ(e.Server("masonry"), 70);
    EXPECT_EQ(e.db.LedgerBalance(e.name, "masonry"), 70);
    EXPECT_EQ(e.phone.world.store->GetInt("masonry"), 70);
    EXPECT_EQ(e.Save()["user"]["1"]["def"], 21);
    EXPECT_FALSE(e.phone.world.Find("User/SkillUp")->Shown());
  }
}

TEST_F(HeroPaid, ARefusedPaymentChangesNothing) {
  {
    Enhancer e(server, 1, 0);
    e.Tap("User/Qh/Box/Center/Att2/Qh");  // 2 stones
    e.Settle();
    EXPECT_EQ(e.Text("Prompt"), "强化石不足");
    EXPECT_EQ(e.db.LedgerRows(e.name, "savetalent", "2"), 0);
    EXPECT_EQ(e.Server("talent"), 1);
    EXPECT_EQ(e.Save()["user"]["1"]["def"], 20);
  }
  {
    Enhancer e(server, 0, 29);
    e.Tap("User/Qh/Box/Center/Att2/Pay");
    e.phone.world.Seconds(0.6);
    e.Tap("User/SkillUp/Box/Btn");
    e.Settle();
    EXPECT_EQ(e.db.LedgerRows(e.name, "upmasonry", "2"), 0);
    EXPECT_EQ(e.Server("masonry"), 29);
    EXPECT_EQ(e.Save()["user"]["1"]["def"], 20);
    EXPECT_FALSE(e.phone.world.store->HasKey(meta::Hero::OwedKey("1", 2)));
  }
}

// The save changed while the answer was on its way (another step raised the level): the step is
// added to the save as it is then, the other change kept.
TEST_F(HeroPaid, AStepAnsweredAfterTheSaveChangedKeepsTheOtherChange) {
  Enhancer e(server, 20, 0);
  e.phone.world.engine->Tap(e.phone.world.Find(std::string(kAttack) + "Qh"));
  Json save = e.Save();
  save["user"]["1"]["lv"] = 9;
  save["money"] = 777;
  core::StaticSave::Write(*e.phone.world.store, save);
  e.Settle();
  const Json now = e.Save();
  EXPECT_EQ(now["user"]["1"]["att"], 20);
  EXPECT_EQ(now["user"]["1"]["lv"], 9);
  EXPECT_EQ(now["money"], 777);
}

// The player left the scene before the answer: what the server took is given when the page
// opens next, once.
TEST_F(HeroPaid, AStepAnsweredAfterThePageWasLeftIsGivenOnReturn) {
  Enhancer e(server, 20, 0);
  e.phone.world.engine->Tap(e.phone.world.Find(std::string(kAttack) + "Qh"));
  e.phone.world.Enter("AttHome");
  e.Settle();
  EXPECT_EQ(e.db.LedgerRows(e.name, "savetalent", "2"), 1);
  EXPECT_TRUE(e.phone.world.store->HasKey(meta::Hero::OwedKey("1", 1)));
  e.Tap("Home/Tabs/HeroBtn");
  e.phone.world.Seconds(0.6);
  e.Tap("User/Close");
  e.Tap("Home/Tabs/HeroBtn");
  EXPECT_EQ(e.Save()["user"]["1"]["att"], 20);
  EXPECT_FALSE(e.phone.world.store->HasKey(meta::Hero::OwedKey("1", 1)));
  EXPECT_EQ(e.phone.world.store->GetInt("talent"), 19);
  EXPECT_EQ(e.Server("talent"), 19);
}

}  // namespace
