#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace gs {

struct DbError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The connection is gone (the server went away, was terminated, or is now a read-only standby):
// a fresh connection may find the primary. `in_doubt`: lost while its COMMIT was on the way, so
// whether that transaction committed is unknown.
struct DbLost : DbError {
  DbLost(const std::string& what, bool doubt) : DbError(what), in_doubt(doubt) {}
  bool in_doubt;
};

// Whether a request that met DbLost may run again on a fresh connection. Never once one of its
// transactions has committed (its effects would be applied twice), and after a commit in doubt
// only when it is numbered: a numbered request's answer is kept in the transaction that applied
// it, so running it again repeats that answer if the commit happened, and applies it if not.
bool MayRetry(const DbLost& lost, bool committed_before, bool numbered);

using DbValue = std::variant<std::nullptr_t, int64_t, std::string>;

struct DbCell {
  bool null = true;
  std::string text;
  int64_t Int() const;  // 0 for NULL; throws DbError for a non-integer
};
using DbRow = std::vector<DbCell>;

struct DbResult {
  std::vector<DbRow> rows;
  int64_t changes = 0;  // rows touched by INSERT/UPDATE/DELETE
  bool empty() const { return rows.empty(); }
};

enum class Dialect { kSqlite, kPostgres };

// One connection, used by one thread at a time. SQL is written once for both backends with "?"
// placeholders; each backend rewrites what it must.
class DbConn {
 public:
  virtual ~DbConn() = default;
  virtual Dialect dialect() const = 0;
  virtual DbResult Exec(std::string_view sql, const std::vector<DbValue>& params = {}) = 0;
  // A statement whose result the caller never reads: PostgreSQL sends it with the next one that
  // is read, or with the COMMIT, in one round trip, so its failure is raised there.
  virtual void ExecLater(std::string_view sql, const std::vector<DbValue>& params) {
    Exec(sql, params);
  }
  // Several statements without parameters (schema work).
  virtual void ExecScript(std::string_view sql) = 0;
  // A write transaction is serialised against every other writer of the same account: SQLite
  // takes the database write lock at BEGIN, PostgreSQL relies on LockClause() row locks.
  virtual void Begin(bool write) = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  // Called before Begin: the next transaction's commit survives power loss, not only a crash.
  virtual void RequireDurableCommit() {}
  // Runs `work` in a write transaction and returns once that is committed (`durable`: as after
  // RequireDurableCommit). `work` gets the transaction's connection, which may not be this one,
  // and returns false to undo what it wrote; its exceptions undo it too and reach the caller.
  // SQLite commits the work of several callers together: one thread runs each in its own
  // savepoint of one transaction, and every caller returns after that commit.
  virtual void Write(const std::function<bool(DbConn&)>& work, bool durable = false);
  // False once the connection is unusable; the pool then drops it.
  virtual bool healthy() const { return true; }
  // Transactions this connection has committed: tells whether a lost request already committed.
  virtual uint64_t commits() const { return 0; }

  // Appended to a SELECT of the account row inside a write transaction.
  const char* LockClause() const { return dialect() == Dialect::kPostgres ? " FOR UPDATE" : ""; }
};

class Database {
 public:
  virtual ~Database() = default;
  virtual std::unique_ptr<DbConn> Connect() = 0;
  virtual Dialect dialect() const = 0;
  // Whether write transactions are grouped (see DbConn::Write), so that WriteLater works.
  virtual bool GroupsWrites() const { return false; }
  // Queues `work` as a grouped write and returns at once; `done` gets what undid the work, if
  // anything, on another thread once the transaction has ended. Throws when closing.
  virtual void WriteLater(std::function<bool(DbConn&)> work,
                          std::function<void(std::exception_ptr)> done);
  // Bytes free where the data is, when this process can see that (SQLite's file system).
  virtual std::optional<uint64_t> FreeBytes() const { return std::nullopt; }
  // A consistent copy of the whole database written to `file` while it serves (SQLite's backup
  // API, pg_dump's custom format), and its restore into this database, which nothing else may
  // use meanwhile. Both throw DbError.
  virtual void Backup(const std::string& file) = 0;
  virtual void Restore(const std::string& file) = 0;
  // "sqlite:PATH", "postgresql://..." / "postgres://...", or a plain path (SQLite).
  static std::unique_ptr<Database> Open(const std::string& target);
};

std::unique_ptr<Database> OpenSqlite(const std::string& path);
std::unique_ptr<Database> OpenPostgres(const std::string& conninfo);

// Rolls back unless committed.
class Transaction {
 public:
  Transaction(DbConn& db, bool write) : db_(db) { db_.Begin(write); }
  ~Transaction() {
    if (!done_) {
      try {
        db_.Rollback();
      } catch (const DbError&) {
      }
    }
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit() {
    done_ = true;
    db_.Commit();
  }

 private:
  DbConn& db_;
  bool done_ = false;
};

// Connections are made on demand and kept for reuse; no request state lives in them.
class ConnPool {
 public:
  explicit ConnPool(Database& db) : db_(db) {}

  class Lease {
   public:
    Lease(ConnPool& pool, std::unique_ptr<DbConn> conn) : pool_(&pool), conn_(std::move(conn)) {}
    Lease(Lease&& o) noexcept : pool_(o.pool_), conn_(std::move(o.conn_)) {}
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
      if (conn_) pool_->Release(std::move(conn_));
    }
    DbConn& operator*() const { return *conn_; }
    DbConn* operator->() const { return conn_.get(); }

   private:
    ConnPool* pool_;
    std::unique_ptr<DbConn> conn_;
  };

  Lease Acquire();
  Database& database() { return db_; }
  // After a lost connection the idle ones most likely lead to the same lost server.
  void DropIdle();

 private:
  void Release(std::unique_ptr<DbConn> conn);
  Database& db_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<DbConn>> idle_;
};

}  // namespace gs
