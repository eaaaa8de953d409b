#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gameserver/Database.h"
#include "gameserver/Save.h"

namespace gs {

struct Account {
  int64_t id = 0;
  std::string name;
  std::string pw_hash;  // "" for a guest
  std::string token_hash;
  int vip = 0;
  bool banned = false;
  int64_t masonry = 0;
  int64_t talent = 0;
  int64_t masonry_count = 0;  // premium spent in total
  int64_t ad_count = 0;       // videos credited in total
  int64_t last_check_day = -1;
  int64_t tree_pool = 0;  // stones spent on skill trees and not yet returned by a reset
  int64_t tree_resets = 0;
  int64_t level_stones = 0;  // stones paid for hero levels, lifetime
  int64_t limited_bought = 0;
};

// `lock` (inside a write transaction) holds the row until commit on PostgreSQL; SQLite's write
// transaction already excludes every other writer.
std::optional<Account> FindAccount(DbConn& db, std::string_view name, bool lock);
// The account when `token` is its current login token; nullopt for "" or any other token, and
// for a banned account.
std::optional<Account> Authenticate(DbConn& db, std::string_view name, std::string_view token,
                                    bool lock);
// True when `token` is the current token of the account or one it retired after `since`; false
// for a banned account.
bool KnownToken(DbConn& db, const Account& account, std::string_view token, int64_t since);

// nullopt when the name is taken. `pw_hash` "" makes a guest.
std::optional<int64_t> CreateAccount(DbConn& db, std::string_view name, std::string_view pw_hash,
                                     std::string_view token_hash, int64_t now, int64_t check_day);
// Replaces the login token; the old one stays known for the upload-and-wipe of the old device.
void RotateToken(DbConn& db, const Account& account, std::string_view new_hash, int64_t now);

std::optional<std::string> CloudSave(DbConn& db, int64_t account);
void StoreCloudSave(DbConn& db, int64_t account, const CheckedSave& save, int64_t now);
// What the stored copy says, read when it was stored (0 without a copy).
struct SaveFacts {
  int64_t heroes = 0;
  int64_t premium_dungeon = 0;
};
SaveFacts CloudSaveFacts(DbConn& db, int64_t account);

// Balances stay far below what a reply parser reads (18 digits).
constexpr int64_t kMaxBalance = 1'000'000'000'000'000;

enum class Currency { kMasonry, kTalent };

// Adds `amount` (negative: a debit) to a balance of the locked account and writes its ledger row
// in the same transaction. False, with nothing written, when the balance would fall below zero or
// rise past kMaxBalance.
// A premium debit also counts into masonry_count.
bool ChangeBalance(DbConn& db, Account& account, Currency currency, int64_t amount,
                   std::string_view endpoint, std::string_view reason, int64_t now);

// A credit the server owes, redeemed once by the matching request.
void AddGrant(DbConn& db, int64_t account, std::string_view kind, int64_t amount, int64_t now);
// The oldest open grant of that kind, now redeemed; nullopt when none is open.
std::optional<int64_t> RedeemGrant(DbConn& db, int64_t account, std::string_view kind, int64_t now);

// The count of `kind` on `day`; at least `limit` once a later day has a count of it, since a
// claim never goes to a day before the last one claimed, whatever the clock says.
int64_t DailyCount(DbConn& db, int64_t account, int64_t day, std::string_view kind, int64_t limit);
// Returns the new count.
int64_t BumpDaily(DbConn& db, int64_t account, int64_t day, std::string_view kind);

}  // namespace gs
