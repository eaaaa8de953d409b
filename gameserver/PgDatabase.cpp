#include <libpq-fe.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <unordered_map>
#include <vector>

#include "gameserver/Database.h"

namespace gs {
namespace {

// "?" placeholders become $1..$n; quoted text is left alone.
std::string RewritePlaceholders(std::string_view sql) {
  std::string out;
  out.reserve(sql.size() + 8);
  int n = 0;
  bool quoted = false;
  for (char c : sql) {
    // A doubled quote inside a literal flips this twice, so the text stays quoted: "a = ? AND b =
    // 'it''s ?'" becomes "a = $1 AND b = 'it''s ?'".
    if (c == '\'') quoted = !quoted;
    if (c == '?' && !quoted) {
      char buf[16];
      int len = std::snprintf(buf, sizeof buf, "$%d", ++n);
      out.append(buf, static_cast<size_t>(len));
    } else {
      out += c;
    }
  }
  return out;
}

class PgConn : public DbConn {
 public:
  explicit PgConn(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str())) {
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      std::string msg = conn_ ? PQerrorMessage(conn_) : "out of memory";
      PQfinish(conn_);
      // No server, or none that takes writes yet (a failover in progress): try again later.
      throw DbLost("postgresql connect: " + msg, false);
    }
    ExecScript("SET client_min_messages = warning");
  }
  ~PgConn() override { PQfinish(conn_); }

  Dialect dialect() const override { return Dialect::kPostgres; }
  bool healthy() const override { return !broken_ && PQstatus(conn_) == CONNECTION_OK; }
  uint64_t commits() const override { return commits_; }

  DbResult Exec(std::string_view sql, const std::vector<DbValue>& params) override {
    Statement last = Bound(sql, params);
    if (queued_.empty()) return Collect(Send(last, false), sql, false);
    queued_.push_back(std::move(last));
    return Flush(false);
  }

  // Sent with the next statement whose answer is needed, or with COMMIT: one round trip for
  // them all.
  void ExecLater(std::string_view sql, const std::vector<DbValue>& params) override {
    queued_.push_back(Bound(sql, params));
  }

  void ExecScript(std::string_view sql) override {
    if (!queued_.empty()) Flush(false);
    std::string text(sql);
    Collect(PQexec(conn_, text.c_str()), sql, false);
  }

  void Begin(bool) override {
    queued_.clear();
    queued_.push_back({"", "BEGIN", {}});
  }
  void Commit() override {
    queued_.push_back({"", "COMMIT", {}});
    try {
      Flush(true);
    } catch (const DbLost&) {
      throw;
    } catch (const DbError&) {
      // A statement sent with the COMMIT failed, so the server skipped the COMMIT.
      Rollback();
      throw;
    }
    ++commits_;
  }
  void Rollback() override {
    queued_.clear();
    if (!broken_ && PQtransactionStatus(conn_) != PQTRANS_IDLE) ExecScript("ROLLBACK");
  }

 private:
  // A statement ready to send: a prepared one's name, or (no name) text without parameters.
  struct Statement {
    std::string name;
    std::string sql;
    std::vector<std::optional<std::string>> params;
  };

  Statement Bound(std::string_view sql, const std::vector<DbValue>& params) {
    Statement st{Prepare(sql, static_cast<int>(params.size())), std::string(sql), {}};
    st.params.reserve(params.size());
    for (const DbValue& v : params) {
      if (const int64_t* n = std::get_if<int64_t>(&v)) {
        st.params.emplace_back(std::to_string(*n));
      } else if (const std::string* s = std::get_if<std::string>(&v)) {
        st.params.emplace_back(*s);
      } else {
        st.params.emplace_back();
      }
    }
    return st;
  }

  // Runs the statement now (`pipelined` false) or queues it in pipeline mode.
  PGresult* Send(const Statement& st, bool pipelined) {
    std::vector<const char*> values;
    values.reserve(st.params.size());
    for (const auto& p : st.params) values.push_back(p ? p->c_str() : nullptr);
    int n = static_cast<int>(values.size());
    if (!pipelined) {
      return PQexecPrepared(conn_, st.name.c_str(), n, values.data(), nullptr, nullptr, 0);
    }
    int sent =
        st.name.empty()
            ? PQsendQueryParams(conn_, st.sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0)
            : PQsendQueryPrepared(conn_, st.name.c_str(), n, values.data(), nullptr, nullptr, 0);
    if (!sent) broken_ = true;
    return nullptr;
  }

  // Sends everything queued in one pipeline and returns the last statement's result. The server
  // skips the statements after one that it reports failed, so with a COMMIT at the end
  // (`commit`) the outcome is in doubt only when the connection broke or the COMMIT itself failed.
  DbResult Flush(bool commit) {
    std::vector<Statement> batch;
    batch.swap(queued_);
    std::vector<PGresult*> results(batch.size(), nullptr);
    if (PQenterPipelineMode(conn_)) {
      for (const Statement& st : batch) {
        if (!broken_) Send(st, true);
      }
      if (!broken_ && !PQpipelineSync(conn_)) broken_ = true;
      for (size_t i = 0; i < batch.size() && !broken_ && PQstatus(conn_) == CONNECTION_OK; ++i) {
        results[i] = PQgetResult(conn_);
        if (!results[i]) break;
        while (PGresult* extra = PQgetResult(conn_)) PQclear(extra);
      }
      DrainToSync();
      PQexitPipelineMode(conn_);
    }
    DbResult last;
    for (size_t i = 0; i < batch.size(); ++i) {
      bool is_last = i + 1 == batch.size();
      try {
        bool doubt = commit && (is_last || !FromServer(results[i]));
        DbResult r = Collect(results[i], batch[i].sql, doubt);
        if (is_last) last = std::move(r);
      } catch (const DbError&) {
        for (size_t j = i + 1; j < results.size(); ++j) PQclear(results[j]);
        throw;
      }
    }
    return last;
  }

  // Whether the server reported this failure and is still there, so it surely skipped the rest.
  bool FromServer(const PGresult* res) const {
    return res && PQresultErrorField(res, PG_DIAG_SQLSTATE) != nullptr &&
           PQstatus(conn_) == CONNECTION_OK;
  }

  // Reads up to the pipeline's sync point, so that the connection is ready for the next request.
  void DrainToSync() {
    while (!broken_ && PQstatus(conn_) == CONNECTION_OK) {
      PGresult* res = PQgetResult(conn_);
      if (!res) continue;
      bool sync = PQresultStatus(res) == PGRES_PIPELINE_SYNC;
      PQclear(res);
      if (sync) return;
    }
  }

  DbResult Collect(PGresult* res, std::string_view sql, bool doubt) {
    ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      std::string msg = res ? PQresultErrorMessage(res) : PQerrorMessage(conn_);
      bool lost = Lost(res);
      PQclear(res);
      msg = "postgresql: " + msg + " in: " + std::string(sql.substr(0, 200));
      if (!lost) throw DbError(msg);
      broken_ = true;
      throw DbLost(msg, doubt);
    }
    DbResult result;
    int rows = PQntuples(res);
    int cols = PQnfields(res);
    result.rows.resize(rows);
    for (int r = 0; r < rows; ++r) {
      DbRow& row = result.rows[r];
      row.resize(cols);
      for (int c = 0; c < cols; ++c) {
        if (PQgetisnull(res, r, c)) continue;
        row[c].null = false;
        row[c].text.assign(PQgetvalue(res, r, c), PQgetlength(res, r, c));
      }
    }
    const char* tuples = PQcmdTuples(res);
    if (tuples && *tuples) result.changes = std::stoll(tuples);
    PQclear(res);
    return result;
  }

  // The connection broke, the server is shutting down or terminated this backend, or it is a
  // standby now (read-only): none of these is this request's fault.
  bool Lost(PGresult* res) const {
    if (PQstatus(conn_) == CONNECTION_BAD) return true;
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    std::string_view code = state ? state : "";
    return code.starts_with("08") || code == "57P01" || code == "57P02" || code == "57P03" ||
           code == "25006";
  }

  const std::string& Prepare(std::string_view sql, int nparams) {
    std::string key(sql);
    auto it = prepared_.find(key);
    if (it != prepared_.end()) return it->second;
    char name[24];
    std::snprintf(name, sizeof name, "s%zu", prepared_.size());
    std::string text = RewritePlaceholders(sql);
    PGresult* res = PQprepare(conn_, name, text.c_str(), nparams, nullptr);
    Collect(res, sql, false);
    return prepared_.emplace(std::move(key), std::string(name)).first->second;
  }

  PGconn* conn_;
  std::unordered_map<std::string, std::string> prepared_;
  std::vector<Statement> queued_;
  uint64_t commits_ = 0;
  bool broken_ = false;
};

// Runs a PostgreSQL client tool and waits for it; throws when it fails.
void RunTool(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    throw DbError(args[0] + ": cannot run it (install the PostgreSQL client)");
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw DbError(args[0] + " failed");
}

class PgDatabase : public Database {
 public:
  explicit PgDatabase(std::string conninfo) : conninfo_(std::move(conninfo)) {}
  std::unique_ptr<DbConn> Connect() override { return std::make_unique<PgConn>(conninfo_); }
  Dialect dialect() const override { return Dialect::kPostgres; }
  // One snapshot of the whole database, taken without stopping the writers.
  void Backup(const std::string& file) override {
    RunTool(
        {"pg_dump", "--format=custom", "--no-owner", "--file=" + file, "--dbname=" + conninfo_});
  }
  // All or nothing: the tables are replaced in one transaction.
  void Restore(const std::string& file) override {
    RunTool({"pg_restore", "--clean", "--if-exists", "--no-owner", "--single-transaction",
             "--exit-on-error", "--dbname=" + conninfo_, file});
  }

 private:
  std::string conninfo_;
};

}  // namespace

// Nothing is contacted here; a bad conninfo shows up as DbError on Connect.
std::unique_ptr<Database> OpenPostgres(const std::string& conninfo) {
  return std::make_unique<PgDatabase>(conninfo);
}

}  // namespace gs
