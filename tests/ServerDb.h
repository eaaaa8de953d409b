#pragma once
// The game server's SQLite database read and changed beside the running server, for tests.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

// Reads the server's database beside the running server.
class ServerDb {
 public:
  explicit ServerDb(const std::string& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      ADD_FAILURE() << "cannot open " << file;
    sqlite3_busy_timeout(db_, 10000);
  }
  ~ServerDb() { sqlite3_close(db_); }
  // The first column of the first row, 0 when there is none.
  int64_t Int(const std::string& sql, const std::string& name) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sqlite3_errmsg(db_) << ": " << sql;
      return -1;
    }
    sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    const int64_t value = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    return value;
  }
  // The first column of the first row as text, empty when there is none.
  std::string Text(const std::string& sql, const std::string& name) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sqlite3_errmsg(db_) << ": " << sql;
      return {};
    }
    sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    const unsigned char* text =
        sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_text(st, 0) : nullptr;
    std::string value = text ? reinterpret_cast<const char*>(text) : "";
    sqlite3_finalize(st);
    return value;
  }
  int64_t LedgerRows(const std::string& name, const std::string& endpoint,
                     const std::string& reason) {
    return Int(
        "SELECT COUNT(*) FROM ledger l JOIN accounts a ON a.id = l.account_id"
        " WHERE a.name = ?1 AND l.endpoint = '" +
            endpoint + "' AND l.reason = '" + reason + "'",
        name);
  }
  // The balance after the account's latest ledger row of a currency.
  int64_t LedgerBalance(const std::string& name, const std::string& currency) {
    return Int(
        "SELECT l.balance_after FROM ledger l JOIN accounts a ON a.id = l.account_id"
        " WHERE a.name = ?1 AND l.currency = '" +
            currency + "' ORDER BY l.id DESC LIMIT 1",
        name);
  }
  int64_t Daily(const std::string& name, const std::string& kind) {
    return Int(
        "SELECT d.n FROM daily_counts d JOIN accounts a ON a.id = d.account_id"
        " WHERE a.name = ?1 AND d.kind = '" +
            kind + "'",
        name);
  }

 private:
  sqlite3* db_ = nullptr;
};
