#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "gameserver/Database.h"
#include "gameserver/Options.h"

namespace gs {

struct Reply {
  int status = 200;
  std::string body;
};

// The 14 endpoints. Holds no state between requests besides idle database connections, so any
// number of servers may share one database.
class GameService {
 public:
  GameService(Database& db, const Clock& clock, GameOptions options);
  ~GameService();

  // One form post to "/api/index/" + endpoint; `remote` is the caller's address.
  Reply Handle(std::string_view endpoint, std::string_view body, std::string_view remote);
  // For endpoints whose whole work is one write transaction, when the database groups writes:
  // queues the request without blocking and returns true; `reply` is then called once, from
  // another thread, after the commit. False: nothing was done, use Handle. Logins and
  // registrations are queued for a password hash; one whose `gone` says its caller has left by
  // the time its turn comes is answered 503 unhashed.
  bool HandleLater(std::string_view endpoint, std::string_view body, std::string_view remote,
                   std::function<void(Reply)> reply, std::function<bool()> gone = {});

  // Removes the rows that no longer serve (expired throttle windows, old retired tokens and
  // audit records, abandoned guests); runs hourly on its own, callable at any time. Abandoned
  // guests beyond GameOptions::guest_tidy_percent of the accounts stay unless `approved`.
  enum class Guests { kCapped, kApproved };
  void Tidy(Guests guests = Guests::kCapped);
  // Removes the throttle rows whose window has ended; runs every minute on its own, so those
  // rows never outnumber the attempts of one window.
  void SweepThrottles();

  // Password hashes run so far (logins and registrations that passed their limits).
  uint64_t PasswordHashes() const;

  ConnPool& pool();
  const GameOptions& options() const;

 private:
  // HandleLater for the endpoints that hash a password: queued in the hash pool.
  bool HashLater(std::string_view endpoint, std::string_view body, std::string_view remote,
                 std::function<void(Reply)> reply, std::function<bool()> gone);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace gs
