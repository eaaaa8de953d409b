#pragma once
#include <atomic>
#include <cstdint>

namespace gs {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since 1970-01-01 UTC.
  virtual int64_t Now() const = 0;
};

class SystemClock : public Clock {
 public:
  int64_t Now() const override;
};

// Tests move time by hand.
class ManualClock : public Clock {
 public:
  explicit ManualClock(int64_t now) : now_(now) {}
  int64_t Now() const override { return now_.load(); }
  void Set(int64_t now) { now_.store(now); }
  void Advance(int64_t seconds) { now_.fetch_add(seconds); }

 private:
  std::atomic<int64_t> now_;
};

// Every limit below is explained, with what the log shows when it trips, in docs/gameserver.md
// ("Operating it").
struct GameOptions {
  int utc_offset_hours = 8;  // where the game's day starts
  bool fast_hash = false;    // minimum argon2id limits; tests and benches only
  int free_realm_entries = 4;
  int videos_per_day = 5;
  int sweeps_per_day = 1;
  int limited_items = 5;
  // The limits on attempts, per window. Per address means per IPv4 address or IPv6 /64, per
  // network per IPv4 /24 or IPv6 /48. Sized so that 300 players behind one address (a school, a
  // carrier's NAT) can each start, register and sign in with one typo within a minute.
  // Login guesses: for one name from one address, from one address on any names, and for one
  // name from everywhere (a device presenting one of the name's own tokens is not held by that).
  int login_fail_account = 5;
  int login_fail_address = 400;
  int login_fail_name = 100;
  int login_lock_seconds = 60;
  // Every registration attempt counts, since each one tells whether a name is taken.
  int registrations_per_address = 600;
  int registrations_per_network = 1500;
  int registration_window_seconds = 3600;
  int guests_per_address = 400;
  int guests_per_network = 1000;
  int guest_window_seconds = 3600;
  // The saves stored by new guests and registrations from one network, per registration window:
  // what one network can add to the disk, far above what 300 players behind it need.
  int new_save_bytes_per_network = 32 << 20;
  // One tidy pass removes idle guests only while they are at most this share of all accounts
  // (or 10): more at once means a clock that jumped, so it waits for an operator's word.
  int guest_tidy_percent = 1;
  // Below this much free space (SQLite's disk) no new account or audit upload is stored.
  int64_t free_space_reserve = int64_t{1} << 30;
  int audits_per_day = 10;
  int retired_token_days = 14;  // an earlier token still uploads an audit save this long
  int audit_keep_days = 30;
  int request_keep_seconds = 86400;  // a numbered request's first answer is repeated this long
  int guest_keep_days = 30;  // guests never seen since, with no ledger row, are removed then
  int hash_slots = 0;        // concurrent password hashes (19 MiB each); 0 = the usable CPUs
  int hash_queue = 0;        // hashes waiting for a slot before 503; 0 = 512
  // A queued hash older than this is not run when its turn comes: its client (30 s time-out)
  // has given up or is about to.
  int hash_wait_seconds = 25;
  // A registration sent again this soon after its account was made, with its password, gets a
  // token as the first did: its client lost the first answer.
  int registration_repeat_seconds = 300;
  // How long a request lost with its database connection is tried again (a failover) before
  // it is answered 500.
  int db_retry_ms = 15000;
};

// The day number (days since 1970-01-01 in the game's time zone) of a moment.
int64_t DayNumber(int64_t unix_seconds, int utc_offset_hours);

// Premium paid by the sign-in and the premium video, by `vip`.
int SignInPremium(int vip);

}  // namespace gs
