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

struct GameOptions {
  int utc_offset_hours = 8;  // where the game's day starts
  bool fast_hash = false;    // minimum argon2id limits; tests and benches only
  int free_realm_entries = 4;
  int videos_per_day = 5;
  int sweeps_per_day = 1;
  int limited_items = 5;
  int login_fail_account = 5;
  int login_fail_address = 20;
  int login_lock_seconds = 60;
  int hash_slots = 0;  // concurrent password hashes (64 MiB each); 0 = cores
};

// The day number (days since 1970-01-01 in the game's time zone) of a moment.
int64_t DayNumber(int64_t unix_seconds, int utc_offset_hours);

// Premium paid by the sign-in and the premium video, by `vip`.
int SignInPremium(int vip);

}  // namespace gs
