// Registration, login, the account check and the cloud copy.
#include "gameserver/Crypto.h"
#include "gameserver/Endpoints.h"
#include "gameserver/Records.h"
#include "gameserver/Save.h"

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

bool Locked(Ctx& c, const std::string& key) {
  auto res = c.db.Exec("SELECT locked_until FROM login_failures WHERE key = ?", {key});
  return !res.empty() && res.rows[0][0].Int() > c.now;
}

void RecordFailure(Ctx& c, const std::string& key, int limit) {
  int64_t window = c.opt.login_lock_seconds;
  auto res = c.db.Exec(
      "INSERT INTO login_failures (key, failures, window_start, locked_until) VALUES (?, 1, ?, 0)"
      " ON CONFLICT (key) DO UPDATE SET"
      " failures = CASE WHEN login_failures.window_start + ? > ? THEN login_failures.failures + 1"
      " ELSE 1 END,"
      " window_start = CASE WHEN login_failures.window_start + ? > ?"
      " THEN login_failures.window_start ELSE ? END"
      " RETURNING failures",
      {key, c.now, window, c.now, window, c.now, c.now});
  if (!res.empty() && res.rows[0][0].Int() >= limit) {
    c.db.Exec(
        "UPDATE login_failures SET failures = 0, window_start = ?, locked_until = ? WHERE key = ?",
        {c.now, c.now + window, key});
  }
}

bool CheckPassword(Ctx& c, const std::string& hash, std::string_view password) {
  c.hash_slots.acquire();
  bool ok = crypto::VerifyPassword(hash, password);
  c.hash_slots.release();
  return ok;
}

}  // namespace

std::string FormalLogin(Ctx& c) {
  std::string name(c.Field("username"));
  std::string_view password = c.Field("password");
  std::string name_key = "name:" + name;
  std::string addr_key = "addr:" + std::string(c.remote);
  if (Locked(c, name_key) || Locked(c, addr_key)) return "1";

  auto account = FindAccount(c.db, name, false);
  bool usable = account && !account->pw_hash.empty() && password.size() <= 256;
  bool ok = CheckPassword(c, usable ? account->pw_hash : c.dummy_hash, password) && usable;
  if (!ok) {
    Transaction tx(c.db, true);
    RecordFailure(c, name_key, c.opt.login_fail_account);
    RecordFailure(c, addr_key, c.opt.login_fail_address);
    tx.Commit();
    return "1";
  }

  Transaction tx(c.db, true);
  auto locked = FindAccount(c.db, name, true);
  if (!locked || locked->pw_hash != account->pw_hash) return "1";
  auto save = CloudSave(c.db, locked->id);
  auto body = save ? NormalizeSave(*save, locked->vip) : std::nullopt;
  if (!body) return "0";
  std::string token = crypto::NewToken();
  RotateToken(c.db, *locked, crypto::TokenHash(token), c.now);
  c.db.Exec("DELETE FROM login_failures WHERE key = ?", {name_key});
  tx.Commit();
  return "2|" + std::to_string(locked->masonry) + "|" + *body + "|" + token;
}

std::string FormalZc(Ctx& c) {
  std::string_view name = c.Field("username");
  std::string_view password = c.Field("password");
  if (!ValidName(name) || !ValidPassword(password)) return "3";
  auto body = NormalizeSave(c.Field("usersave"), 0);
  if (!body) return "3";
  if (FindAccount(c.db, name, false)) return "2";

  c.hash_slots.acquire();
  std::string hash;
  try {
    hash = crypto::HashPassword(password, c.opt.fast_hash);
  } catch (...) {
    c.hash_slots.release();
    throw;
  }
  c.hash_slots.release();

  std::string token = crypto::NewToken();
  Transaction tx(c.db, true);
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
    auto body = NormalizeSave(c.Field("usersave"), 0);
    if (!body) return "0";
    std::string token = crypto::NewToken();
    for (int attempt = 0; attempt < 8; ++attempt) {
      std::string guest = "游客" + crypto::RandomDigits(8);
      Transaction tx(c.db, true);
      auto id = CreateAccount(c.db, guest, "", crypto::TokenHash(token), c.now, c.day);
      if (!id) continue;
      StoreCloudSave(c.db, *id, *body, c.now);
      tx.Commit();
      Account fresh;
      return CheckReply(fresh, guest, 0, 0, 0, true, token);
    }
    return "0";
  }

  auto account = FindAccount(c.db, name, false);
  if (!account) return "2";
  std::string_view token = c.Token();
  if (token.empty() || !crypto::SameHash(account->token_hash, crypto::TokenHash(token))) {
    return CheckRefusal();
  }
  if (account->banned) return "1";

  bool new_day = false;
  if (account->last_check_day != c.day) {
    Transaction tx(c.db, true);
    auto res =
        c.db.Exec("UPDATE accounts SET last_check_day = ? WHERE id = ? AND last_check_day <> ?",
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
  // accepted here, where only an audit record is written.
  if (!account || !KnownToken(c.db, *account, c.Token())) return "0";
  auto type = ParseInt(c.Field("type"));
  if (!type || (*type != 2 && *type != 3)) return "0";
  std::string_view save = c.Field("usersave");
  if (!NormalizeSave(save, account->vip)) return "0";
  c.db.RequireDurableCommit();
  Transaction tx(c.db, true);
  c.db.Exec("INSERT INTO save_audit (account_id, at, type, body) VALUES (?, ?, ?, ?)",
            {account->id, c.now, *type, std::string(save)});
  tx.Commit();
  return "1";
}

std::string RefUserNew(Ctx& c) {
  auto first = Authenticate(c.db, c.Field("username"), c.Token(), false);
  if (!first) return "0";
  auto body = NormalizeSave(c.Field("usersave"), first->vip);
  if (!body) return "0";
  Transaction tx(c.db, true);
  auto account = Authenticate(c.db, c.Field("username"), c.Token(), true);
  if (!account) return "0";
  if (account->vip != first->vip) body = NormalizeSave(c.Field("usersave"), account->vip);
  StoreCloudSave(c.db, account->id, *body, c.now);
  tx.Commit();
  return "1";
}

std::string ZdMember(Ctx& c) {
  auto account = Authenticate(c.db, c.Field("username"), c.Token(), false);
  if (!account) return "0";
  auto save = CloudSave(c.db, account->id);
  auto body = save ? NormalizeSave(*save, account->vip) : std::nullopt;
  if (!body) return "1";
  return "2|" + std::to_string(account->masonry) + "|" + *body;
}

}  // namespace gs
