#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <charconv>
#include <condition_variable>
#include <exception>
#include <thread>
#include <unordered_map>

#include "gameserver/Database.h"

namespace gs {
namespace {

class GroupWriter;

// Shared by every connection of one database file. Writers of this process queue on the mutex
// instead of SQLite's sleeping busy handler; other processes still meet the busy timeout.
struct SqliteShared : std::enable_shared_from_this<SqliteShared> {
  std::string path;
  std::mutex write_mutex;
  std::unique_ptr<GroupWriter> writer;
};

class SqliteConn : public DbConn {
 public:
  // `checkpoints`: whether commits of this connection may copy the log back into the database,
  // an fsync under the write lock; request connections leave that to the checkpointer.
  // `group_writer`: the connection of the thread that runs the grouped write transactions.
  SqliteConn(std::shared_ptr<SqliteShared> shared, bool checkpoints, bool group_writer = false)
      : shared_(std::move(shared)), group_writer_(group_writer) {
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
    // The group writer already holds the write lock; nesting would deadlock on it.
    if (group_writer_) throw DbError("sqlite: a transaction inside a grouped write");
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
  void Write(const std::function<bool(DbConn&)>& work, bool durable) override;
  bool autocommit() const { return sqlite3_get_autocommit(db_) != 0; }
  // Never throws: what it follows may already be committed.
  void RestoreSafety() {
    sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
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
  bool group_writer_ = false;
  bool locked_ = false;
  bool durable_ = false;
};

// One process's grouped write transactions. Callers queue their work and block; the writer
// thread takes everything queued, runs each piece in its own savepoint inside one BEGIN IMMEDIATE
// ... COMMIT, undoes only the savepoint of a piece that fails or declines, and releases the
// callers after the commit. One commit, and one hand-off of the write lock, for many requests;
// other processes still serialise with this one on SQLite's own lock.
class GroupWriter {
 public:
  using Work = std::function<bool(DbConn&)>;
  using Done = std::function<void(std::exception_ptr)>;

  explicit GroupWriter(SqliteShared& shared) : shared_(shared) {}
  ~GroupWriter() { Stop(); }

  void Submit(const Work& work, bool durable) {
    std::exception_ptr error;
    bool finished = false;
    std::mutex mutex;
    std::condition_variable cv;
    // Notified under the lock: this frame cannot end before the writer has let go of it.
    Queue([&work](DbConn& db) { return work(db); }, durable,
          [&](std::exception_ptr e) {
            std::lock_guard lock(mutex);
            error = std::move(e);
            finished = true;
            cv.notify_one();
          });
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return finished; });
    if (error) std::rethrow_exception(error);
  }

  void Queue(Work work, bool durable, Done done) {
    auto job = std::make_unique<Job>(Job{std::move(work), durable, nullptr, std::move(done)});
    {
      std::lock_guard lock(mutex_);
      if (stopping_) throw DbError("sqlite: the database is closing");
      if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
      queue_.push_back(std::move(job));
    }
    wake_.notify_one();
  }

  // Runs what is queued, then ends the thread.
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

 private:
  struct Job {
    Work work;
    bool durable;
    std::exception_ptr error;
    Done done;
  };
  using Batch = std::vector<std::unique_ptr<Job>>;

  void Run() {
    std::unique_ptr<SqliteConn> conn;
    Batch batch;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) break;
      batch.swap(queue_);
      lock.unlock();
      try {
        if (!conn) conn = std::make_unique<SqliteConn>(shared_.shared_from_this(), false, true);
        RunBatch(*conn, batch);
      } catch (...) {
        Fail(batch, 0, batch.size(), std::current_exception());
      }
      for (auto& job : batch) job->done(job->error);
      batch.clear();
      lock.lock();
    }
  }

  static void Fail(Batch& batch, size_t from, size_t to, std::exception_ptr error) {
    for (size_t i = from; i < to; ++i) {
      if (!batch[i]->error) batch[i]->error = error;
    }
  }

  static std::exception_ptr Lost(const std::exception_ptr& cause) {
    try {
      std::rethrow_exception(cause);
    } catch (const std::exception& e) {
      return std::make_exception_ptr(
          DbError(std::string("sqlite: grouped transaction rolled back: ") + e.what()));
    } catch (...) {
      return std::make_exception_ptr(DbError("sqlite: grouped transaction rolled back"));
    }
  }

  void RunBatch(SqliteConn& conn, Batch& batch) {
    std::lock_guard writers(shared_.write_mutex);
    bool durable = false;
    for (const auto& job : batch) durable = durable || job->durable;
    // The safety level cannot change inside a transaction: the whole group commits durably.
    if (durable) conn.ExecScript("PRAGMA synchronous=FULL");
    size_t first = 0;  // the first job of the open transaction
    bool open = false;
    for (size_t i = 0; i < batch.size(); ++i) {
      Job& job = *batch[i];
      if (!open) {
        try {
          conn.Exec("BEGIN IMMEDIATE", {});
        } catch (...) {
          // Another process kept the write lock past the busy timeout: the rest waited as long.
          Fail(batch, i, batch.size(), std::current_exception());
          break;
        }
        open = true;
        first = i;
      }
      try {
        conn.Exec("SAVEPOINT request", {});
      } catch (...) {
        job.error = std::current_exception();
        continue;
      }
      bool keep = false;
      try {
        keep = job.work(conn);
      } catch (...) {
        job.error = std::current_exception();
      }
      try {
        // Some errors (disk full, I/O) roll back the whole transaction, not just the statement.
        if (conn.autocommit()) throw DbError("sqlite: transaction lost");
        if (!keep) conn.Exec("ROLLBACK TO request", {});
        conn.Exec("RELEASE request", {});
      } catch (...) {
        if (!conn.autocommit()) conn.Exec("ROLLBACK", {});
        Fail(batch, first, i + 1, Lost(job.error ? job.error : std::current_exception()));
        open = false;
      }
    }
    if (open) {
      try {
        conn.Exec("COMMIT", {});
      } catch (...) {
        if (!conn.autocommit()) conn.Exec("ROLLBACK", {});
        Fail(batch, first, batch.size(), Lost(std::current_exception()));
      }
    }
    if (durable) conn.RestoreSafety();
  }

  SqliteShared& shared_;
  std::mutex mutex_;
  std::condition_variable wake_;
  Batch queue_;
  bool stopping_ = false;
  std::thread thread_;
};

void SqliteConn::Write(const std::function<bool(DbConn&)>& work, bool durable) {
  if (locked_) throw DbError("sqlite: a grouped write inside a transaction");
  if (!group_writer_) return shared_->writer->Submit(work, durable);
  // Already inside a grouped write (a whole request queued at once): a savepoint of its own.
  if (durable) throw DbError("sqlite: a durable write inside a grouped one");
  Exec("SAVEPOINT nested", {});
  bool keep = false;
  try {
    keep = work(*this);
  } catch (...) {
    if (!autocommit()) {
      Exec("ROLLBACK TO nested", {});
      Exec("RELEASE nested", {});
    }
    throw;
  }
  if (!keep) Exec("ROLLBACK TO nested", {});
  Exec("RELEASE nested", {});
}

// Copies one database file into another page by page (SQLite's online backup): the copy is one
// consistent snapshot, and in WAL mode the writers go on meanwhile.
void CopyDatabase(const std::string& from, const std::string& to) {
  sqlite3* src = nullptr;
  sqlite3* dst = nullptr;
  auto close = [&] {
    sqlite3_close(src);
    sqlite3_close(dst);
  };
  if (sqlite3_open_v2(from.c_str(), &src, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
      sqlite3_open_v2(to.c_str(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
          SQLITE_OK) {
    std::string msg = sqlite3_errmsg(dst ? dst : src);
    close();
    throw DbError("sqlite backup: " + msg);
  }
  sqlite3_busy_timeout(src, 10000);
  sqlite3_backup* copy = sqlite3_backup_init(dst, "main", src, "main");
  int rc = copy ? sqlite3_backup_step(copy, -1) : SQLITE_ERROR;
  if (copy) sqlite3_backup_finish(copy);
  std::string msg = sqlite3_errmsg(dst);
  close();
  if (rc != SQLITE_DONE) throw DbError("sqlite backup of " + from + ": " + msg);
}

// Copies the log back into the database file from its own thread, without blocking writers, so
// that no request waits for that fsync.
class SqliteDatabase : public Database {
  static constexpr int64_t kRestartFrames = 16384;  // 64 MiB of log
  static constexpr int64_t kHeldFrames = 100;

 public:
  explicit SqliteDatabase(std::string path) : shared_(std::make_shared<SqliteShared>()) {
    // Readable by this user only; SQLite gives its log and index files the database's mode, and
    // a file made before (or copied in) may have been left readable to others.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    for (const char* suffix : {"", "-wal", "-shm"}) ::chmod((path + suffix).c_str(), 0600);
    shared_->path = std::move(path);
    shared_->writer = std::make_unique<GroupWriter>(*shared_);
  }
  ~SqliteDatabase() override {
    shared_->writer->Stop();
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (checkpointer_.joinable()) checkpointer_.join();
  }
  bool GroupsWrites() const override { return true; }
  std::optional<uint64_t> FreeBytes() const override {
    struct statvfs fs {};
    if (statvfs(shared_->path.c_str(), &fs) != 0) return std::nullopt;
    return uint64_t{fs.f_bavail} * fs.f_frsize;
  }
  void WriteLater(std::function<bool(DbConn&)> work,
                  std::function<void(std::exception_ptr)> done) override {
    shared_->writer->Queue(std::move(work), false, std::move(done));
  }
  std::unique_ptr<DbConn> Connect() override {
    auto conn = std::make_unique<SqliteConn>(shared_, false);
    std::call_once(started_, [this] { checkpointer_ = std::thread([this] { Checkpoints(); }); });
    return conn;
  }
  Dialect dialect() const override { return Dialect::kSqlite; }
  void Backup(const std::string& file) override {
    // Made by this user only, like the database itself.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw DbError("sqlite backup: cannot create " + file);
    ::close(fd);
    CopyDatabase(shared_->path, file);
  }
  void Restore(const std::string& file) override { CopyDatabase(file, shared_->path); }

 private:
  void Checkpoints() {
    std::unique_ptr<SqliteConn> conn;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      wake_.wait_for(lock, std::chrono::milliseconds(200));
      try {
        if (!conn) conn = std::make_unique<SqliteConn>(shared_, true);
        // Row: busy, frames in the log, frames copied.
        auto res = conn->Exec("PRAGMA wal_checkpoint(PASSIVE)", {});
        if (!res.empty() && res.rows[0][1].Int() >= kRestartFrames) {
          // Under steady writes a passive checkpoint never reaches the end of the log, so the
          // log is never started over and grows without bound (and every write extends the
          // file). Catch up alongside the writers (a pass reports, and copies, the frames there
          // were when it began), then hold this process's writers for the last few frames so
          // that the next write transaction starts the log from the beginning.
          int64_t seen = res.rows[0][1].Int();
          for (int pass = 0; pass < 4; ++pass) {
            res = conn->Exec("PRAGMA wal_checkpoint(PASSIVE)", {});
            int64_t now_seen = res.rows[0][1].Int();
            bool caught_up = now_seen - seen <= kHeldFrames;
            seen = now_seen;
            if (caught_up) break;
          }
          std::lock_guard hold(shared_->write_mutex);
          conn->Exec("PRAGMA wal_checkpoint(PASSIVE)", {});
        }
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
