// Registration, login, the account check and the cloud copy.
#include <functional>
#include <optional>
#include <vector>

#include "gameserver/Address.h"
#include "gameserver/Crypto.h"
#include "gameserver/Endpoints.h"
#include "gameserver/Records.h"
#include "gameserver/Save.h"
#include "gameserver/Throttle.h"
#include "gameserver/Trip.h"

namespace gs {
namespace {

constexpr const char* kMinClientVersion = "1.02";

// The 13 fields of a normal account-check reply, joined by "_".
std::string CheckReply(const Account& a, std::string_view name, int64_t v_premium, int64_t v_gold,
                       int64_t v_stone, bool new_day, std::string_view token) {
  std::string out = "2_";
  out += std::to_string(a.masonry) + "_";
  out += std::string(a.pw_hash.empty() ? "0" : "1") + "_";
  out += std::string(name) + "_";
  out += std::to_string(v_premium) + "_" + std::to_string(v_gold) + "_" + std::to_string(v_stone) +
         "_";
  out += std::string(new_day ? "1" : "0") + "_";
  out += std::string(token) + "_";
  out += std::to_string(a.ad_count) + "_" + std::to_string(a.masonry_count) + "_";
  out += std::string(kMinClientVersion) + "_" + std::to_string(a.talent);
  return out;
}

// Wrong or missing token: 13 fields whose token field is empty, so the client's comparison fails
// ("logged in elsewhere"), with nothing of the account in them and field 0 not "2".
std::string CheckRefusal() {
  return std::string("0_0_0__0_0_0_0__0_0_") + kMinClientVersion + "_0";
}

void OnHashPool(Ctx& c, const std::function<void()>& job) {
  if (!c.hasher.Run(job, NetworkKey(c.remote))) {
    Trip("password hash queue full: login or registration answered 503");
    throw Busy("password hash queue full");
  }
}

// The login attempt's places in the counts, taken before the password is hashed, so however
// many attempts arrive at once no more than the limits are hashed: one name from one address,
// one address on any names, and one name from everywhere unless the device presents one of the
// name's own tokens. A count full of failures refuses (`1`); one full of attempts still being
// judged answers busy instead, since those may all be right.
std::vector<std::string> TakeLoginSlots(Ctx& c, std::string_view name, bool owner) {
  struct Count {
    std::string key;
    int limit;
  };
  std::vector<Count> counts = {{ThrottleKey("login-addr", c.remote), c.opt.login_fail_address},
                               {ThrottleKey("login", name, c.remote), c.opt.login_fail_account}};
  if (!owner) counts.push_back({ThrottleKey("login-name", name), c.opt.login_fail_name});
  std::vector<std::string> taken;
  Transaction tx(c.db, true);
  for (const Count& count : counts) {
    if (TakeSlot(c.db, count.key, c.opt.login_lock_seconds, c.now) > count.limit) {
      if (Failures(c.db, count.key, c.now) >= count.limit) return {};
      Trip("login attempts being judged at a full count: answered 503");
      throw Busy("login attempts being judged");
    }
    taken.push_back(count.key);
  }
  tx.Commit();
  return taken;
}

void GiveBackAll(Ctx& c, const std::vector<std::string>& keys) {
  Transaction tx(c.db, true);
  for (const std::string& key : keys) GiveBack(c.db, key);
  tx.Commit();
}

void CountFailures(Ctx& c, const std::vector<std::string>& keys) {
  Transaction tx(c.db, true);
  for (const std::string& key : keys) CountFailure(c.db, key);
  tx.Commit();
}

// One attempt against a per-address and a per-network count (both in the caller's transaction):
// false, with a line in the log, when either is full.
bool TakeAddressSlots(Ctx& c, std::string_view kind, int64_t window, int per_address,
                      int per_network) {
  std::string kind_text(kind);
  if (TakeSlot(c.db, ThrottleKey(kind, c.remote), window, c.now) > per_address) {
    Trip(kind_text == "guest" ? "guests per address" : "registrations per address");
    return false;
  }
  if (TakeSlot(c.db, ThrottleKey(kind_text + "-net", NetworkKey(c.remote)), window, c.now) >
      per_network) {
    Trip(kind_text == "guest" ? "guests per network" : "registrations per network");
    return false;
  }
  return true;
}

// Inside the transaction that stores a new account's save: whether the network still has room
// for its bytes this window. Refused, the transaction rolls the count back.
bool TakeSaveBytes(Ctx& c, const CheckedSave& save) {
  if (TakeSlot(c.db, ThrottleKey("new-save-bytes", NetworkKey(c.remote)),
               c.opt.registration_window_seconds, c.now,
               static_cast<int64_t>(save.body.size())) <= c.opt.new_save_bytes_per_network) {
    return true;
  }
  Trip("new saves' bytes per network");
  return false;
}

// Guests are made without logging in, so they are bounded per address and per network, and not
// at all once the disk runs short; never by one count for everybody, which one attacker could
// fill for all.
std::string NewGuest(Ctx& c, const CheckedSave& save) {
  if (c.SpaceLow()) {
    Trip("free space below the reserve: guest refused");
    return "0";
  }
  Transaction tx(c.db, true);
  if (!TakeAddressSlots(c, "guest", c.opt.guest_window_seconds, c.opt.guests_per_address,
                        c.opt.guests_per_network) ||
      !TakeSaveBytes(c, save)) {
    return "0";
  }
  std::string token = crypto::NewToken();
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string guest = "游客" + crypto::RandomDigits(8);
    auto id = CreateAccount(c.db, guest, "", crypto::TokenHash(token), c.now, c.day);
    if (!id) continue;
    StoreCloudSave(c.db, *id, save, c.now);
    tx.Commit();
    return CheckReply(Account{}, guest, 0, 0, 0, true, token);
  }
  return "0";
}

}  // namespace

std::string FormalLogin(Ctx& c) {
  std::string_view name = c.Field("username");
  std::string_view password = c.Field("password");
  if (!ValidName(name) || password.size() > 256) return "1";
  auto account = FindAccount(c.db, name, false);
  int64_t since = c.now - int64_t{c.opt.retired_token_days} * 86400;
  bool owner = account && !c.Token().empty() && KnownToken(c.db, *account, c.Token(), since);
  auto slots = TakeLoginSlots(c, name, owner);
  if (slots.empty()) {
    Trip("login attempts per window");
    return "1";
  }

  // A failed attempt keeps its place in the counts; one never judged gives it back.
  bool usable = account && !account->pw_hash.empty() && !account->banned;
  bool ok = false;
  std::string rehash;  // the password again at today's limits, when stored with others
  try {
    OnHashPool(c, [&] {
      ok = crypto::VerifyPassword(usable ? account->pw_hash : c.dummy_hash, password) && usable;
      if (ok && crypto::NeedsRehash(account->pw_hash, c.opt.fast_hash)) {
        rehash = crypto::HashPassword(password, c.opt.fast_hash);
      }
    });
  } catch (...) {
    GiveBackAll(c, slots);
    throw;
  }
  if (!ok) {
    CountFailures(c, slots);
    return "1";
  }
  GiveBackAll(c, slots);

  Transaction tx(c.db, true);
  auto locked = FindAccount(c.db, name, true);
  if (!locked || locked->pw_hash != account->pw_hash || locked->banned) return "1";
  auto save = CloudSave(c.db, locked->id);
  auto body = save ? NormalizeSave(*save, locked->vip) : std::nullopt;
  if (!body) return "0";
  std::string token = crypto::NewToken();
  RotateToken(c.db, *locked, crypto::TokenHash(token), c.now);
  if (!rehash.empty()) {
    c.db.Exec("UPDATE accounts SET pw_hash = ? WHERE id = ?", {rehash, locked->id});
  }
  tx.Commit();
  return "2|" + std::to_string(locked->masonry) + "|" + *body + "|" + token;
}

// A registration its client sends again because the answer never reached it (a time-out) gets a
// new token, as a login would, instead of "taken". Only for an account made moments ago that no
// device has started with yet, and only with its own password; a wrong one counts as a failed
// login, so this is no way round the name's limits.
std::string RepeatedRegistration(Ctx& c, const Account& account, std::string_view password) {
  if (account.pw_hash.empty() || account.banned || account.last_check_day != -1) return "2";
  auto made = c.db.Exec("SELECT created_at FROM accounts WHERE id = ?", {account.id});
  if (made.rows.empty() || c.now - made.rows[0][0].Int() > c.opt.registration_repeat_seconds) {
    return "2";
  }
  auto slots = TakeLoginSlots(c, account.name, false);
  if (slots.empty()) return "2";
  bool ok = false;
  try {
    OnHashPool(c, [&] { ok = crypto::VerifyPassword(account.pw_hash, password); });
  } catch (...) {
    GiveBackAll(c, slots);
    throw;
  }
  if (!ok) {
    CountFailures(c, slots);
    return "2";
  }
  GiveBackAll(c, slots);
  Transaction tx(c.db, true);
  auto locked = FindAccount(c.db, account.name, true);
  if (!locked || locked->pw_hash != account.pw_hash || locked->last_check_day != -1) return "2";
  std::string token = crypto::NewToken();
  RotateToken(c.db, *locked, crypto::TokenHash(token), c.now);
  tx.Commit();
  return "1|" + token;
}

std::string FormalZc(Ctx& c) {
  std::string_view name = c.Field("username");
  std::string_view password = c.Field("password");
  if (!RegistrableName(name) || !ValidPassword(password)) return "3";
  auto body = CheckSave(c.Field("usersave"), 0);
  if (!body) return "3";
  // Counted before the name is looked up: each answer tells whether a name is taken.
  {
    Transaction tx(c.db, true);
    if (!TakeAddressSlots(c, "register", c.opt.registration_window_seconds,
                          c.opt.registrations_per_address, c.opt.registrations_per_network)) {
      return "3";
    }
    tx.Commit();
  }
  if (auto taken = FindAccount(c.db, name, false)) return RepeatedRegistration(c, *taken, password);
  if (c.SpaceLow()) {
    Trip("free space below the reserve: registration refused");
    return "3";
  }

  std::string hash;
  OnHashPool(c, [&] { hash = crypto::HashPassword(password, c.opt.fast_hash); });

  std::string token = crypto::NewToken();
  Transaction tx(c.db, true);
  if (!TakeSaveBytes(c, *body)) return "3";
  // -1: the first account check of the new account starts a new day.
  auto id = CreateAccount(c.db, name, hash, crypto::TokenHash(token), c.now, -1);
  if (!id) return "2";
  StoreCloudSave(c.db, *id, *body, c.now);
  tx.Commit();
  return "1|" + token;
}

std::string SaveMemberCode(Ctx& c) {
  std::string_view name = c.Field("username");
  if (name.empty()) {
    // A player without an account gets a guest account made from this save; its token is
    // delivered here, once.
    auto body = CheckSave(c.Field("usersave"), 0);
    if (!body) return "0";
    return NewGuest(c, *body);
  }

  auto account = FindAccount(c.db, name, false);
  if (!account) return "2";
  std::string_view token = c.Token();
  if (token.empty() || !crypto::SameHash(account->token_hash, crypto::TokenHash(token))) {
    return CheckRefusal();
  }
  if (account->banned) return "1";

  bool new_day = false;
  // Only a day after the last one checked is new: a clock set back starts no day again.
  if (account->last_check_day < c.day) {
    Transaction tx(c.db, true);
    auto res =
        c.db.Exec("UPDATE accounts SET last_check_day = ? WHERE id = ? AND last_check_day < ?",
                  {c.day, account->id, c.day});
    tx.Commit();
    new_day = res.changes == 1;
  }
  int64_t videos[4] = {0, 0, 0, 0};
  auto res = c.db.Exec(
      "SELECT kind, n FROM daily_counts WHERE account_id = ? AND day = ?"
      " AND kind IN ('video1', 'video2', 'video3')",
      {account->id, c.day});
  for (const auto& row : res.rows) videos[row[0].text.back() - '0'] = row[1].Int();
  // Fields 4, 5, 6: premium, gold, stone videos (kinds 2, 3, 1).
  return CheckReply(*account, account->name, videos[2], videos[3], videos[1], new_day, token);
}

std::string SaveMemberLog(Ctx& c) {
  auto account = FindAccount(c.db, c.Field("username"), false);
  // A device locked out by a newer login still uploads before it wipes: its earlier token is
  // accepted here, where only an audit record is written, for a while.
  int64_t since = c.now - int64_t{c.opt.retired_token_days} * 86400;
  if (!account || !KnownToken(c.db, *account, c.Token(), since)) return c.RefuseToken("0");
  auto type = ParseInt(c.Field("type"));
  if (!type || (*type != 2 && *type != 3)) return "0";
  std::string_view save = c.Field("usersave");
  if (!NormalizeSave(save, account->vip)) return "0";
  if (c.SpaceLow()) {
    Trip("free space below the reserve: audit upload refused");
    return "0";
  }
  c.db.RequireDurableCommit();
  Transaction tx(c.db, true);
  if (BumpDaily(c.db, account->id, c.day, "audit") > c.opt.audits_per_day) {
    Trip("audit uploads per account and day");
    return "0";
  }
  c.db.Exec("INSERT INTO save_audit (account_id, at, type, body) VALUES (?, ?, ?, ?)",
            {account->id, c.now, *type, std::string(save)});
  tx.Commit();
  return "1";
}

std::string RefUserNew(Ctx& c) {
  auto first = Authenticate(c.db, c.Field("username"), c.Token(), false);
  if (!first) return c.RefuseToken("0");
  auto body = CheckSave(c.Field("usersave"), first->vip);
  if (!body) return "0";
  Transaction tx(c.db, true);
  auto account = Authenticate(c.db, c.Field("username"), c.Token(), true);
  if (!account) return c.RefuseToken("0");
  if (account->vip != first->vip) body = CheckSave(c.Field("usersave"), account->vip);
  StoreCloudSave(c.db, account->id, *body, c.now);
  tx.Commit();
  return "1";
}

std::string ZdMember(Ctx& c) {
  auto account = Authenticate(c.db, c.Field("username"), c.Token(), false);
  if (!account) return c.RefuseToken("0");
  auto save = CloudSave(c.db, account->id);
  auto body = save ? NormalizeSave(*save, account->vip) : std::nullopt;
  if (!body) return "1";
  return "2|" + std::to_string(account->masonry) + "|" + *body;
}

}  // namespace gs
