#include "gameserver/Records.h"

#include <algorithm>

#include "gameserver/Crypto.h"

namespace gs {
namespace {

// FromRow reads these columns by position, so a column added, dropped or moved here must change
// there too.
constexpr const char* kAccountColumns =
    "SELECT id, name, pw_hash, token_hash, vip, banned, masonry, talent, masonry_count, ad_count,"
    " last_check_day, tree_pool, tree_resets, level_stones, limited_bought FROM accounts"
    " WHERE name = ?";

Account FromRow(const DbRow& r) {
  Account a;
  a.id = r[0].Int();
  a.name = r[1].text;
  a.pw_hash = r[2].text;
  a.token_hash = r[3].text;
  a.vip = static_cast<int>(r[4].Int());
  a.banned = r[5].Int() != 0;
  a.masonry = r[6].Int();
  a.talent = r[7].Int();
  a.masonry_count = r[8].Int();
  a.ad_count = r[9].Int();
  a.last_check_day = r[10].Int();
  a.tree_pool = r[11].Int();
  a.tree_resets = r[12].Int();
  a.level_stones = r[13].Int();
  a.limited_bought = r[14].Int();
  return a;
}

}  // namespace

std::optional<Account> FindAccount(DbConn& db, std::string_view name, bool lock) {
  static const std::string plain = kAccountColumns;
  static const std::string locked = std::string(kAccountColumns) + " FOR UPDATE";
  // FOR UPDATE is PostgreSQL syntax that SQLite rejects, so on SQLite the lock flag leaves the
  // query unchanged.
  const std::string& sql = lock && db.dialect() == Dialect::kPostgres ? locked : plain;
  auto res = db.Exec(sql, {std::string(name)});
  if (res.empty()) return std::nullopt;
  return FromRow(res.rows[0]);
}

// An unknown name, a ban and a wrong token all give the same nullopt, so the caller cannot tell
// them apart. Only the hash of a token is stored, so the offered one is hashed before the
// comparison.
std::optional<Account> Authenticate(DbConn& db, std::string_view name, std::string_view token,
                                    bool lock) {
  if (token.empty() || name.empty()) return std::nullopt;
  auto account = FindAccount(db, name, lock);
  if (!account || account->banned ||
      !crypto::SameHash(account->token_hash, crypto::TokenHash(token))) {
    return std::nullopt;
  }
  return account;
}

// Checks the current token first and queries the retired ones only when that fails. The time limit
// is strict: with since = 1000, a token retired at 1000 is refused and one retired at 1001 is
// accepted.
bool KnownToken(DbConn& db, const Account& account, std::string_view token, int64_t since) {
  if (token.empty() || account.banned) return false;
  std::string hash = crypto::TokenHash(token);
  if (crypto::SameHash(account.token_hash, hash)) return true;
  auto res = db.Exec(
      "SELECT 1 FROM retired_tokens WHERE account_id = ? AND token_hash = ? AND retired_at > ?",
      {account.id, hash, since});
  return !res.empty();
}

std::optional<int64_t> CreateAccount(DbConn& db, std::string_view name, std::string_view pw_hash,
                                     std::string_view token_hash, int64_t now, int64_t check_day) {
  DbValue pw = pw_hash.empty() ? DbValue(nullptr) : DbValue(std::string(pw_hash));
  // The insert itself decides whether the name is free. On a conflict it returns no row instead of
  // raising an error, which on PostgreSQL would abort the surrounding transaction.
  auto res = db.Exec(
      "INSERT INTO accounts (name, pw_hash, token_hash, created_at, last_check_day)"
      " VALUES (?, ?, ?, ?, ?) ON CONFLICT (name) DO NOTHING RETURNING id",
      {std::string(name), pw, std::string(token_hash), now, check_day});
  if (res.empty()) return std::nullopt;
  return res.rows[0][0].Int();
}

// The hash to retire comes from the passed account, so that must match the stored row. The
// caller's Account keeps the old hash afterwards.
void RotateToken(DbConn& db, const Account& account, std::string_view new_hash, int64_t now) {
  if (!account.token_hash.empty()) {
    // A hash already retired for this account keeps its first retired_at.
    db.Exec(
        "INSERT INTO retired_tokens (account_id, token_hash, retired_at) VALUES (?, ?, ?)"
        " ON CONFLICT (account_id, token_hash) DO NOTHING",
        {account.id, account.token_hash, now});
  }
  db.Exec("UPDATE accounts SET token_hash = ? WHERE id = ?", {std::string(new_hash), account.id});
}

std::optional<std::string> CloudSave(DbConn& db, int64_t account) {
  auto res = db.Exec("SELECT body FROM cloud_saves WHERE account_id = ?", {account});
  if (res.empty()) return std::nullopt;
  return std::move(res.rows[0][0].text);
}

// An account has at most one copy. The facts are replaced in the same statement as the body, so
// CloudSaveFacts can answer from them without parsing the save.
void StoreCloudSave(DbConn& db, int64_t account, const CheckedSave& save, int64_t now) {
  db.Exec(
      "INSERT INTO cloud_saves (account_id, body, updated_at, heroes, premium_dungeon)"
      " VALUES (?, ?, ?, ?, ?)"
      " ON CONFLICT (account_id) DO UPDATE SET body = excluded.body,"
      " updated_at = excluded.updated_at, heroes = excluded.heroes,"
      " premium_dungeon = excluded.premium_dungeon",
      {account, save.body, now, int64_t{save.heroes}, save.premium_dungeon});
}

SaveFacts CloudSaveFacts(DbConn& db, int64_t account) {
  auto res =
      db.Exec("SELECT heroes, premium_dungeon FROM cloud_saves WHERE account_id = ?", {account});
  if (res.empty()) return {};
  return {res.rows[0][0].Int(), res.rows[0][1].Int()};
}

bool ChangeBalance(DbConn& db, Account& account, Currency currency, int64_t amount,
                   std::string_view endpoint, std::string_view reason, int64_t now) {
  bool premium = currency == Currency::kMasonry;
  int64_t& balance = premium ? account.masonry : account.talent;
  int64_t after = balance + amount;
  if (after < 0 || after > kMaxBalance) return false;
  if (premium) {
    int64_t spent = account.masonry_count + (amount < 0 ? -amount : 0);
    db.ExecLater("UPDATE accounts SET masonry = ?, masonry_count = ? WHERE id = ?",
                 {after, spent, account.id});
    account.masonry_count = spent;
  } else {
    db.ExecLater("UPDATE accounts SET talent = ? WHERE id = ?", {after, account.id});
  }
  db.ExecLater(
      "INSERT INTO ledger (account_id, at, endpoint, reason, currency, amount, balance_after)"
      " VALUES (?, ?, ?, ?, ?, ?, ?)",
      {account.id, now, std::string(endpoint), std::string(reason),
       std::string(premium ? "masonry" : "talent"), amount, after});
  balance = after;
  return true;
}

void AddGrant(DbConn& db, int64_t account, std::string_view kind, int64_t amount, int64_t now) {
  db.ExecLater(
      "INSERT INTO pending_grants (account_id, kind, amount, created_at) VALUES (?, ?, ?, ?)",
      {account, std::string(kind), amount, now});
}

std::optional<int64_t> RedeemGrant(DbConn& db, int64_t account, std::string_view kind,
                                   int64_t now) {
  auto res = db.Exec(
      "SELECT id, amount FROM pending_grants WHERE account_id = ? AND kind = ?"
      " AND redeemed_at IS NULL ORDER BY id LIMIT 1",
      {account, std::string(kind)});
  if (res.empty()) return std::nullopt;
  int64_t id = res.rows[0][0].Int();
  // The condition is repeated because another transaction may redeem the same row after the
  // SELECT. Only one UPDATE then changes it; the other sees zero changes and returns nullopt, so
  // the amount is paid once.
  auto upd = db.Exec(
      "UPDATE pending_grants SET redeemed_at = ? WHERE id = ? AND redeemed_at IS NULL", {now, id});
  if (upd.changes != 1) return std::nullopt;
  return res.rows[0][1].Int();
}

int64_t DailyCount(DbConn& db, int64_t account, int64_t day, std::string_view kind, int64_t limit) {
  auto res = db.Exec(
      "SELECT day, n FROM daily_counts WHERE account_id = ? AND kind = ? AND day >= ?"
      " ORDER BY day DESC LIMIT 1",
      {account, std::string(kind), day});
  if (res.empty()) return 0;
  int64_t n = res.rows[0][1].Int();
  return res.rows[0][0].Int() > day ? std::max(n, limit) : n;
}

// Inserts 1 or adds 1 in a single statement, so concurrent calls lose no count: the first call of
// a day returns 1, the next 2. Both branches return a row, which the at() calls rely on.
int64_t BumpDaily(DbConn& db, int64_t account, int64_t day, std::string_view kind) {
  auto res = db.Exec(
      "INSERT INTO daily_counts (account_id, day, kind, n) VALUES (?, ?, ?, 1)"
      " ON CONFLICT (account_id, day, kind) DO UPDATE SET n = daily_counts.n + 1 RETURNING n",
      {account, day, std::string(kind)});
  return res.rows.at(0).at(0).Int();
}

}  // namespace gs
