// Attacks on the game server at a small, bounded scale: parallel guesses, floods of guests,
// registrations and audit uploads, a full disk, and data that must not stay forever.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <latch>
#include <thread>

#include "Fixtures.h"
#include "gameserver/Admin.h"
#include "gameserver/Cpus.h"
#include "gameserver/HashPool.h"
#include "gameserver/Records.h"

namespace gstest {
namespace {

gs::GameOptions Tight() {
  gs::GameOptions o = Service::FastOptions();
  o.guests_per_address = 3;
  o.guests_total = 5;
  o.registrations_per_address = 3;
  o.audits_per_day = 4;
  o.hash_queue = 256;  // every guess that passes the counts is hashed, none refused as busy
  return o;
}

// `n` callers at once, started together; `call(i)` is caller i's work.
template <class Fn>
void AllAtOnce(int n, Fn call) {
  std::latch start(n);
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      call(i);
    });
  }
  for (auto& t : threads) t.join();
}

class Abuse : public ::testing::TestWithParam<std::string> {
 protected:
  Service s{GetParam(), Tight()};

  std::string Guest(const std::string& from) {
    return s.Raw("savemembercode", {{"username", ""}, {"usersave", Service::kSave}}, from).body;
  }
  int64_t Count(const std::string& sql) {
    auto conn = s.service->pool().Acquire();
    return conn->Exec(sql).rows[0][0].Int();
  }
};

// 192 wrong passwords at once for one name from one address, then at once for 192 names: the
// counts are taken before hashing, so exactly the limits are hashed.
TEST_P(Abuse, ParallelGuessesPassNoMoreThanTheLimit) {
  Player p = s.Register("target-one");
  uint64_t before = s.service->PasswordHashes();
  AllAtOnce(48, [&](int i) {
    for (int k = 0; k < 4; ++k) {
      s.Raw("formallogin",
            {{"username", p.name}, {"password", "guess-" + std::to_string(i * 4 + k)}},
            "198.51.100.20");
    }
  });
  EXPECT_EQ(s.service->PasswordHashes() - before, 5u);
  EXPECT_EQ(
      s.Call("formallogin", {{"username", p.name}, {"password", "secret-pw"}}, "198.51.100.20"),
      "1");

  before = s.service->PasswordHashes();
  AllAtOnce(48, [&](int i) {
    for (int k = 0; k < 4; ++k) {
      s.Raw("formallogin",
            {{"username", "name-" + std::to_string(i * 4 + k)}, {"password", "guess-pw"}},
            "198.51.100.30");
    }
  });
  EXPECT_EQ(s.service->PasswordHashes() - before, 20u);
}

// Guesses at one name from many addresses, each within its own count, meet the name-wide one
// once an address comes back; an address that never failed still logs in.
TEST_P(Abuse, NameWideGuessesStopWithoutLockingACleanAddress) {
  gs::GameOptions o = Tight();
  o.login_fail_name = 10;
  Service t(GetParam(), o);
  Player p = t.Register("target-two");
  uint64_t before = t.service->PasswordHashes();
  for (int round = 0; round < 4; ++round) {
    for (int a = 0; a < 10; ++a) {
      t.Raw("formallogin", {{"username", p.name}, {"password", "nope-pw"}},
            "198.51.100." + std::to_string(100 + a));
    }
  }
  // Ten first guesses, then ten more from the addresses that had failed.
  EXPECT_EQ(t.service->PasswordHashes() - before, 20u);
  EXPECT_EQ(
      t.Call("formallogin", {{"username", p.name}, {"password", "secret-pw"}}, "198.51.100.200")[0],
      '2');
}

TEST_P(Abuse, GuestFloodIsBoundedPerAddressAndInTotal) {
  std::atomic<int> made{0};
  AllAtOnce(8, [&](int) {
    for (int k = 0; k < 4; ++k) made += Guest("198.51.100.40")[0] == '2';
  });
  EXPECT_EQ(made.load(), 3);
  EXPECT_EQ(Guest("198.51.100.41")[0], '2');
  EXPECT_EQ(Guest("198.51.100.42")[0], '2');
  EXPECT_EQ(Guest("198.51.100.43"), "0");  // five in this window, in all
  EXPECT_EQ(Count("SELECT COUNT(*) FROM accounts"), 5);
  s.clock.Advance(3601);
  EXPECT_EQ(Guest("198.51.100.40")[0], '2');
}

TEST_P(Abuse, AuditUploadsAndRegistrationsAreBounded) {
  Player first = s.Register("audit-one");
  // Registrations: three per address and window.
  for (int i = 0; i < 2; ++i) s.Register("audit-more" + std::to_string(i));
  auto reg = [&](const std::string& name, const std::string& from) {
    return s.Call("formalzc",
                  {{"username", name}, {"password", "secret-pw"}, {"usersave", Service::kSave}},
                  from);
  };
  EXPECT_EQ(reg("flooder-1", "198.51.100.7"), "3");
  EXPECT_EQ(reg("flooder-2", "198.51.100.8")[0], '1');
  s.clock.Advance(3601);
  EXPECT_EQ(reg("flooder-1", "198.51.100.7")[0], '1');

  // Audit uploads: four per account and day.
  auto upload = [&](const Player& p) {
    return s.As(p, "savememberlog", {{"usersave", Service::kSave}, {"type", "2"}});
  };
  for (int i = 0; i < 4; ++i) EXPECT_EQ(upload(first), "1");
  EXPECT_EQ(upload(first), "0");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM save_audit"), 4);
  s.clock.Advance(kDay);
  EXPECT_EQ(upload(first), "1");

  // A token retired by a login elsewhere uploads for a while, then no more.
  ASSERT_EQ(s.Call("formallogin", {{"username", first.name}, {"password", "secret-pw"}})[0], '2');
  EXPECT_EQ(upload(first), "1");
  s.clock.Advance(15 * kDay);
  EXPECT_EQ(upload(first), "0");
}

// Old rows go once they no longer serve; guests that never came back and never had a balance
// change go with everything of theirs.
TEST_P(Abuse, TidyRemovesWhatNoLongerServes) {
  Player kept = s.Register("keeps-its-rows");
  Player idle = s.Guest();
  Player paying = s.Guest();
  s.Credit(paying, "masonry", 10);
  s.Call("formallogin", {{"username", "typed-by-mistake"}, {"password", "whatever"}});
  ASSERT_EQ(s.Call("formallogin", {{"username", kept.name}, {"password", "secret-pw"}})[0], '2');
  ASSERT_EQ(s.As(kept, "savememberlog", {{"usersave", "{}"}, {"type", "3"}}), "1");
  ASSERT_EQ(s.As(idle, "savememberlog", {{"usersave", "{}"}, {"type", "3"}}), "1");
  const std::string counts =
      "SELECT (SELECT COUNT(*) FROM throttles) * 1000000 + (SELECT COUNT(*) FROM retired_tokens)"
      " * 10000 + (SELECT COUNT(*) FROM save_audit) * 100 + (SELECT COUNT(*) FROM accounts)";
  int64_t start = Count(counts);
  EXPECT_GE(start / 1000000, 2);  // the typed name and the address
  s.service->Tidy();
  EXPECT_EQ(Count(counts), start);  // all still in their time

  s.clock.Advance(31 * kDay);
  s.service->Tidy();
  EXPECT_EQ(Count(counts), 2);  // two accounts and nothing else
  EXPECT_EQ(s.Balance(idle, "masonry"), -1);
  EXPECT_EQ(s.Balance(paying, "masonry"), 10);
  EXPECT_EQ(s.Balance(kept, "masonry"), 0);
}

// A database from before the save's facts were stored with it: the upgrade reads them from every
// save once, so the credits that follow them are right at once.
TEST_P(Abuse, UpgradeReadsTheFactsOfSavesStoredBefore) {
  Player p = s.Guest();  // one hero, premium dungeon at level 3
  {
    auto conn = s.service->pool().Acquire();
    conn->ExecScript(
        "DROP TABLE request_replies; DROP TABLE throttles; DROP INDEX retired_tokens_at;"
        "DROP INDEX save_audit_at;"
        "CREATE TABLE login_failures (key TEXT PRIMARY KEY, failures INTEGER NOT NULL,"
        " window_start BIGINT NOT NULL, locked_until BIGINT NOT NULL);"
        "ALTER TABLE cloud_saves DROP COLUMN heroes;"
        "ALTER TABLE cloud_saves DROP COLUMN premium_dungeon;"
        "UPDATE schema_version SET version = 1");
  }
  gs::GameService upgraded(*s.db, s.clock, Tight());
  EXPECT_EQ(Count("SELECT heroes * 100 + premium_dungeon FROM cloud_saves"), 103);
  auto call = [&](const std::string& endpoint, Fields f) {
    f.insert(f.begin(), {"username", p.name});
    f.emplace_back("logintime", p.token);
    return upgraded.Handle(endpoint, FormEncode(f), "198.51.100.7").body;
  };
  EXPECT_EQ(call("savesweeping", {{"type", "2"}}), "resource|2");
  EXPECT_EQ(call("upmasonry", {{"type", "1"}, {"json", "8"}, {"masonry", "1"}}), "1_60_0");
  EXPECT_EQ(call("savetalent", {{"type", "4"}, {"num", "1"}}), "1_1");
}

TEST_P(Abuse, CreditsStopBeforeBalancesOutgrowTheReplies) {
  Player p = s.Guest();
  auto conn = s.service->pool().Acquire();
  EXPECT_FALSE(gs::AdminCredit(*conn, p.name, "masonry", 999999999999999999, s.clock.Now()));
  EXPECT_TRUE(gs::AdminCredit(*conn, p.name, "masonry", gs::kMaxBalance - 1, s.clock.Now()));
  EXPECT_TRUE(gs::AdminCredit(*conn, p.name, "masonry", 1, s.clock.Now()));
  EXPECT_FALSE(gs::AdminCredit(*conn, p.name, "masonry", 1, s.clock.Now()));
  EXPECT_EQ(s.Balance(p, "masonry"), gs::kMaxBalance);
  EXPECT_EQ(s.LedgerSum(p, "masonry"), gs::kMaxBalance);
  EXPECT_EQ(s.As(p, "upmasonry", {{"type", "2"}, {"json", "3"}, {"masonry", "1"}}),
            "1_" + std::to_string(gs::kMaxBalance - 1) + "_1");
}

INSTANTIATE_TEST_SUITE_P(Backends, Abuse, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

// Below the free-space reserve no new account or audit record is stored, while players' own
// writes go on. (PostgreSQL's disk is not this process's to see.)
TEST(LowDisk, RefusesNewAccountsAndAuditsButNotPlayers) {
  Service s("sqlite");
  Player p = s.Guest();
  gs::GameOptions full = Service::FastOptions();
  full.free_space_reserve = int64_t{1} << 62;
  gs::GameService low(*s.db, s.clock, full);
  auto call = [&](const std::string& endpoint, Fields f) {
    return low.Handle(endpoint, FormEncode(f), "198.51.100.9").body;
  };
  EXPECT_EQ(call("savemembercode", {{"username", ""}, {"usersave", Service::kSave}}), "0");
  EXPECT_EQ(
      call("formalzc", {{"username", "late-comer"}, {"password", "secret-pw"}, {"usersave", "{}"}}),
      "3");
  Fields mine = {{"username", p.name}, {"logintime", p.token}};
  auto with = [&](Fields f) {
    f.insert(f.end(), mine.begin(), mine.end());
    return f;
  };
  EXPECT_EQ(call("savememberlog", with({{"usersave", "{}"}, {"type", "2"}})), "0");
  EXPECT_EQ(call("refusernew", with({{"usersave", "{\"lv\":2}"}})), "1");
  EXPECT_EQ(call("savenum", with({{"type", "2"}})), "1_1_1");
  EXPECT_EQ(call("upmasonry", with({{"type", "1"}, {"json", "2"}, {"masonry", "50"}})), "1_50_0");
}

TEST(Hygiene, DatabaseFileIsTheServersAlone) {
  Service s("sqlite");
  struct stat st {};
  ASSERT_EQ(stat((s.dir.path() + "/game.db").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A full hash pool refuses at once instead of tying up another worker.
TEST(HashPool, RefusesWhenEveryThreadIsBusyAndTheQueueFull) {
  gs::HashPool pool(1, 0);
  std::latch started(1);
  std::latch release(1);
  std::thread busy([&] {
    pool.Run([&] {
      started.count_down();
      release.wait();
    });
  });
  started.wait();
  bool ran = false;
  EXPECT_FALSE(pool.Run([&] { ran = true; }));
  release.count_down();
  busy.join();
  EXPECT_TRUE(pool.Run([&] { ran = true; }));
  EXPECT_TRUE(ran);
  EXPECT_EQ(pool.runs(), 2u);
}

TEST(Cpus, FollowTheAffinityMaskAndTheCgroupQuota) {
  struct Case {
    const char* cpu_max;
    std::optional<int> cpus;
  } cases[] = {{"max 100000", std::nullopt}, {"200000 100000", 2}, {"150000 100000", 2},
               {"50000 100000", 1},          {"", std::nullopt},   {"x 100000", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(gs::QuotaCpus(c.cpu_max), c.cpus) << c.cpu_max;

  int cpus = 0;
  std::thread pinned([&] {
    cpu_set_t all, one;
    CPU_ZERO(&one);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    for (int i = 0; i < CPU_SETSIZE; ++i) {
      if (!CPU_ISSET(i, &all)) continue;
      CPU_SET(i, &one);
      break;
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    cpus = gs::UsableCpus();
  });
  pinned.join();
  EXPECT_EQ(cpus, 1);
  EXPECT_LE(gs::UsableCpus(), static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace
}  // namespace gstest
