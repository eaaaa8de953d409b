#include "gameserver/Schema.h"

#include <string>
#include <vector>

#include "gameserver/Save.h"

namespace gs {
namespace {

// One entry per schema version. The two dialects differ only in the identity column and in the
// types SQLite does not need.
struct Migration {
  // Compared with the version stored in the database: an entry runs only when its number is
  // higher. The list is walked front to back, so entries must stay in ascending order.
  int version;
  const char* sqlite;
  const char* postgres;
};

#define GS_TABLES(ID, BIG)                                                                  \
  "CREATE TABLE accounts ("                                                                 \
  " id " ID                                                                                 \
  ","                                                                                       \
  " name TEXT NOT NULL UNIQUE,"                                                             \
  " pw_hash TEXT,"                                                                          \
  " token_hash TEXT,"                                                                       \
  " created_at " BIG                                                                        \
  " NOT NULL,"                                                                              \
  " vip INTEGER NOT NULL DEFAULT 0,"                                                        \
  " banned INTEGER NOT NULL DEFAULT 0,"                                                     \
  " masonry " BIG                                                                           \
  " NOT NULL DEFAULT 0 CHECK (masonry >= 0),"                                               \
  " talent " BIG                                                                            \
  " NOT NULL DEFAULT 0 CHECK (talent >= 0),"                                                \
  " masonry_count " BIG                                                                     \
  " NOT NULL DEFAULT 0,"                                                                    \
  " ad_count " BIG                                                                          \
  " NOT NULL DEFAULT 0,"                                                                    \
  " last_check_day " BIG                                                                    \
  " NOT NULL DEFAULT -1,"                                                                   \
  " tree_pool " BIG                                                                         \
  " NOT NULL DEFAULT 0,"                                                                    \
  " tree_resets INTEGER NOT NULL DEFAULT 0,"                                                \
  " level_stones INTEGER NOT NULL DEFAULT 0,"                                               \
  " limited_bought INTEGER NOT NULL DEFAULT 0);"                                            \
  "CREATE TABLE cloud_saves ("                                                              \
  " account_id " BIG                                                                        \
  " PRIMARY KEY REFERENCES accounts(id),"                                                   \
  " body TEXT NOT NULL,"                                                                    \
  " updated_at " BIG                                                                        \
  " NOT NULL);"                                                                             \
  "CREATE TABLE retired_tokens ("                                                           \
  " account_id " BIG                                                                        \
  " NOT NULL REFERENCES accounts(id),"                                                      \
  " token_hash TEXT NOT NULL,"                                                              \
  " retired_at " BIG                                                                        \
  " NOT NULL,"                                                                              \
  " PRIMARY KEY (account_id, token_hash));"                                                 \
  "CREATE TABLE ledger ("                                                                   \
  " id " ID                                                                                 \
  ","                                                                                       \
  " account_id " BIG                                                                        \
  " NOT NULL REFERENCES accounts(id),"                                                      \
  " at " BIG                                                                                \
  " NOT NULL,"                                                                              \
  " endpoint TEXT NOT NULL,"                                                                \
  " reason TEXT NOT NULL,"                                                                  \
  " currency TEXT NOT NULL,"                                                                \
  " amount " BIG                                                                            \
  " NOT NULL,"                                                                              \
  " balance_after " BIG                                                                     \
  " NOT NULL CHECK (balance_after >= 0));"                                                  \
  "CREATE INDEX ledger_account ON ledger(account_id, currency);"                            \
  "CREATE TABLE pending_grants ("                                                           \
  " id " ID                                                                                 \
  ","                                                                                       \
  " account_id " BIG                                                                        \
  " NOT NULL REFERENCES accounts(id),"                                                      \
  " kind TEXT NOT NULL,"                                                                    \
  " amount " BIG                                                                            \
  " NOT NULL CHECK (amount > 0),"                                                           \
  " created_at " BIG                                                                        \
  " NOT NULL,"                                                                              \
  " redeemed_at " BIG                                                                       \
  ");"                                                                                      \
  "CREATE INDEX grants_open ON pending_grants(account_id, kind) WHERE redeemed_at IS NULL;" \
  "CREATE TABLE daily_counts ("                                                             \
  " account_id " BIG                                                                        \
  " NOT NULL REFERENCES accounts(id),"                                                      \
  " day " BIG                                                                               \
  " NOT NULL,"                                                                              \
  " kind TEXT NOT NULL,"                                                                    \
  " n INTEGER NOT NULL,"                                                                    \
  " PRIMARY KEY (account_id, day, kind));"                                                  \
  "CREATE TABLE save_audit ("                                                               \
  " id " ID                                                                                 \
  ","                                                                                       \
  " account_id " BIG                                                                        \
  " NOT NULL REFERENCES accounts(id),"                                                      \
  " at " BIG                                                                                \
  " NOT NULL,"                                                                              \
  " type INTEGER NOT NULL,"                                                                 \
  " body TEXT NOT NULL);"                                                                   \
  "CREATE TABLE login_failures ("                                                           \
  " key TEXT PRIMARY KEY,"                                                                  \
  " failures INTEGER NOT NULL,"                                                             \
  " window_start " BIG                                                                      \
  " NOT NULL,"                                                                              \
  " locked_until " BIG " NOT NULL);"

// Counters for every throttled attempt instead of login failures alone; what the credits read
// of a save, stored with it; indexes for removing old rows.
#define GS_V2(BIG)                                                                    \
  "DROP TABLE login_failures;"                                                        \
  "CREATE TABLE throttles (key TEXT PRIMARY KEY, n INTEGER NOT NULL, window_end " BIG \
  " NOT NULL);"                                                                       \
  "CREATE INDEX throttles_end ON throttles(window_end);"                              \
  "ALTER TABLE cloud_saves ADD COLUMN heroes INTEGER NOT NULL DEFAULT 0;"             \
  "ALTER TABLE cloud_saves ADD COLUMN premium_dungeon " BIG                           \
  " NOT NULL DEFAULT 0;"                                                              \
  "CREATE INDEX retired_tokens_at ON retired_tokens(retired_at);"                     \
  "CREATE INDEX save_audit_at ON save_audit(at);"

// The first answer to each request a device numbered, so that its retry is answered again
// rather than acted on twice.
#define GS_V3(BIG)                          \
  "CREATE TABLE request_replies ("          \
  " account_id " BIG                        \
  " NOT NULL,"                              \
  " request_id TEXT NOT NULL,"              \
  " reply TEXT NOT NULL,"                   \
  " at " BIG                                \
  " NOT NULL,"                              \
  " PRIMARY KEY (account_id, request_id));" \
  "CREATE INDEX request_replies_at ON request_replies(at);"

// Failed login attempts counted apart from the ones still being judged.
#define GS_V4 "ALTER TABLE throttles ADD COLUMN fails INTEGER NOT NULL DEFAULT 0;"

const std::vector<Migration>& Migrations() {
  static const std::vector<Migration> list = {
      {1, GS_TABLES("INTEGER PRIMARY KEY", "INTEGER"),
       GS_TABLES("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY", "BIGINT")},
      {2, GS_V2("INTEGER"), GS_V2("BIGINT")},
      {3, GS_V3("INTEGER"), GS_V3("BIGINT")},
      {4, GS_V4, GS_V4},
  };
  return list;
}

#undef GS_TABLES
#undef GS_V2
#undef GS_V3
#undef GS_V4

// Saves stored before version 2 get their facts read once, a batch at a time.
void FillSaveFacts(DbConn& db) {
  // Highest account id handled so far. Generated ids start at 1, so -1 lets the first query begin
  // with the lowest one.
  int64_t after = -1;
  for (;;) {
    // Continuing from the last id, and not from an OFFSET, lets each query start where the
    // previous batch stopped. The ORDER BY is essential: without it the last row of a batch might
    // not hold its largest id, and accounts would be skipped. With 2500 saves the batches hold
    // 1000, 1000 and 500 rows, and a fourth, empty one ends the loop.
    auto rows = db.Exec(
        "SELECT account_id, body FROM cloud_saves WHERE account_id > ? ORDER BY account_id"
        " LIMIT 1000",
        {after});
    if (rows.empty()) return;
    for (const auto& row : rows.rows) {
      // Moved on before the save is checked, so a refused save is passed over too. Otherwise a
      // batch made up of refused saves would be fetched again forever.
      after = row[0].Int();
      // The 0 is only a filler for `vip`: heroes and premium_dungeon do not depend on it, and the
      // body that CheckSave returns is dropped, so the stored text keeps its own value.
      auto save = CheckSave(row[1].text, 0);
      // Such a row keeps the 0 defaults that the new columns were added with; one unreadable save
      // does not stop the upgrade.
      if (!save) continue;
      // The batch is already held in `rows`, so updating the table here does not disturb the loop.
      // `after` is this row's account id at this point.
      db.Exec("UPDATE cloud_saves SET heroes = ?, premium_dungeon = ? WHERE account_id = ?",
              {int64_t{save->heroes}, save->premium_dungeon, after});
    }
  }
}

}  // namespace

int MigrateSchema(DbConn& db) {
  bool pg = db.dialect() == Dialect::kPostgres;
  // On SQLite a write transaction opens with BEGIN IMMEDIATE, so a second process already waits
  // here, before it can read a version. PostgreSQL has no such lock at this point and relies on
  // the advisory lock below, which is released when the transaction ends.
  Transaction tx(db, true);
  // Two servers starting together: the second waits here and then finds the work done.
  if (pg) db.Exec("SELECT pg_advisory_xact_lock(7301)");
  // Runs at every start, hence IF NOT EXISTS. Nothing in the table limits it to one row; the
  // insert-or-update choice further down does that.
  db.ExecScript("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
  auto rows = db.Exec("SELECT version FROM schema_version");
  int found = rows.empty() ? 0 : static_cast<int>(rows.rows[0][0].Int());
  // Checked before any script runs: a server that knows version 2 and finds 3 cannot tell what the
  // tables look like now, so it throws without committing.
  if (found > kSchemaVersion) {
    throw DbError("database schema version " + std::to_string(found) +
                  " is newer than this server's " + std::to_string(kSchemaVersion));
  }
  for (const Migration& m : Migrations()) {
    // With found at 0 both scripts run, at 1 only the second, at 2 neither.
    if (m.version <= found) continue;
    db.ExecScript(pg ? m.postgres : m.sqlite);
    // Must follow the version 2 script, which adds the columns being filled. When found is 0,
    // cloud_saves was created moments ago in this same transaction and has no rows to read.
    if (m.version == 2 && found >= 1) FillSaveFacts(db);
  }
  // An UPDATE on an empty table would change nothing and leave the version unrecorded, so the
  // first run inserts the row. Later upgrades overwrite it, which is why that UPDATE needs no
  // WHERE. When found equals kSchemaVersion, neither statement runs.
  if (rows.empty()) {
    db.Exec("INSERT INTO schema_version (version) VALUES (?)", {int64_t{kSchemaVersion}});
  } else if (found < kSchemaVersion) {
    db.Exec("UPDATE schema_version SET version = ?", {int64_t{kSchemaVersion}});
  }
  // Tables, filled-in facts and version number become permanent together. Both databases treat
  // CREATE and ALTER as part of the transaction, so a failure before this point leaves the old
  // version with its old tables, and the next start begins the upgrade again.
  tx.Commit();
  // Still the value read at the start: after an upgrade from 1 to 2 this returns 1.
  return found;
}

}  // namespace gs
