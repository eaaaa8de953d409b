// Paid actions tapped twice and three times through the real game server on loopback: the
// server's ledger and daily counts show each payment once.
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "LocalServer.h"
#include "LossyHttp.h"
#include "ServerDb.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "server/PaidJobs.h"
#include "server/StaticServer.h"

using platform::Json;

namespace {

// The device's own transport with the answers kept back until the test lets them through: the
// server has acted, the device has not heard yet.
class HeldHttp : public platform::Http {
 public:
  explicit HeldHttp(platform::Http& real) : real_(real) {}
  platform::Pending<platform::HttpReply> Post(const std::string& url,
                                              const platform::FormFields& fields) override {
    held_.push_back({url.substr(url.rfind('/') + 1), real_.Post(url, fields), {}});
    return held_.back().to_game;
  }
  // Passes on the answers of `endpoint` as they come; true once there were some and all came.
  bool Release(const std::string& endpoint) {
    bool some = false, all = true;
    for (Held& h : held_) {
      if (h.endpoint != endpoint) continue;
      some = true;
      if (h.from_server.Ready()) {
        h.to_game.Set(h.from_server.Value());
      } else {
        all = false;
      }
    }
    return some && all;
  }

 private:
  struct Held {
    std::string endpoint;
    platform::Pending<platform::HttpReply> from_server, to_game;
  };
  platform::Http& real_;
  std::deque<Held> held_;
};

// Frames, a little apart, until `done` holds: the real server answers within a few.
template <class Done>
void FramesUntil(TestWorld& world, Done done) {
  for (int i = 0; i < 400 && !done(); ++i) {
    world.Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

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
    EXPECT_EQ(payer.db.LedgerRows(payer.name, "upmasonry", "6_3"), c.premium ? 1 : 0);
    EXPECT_EQ(payer.db.Int("SELECT masonry FROM accounts WHERE name = ?1", payer.name),
              c.premium ? 970 : 1000);
    EXPECT_EQ(payer.Money(), c.premium ? 150000 : 130000);
    EXPECT_EQ(payer.db.Daily(payer.name, "realm3"), 5) << "one entry recorded";
  }
}

TEST_F(PaidTaps, AnEntryPaidForBeforeTheSceneWasLeftIsGivenNextTime) {
  Payer payer(server);
  platform::Engine& engine = *payer.phone.world.engine;
  {
    HeldHttp held(*payer.phone.http);
    engine.SetHttp(&held);
    payer.Tap("MansoryPay/Btns/M1");
    payer.phone.world.Enter("AttHome");
    FramesUntil(payer.phone.world, [&] { return held.Release("upmasonry"); });
    payer.phone.world.Frames(2);
    engine.SetHttp(payer.phone.http.get());
  }
  const int64_t masonry = payer.db.Int("SELECT masonry FROM accounts WHERE name = ?1", payer.name);
  EXPECT_EQ(masonry, 970);
  EXPECT_EQ(payer.db.LedgerBalance(payer.name, "masonry"), masonry);
  EXPECT_EQ(payer.phone.world.store->GetInt("masonry"), masonry);
  EXPECT_EQ(payer.db.Daily(payer.name, "realm3"), 4) << "paid, not yet entered";

  payer.Tap("Home/Start");
  payer.Tap("LvFl/Btns/Image2");
  FramesUntil(payer.phone.world, [&] { return engine.SceneName() == "Att"; });
  EXPECT_EQ(engine.SceneName(), "Att");
  EXPECT_EQ(payer.db.LedgerRows(payer.name, "upmasonry", "6_3"), 1) << "not paid again";
  EXPECT_EQ(payer.db.Daily(payer.name, "realm3"), 5);
  EXPECT_EQ(payer.Money(), 150000);
}

TEST_F(PaidTaps, ARealmEntryWhoseAnswerWasLostStartsTheRunPaidFor) {
  Payer payer(server);
  platform::Engine& engine = *payer.phone.world.engine;
  LossyHttp lossy(*payer.phone.http, "upmasonry", 1);
  engine.SetHttp(&lossy);
  payer.Tap("MansoryPay/Btns/M1");
  FramesUntil(payer.phone.world, [&] {
    lossy.Pass();
    return engine.SceneName() == "Att";
  });
  engine.SetHttp(payer.phone.http.get());
  EXPECT_EQ(engine.SceneName(), "Att");
  EXPECT_EQ(payer.db.LedgerRows(payer.name, "upmasonry", "6_3"), 1);
  EXPECT_EQ(payer.db.Int("SELECT masonry FROM accounts WHERE name = ?1", payer.name), 970);
  EXPECT_EQ(payer.phone.world.store->GetInt("masonry"), 970);
  EXPECT_EQ(payer.db.Daily(payer.name, "realm3"), 5);
}

TEST_F(PaidTaps, ARealmEntryWhoseExchangesWereAllLostIsGivenAtTheNextStart) {
  for (bool reaches : {true, false}) {
    SCOPED_TRACE(reaches ? "taken, answers lost" : "never arrived");
    std::map<std::string, std::string> kept;
    std::string name;
    {
      Payer payer(server);
      name = payer.name;
      platform::Engine& engine = *payer.phone.world.engine;
      LossyHttp lossy(*payer.phone.http, "upmasonry", 100, reaches);
      engine.SetHttp(&lossy);
      payer.Tap("MansoryPay/Btns/M1");
      FramesUntil(payer.phone.world, [&] {
        lossy.Pass();
        return !server::StaticPaidJobs::Busy(engine);
      });
      EXPECT_EQ(payer.db.LedgerRows(name, "upmasonry", "6_3"), reaches ? 1 : 0);
      EXPECT_NE(engine.SceneName(), "Att");
      for (const char* key : {"username", "logintime", "user_system", "paid_exchange"})
        kept[key] = payer.phone.world.store->GetString(key);
      engine.SetHttp(payer.phone.http.get());
    }
    Device next(server);
    for (const auto& [key, value] : kept) next.world.store->SetString(key, value);
    next.StartHome();
    FramesUntil(next.world, [&] { return !next.world.store->HasKey("paid_exchange"); });
    next.world.Frames(2);
    ServerDb db(server.DbFile());
    EXPECT_EQ(db.LedgerRows(name, "upmasonry", "6_3"), 1);
    EXPECT_EQ(db.Int("SELECT masonry FROM accounts WHERE name = ?1", name), 970);
    EXPECT_EQ(next.world.store->GetInt("masonry"), 970);
    platform::Engine& engine = *next.world.engine;
    for (const char* path : {"Home/Start", "LvFl/Btns/Image2"}) engine.Tap(next.world.Find(path));
    FramesUntil(next.world, [&] { return engine.SceneName() == "Att"; });
    EXPECT_EQ(engine.SceneName(), "Att") << "paid before, entered without paying again";
    EXPECT_EQ(db.LedgerRows(name, "upmasonry", "6_3"), 1);
    EXPECT_EQ(db.Daily(name, "realm3"), 5);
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
    for (int i = 0; i < taps; ++i) core::Tool::Instance->Adsave();
    phone.world.Frames(5);
    EXPECT_EQ(db.LedgerRows(name, "upmasonry", "2"), 1);
    EXPECT_EQ(db.Int("SELECT ad_count FROM accounts WHERE name = ?1", name), 1);
    EXPECT_EQ(phone.world.store->GetInt("ad_count"), 1);
    EXPECT_EQ(phone.world.store->GetInt("masonry"),
              db.Int("SELECT masonry FROM accounts WHERE name = ?1", name));
    EXPECT_GT(phone.world.store->GetInt("masonry"), 0);
  }
}

// A guest with 1000 premium and 20 stones on the server, at home.
struct Holder {
  explicit Holder(const LocalServer& server) : phone(server), db(server.DbFile()) {
    phone.StartHome();
    name = phone.world.store->GetString("username");
    db.Int("UPDATE accounts SET masonry = 1000, talent = 20 WHERE name = ?1", name);
  }
  int64_t Server(const char* column) {
    return db.Int(std::string("SELECT ") + column + " FROM accounts WHERE name = ?1", name);
  }
  void Settle() {
    FramesUntil(phone.world, [&] { return !server::StaticPaidJobs::Busy(*phone.world.engine); });
    phone.world.Frames(2);
  }
  Device phone;
  ServerDb db;
  std::string name;
};

struct Debit {
  const char* what;
  const char* endpoint;
  const char* reason;
  const char* currency;  // the ledger's, and the device's store key beside it
  const char* key;
  int64_t after;  // the balance once it was taken
  void Tap() const {
    if (std::string(endpoint) == "upmasonry") {
      core::Tool::Instance->UpMasonry(reason, 30, 2);
    } else {
      core::Tool::Instance->UpTalent(5, 2, false);
    }
  }
};
const Debit kDebits[] = {{"premium", "upmasonry", "3", "masonry", "masonry", 970},
                         {"stones", "savetalent", "2", "talent", "talent", 15}};

TEST_F(PaidTaps, ADebitTappedTwiceOrThriceIsTakenOnce) {
  for (const Debit& d : kDebits) {
    for (int taps : {2, 3}) {
      SCOPED_TRACE(std::string(d.what) + " x" + std::to_string(taps));
      Holder holder(server);
      for (int i = 0; i < taps; ++i) d.Tap();
      holder.Settle();
      EXPECT_EQ(holder.db.LedgerRows(holder.name, d.endpoint, d.reason), 1);
      EXPECT_EQ(holder.Server(d.key), d.after);
      EXPECT_EQ(holder.db.LedgerBalance(holder.name, d.currency), d.after);
      EXPECT_EQ(holder.phone.world.store->GetInt(d.key), d.after);
      EXPECT_FALSE(holder.phone.world.Find("Load")->Shown());
    }
  }
}

TEST_F(PaidTaps, ADebitAnsweredAfterTheSceneWasLeftIsHeld) {
  for (const Debit& d : kDebits) {
    SCOPED_TRACE(d.what);
    Holder holder(server);
    HeldHttp held(*holder.phone.http);
    platform::Engine& engine = *holder.phone.world.engine;
    engine.SetHttp(&held);
    d.Tap();
    holder.phone.world.Enter("AttHome");  // its account check stays unanswered
    holder.phone.world.Frames(2);
    FramesUntil(holder.phone.world, [&] { return held.Release(d.endpoint); });
    holder.phone.world.Frames(2);
    EXPECT_EQ(holder.db.LedgerRows(holder.name, d.endpoint, d.reason), 1);
    EXPECT_EQ(holder.db.LedgerBalance(holder.name, d.currency), d.after);
    EXPECT_EQ(holder.Server(d.key), d.after);
    EXPECT_EQ(holder.phone.world.store->GetInt(d.key), d.after) << "held once the server answers";
    EXPECT_EQ(holder.phone.world.store->GetInt("masonry_count"), holder.Server("masonry_count"));
    engine.SetHttp(holder.phone.http.get());
  }
}

TEST_F(PaidTaps, ADebitWhoseAnswerNeverCameIsHeldAtTheNextStart) {
  for (const Debit& d : kDebits) {
    SCOPED_TRACE(d.what);
    std::map<std::string, std::string> kept;
    std::string name;
    {
      Holder holder(server);
      name = holder.name;
      HeldHttp held(*holder.phone.http);
      holder.phone.world.engine->SetHttp(&held);
      d.Tap();
      // The server takes it; the game is gone before it hears.
      FramesUntil(holder.phone.world,
                  [&] { return holder.db.LedgerRows(name, d.endpoint, d.reason) > 0; });
      for (const char* key : {"username", "logintime", "user_system"})
        kept[key] = holder.phone.world.store->GetString(key);
      holder.phone.world.engine->SetHttp(holder.phone.http.get());
    }
    Device next(server);
    for (const auto& [key, value] : kept) next.world.store->SetString(key, value);
    next.StartHome();
    FramesUntil(next.world, [&] { return next.world.store->HasKey(d.key); });
    ServerDb db(server.DbFile());
    EXPECT_EQ(db.LedgerRows(name, d.endpoint, d.reason), 1);
    EXPECT_EQ(db.LedgerBalance(name, d.currency), d.after);
    EXPECT_EQ(next.world.store->GetInt(d.key), d.after);
    EXPECT_EQ(next.world.store->GetInt("masonry_count"),
              db.Int("SELECT masonry_count FROM accounts WHERE name = ?1", name));
  }
}

TEST_F(PaidTaps, AVideoCreditAnsweredAfterTheSceneWasLeftIsHeld) {
  Holder holder(server);
  platform::Engine& engine = *holder.phone.world.engine;
  HeldHttp held(*holder.phone.http);
  engine.SetHttp(&held);
  holder.phone.world.store->SetInt("adtype", 2);
  core::Tool::Instance->Adsave();
  holder.phone.world.Enter("AttHome");
  // The count's answer starts the premium credit, whose answer is held back in turn.
  FramesUntil(holder.phone.world, [&] {
    held.Release("savenum");
    held.Release("upmasonry");
    return !server::StaticPaidJobs::Busy(engine);
  });
  engine.SetHttp(holder.phone.http.get());
  EXPECT_EQ(holder.db.LedgerRows(holder.name, "upmasonry", "2"), 1);
  EXPECT_GT(holder.Server("masonry"), 1000);
  EXPECT_EQ(holder.db.LedgerBalance(holder.name, "masonry"), holder.Server("masonry"));
  EXPECT_EQ(holder.phone.world.store->GetInt("masonry"), holder.Server("masonry"));
  EXPECT_EQ(holder.phone.world.store->GetInt("ad_count"), holder.Server("ad_count"));
}

}  // namespace
