#include <sqlite3.h>

#include <charconv>
#include <condition_variable>
#include <thread>
#include <unordered_map>

#include "gameserver/Database.h"

namespace gs {
namespace {

// Shared by every connection of one database file. Writers of this process queue on the mutex
// instead of SQLite's sleeping busy handler; other processes still meet the busy timeout.
struct SqliteShared {
  std::string path;
  std::mutex write_mutex;
};

class SqliteConn : public DbConn {
 public:
  // `checkpoints`: whether commits of this connection may copy the log back into the database,
  // an fsync under the write lock; request connections leave that to the checkpointer.
  SqliteConn(std::shared_ptr<SqliteShared> shared, bool checkpoints) : shared_(std::move(shared)) {
    int rc =
        sqlite3_open_v2(shared_->path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw DbError("sqlite open " + shared_->path + ": " + msg);
    }
    sqlite3_busy_timeout(db_, 10000);
    ExecScript(
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;"
        "PRAGMA temp_store=MEMORY; PRAGMA cache_size=-8000; PRAGMA mmap_size=2147418112;");
    if (!checkpoints) ExecScript("PRAGMA wal_autocheckpoint=0");
  }
  ~SqliteConn() override {
    for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
    if (locked_) shared_->write_mutex.unlock();
    sqlite3_close(db_);
  }

  Dialect dialect() const override { return Dialect::kSqlite; }

  DbResult Exec(std::string_view sql, const std::vector<DbValue>& params) override {
    sqlite3_stmt* stmt = Prepare(sql);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    for (size_t i = 0; i < params.size(); ++i) {
      int idx = static_cast<int>(i + 1);
      const DbValue& v = params[i];
      int rc = SQLITE_OK;
      if (std::holds_alternative<std::nullptr_t>(v)) {
        rc = sqlite3_bind_null(stmt, idx);
      } else if (const int64_t* n = std::get_if<int64_t>(&v)) {
        rc = sqlite3_bind_int64(stmt, idx, *n);
      } else {
        const std::string& s = std::get<std::string>(v);
        rc = sqlite3_bind_text64(stmt, idx, s.data(), s.size(), SQLITE_STATIC, SQLITE_UTF8);
      }
      if (rc != SQLITE_OK) Fail("bind");
    }
    DbResult result;
    int cols = sqlite3_column_count(stmt);
    for (;;) {
      int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        std::string msg = sqlite3_errmsg(db_);
        sqlite3_reset(stmt);
        throw DbError("sqlite: " + msg + " in: " + std::string(sql));
      }
      DbRow row(cols);
      for (int c = 0; c < cols; ++c) {
        int type = sqlite3_column_type(stmt, c);
        if (type == SQLITE_NULL) continue;
        row[c].null = false;
        if (type == SQLITE_INTEGER) {
          char buf[24];
          auto r = std::to_chars(buf, buf + sizeof buf, sqlite3_column_int64(stmt, c));
          row[c].text.assign(buf, r.ptr);
        } else {
          const auto* text = sqlite3_column_text(stmt, c);
          row[c].text.assign(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt, c));
        }
      }
      result.rows.push_back(std::move(row));
    }
    result.changes = sqlite3_changes64(db_);
    sqlite3_reset(stmt);
    return result;
  }

  void ExecScript(std::string_view sql) override {
    char* err = nullptr;
    std::string text(sql);
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : "error";
      sqlite3_free(err);
      throw DbError("sqlite: " + msg);
    }
  }

  void Begin(bool write) override {
    if (write) {
      shared_->write_mutex.lock();
      locked_ = true;
      try {
        ExecScript("BEGIN IMMEDIATE");
      } catch (...) {
        Unlock();
        throw;
      }
    } else {
      ExecScript("BEGIN");
    }
  }
  void Commit() override {
    try {
      ExecScript("COMMIT");
    } catch (...) {
      // A failed COMMIT may leave the transaction open.
      if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      EndDurable();
      Unlock();
      throw;
    }
    EndDurable();
    Unlock();
  }
  void Rollback() override {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    EndDurable();
    Unlock();
  }
  void RequireDurableCommit() override {
    // FULL syncs the WAL at the next commit; back to NORMAL once that transaction ends.
    ExecScript("PRAGMA synchronous=FULL");
    durable_ = true;
  }

 private:
  void EndDurable() {
    if (durable_) {
      durable_ = false;
      sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    }
  }
  void Unlock() {
    if (locked_) {
      locked_ = false;
      shared_->write_mutex.unlock();
    }
  }
  sqlite3_stmt* Prepare(std::string_view sql) {
    std::string key(sql);
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, key.data(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT,
                           &stmt, nullptr) != SQLITE_OK) {
      throw DbError("sqlite prepare: " + std::string(sqlite3_errmsg(db_)) + " in: " + key);
    }
    cache_.emplace(std::move(key), stmt);
    return stmt;
  }
  [[noreturn]] void Fail(const char* what) {
    throw DbError(std::string("sqlite ") + what + ": " + sqlite3_errmsg(db_));
  }

  std::shared_ptr<SqliteShared> shared_;
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
  bool locked_ = false;
  bool durable_ = false;
};

// Copies the log back into the database file from its own thread, without blocking writers, so
// that no request waits for that fsync.
class SqliteDatabase : public Database {
 public:
  explicit SqliteDatabase(std::string path) : shared_(std::make_shared<SqliteShared>()) {
    shared_->path = std::move(path);
  }
  ~SqliteDatabase() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (checkpointer_.joinable()) checkpointer_.join();
  }
  std::unique_ptr<DbConn> Connect() override {
    auto conn = std::make_unique<SqliteConn>(shared_, false);
    std::call_once(started_, [this] { checkpointer_ = std::thread([this] { Checkpoints(); }); });
    return conn;
  }
  Dialect dialect() const override { return Dialect::kSqlite; }

 private:
  void Checkpoints() {
    std::unique_ptr<SqliteConn> conn;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      wake_.wait_for(lock, std::chrono::milliseconds(200));
      try {
        if (!conn) conn = std::make_unique<SqliteConn>(shared_, true);
        conn->ExecScript("PRAGMA wal_checkpoint(PASSIVE)");
      } catch (const DbError&) {
        conn.reset();  // tried again at the next tick
      }
    }
    if (conn) {
      try {
        conn->ExecScript("PRAGMA wal_checkpoint(TRUNCATE)");
      } catch (const DbError&) {
      }
    }
  }

  std::shared_ptr<SqliteShared> shared_;
  std::once_flag started_;
  std::thread checkpointer_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
};

}  // namespace

std::unique_ptr<Database> OpenSqlite(const std::string& path) {
  return std::make_unique<SqliteDatabase>(path);
}

}  // namespace gs
