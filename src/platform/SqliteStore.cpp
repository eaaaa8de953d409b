#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Log.h"
#include "platform/RedoLog.h"
#include "platform/Store.h"
#include "platform/StoreFaults.h"

namespace platform {
namespace {

// Exactly one of the two value columns is set: that is the kind of the key.
constexpr const char* kCreateTable =
    "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, int_value INTEGER, text_value BLOB,"
    " CHECK ((int_value IS NULL) <> (text_value IS NULL))) STRICT";

struct Column {
  std::string_view name;
  std::string_view type;
  int pk;
};
constexpr Column kColumns[] = {
    {"key", "TEXT", 1}, {"int_value", "INTEGER", 0}, {"text_value", "BLOB", 0}};

// The default file system, unless a test injects faults into it.
const char* Vfs() {
  return InjectedStoreFaults().Armed() ? FaultyVfsName() : nullptr;
}

bool Exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

std::string_view ColumnText(sqlite3_stmt* stmt, int column) {
  const char* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  return data ? std::string_view(data, sqlite3_column_bytes(stmt, column)) : std::string_view();
}

struct Finalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalizer>;

struct Closer {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, Closer>;

struct KeyHash {
  using is_transparent = void;
  size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
};

// The log is folded back into the main file every kBackgroundFrames pages (4 MB) by a thread of
// its own, so the sync to storage this needs never stalls a frame. The log only starts over once
// a pass has caught up with the writer; commits in quick succession can keep that from
// happening, so from kInlineFrames on the commit folds it itself, with no writer racing it.
constexpr int kBackgroundFrames = 1000;
constexpr int kInlineFrames = 3000;

class Checkpointer {
 public:
  explicit Checkpointer(std::string path) : path_(std::move(path)), thread_([this] { Run(); }) {}

  ~Checkpointer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

  void Request() {
    {
      std::lock_guard lock(mutex_);
      requested_ = true;
    }
    wake_.notify_one();
  }

 private:
  void Run() {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path_.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close_v2);
    sqlite3_exec(db.get(), "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return requested_ || stopping_; });
        if (stopping_) return;
        requested_ = false;
      }
      // Passive: never waits for the writer, so it cannot delay a commit either. Commits that
      // land during a pass leave it short of the end, so it goes again while that is cheap.
      int last = -1;
      int busy = 0;
      for (int pass = 0; pass < 4 && !stopping_; ++pass) {
        int frames = 0;
        int done = 0;
        int rc =
            sqlite3_wal_checkpoint_v2(db.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, &done);
        if (rc == SQLITE_BUSY && ++busy < 50) {
          // A commit holds the lock right now; a loaded machine must not skip the whole batch.
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          --pass;
          continue;
        }
        if (rc != SQLITE_OK) {
          if (rc != SQLITE_BUSY) {
            LogDebug("store: background checkpoint of " + path_ +
                     " failed: " + sqlite3_errmsg(db.get()));
          }
          break;
        }
        if ((frames == done && frames == last) || frames >= kInlineFrames) break;
        last = frames;
      }
    }
  }

  const std::string path_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool requested_ = false;
  std::atomic<bool> stopping_ = false;
  std::thread thread_;  // last: starts once everything above exists
};

// Why an open failed: a bad file is moved aside, anything else is left alone.
enum class OpenError { kNone, kBadFile, kOther };

// A file that reads but is not a store, or is damaged, is bad; a disk that cannot be read or
// written says nothing about the file.
bool IsBadFile(int code) {
  return code == SQLITE_CORRUPT || code == SQLITE_NOTADB || code == SQLITE_FORMAT;
}

StoreTrouble TroubleOfSqlite(int extended) {
  switch (extended & 0xff) {
    case SQLITE_FULL:
      return StoreTrouble::kNoSpace;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return StoreTrouble::kReadOnly;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return StoreTrouble::kInUse;
    default:
      // Growing the shared memory fails only for want of space.
      return extended == SQLITE_IOERR_SHMSIZE ? StoreTrouble::kNoSpace : StoreTrouble::kIo;
  }
}

StoreTrouble TroubleOfErrno(int error) {
  if (error == ENOSPC || error == EDQUOT) return StoreTrouble::kNoSpace;
  if (error == EROFS || error == EACCES || error == EPERM) return StoreTrouble::kReadOnly;
  if (error == EWOULDBLOCK) return StoreTrouble::kInUse;
  return StoreTrouble::kIo;
}

// The database file, opened by the store itself before SQLite does: it makes the file private
// (it holds the login token) and keeps a second game process out. An flock, which SQLite's own
// locks do not touch; closed only after SQLite let go of the file, whose locks would go with it.
class FileLock {
 public:
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  // 0, or the errno of the failure (EWOULDBLOCK: held by another store).
  int Take(const std::string& path) {
    const int injected = InjectedStoreFaults().open_errno;
    fd_ = injected ? -1 : ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return injected ? injected : errno;
    struct stat info;
    if (::fstat(fd_, &info) == 0 && (info.st_mode & 077) != 0) ::fchmod(fd_, 0600);
    return ::flock(fd_, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
  }

 private:
  int fd_ = -1;
};

// How long the folding thread gathers commits, from the first, before it writes them to the
// database and puts it on storage, or how much log: at play's pace (a commit every frame or so) a
// transaction and a sync each would cost the process more than the commits themselves. The log
// holds them meanwhile, which is all a kill needs; the time is what a power cut may take.
constexpr auto kFoldEvery = std::chrono::seconds(2);
constexpr size_t kFoldBytes = 1u << 20;
// After a failed fold, the next try.
constexpr auto kFoldRetry = std::chrono::milliseconds(100);
// After this long without commits, the folding thread folds the database's own log back into
// its file: the pause of a player costs no frame.
constexpr auto kQuiet = std::chrono::seconds(1);
// How long a commit waits for a full log to be folded in.
constexpr auto kFullWait = std::chrono::seconds(2);

// A passive checkpoint that copied the database's whole log back: it synced that log first, and
// the file after.
bool CheckpointAll(sqlite3* db) {
  int frames = -1, done = -2;
  return sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, &done) ==
             SQLITE_OK &&
         frames == done;
}

// Takes into `into` the records of database `id` above `seq`, the last commit it holds, moving
// `seq` along. Only the commit right after it comes first: one further on means the commits
// between are lost, and a state that never was must not be made from the rest. True when commits
// are left that cannot be replayed, like those after a record damaged in the middle of the log.
bool Replay(const RedoLog& log, uint64_t id, uint64_t& seq, Store& into) {
  const uint64_t held = seq;
  size_t stop = 0;
  for (const RedoLog::Record& record : log.Scan(id, 0, log.Capacity())) {
    if (record.seq > held && record.seq != seq + 1) break;
    if (record.seq > held) {
      bool wipes = false;
      RedoLog::Decode(record.body, wipes, [&](const RedoLog::Entry& e) {
        if (wipes) into.DeleteAll(), wipes = false;
        if (e.kind == RedoLog::Kind::kDelete) into.DeleteKey(e.key);
        if (e.kind == RedoLog::Kind::kInt) into.SetInt(e.key, e.number);
        if (e.kind == RedoLog::Kind::kText) into.SetString(e.key, e.text);
      });
      if (wipes) into.DeleteAll();
      seq = record.seq;
    }
    stop = record.end;
  }
  return log.HasRecordAbove(id, stop, seq);
}

class SqliteStore final : public Store {
 public:
  explicit SqliteStore(std::string path) : path_(std::move(path)) {}
  ~SqliteStore() override {
    Commit();
    StopFolding();
    // Writes a full log refused while the disk was full: the database now holds all of the log,
    // and the disk may have room again.
    if (redo_ && folded_seq_ == written_seq_ && (!dirty_.empty() || wipe_)) CommitNow();
  }

  // Fills `reason` and classifies the failure, saying for any but a bad file what kept the file
  // from use; on success the whole table sits in the cache.
  OpenError Open(std::string& reason, StoreTrouble& trouble);
  // Whether the redo log held commits the database could not take, and where it was kept.
  bool LostCommits() const { return lost_commits_; }
  const std::string& RedoKept() const { return redo_kept_; }

  int64_t GetInt(std::string_view key) const override {
    const Slot* slot = Find(key);
    return slot && slot->kind == Kind::kInt ? slot->number : 0;
  }

  std::string GetString(std::string_view key) const override {
    const Slot* slot = Find(key);
    return slot && slot->kind == Kind::kText ? slot->text : std::string();
  }

  void SetInt(std::string_view key, int64_t value) override {
    Slot& slot = Touch(key);
    if (slot.kind == Kind::kText) slot.text.clear();
    slot.kind = Kind::kInt;
    slot.number = value;
  }

  void SetString(std::string_view key, std::string_view value) override {
    Slot& slot = Touch(key);
    slot.kind = Kind::kText;
    slot.text.assign(value);  // reuses the buffer of a document rewritten again and again
  }

  bool TextEquals(std::string_view key, std::string_view text) const override {
    const Slot* slot = Find(key);
    return slot && slot->kind == Kind::kText ? slot->text == text : text.empty();
  }

  bool HasKey(std::string_view key) const override { return Find(key) != nullptr; }

  void DeleteKey(std::string_view key) override {
    auto it = cache_.find(key);
    if (it == cache_.end() || it->second.kind == Kind::kNone) return;
    // Kept as a tombstone until the next commit removes the row.
    Slot& slot = it->second;
    slot.kind = Kind::kNone;
    slot.text = std::string();
    MarkDirty(*it);
  }

  void DeleteAll() override {
    cache_.clear();
    dirty_.clear();
    wipe_ = true;
  }

  void Commit() override;
  void Sync() override;

 private:
  enum class Kind : uint8_t { kNone, kInt, kText };
  struct Slot {
    Kind kind = Kind::kNone;
    bool dirty = false;
    int64_t number = 0;
    std::string text;
  };
  using Cache = std::unordered_map<std::string, Slot, KeyHash, std::equal_to<>>;
  using Entry = Cache::value_type;

  const Slot* Find(std::string_view key) const {
    auto it = cache_.find(key);
    return it == cache_.end() || it->second.kind == Kind::kNone ? nullptr : &it->second;
  }

  Slot& Touch(std::string_view key) {
    auto it = cache_.find(key);
    if (it == cache_.end()) it = cache_.emplace(std::string(key), Slot()).first;
    MarkDirty(*it);
    return it->second;
  }

  // Elements of an unordered_map never move, so the journal can point at them.
  void MarkDirty(Entry& entry) {
    if (entry.second.dirty) return;
    entry.second.dirty = true;
    dirty_.push_back(&entry);
  }

  bool Exec(const char* sql, std::string& reason);
  Statement Prepare(const char* sql, std::string& reason);
  bool Step(sqlite3_stmt* stmt);
  bool WriteJournal();
  void CommitNow();
  void MarkCommitted();
  bool OpenRedo(std::string& reason);
  void KeepRedoAside();
  void CommitToRedo();
  void Fold();
  bool FoldRange(size_t from, size_t to, uint64_t last);
  void StopFolding();
  bool BindAndStep(std::string_view key, const RedoLog::Entry& entry);
  std::string Error() const { return db_ ? sqlite3_errmsg(db_.get()) : "out of memory"; }

  static int OnCommit(void* self, sqlite3* db, const char* name, int frames);

  std::string path_;
  FileLock lock_;  // first: outlives every connection
  Connection db_;
  std::unique_ptr<Checkpointer> checkpointer_;
  Statement begin_, commit_, rollback_, upsert_, erase_, wipe_all_;
  Cache cache_;
  std::vector<Entry*> dirty_;  // keys changed since the last commit, each once
  bool wipe_ = false;          // DeleteAll since the last commit: clear the table first
  bool failing_ = false;       // the last commit failed (logged once until one succeeds)
  int checkpoint_batch_ = 0;   // thousands of log pages when the last commit ended

  // With a redo log, a commit is a record in it and the folding thread writes the database;
  // without one, each commit writes the database itself.
  std::unique_ptr<RedoLog> redo_;
  bool lost_commits_ = false;
  std::string redo_kept_;
  uint64_t log_id_ = 0;  // this database's mark on its records
  Statement set_state_;  // the last record the database holds, in the same transaction
  std::string body_;     // reused for each record
  std::vector<RedoLog::Entry> entries_;
  // Shared with the folding thread.
  std::mutex mutex_;
  std::condition_variable wake_, folded_;
  uint64_t written_seq_ = 0;  // the last record in the log
  size_t written_end_ = 0;    // where the next one goes
  uint64_t folded_seq_ = 0;   // the last record in the database
  size_t folded_end_ = 0;
  // The last record the database holds on storage: the log starts over only once it is the
  // last one written, so that a power cut never leaves the database short of the log's first.
  uint64_t durable_seq_ = 0;
  bool full_sync_ = false;  // the folding thread's connection syncs each transaction
  bool gathering_ = false;  // commits wait for a fold, the first since gathering_since_
  std::chrono::steady_clock::time_point gathering_since_;
  bool fold_idle_ = false;  // the thread waits for work: wake it
  bool hurry_ = false;      // the log is full: fold at once
  bool fold_now_ = false;   // a sync, or kFoldBytes of log: fold without gathering more
  bool stopping_ = false;
  std::atomic<bool> fold_failing_ = false;  // written by the folding thread only
  std::atomic<int> wal_frames_ = 0;         // pages in the database's log after the last commit
  std::thread folder_;
};

bool SqliteStore::Exec(const char* sql, std::string& reason) {
  char* message = nullptr;
  if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  reason = message ? message : Error();
  sqlite3_free(message);
  return false;
}

Statement SqliteStore::Prepare(const char* sql, std::string& reason) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
      SQLITE_OK) {
    reason = Error();
  }
  return Statement(stmt);
}

OpenError SqliteStore::Open(std::string& reason, StoreTrouble& trouble) {
  if (const int error = lock_.Take(path_); error != 0) {
    reason = error == EWOULDBLOCK ? "in use by another game process" : std::strerror(error);
    trouble = TroubleOfErrno(error);
    return OpenError::kOther;
  }
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path_.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, Vfs());
  db_.reset(raw);
  if (rc != SQLITE_OK) {
    reason = Error();
    trouble = TroubleOfSqlite(db_ ? sqlite3_extended_errcode(db_.get()) : rc);
    return IsBadFile(rc) ? OpenError::kBadFile : OpenError::kOther;
  }
  sqlite3_extended_result_codes(db_.get(), 1);
  sqlite3_busy_timeout(db_.get(), 250);
  // A file we reject must be moved aside as found: closing would fold its log into it.
  sqlite3_db_config(db_.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

  auto fail = [&]() {
    const int code = sqlite3_extended_errcode(db_.get());
    if (IsBadFile(code & 0xff)) return OpenError::kBadFile;
    trouble = TroubleOfSqlite(code);
    return OpenError::kOther;
  };
  Statement info = Prepare("SELECT name, type, pk FROM pragma_table_info('kv')", reason);
  if (!info) return fail();
  size_t columns = 0;
  bool schema_ok = true;
  while ((rc = sqlite3_step(info.get())) == SQLITE_ROW) {
    if (columns < std::size(kColumns)) {
      const Column& want = kColumns[columns];
      schema_ok = schema_ok && ColumnText(info.get(), 0) == want.name &&
                  ColumnText(info.get(), 1) == want.type &&
                  sqlite3_column_int(info.get(), 2) == want.pk;
    }
    ++columns;
  }
  if (rc != SQLITE_DONE) {
    reason = Error();
    return fail();
  }
  info.reset();
  if (columns == 0) {
    // Only an empty database may become a store; anything else belongs to someone else.
    Statement tables = Prepare("SELECT count(*) FROM sqlite_schema", reason);
    if (!tables) return fail();
    if (sqlite3_step(tables.get()) != SQLITE_ROW) {
      reason = Error();
      return fail();
    }
    if (sqlite3_column_int(tables.get(), 0) != 0) {
      reason = "not a save store (other tables)";
      return OpenError::kBadFile;
    }
  } else if (!schema_ok || columns != std::size(kColumns)) {
    reason = "unexpected table layout";
    return OpenError::kBadFile;
  }

  // The key index is not touched by the load below; a broken one would mix up keys later.
  Statement check = Prepare("PRAGMA quick_check", reason);
  if (!check) return fail();
  while ((rc = sqlite3_step(check.get())) == SQLITE_ROW) {
    if (ColumnText(check.get(), 0) != "ok") {
      reason = "integrity check: " + std::string(ColumnText(check.get(), 0));
      return OpenError::kBadFile;
    }
  }
  if (rc != SQLITE_DONE) {
    reason = Error();
    return fail();
  }
  check.reset();

  // Only now that the file is known to be ours may it be changed.
  // Some builds zero every freed page; a rewritten document would then be written twice. After a
  // burst the log file is cut back when it starts over.
  if (!Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA secure_delete=OFF;"
            " PRAGMA journal_size_limit=4194304",
            reason)) {
    return fail();
  }
  if (columns == 0 && !Exec(kCreateTable, reason)) return fail();

  Statement load = Prepare("SELECT key, int_value, text_value FROM kv", reason);
  if (!load) return fail();
  while ((rc = sqlite3_step(load.get())) == SQLITE_ROW) {
    Slot slot;
    if (sqlite3_column_type(load.get(), 1) == SQLITE_INTEGER) {
      slot.kind = Kind::kInt;
      slot.number = sqlite3_column_int64(load.get(), 1);
    } else if (sqlite3_column_type(load.get(), 2) == SQLITE_BLOB) {
      slot.kind = Kind::kText;
      const char* data = static_cast<const char*>(sqlite3_column_blob(load.get(), 2));
      if (data) slot.text.assign(data, sqlite3_column_bytes(load.get(), 2));
    } else {
      reason = "row without a value";
      return OpenError::kBadFile;
    }
    cache_.insert_or_assign(std::string(ColumnText(load.get(), 0)), std::move(slot));
  }
  if (rc != SQLITE_DONE) {
    reason = Error();
    return fail();
  }
  load.reset();

  begin_ = Prepare("BEGIN IMMEDIATE", reason);
  commit_ = Prepare("COMMIT", reason);
  rollback_ = Prepare("ROLLBACK", reason);
  upsert_ = Prepare(
      "INSERT INTO kv(key, int_value, text_value) VALUES(?1, ?2, ?3) ON CONFLICT(key)"
      " DO UPDATE SET int_value = excluded.int_value, text_value = excluded.text_value",
      reason);
  erase_ = Prepare("DELETE FROM kv WHERE key = ?1", reason);
  wipe_all_ = Prepare("DELETE FROM kv", reason);
  if (!begin_ || !commit_ || !rollback_ || !upsert_ || !erase_ || !wipe_all_) return fail();
  sqlite3_db_config(db_.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  sqlite3_wal_hook(db_.get(), OnCommit, this);  // replaces the built-in automatic checkpoint
  std::string why;
  try {
    // The folding thread checkpoints as it goes; without it, a thread of its own does.
    if (!OpenRedo(why)) {
      LogError("store: commits write " + path_ + " directly: " + why);
      checkpointer_ = std::make_unique<Checkpointer>(path_);
    }
  } catch (const std::system_error& error) {
    LogInfo(std::string("store: checkpoints run inline, no thread: ") + error.what());
  }
  LogDebug("store: " + path_ + " opened with " + std::to_string(cache_.size()) + " keys");
  return OpenError::kNone;
}

int SqliteStore::OnCommit(void* self, sqlite3* db, const char* name, int frames) {
  auto* store = static_cast<SqliteStore*>(self);
  const int batch = frames / kBackgroundFrames;
  const bool inline_fold = frames >= (store->checkpointer_ ? kInlineFrames : kBackgroundFrames);
  // One pass per batch, and none once the commit folds: a busy thread holds the lock it needs.
  if (batch > store->checkpoint_batch_ && !inline_fold && store->checkpointer_) {
    store->checkpointer_->Request();
  }
  store->checkpoint_batch_ = batch;
  store->wal_frames_ = inline_fold ? 0 : frames;
  if (inline_fold) {
    sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }
  return SQLITE_OK;
}

bool SqliteStore::Step(sqlite3_stmt* stmt) {
  int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  return rc == SQLITE_DONE;
}

bool SqliteStore::WriteJournal() {
  if (wipe_ && !Step(wipe_all_.get())) return false;
  sqlite3_stmt* upsert = upsert_.get();
  sqlite3_stmt* erase = erase_.get();
  for (const Entry* entry : dirty_) {
    const std::string& key = entry->first;
    const Slot& slot = entry->second;
    bool ok;
    if (slot.kind == Kind::kNone) {
      sqlite3_bind_text(erase, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      ok = Step(erase);
    } else {
      sqlite3_bind_text(upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      if (slot.kind == Kind::kInt) {
        sqlite3_bind_int64(upsert, 2, slot.number);
        sqlite3_bind_null(upsert, 3);
      } else {
        sqlite3_bind_null(upsert, 2);
        // A null pointer would bind NULL, not an empty value.
        sqlite3_bind_blob64(upsert, 3, slot.text.empty() ? "" : slot.text.data(), slot.text.size(),
                            SQLITE_STATIC);
      }
      ok = Step(upsert);
    }
    if (!ok) return false;
  }
  if (set_state_) {
    sqlite3_bind_int64(set_state_.get(), 1, static_cast<int64_t>(written_seq_));
    if (!Step(set_state_.get())) return false;
  }
  return Step(commit_.get());
}

void SqliteStore::Commit() {
  if (!db_ || (dirty_.empty() && !wipe_)) return;
  if (redo_) {
    CommitToRedo();
  } else {
    CommitNow();
  }
}

void SqliteStore::Sync() {
  Commit();
  if (!db_) return;
  if (!redo_) {
    // Direct commits leave the database's own log unsynced until a checkpoint.
    sqlite3_wal_checkpoint_v2(db_.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return;
  }
  size_t end = 0;
  {
    std::lock_guard lock(mutex_);
    end = written_end_;
    fold_now_ = fold_now_ || folded_seq_ != written_seq_;
  }
  wake_.notify_one();  // the database follows soon after, not a gathering later
  if (!redo_->Sync(end)) LogError("store: cannot sync the redo log of " + path_);
}

void SqliteStore::CommitNow() {
  if (!Step(begin_.get()) || !WriteJournal()) {
    // The journal stays as it is, so the next commit tries the same writes again.
    std::string error = Error();
    if (!sqlite3_get_autocommit(db_.get())) Step(rollback_.get());
    if (!failing_) LogError("store: commit to " + path_ + " failed: " + error);
    failing_ = true;
    return;
  }
  if (failing_) LogInfo("store: commit to " + path_ + " works again");
  failing_ = false;
  MarkCommitted();
}

void SqliteStore::MarkCommitted() {
  for (Entry* entry : dirty_) {
    if (entry->second.kind == Kind::kNone) {
      cache_.erase(cache_.find(entry->first));
    } else {
      entry->second.dirty = false;
    }
  }
  dirty_.clear();
  wipe_ = false;
}

void SqliteStore::CommitToRedo() {
  entries_.clear();
  for (const Entry* entry : dirty_) {
    const Slot& slot = entry->second;
    RedoLog::Entry e{RedoLog::Kind::kDelete, entry->first, 0, {}};
    if (slot.kind == Kind::kInt) e.kind = RedoLog::Kind::kInt, e.number = slot.number;
    if (slot.kind == Kind::kText) e.kind = RedoLog::Kind::kText, e.text = slot.text;
    entries_.push_back(e);
  }
  RedoLog::Encode(wipe_, entries_, body_);
  std::unique_lock lock(mutex_);
  for (;;) {
    // The log starts over whenever the database holds all of it on storage.
    if (durable_seq_ == written_seq_) written_end_ = folded_end_ = 0;
    size_t end = 0;
    if (redo_->Append(written_end_, log_id_, written_seq_ + 1, body_, end)) {
      ++written_seq_;
      written_end_ = end;
      if (!gathering_) gathering_ = true, gathering_since_ = std::chrono::steady_clock::now();
      break;
    }
    if (written_end_ == 0) {
      // Bigger than the whole log: the database is up to date, so write it directly.
      lock.unlock();
      CommitNow();
      return;
    }
    // While the database refuses the log (logged by the thread), like a failed commit: the
    // writes stay for the next one.
    if (fold_failing_) return;
    hurry_ = true;
    wake_.notify_one();
    if (!folded_.wait_for(lock, kFullWait, [this] { return durable_seq_ == written_seq_; })) return;
  }
  // A gathering thread is woken only when the backlog is big enough.
  const bool big = !fold_now_ && written_end_ - folded_end_ >= kFoldBytes;
  if (big) fold_now_ = true;
  const bool wake = fold_idle_ || big;
  lock.unlock();
  if (wake) wake_.notify_one();
  MarkCommitted();
}

void SqliteStore::Fold() {
  std::unique_lock lock(mutex_);
  // A full log waits for the database to be on storage even when it holds every record.
  const auto work = [this] {
    return stopping_ || folded_seq_ != written_seq_ || (hurry_ && durable_seq_ != written_seq_);
  };
  for (;;) {
    fold_idle_ = true;
    if (wal_frames_ > 0 && !wake_.wait_for(lock, kQuiet, work)) {
      const uint64_t folded = folded_seq_;
      lock.unlock();
      const bool all = CheckpointAll(db_.get());
      wal_frames_ = 0;
      lock.lock();
      if (all && folded > durable_seq_) durable_seq_ = folded;
    }
    wake_.wait(lock, work);
    fold_idle_ = false;
    if (stopping_ && folded_seq_ == written_seq_) return;
    const auto since = gathering_since_;
    wake_.wait_until(lock, since + kFoldEvery, [this] { return stopping_ || hurry_ || fold_now_; });
    hurry_ = fold_now_ = gathering_ = false;
    const size_t from = folded_end_, to = written_end_;
    const uint64_t last = written_seq_;
    lock.unlock();
    const bool ok = FoldRange(from, to, last);
    lock.lock();
    if (ok) {
      folded_seq_ = durable_seq_ = last;
      folded_end_ = to;
      folded_.notify_all();
    } else if (stopping_) {
      return;  // the records stay in the log for the next open
    } else {
      // Until the database takes them, the log is all there is of them.
      lock.unlock();
      redo_->Sync(to);
      lock.lock();
      gathering_ = true, gathering_since_ = since;  // the retry does not wait for a new gathering
      wake_.wait_for(lock, kFoldRetry, [this] { return stopping_; });
    }
  }
}

bool SqliteStore::BindAndStep(std::string_view key, const RedoLog::Entry& e) {
  if (e.kind == RedoLog::Kind::kDelete) {
    sqlite3_bind_text(erase_.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    return Step(erase_.get());
  }
  sqlite3_stmt* upsert = upsert_.get();
  sqlite3_bind_text(upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  if (e.kind == RedoLog::Kind::kInt) {
    sqlite3_bind_int64(upsert, 2, e.number);
    sqlite3_bind_null(upsert, 3);
  } else {
    sqlite3_bind_null(upsert, 2);
    sqlite3_bind_blob64(upsert, 3, e.text.empty() ? "" : e.text.data(), e.text.size(),
                        SQLITE_STATIC);
  }
  return Step(upsert);
}

// One transaction for the records in [from, to): each key's last value, after the last wipe. It
// is on storage when it returns.
bool SqliteStore::FoldRange(size_t from, size_t to, uint64_t last) {
  std::string ignored;
  if (!full_sync_) full_sync_ = Exec("PRAGMA synchronous=FULL", ignored);
  bool wipe = false;
  std::map<std::string_view, RedoLog::Entry> latest;
  for (const RedoLog::Record& record : redo_->Scan(log_id_, from, to)) {
    bool wipes = false;
    std::vector<RedoLog::Entry> entries;
    RedoLog::Decode(record.body, wipes, [&](const RedoLog::Entry& e) { entries.push_back(e); });
    if (wipes) {
      wipe = true;
      latest.clear();
    }
    for (const RedoLog::Entry& e : entries) latest.insert_or_assign(e.key, e);
  }
  bool ok = Step(begin_.get()) && (!wipe || Step(wipe_all_.get()));
  for (auto it = latest.begin(); ok && it != latest.end(); ++it)
    ok = BindAndStep(it->first, it->second);
  if (ok) {
    sqlite3_bind_int64(set_state_.get(), 1, static_cast<int64_t>(last));
    ok = Step(set_state_.get()) && Step(commit_.get());
  }
  if (!ok) {
    const std::string error = Error();
    if (!sqlite3_get_autocommit(db_.get())) Step(rollback_.get());
    if (!fold_failing_) LogError("store: commit to " + path_ + " failed: " + error);
    fold_failing_ = true;
    return false;
  }
  if (fold_failing_) LogInfo("store: commit to " + path_ + " works again");
  fold_failing_ = false;
  return true;
}

void SqliteStore::StopFolding() {
  if (!folder_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  folder_.join();
  // A fold that failed as the store stopped (begun while the disk was full) gets one more try:
  // the disk may have room now, and the writes it refused wait behind it.
  if (redo_ && folded_seq_ != written_seq_ && FoldRange(folded_end_, written_end_, written_seq_)) {
    folded_seq_ = durable_seq_ = written_seq_;
    folded_end_ = written_end_;
  }
  // All of it is in the database, and on storage: nothing to keep beside it.
  if (folded_seq_ == written_seq_ && (durable_seq_ == written_seq_ || CheckpointAll(db_.get())))
    ::unlink((path_ + "-redo").c_str());
}

// Where a log or a file is kept aside: "<path><infix><unix time>", numbered if that is taken.
std::string AsideName(const std::string& path, const char* infix) {
  std::string base = path + infix + std::to_string(static_cast<long long>(std::time(nullptr)));
  std::string target = base;
  for (int n = 1; Exists(target) || Exists(target + "-wal"); ++n) {
    target = base + "." + std::to_string(n);
  }
  return target;
}

// Reported as a damaged file is, and the log kept aside as evidence: the next commits would
// overwrite it.
void SqliteStore::KeepRedoAside() {
  const std::string log_path = path_ + "-redo";
  const std::string aside = AsideName(log_path, ".bad-");
  lost_commits_ = true;
  if (std::rename(log_path.c_str(), aside.c_str()) == 0) redo_kept_ = aside;
  LogError("store: the redo log of " + path_ + " holds commits after " +
           std::to_string(written_seq_) + " that cannot be replayed (a gap or a damaged record)" +
           (redo_kept_.empty() ? "" : ", kept as " + redo_kept_));
}

// Opens the redo log, folds into the database what it holds beyond the database, and starts the
// folding thread. False leaves the store writing the database on each commit.
bool SqliteStore::OpenRedo(std::string& reason) {
  if (!Exec("CREATE TABLE IF NOT EXISTS redo_state(id INTEGER NOT NULL, seq INTEGER NOT NULL)",
            reason)) {
    return false;
  }
  Statement state = Prepare("SELECT id, seq FROM redo_state", reason);
  if (!state) return false;
  if (sqlite3_step(state.get()) == SQLITE_ROW) {
    log_id_ = static_cast<uint64_t>(sqlite3_column_int64(state.get(), 0));
    written_seq_ = static_cast<uint64_t>(sqlite3_column_int64(state.get(), 1));
  } else {
    std::random_device random;
    log_id_ = (static_cast<uint64_t>(random()) << 32 | random()) >> 1;  // fits an INTEGER
    const std::string insert =
        "INSERT INTO redo_state(id, seq) VALUES(" + std::to_string(log_id_) + ", 0)";
    if (!Exec(insert.c_str(), reason)) return false;
  }
  state.reset();
  set_state_ = Prepare("UPDATE redo_state SET seq = ?1", reason);
  if (!set_state_) return false;
  redo_ = RedoLog::Open(path_ + "-redo", reason);
  // A log that cannot be written (no space to reserve) is still read.
  std::unique_ptr<RedoLog> reader = redo_ ? nullptr : RedoLog::OpenToRead(path_ + "-redo");
  const RedoLog* log = redo_ ? redo_.get() : reader.get();
  const bool unreplayable = log && Replay(*log, log_id_, written_seq_, *this);
  if (!dirty_.empty() || wipe_) {
    CommitNow();
    if (failing_) {
      reason = "cannot fold the redo log in";
      redo_.reset();
      return false;
    }
  }
  // Only once the database holds what was replayed.
  if (unreplayable) {
    KeepRedoAside();
    reader.reset();
    if (redo_) redo_ = RedoLog::Open(path_ + "-redo", reason);
  }
  if (!redo_) return false;
  // The next commit overwrites the log from its start: what the database took in so far, by
  // replay or from a game that was killed, must be on storage first.
  if (!FoldRange(0, 0, written_seq_)) {
    reason = "cannot put the database on storage";
    redo_.reset();
    return false;
  }
  folded_seq_ = durable_seq_ = written_seq_;
  folder_ = std::thread([this] { Fold(); });
  return true;
}

// Moves the file and its journals to "<path>.bad-<unix time>" so the evidence is kept. Only a
// file: a folder in the way is a setup mistake, not a broken save.
std::optional<std::string> MoveAside(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return std::nullopt;
  const std::string target = AsideName(path, ".bad-");
  if (std::rename(path.c_str(), target.c_str()) != 0) return std::nullopt;
  // A journal left beside the new file would be replayed into it.
  for (const char* suffix : {"-wal", "-journal", "-redo"}) {
    std::string from = path + suffix;
    if (Exists(from) && std::rename(from.c_str(), (target + suffix).c_str()) != 0) {
      ::unlink(from.c_str());
    }
  }
  ::unlink((path + "-shm").c_str());
  return target;
}

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& path, StoreOpening* opening) {
  StoreOpening ignored;
  StoreOpening& out = opening ? *opening : ignored;
  auto store = std::make_unique<SqliteStore>(path);
  std::string reason;
  OpenError error = store->Open(reason, out.trouble);
  if (error == OpenError::kNone) {
    out.redo_kept = store->RedoKept();
    if (store->LostCommits()) out.trouble = StoreTrouble::kLostCommits;
    return store;
  }
  store.reset();
  if (error == OpenError::kOther || !Exists(path)) {
    LogError("store: cannot open " + path + ": " + reason);
    if (out.trouble == StoreTrouble::kNone) out.trouble = StoreTrouble::kIo;
    return nullptr;
  }
  std::optional<std::string> moved = MoveAside(path);
  if (!moved) {
    LogError("store: " + path + " is unusable (" + reason + ") and cannot be moved aside");
    out.trouble = StoreTrouble::kIo;
    return nullptr;
  }
  LogError("store: " + path + " is unusable (" + reason + "), moved to " + *moved +
           ", starting empty");
  store = std::make_unique<SqliteStore>(path);
  if (store->Open(reason, out.trouble) != OpenError::kNone) {
    LogError("store: cannot create " + path + ": " + reason);
    if (out.trouble == StoreTrouble::kNone) out.trouble = StoreTrouble::kIo;
    return nullptr;
  }
  out.moved_to = *moved;
  return store;
}

bool CopySqliteStore(const std::string& path, Store& into) {
  // A database whose shared memory cannot be made (a full disk) is still read from its main
  // file alone; after a clean close that is all of it.
  std::string uri = "file:";
  for (char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
      uri += escaped;
    } else {
      uri += c;
    }
  }
  for (const std::string& name : {uri, uri + "?immutable=1"}) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(name.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, Vfs());
    Connection db(raw);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(raw, "SELECT key, int_value, text_value FROM kv", -1, &stmt, nullptr) !=
        SQLITE_OK) {
      continue;
    }
    Statement load(stmt);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      const std::string_view key = ColumnText(stmt, 0);
      if (sqlite3_column_type(stmt, 1) == SQLITE_INTEGER) {
        into.SetInt(key, sqlite3_column_int64(stmt, 1));
      } else {
        const char* data = static_cast<const char*>(sqlite3_column_blob(stmt, 2));
        into.SetString(key, std::string_view(data ? data : "",
                                             static_cast<size_t>(sqlite3_column_bytes(stmt, 2))));
      }
    }
    load.reset();
    if (rc != SQLITE_DONE) {
      into.DeleteAll();
      continue;
    }
    // What a killed game left in its redo log, as an open would fold it in.
    sqlite3_stmt* state = nullptr;
    sqlite3_prepare_v2(raw, "SELECT id, seq FROM redo_state", -1, &state, nullptr);
    Statement holder(state);
    std::unique_ptr<RedoLog> log = RedoLog::OpenToRead(path + "-redo");
    if (log && state && sqlite3_step(state) == SQLITE_ROW) {
      uint64_t seq = static_cast<uint64_t>(sqlite3_column_int64(state, 1));
      Replay(*log, static_cast<uint64_t>(sqlite3_column_int64(state, 0)), seq, into);
    }
    return true;
  }
  return false;
}

std::map<std::string, std::string> SalvageSqliteTexts(const std::string& path,
                                                      const std::vector<std::string>& keys) {
  std::map<std::string, std::string> found;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT text_value FROM kv WHERE key = ?1", -1, &st, nullptr) ==
        SQLITE_OK) {
      for (const std::string& key : keys) {
        sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL) {
          const auto* text = static_cast<const char*>(sqlite3_column_blob(st, 0));
          found[key].assign(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(st, 0)));
        }
        sqlite3_reset(st);
      }
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return found;
}

}  // namespace platform
