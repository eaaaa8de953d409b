// Attacks on the game server at a small, bounded scale: parallel guesses, floods of guests,
// registrations and audit uploads, a full disk, and data that must not stay forever.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <string>
#include <thread>

#include "Fixtures.h"
#include "gameserver/Address.h"
#include "gameserver/Admin.h"
#include "gameserver/HashPool.h"
#include "gameserver/Records.h"

namespace gstest {
namespace {

gs::GameOptions Tight() {
  gs::GameOptions o = Service::FastOptions();
  o.guests_per_address = 3;
  o.guests_per_network = 5;
  o.registrations_per_address = 3;
  o.login_fail_address = 20;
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

// Every guess at one name counts against it, from whichever address: one guess each from 40
// addresses hashes no more than the name-wide limit. The owner's device, presenting its token,
// still gets in.
TEST_P(Abuse, NameWideCountTakesEveryGuessButNotTheOwnersDevice) {
  gs::GameOptions o = Tight();
  o.login_fail_name = 10;
  Service t(GetParam(), o);
  Player p = t.Register("target-two");
  uint64_t before = t.service->PasswordHashes();
  for (int a = 0; a < 40; ++a) {
    t.Raw("formallogin", {{"username", p.name}, {"password", "nope-pw"}},
          "198.51.100." + std::to_string(100 + a));
  }
  EXPECT_EQ(t.service->PasswordHashes() - before, 10u);
  Fields right = {{"username", p.name}, {"password", "secret-pw"}};
  EXPECT_EQ(t.Call("formallogin", right, "203.0.113.5"), "1");
  right.emplace_back("logintime", p.token);
  EXPECT_EQ(t.Call("formallogin", right, "203.0.113.5")[0], '2');
}

// Right passwords at once from one address, more than its counts hold: none is answered as a
// wrong password (the ones over the count are told to come back), none keeps a place, and the
// next one gets in. The same when the hash queue is full.
TEST_P(Abuse, RightPasswordsAtOnceAreNeverRefusedAsWrong) {
  gs::GameOptions o = Tight();
  o.hash_slots = 1;
  o.hash_queue = 1;
  Service t(GetParam(), o);
  Player p = t.Register("crowded-one");
  auto places = [&] {
    auto conn = t.service->pool().Acquire();
    return conn->Exec("SELECT SUM(n) FROM throttles").rows[0][0].Int();
  };
  int64_t before = places();
  std::atomic<int> wrong{0}, busy{0};
  // Bursts until one overflows the queue: a fast hash lets a single burst pass in turn.
  for (int round = 0; round < 20 && busy.load() == 0; ++round)
    AllAtOnce(32, [&](int) {
      gs::Reply r =
          t.Raw("formallogin", {{"username", p.name}, {"password", "secret-pw"}}, "198.51.100.50");
      wrong += r.status == 200 && r.body == "1";
      busy += r.status == 503;
    });
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(busy.load(), 0);
  EXPECT_EQ(places(), before);
  EXPECT_EQ(
      t.Call("formallogin", {{"username", p.name}, {"password", "secret-pw"}}, "198.51.100.50")[0],
      '2');
}

// Guests are bounded per address (an IPv6 /64 being one) and per network, never by one count
// that everybody shares.
TEST_P(Abuse, GuestsAreBoundedPerAddressAndPerNetwork) {
  std::atomic<int> made{0};
  AllAtOnce(8, [&](int) {
    for (int k = 0; k < 4; ++k) made += Guest("198.51.100.40")[0] == '2';
  });
  EXPECT_EQ(made.load(), 3);
  EXPECT_EQ(Guest("198.51.100.41")[0], '2');
  EXPECT_EQ(Guest("198.51.100.42")[0], '2');
  EXPECT_EQ(Guest("198.51.100.43"), "0");  // five from this /24
  EXPECT_EQ(Guest("203.0.113.9")[0], '2');
  for (const char* from : {"2001:db8:1:2::1", "2001:db8:1:2::2", "2001:db8:1:2:ffff::3"}) {
    EXPECT_EQ(Guest(from)[0], '2') << from;
  }
  EXPECT_EQ(Guest("2001:db8:1:2::4"), "0");  // the /64's three
  EXPECT_EQ(Guest("2001:db8:1:3::1")[0], '2');
  s.clock.Advance(3601);
  EXPECT_EQ(Guest("198.51.100.40")[0], '2');
}

// What new guests and registrations store is bounded in bytes per network and window, so that
// addresses rotated within one network cannot fill the disk with saves.
TEST_P(Abuse, NewAccountsSavesAreBoundedInBytesPerNetwork) {
  const std::string& small = Service::kSave;
  const std::string big =
      small.substr(0, small.size() - 1) + R"(,"pad":")" + std::string(3000, 'x') + "\"}";
  gs::GameOptions o = Tight();
  o.new_save_bytes_per_network = static_cast<int>(big.size() * 5 / 2);
  Service t(GetParam(), o);
  auto guest = [&](const std::string& save, const char* from) {
    return t.Call("savemembercode", {{"username", ""}, {"usersave", save}}, from);
  };
  auto reg = [&](const char* name, const char* from) {
    return t.Call("formalzc", {{"username", name}, {"password", "secret-pw"}, {"usersave", big}},
                  from);
  };
  EXPECT_EQ(guest(big, "198.51.100.1")[0], '2');
  EXPECT_EQ(reg("bytes-one", "198.51.100.2")[0], '1');
  EXPECT_EQ(guest(big, "198.51.100.3"), "0");
  EXPECT_EQ(reg("bytes-two", "198.51.100.4"), "3");
  EXPECT_EQ(guest(small, "198.51.100.5")[0], '2') << "what is left still takes a small save";
  EXPECT_EQ(guest(big, "203.0.113.1")[0], '2') << "another network";
  t.clock.Advance(3601);
  EXPECT_EQ(guest(big, "198.51.100.6")[0], '2');
}

// 300 players behind one address (a school's NAT), at the default limits: each makes a guest,
// registers and signs in after one typo.
TEST_P(Abuse, ThreeHundredPlayersBehindOneAddressAllGetIn) {
  Service t(GetParam());
  const std::string nat = "198.51.100.60";
  int guests = 0, registered = 0, signed_in = 0;
  for (int i = 0; i < 300; ++i) {
    std::string name = "pupil-" + std::to_string(i);
    guests +=
        t.Call("savemembercode", {{"username", ""}, {"usersave", Service::kSave}}, nat)[0] == '2';
    registered +=
        t.Call("formalzc", {{"username", name}, {"password", "secret-pw"}, {"usersave", "{}"}},
               nat)[0] == '1';
    t.Call("formallogin", {{"username", name}, {"password", "typo-pw"}}, nat);
    signed_in +=
        t.Call("formallogin", {{"username", name}, {"password", "secret-pw"}}, nat)[0] == '2';
  }
  EXPECT_EQ(guests, 300);
  EXPECT_EQ(registered, 300);
  EXPECT_EQ(signed_in, 300);
}

// Setting the clock back pays no daily claim again and stretches no limit window.
TEST_P(Abuse, ClockSetBackPaysNothingTwice) {
  Player p = s.Guest();
  for (int i = 0; i < 5; ++i) ASSERT_EQ(s.As(p, "savenum", {{"type", "2"}})[0], '1');
  ASSERT_EQ(s.As(p, "savesweeping", {{"type", "1"}}), "sweep|2");
  for (int i = 0; i < 4; ++i) ASSERT_EQ(s.As(p, "secretrealmcs", {{"type", "2"}})[0], '2');
  Player q = s.Register("clock-victim");
  for (int i = 0; i < 5; ++i) {
    s.Call("formallogin", {{"username", q.name}, {"password", "wrong-pw"}}, "198.51.100.70");
  }
  Fields right = {{"username", q.name}, {"password", "secret-pw"}};
  ASSERT_EQ(s.Call("formallogin", right, "198.51.100.70"), "1");

  s.clock.Advance(-kDay);
  EXPECT_EQ(s.As(p, "savenum", {{"type", "2"}}), "0_5_5");
  EXPECT_EQ(s.As(p, "savesweeping", {{"type", "1"}}), "sweep|3");
  EXPECT_EQ(s.As(p, "secretrealmcs", {{"type", "2"}})[0], '1');
  EXPECT_EQ(s.Call("formallogin", right, "198.51.100.70")[0], '2');

  s.clock.Advance(2 * kDay);  // the day after the last one claimed
  EXPECT_EQ(s.As(p, "savenum", {{"type", "2"}})[0], '1');
  EXPECT_EQ(s.As(p, "savesweeping", {{"type", "1"}}), "sweep|2");
}

TEST_P(Abuse, AuditUploadsAndRegistrationsAreBounded) {
  Player first = s.Register("audit-one");
  // Registrations: three per address and window.
  for (int i = 0; i < 2; ++i) s.Register("audit-more" + std::to_string(i));
  auto reg = [&](const std::string& name, const std::string& from,
                 const char* password = "secret-pw") {
    return s.Call("formalzc",
                  {{"username", name}, {"password", password}, {"usersave", Service::kSave}}, from);
  };
  EXPECT_EQ(reg("flooder-1", "198.51.100.7"), "3");
  EXPECT_EQ(reg("flooder-2", "198.51.100.8")[0], '1');
  // Asking whether a name is taken counts too.
  EXPECT_EQ(reg(first.name, "198.51.100.8", "other-pw"), "2");
  EXPECT_EQ(reg(first.name, "198.51.100.8", "other-pw"), "2");
  EXPECT_EQ(reg(first.name, "198.51.100.8", "other-pw"), "3");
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

// A save is activity, and a pass that would remove more than a share of the accounts (a clock
// gone forward) removes nothing until an operator approves it.
TEST_P(Abuse, TidyRemovesOnlyAShareOfAccountsWithoutApproval) {
  Service t(GetParam());  // guests enough from one address
  auto accounts = [&] {
    return t.service->pool().Acquire()->Exec("SELECT COUNT(*) FROM accounts").rows[0][0].Int();
  };
  Player saving = t.Guest();
  for (int i = 0; i < 11; ++i) t.Guest();
  t.clock.Advance(20 * kDay);
  ASSERT_EQ(t.As(saving, "refusernew", {{"usersave", "{\"lv\":2}"}}), "1");
  t.clock.Advance(11 * kDay);
  t.service->Tidy();
  EXPECT_EQ(accounts(), 12);  // 11 idle: more than 10 at once
  t.service->Tidy(gs::GameService::Guests::kApproved);
  EXPECT_EQ(accounts(), 1);
  EXPECT_EQ(t.As(saving, "refusernew", {{"usersave", "{}"}}), "1");
}

// A database from before the save's facts were stored with it: the upgrade reads them from every
// save once, so the credits that follow them are right at once.
// Wrong logins from many addresses leave rows only for as long as their window.
TEST_P(Abuse, ThrottleRowsLastNoLongerThanTheirWindow) {
  for (int a = 0; a < 30; ++a) {
    s.Call("formallogin", {{"username", "nobody-" + std::to_string(a)}, {"password", "pw-x1"}},
           "198.51.100." + std::to_string(a));
  }
  EXPECT_EQ(Count("SELECT COUNT(*) FROM throttles"), 90);
  s.clock.Advance(s.service->options().login_lock_seconds);
  s.service->SweepThrottles();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM throttles"), 0);
}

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

// Made by the server or found readable to others, the database and its log are the server's.
TEST(Hygiene, DatabaseFileIsTheServersAlone) {
  Service s("sqlite");
  const std::string path = s.dir.path() + "/game.db";
  auto mode = [](const std::string& file) {
    struct stat st {};
    EXPECT_EQ(stat(file.c_str(), &st), 0) << file;
    return st.st_mode & 0777;
  };
  EXPECT_EQ(mode(path), 0600u);
  s.service.reset();
  s.db.reset();
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::string file = path + suffix;
    int fd = open(file.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0) << file;
    close(fd);
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  }
  auto reopened = gs::Database::Open(s.db_spec);
  for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(mode(path + suffix), 0600u) << suffix;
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
  // The thread takes the next job once it is back for work, a moment after its last one ended.
  bool taken = false;
  for (int i = 0; i < 1000 && !taken; ++i) {
    taken = pool.Run([&] { ran = true; });
    if (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(taken);
  EXPECT_TRUE(ran);
  EXPECT_EQ(pool.runs(), 2u);
}

// Waiting jobs are taken one caller at a time, so a caller that queued first delays a later
// one by one job a turn, not by its whole backlog.
TEST(HashPool, CallersTakeTurns) {
  gs::HashPool pool(1, 16);
  std::latch release(1);
  std::mutex m;
  std::string order;
  std::latch all_done(7);
  auto record = [&](char c) {
    return [&, c] {
      std::lock_guard lock(m);
      order += c;
      all_done.count_down();
    };
  };
  ASSERT_TRUE(pool.Submit(
      "hold", [&] { release.wait(); }, [] {}));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(pool.Submit("flood", record('f'), [] {}));
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(pool.Submit("honest", record('h'), [] {}));
  release.count_down();
  all_done.wait();
  EXPECT_EQ(order, "fhfhfff");
}

// A full queue takes a newcomer's job in place of the newest one of whoever holds the most;
// a caller already holding as many as anyone is refused.
TEST(HashPool, AFullQueueDisplacesTheBiggestBacklog) {
  gs::HashPool pool(1, 4);
  std::latch release(1);
  std::atomic<int> ran{0};
  std::string refused;
  std::mutex m;
  std::latch drained(4);
  auto job = [&] {
    ++ran;
    drained.count_down();
  };
  auto refuse = [&](char c) {
    return [&, c] {
      std::lock_guard lock(m);
      refused += c;
    };
  };
  std::latch started(1);
  ASSERT_TRUE(pool.Submit(
      "hold",
      [&] {
        started.count_down();
        release.wait();
      },
      [] {}));
  started.wait();
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(pool.Submit("flood", job, refuse('f')));
  EXPECT_FALSE(pool.Submit("flood", job, refuse('f')));
  EXPECT_TRUE(pool.Submit("honest", job, refuse('h')));  // flood 3, honest 1
  EXPECT_TRUE(pool.Submit("honest", job, refuse('h')));  // flood 2, honest 2
  EXPECT_FALSE(pool.Submit("honest", job, refuse('h')));
  EXPECT_FALSE(pool.Run(job, "honest"));
  release.count_down();
  drained.wait();
  EXPECT_TRUE(pool.Run([&] { ++ran; }, "honest"));
  std::lock_guard lock(m);
  EXPECT_EQ(refused, "ff");
  EXPECT_EQ(ran.load(), 5);
  EXPECT_EQ(pool.runs(), 1u);
}

// A job that waited longer than its client would is refused, not hashed; a fresh one still runs.
TEST(HashPool, AJobThatWaitedTooLongIsRefused) {
  gs::HashPool pool(1, 4, std::chrono::milliseconds(50));
  std::latch started(1);
  std::latch release(1);
  ASSERT_TRUE(pool.Submit(
      "hold",
      [&] {
        started.count_down();
        release.wait();
      },
      [] {}));
  started.wait();
  std::atomic<int> ran{0};
  std::latch stale_done(1);
  ASSERT_TRUE(pool.Submit(
      "late", [&] { ++ran; }, [&] { stale_done.count_down(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  release.count_down();
  stale_done.wait();
  EXPECT_EQ(ran.load(), 0);
  EXPECT_TRUE(pool.Run([&] { ++ran; }, "late"));
  EXPECT_EQ(ran.load(), 1);
}

// One subscriber's IPv6 /64 is one address to the limits; an IPv4-mapped address is the IPv4 one.
TEST(AddressKeys, IPv6CountsByItsSubscriberBlock) {
  struct Case {
    const char* address;
    const char* key;
    const char* network;
  } cases[] = {
      {"198.51.100.7", "198.51.100.7", "198.51.100.0/24"},
      {"::ffff:198.51.100.7", "198.51.100.7", "198.51.100.0/24"},
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::", "2001:db8:1::/48"},
      {"2001:db8:1:2::1", "2001:db8:1:2::", "2001:db8:1::/48"},
      {"::1", "::", "::/48"},
      {"not-an-address", "not-an-address", "not-an-address"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gs::AddressKey(c.address), c.key) << c.address;
    EXPECT_EQ(gs::NetworkKey(c.address), c.network) << c.address;
  }
}

}  // namespace
}  // namespace gstest
