#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/RedoLog.h"
#include "platform/Store.h"
#include "platform/StoreFaults.h"

namespace {

namespace fs = std::filesystem;
using platform::Json;
using platform::Store;

// Written by the store's folding thread too.
std::mutex g_errors_mutex;
std::vector<std::string> g_errors;
// Keeps error lines and drops the rest. The line arrives as a view, so emplace_back copies it into
// a string that outlives the call.
void CaptureLog(platform::LogLevel level, std::string_view line) {
  std::lock_guard lock(g_errors_mutex);
  if (level == platform::LogLevel::kError) g_errors.emplace_back(line);
}
// Takes the lock so that a test can poll the count while the store's own thread may be logging.
size_t ErrorCount() {
  std::lock_guard lock(g_errors_mutex);
  return g_errors.size();
}

// A new directory for each instance, deleted with everything in it on destruction. A store living
// inside has to be closed first.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "store-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, which is why it gets a writable string. On failure
    // path_ stays empty and the destructor deletes nothing.
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  fs::path operator/(const std::string& name) const { return fs::path(path_) / name; }
  // Lists names without their directory, in no particular order, and does not descend into
  // subfolders.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

 private:
  std::string path_;
};

// Returns the raw bytes. A file that cannot be opened reads as an empty string, not as an error.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole content. The temporary stream closes at the end of the statement, so the
// bytes are in the file when the function returns.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs SQL on the file directly, past the store, and creates the file if it is missing. The
// connection is closed before returning, so a following ReadFile sees the finished database. On
// success `error` stays null, which sqlite3_free accepts.
void Sql(const fs::path& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// What a key must look like through every getter.
struct Expect {
  const char* key;
  // Needed beside the two values, because a missing key reads as 0 and "" just like a key that
  // holds 0 or an empty text.
  bool present;
  int64_t number;
  std::string text;
};

// Looks only at the keys in the table. A key that should be gone must therefore be listed with
// present = false, or its survival goes unnoticed.
void ExpectKeys(const Store& store, const std::vector<Expect>& table) {
  for (const Expect& want : table) {
    SCOPED_TRACE(want.key);
    EXPECT_EQ(store.HasKey(want.key), want.present);
    EXPECT_EQ(store.GetInt(want.key), want.number);
    EXPECT_EQ(store.GetString(want.key), want.text);
  }
}

// The same rules hold for both backends; for the file store every check is repeated on what a
// fresh open reads back, so the kind of each key must survive the disk too.
struct Backend {
  const char* name;
  bool on_disk;
};

void PrintTo(const Backend& backend, std::ostream* out) {
  *out << backend.name;
}

class StoreContract : public testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    store_ = Open();
    ASSERT_NE(store_, nullptr);
  }

  std::unique_ptr<Store> Open() {
    return GetParam().on_disk ? platform::OpenSqliteStore(dir_ / "save.db")
                              : platform::MakeMemoryStore();
  }

  // On the SQLite backend this destroys store_ and opens another one. A reference taken earlier,
  // such as `s` in KindsAreKeptApart, is dead afterwards, so tests have to go on through store_.
  void Check(const std::vector<Expect>& table) {
    ExpectKeys(*store_, table);
    // A memory store has no file behind it; a reopened one would start out empty.
    if (!GetParam().on_disk) return;
    store_->Commit();
    // The old store is closed first, so the second round sees only what reached the disk.
    store_.reset();
    store_ = Open();
    ASSERT_NE(store_, nullptr);
    SCOPED_TRACE("after reopen");
    ExpectKeys(*store_, table);
  }

  // Declared before store_ and therefore destroyed after it: the store closes its files before the
  // directory is deleted.
  TempDir dir_;
  std::unique_ptr<Store> store_;
};

TEST_P(StoreContract, KindsAreKeptApart) {
  Store& s = *store_;
  s.SetInt("masonry", 42);
  s.SetString("username", "勇者");
  // Both kinds are written to one key before any commit, and the later write decides. "became_int"
  // must then read as 7 and "", without a trace of the text.
  s.SetString("became_int", "7");
  s.SetInt("became_int", 7);
  s.SetInt("became_text", 7);
  s.SetString("became_text", "7");
  s.SetString("empty", "");
  s.SetInt("zero", 0);
  // Keys are case-sensitive: the table below expects "money" to be absent although "Money" is set.
  s.SetInt("Money", -5);
  s.SetInt("max", std::numeric_limits<int64_t>::max());
  s.SetInt("min", std::numeric_limits<int64_t>::min());
  Check({
      {"masonry", true, 42, ""},
      {"username", true, 0, "勇者"},
      {"became_int", true, 7, ""},
      {"became_text", true, 0, "7"},
      {"empty", true, 0, ""},
      {"zero", true, 0, ""},
      {"Money", true, -5, ""},
      {"money", false, 0, ""},
      {"max", true, std::numeric_limits<int64_t>::max(), ""},
      {"min", true, std::numeric_limits<int64_t>::min(), ""},
      {"missing", false, 0, ""},
  });

  // The same keys change kind once they are on disk.
  store_->SetString("masonry", "42");
  store_->SetInt("username", 1);
  store_->SetInt("empty", 0);
  Check({{"masonry", true, 0, "42"}, {"username", true, 1, ""}, {"empty", true, 0, ""}});
}

TEST_P(StoreContract, DeleteKeyRemovesOnlyThatKey) {
  store_->SetInt("isrun", 1);
  store_->SetString("skill", "{}");
  store_->SetInt("lvnum", 30);
  Check({{"isrun", true, 1, ""}, {"skill", true, 0, "{}"}});

  // The Check above has already put these keys on disk, so on SQLite the deletions have to reach
  // the database and not just the writes still waiting.
  store_->DeleteKey("isrun");
  store_->DeleteKey("skill");
  store_->DeleteKey("never_written");
  store_->SetInt("brief", 1);  // written and deleted before any commit
  store_->DeleteKey("brief");
  // Deleted and written again in the other kind within one commit. If the deletion were applied
  // last, the new text would be lost.
  store_->DeleteKey("lvnum");
  store_->SetString("lvnum", "back as text");
  Check({
      {"isrun", false, 0, ""},
      {"skill", false, 0, ""},
      {"never_written", false, 0, ""},
      {"brief", false, 0, ""},
      {"lvnum", true, 0, "back as text"},
  });
}

TEST_P(StoreContract, DeleteAllThenWrites) {
  store_->SetString("user_system", "{\"lv\":3}");
  store_->SetInt("masonry", 9);
  store_->SetInt("task", 1);
  Check({{"user_system", true, 0, "{\"lv\":3}"}, {"masonry", true, 9, ""}});

  // The wipe and the writes after it share one commit, so their order counts: masonry must vanish
  // while the three later keys stay.
  store_->DeleteAll();
  store_->SetString("user_system", "{\"lv\":1}");
  store_->SetString("task", "{}");  // was an int before the wipe
  store_->SetInt("automatic1", 1);
  Check({
      {"user_system", true, 0, "{\"lv\":1}"},
      {"task", true, 0, "{}"},
      {"automatic1", true, 1, ""},
      {"masonry", false, 0, ""},
  });

  // This time nothing follows the wipe, so a commit holding only a wipe must empty the file as
  // well.
  store_->DeleteAll();
  Check({{"user_system", false, 0, ""}, {"task", false, 0, ""}, {"automatic1", false, 0, ""}});
}

// Compared in place, a text reads as GetString would give it: absent, deleted and integer keys
// as "".
TEST_P(StoreContract, TextEqualsAgreesWithGetString) {
  Store& s = *store_;
  s.SetString("skill", R"({"1":{"lv":5,"max_lv":5,"num":2}})");
  s.SetString("empty", "");
  s.SetInt("masonry", 7);
  s.SetString("gone", "x");
  s.DeleteKey("gone");
  s.SetString("was_text", "abc");
  s.SetInt("was_text", 3);
  struct Case {
    const char* key;
    std::string text;
    bool equal;
  };
  // Against the stored "skill" text, the false cases are one character changed at equal length,
  // one character too many, one too few, and an empty text. They catch a comparison that looks
  // only at the length or only at a common prefix.
  for (const Case& c : std::vector<Case>{
           {"skill", R"({"1":{"lv":5,"max_lv":5,"num":2}})", true},
           {"skill", R"({"1":{"lv":5,"max_lv":5,"num":1}})", false},
           {"skill", R"({"1":{"lv":5,"max_lv":5,"num":2}}x)", false},
           {"skill", R"({"1":{"lv":5,"max_lv":5,"num":2})", false},
           {"skill", "", false},
           {"empty", "", true},
           {"empty", "x", false},
           {"masonry", "", true},
           {"masonry", "7", false},
           {"gone", "", true},
           {"gone", "x", false},
           {"was_text", "", true},
           {"was_text", "abc", false},
           {"never", "", true},
           {"never", "never", false},
       }) {
    SCOPED_TRACE(std::string(c.key) + " = \"" + c.text + "\"");
    EXPECT_EQ(s.TextEquals(c.key, c.text), c.equal);
    // Ties the table itself to GetString, so a mistaken expectation above cannot pass unnoticed.
    EXPECT_EQ(s.TextEquals(c.key, c.text), s.GetString(c.key) == c.text);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreContract,
                         testing::Values(Backend{"Memory", false}, Backend{"Sqlite", true}),
                         [](const testing::TestParamInfo<Backend>& info) {
                           // Ends the test names in /Memory and /Sqlite instead of an index.
                           return std::string(info.param.name);
                         });

class SqliteStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    g_errors.clear();
    platform::SetLogSink(CaptureLog);
  }
  void TearDown() override {
    platform::SetLogSink(nullptr);
    platform::StoreFaults& faults = platform::InjectedStoreFaults();
    faults.open_errno = faults.reserve_errno = 0;
    faults.disk_full = false;
    faults.watched = false;
  }

  // A save as a clean close leaves it: the database alone.
  void WriteSave(int64_t lvnum) {
    auto store = platform::OpenSqliteStore(path_);
    ASSERT_NE(store, nullptr);
    store->SetInt("lvnum", lvnum);
    store->SetString("user_system", "{\"lv\":9}");
  }

  // The database's log id and the last commit it holds.
  std::pair<int64_t, int64_t> RedoState() {
    sqlite3* db = nullptr;
    sqlite3_open(path_.c_str(), &db);  // read-write: closing last removes the journals
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, seq FROM redo_state", -1, &st, nullptr);
    std::pair<int64_t, int64_t> state{-1, -1};
    if (sqlite3_step(st) == SQLITE_ROW)
      state = {sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1)};
    sqlite3_finalize(st);
    sqlite3_close(db);
    return state;
  }

  // The commits the redo log holds from its start, as a restart would read them.
  std::vector<uint64_t> LoggedSeqs() {
    std::vector<uint64_t> seqs;
    auto log = platform::RedoLog::OpenToRead(path_.string() + "-redo");
    if (!log) return seqs;
    for (const auto& record : log->Scan(static_cast<uint64_t>(RedoState().first), 0, 1u << 30))
      seqs.push_back(record.seq);
    return seqs;
  }

  // A redo log as a killed game leaves it beside the database: records numbered `seqs` above the
  // database's last commit, each setting "lvnum" to its number, the one at index `damaged` with
  // a changed byte.
  void WriteRedo(const std::vector<uint64_t>& seqs, int damaged = -1) {
    const auto [id, held] = RedoState();
    const std::string redo = path_.string() + "-redo";
    std::string reason;
    auto log = platform::RedoLog::Open(redo, reason);
    ASSERT_NE(log, nullptr) << reason;
    size_t end = 0, damage_at = 0;
    for (size_t i = 0; i < seqs.size(); ++i) {
      std::string body;
      const auto n = static_cast<int64_t>(seqs[i]);
      platform::RedoLog::Encode(false, {{platform::RedoLog::Kind::kInt, "lvnum", n, {}}}, body);
      if (static_cast<int>(i) == damaged) damage_at = end + 40;
      ASSERT_TRUE(log->Append(end, static_cast<uint64_t>(id), held + seqs[i], body, end));
    }
    log.reset();
    if (damaged >= 0) {
      std::fstream file(redo, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(static_cast<std::streamoff>(damage_at));
      file.put('\x7f');
    }
  }

  // What a reader finds if the process dies now: the files as they are on disk. The redo log
  // first: the database may take in more of it meanwhile, never less.
  std::unique_ptr<Store> OpenCrashImage() {
    // Each image gets a new number, because copy_file refuses an existing target and an earlier
    // image has already been opened and changed.
    fs::path image = dir_ / ("crash" + std::to_string(++images_) + ".db");
    for (const char* suffix : {"-redo", "", "-wal"}) {
      if (fs::exists(path_.string() + suffix)) {
        fs::copy_file(path_.string() + suffix, image.string() + suffix);
      }
    }
    // Opening the copy goes through the same recovery as a restart, while the original store stays
    // open and can go on writing.
    return platform::OpenSqliteStore(image);
  }

  TempDir dir_;
  // Built from dir_, so it must stay declared after it.
  fs::path path_ = dir_ / "save.db";
  int images_ = 0;
};

TEST_F(SqliteStoreTest, OnlyCommittedWritesSurviveACrash) {
  auto store = platform::OpenSqliteStore(path_);
  ASSERT_NE(store, nullptr);
  store->SetInt("lvnum", 1);
  store->SetString("user_system", "{\"money\":1}");
  store->SetInt("isrun", 1);
  store->Commit();

  store->SetInt("lvnum", 2);
  store->SetString("user_system", "{\"money\":2}");
  store->DeleteKey("isrun");
  ExpectKeys(
      *OpenCrashImage(),
      {{"lvnum", true, 1, ""}, {"user_system", true, 0, "{\"money\":1}"}, {"isrun", true, 1, ""}});

  store->Commit();
  ExpectKeys(
      *OpenCrashImage(),
      {{"lvnum", true, 2, ""}, {"user_system", true, 0, "{\"money\":2}"}, {"isrun", false, 0, ""}});

  // A wipe is journalled like any write: nothing of it reaches the file before the commit.
  store->DeleteAll();
  store->SetString("user_system", "{}");
  ExpectKeys(*OpenCrashImage(),
             {{"lvnum", true, 2, ""}, {"user_system", true, 0, "{\"money\":2}"}});
  store->Commit();
  ExpectKeys(*OpenCrashImage(), {{"lvnum", false, 0, ""}, {"user_system", true, 0, "{}"}});

  store->SetInt("lvnum", 3);
  store.reset();  // closing commits
  ExpectKeys(*platform::OpenSqliteStore(path_), {{"lvnum", true, 3, ""}});
  EXPECT_TRUE(g_errors.empty());
}

// The file holds the login token; two stores on it would each overwrite the other's commits.
TEST_F(SqliteStoreTest, FilesArePrivateAndASecondStoreIsRefused) {
  WriteFile(path_, "");
  fs::permissions(path_, fs::perms(0644));
  auto store = platform::OpenSqliteStore(path_);
  ASSERT_NE(store, nullptr);
  store->SetString("logintime", "tok");
  store->Commit();
  for (const char* suffix : {"", "-redo", "-wal"}) {
    SCOPED_TRACE(suffix);
    EXPECT_EQ(fs::status(path_.string() + suffix).permissions() & fs::perms::all, fs::perms(0600));
  }

  platform::StoreOpening opening;
  EXPECT_EQ(platform::OpenSqliteStore(path_, &opening), nullptr);
  EXPECT_EQ(opening.trouble, platform::StoreTrouble::kInUse);
  EXPECT_EQ(ErrorCount(), 1u);
  store->SetString("logintime", "tok2");
  store.reset();
  EXPECT_EQ(platform::OpenSqliteStore(path_)->GetString("logintime"), "tok2");
}

// Commits land in the redo log first; the log of another database, left beside a new file,
// brings nothing into it.
TEST_F(SqliteStoreTest, ARedoLogOfAnotherDatabaseIsIgnored) {
  const fs::path other = dir_ / "other.db";
  auto writer = platform::OpenSqliteStore(other);
  ASSERT_NE(writer, nullptr);
  writer->SetString("user_system", "{\"money\":7}");
  writer->Commit();
  // Copied while the writer is still open, as a process that died would leave its log behind.
  fs::copy_file(other.string() + "-redo", path_.string() + "-redo");
  writer.reset();

  auto store = platform::OpenSqliteStore(path_);
  ASSERT_NE(store, nullptr);
  EXPECT_FALSE(store->HasKey("user_system"));
  // The store must also be able to commit with the foreign log in its way: the crash image below
  // has to contain lvnum and still no user_system.
  store->SetInt("lvnum", 4);
  store->Commit();
  EXPECT_EQ(platform::OpenSqliteStore(other)->GetString("user_system"), "{\"money\":7}");
  ExpectKeys(*OpenCrashImage(), {{"lvnum", true, 4, ""}, {"user_system", false, 0, ""}});
  EXPECT_EQ(ErrorCount(), 0u);
}

TEST_F(SqliteStoreTest, FailedCommitKeepsItsWritesForTheNextOne) {
  auto store = platform::OpenSqliteStore(path_);
  ASSERT_NE(store, nullptr);
  store->SetInt("lvnum", 1);
  store->Commit();

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes SQLite's single write lock, so the store cannot write to the database
  // until the ROLLBACK below.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  store->SetInt("lvnum", 2);
  // Follows the write of lvnum = 2, so once the commit succeeds lvnum must be absent, and neither
  // 1 nor 2.
  store->DeleteAll();
  store->SetString("user_system", "{}");
  store->Commit();
  store->Commit();
  // The store's thread writes the database: its failure shows in the log, once however often it
  // tries again.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ErrorCount() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Leaves time for further attempts. Without this pause the count would be read right after the
  // first error and prove nothing about repeated ones.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(ErrorCount(), 1u) << "a commit failing again and again is logged once";
  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);

  // Nothing was set since the failures, so the image can only show the writes that were kept.
  store->Commit();
  ExpectKeys(*OpenCrashImage(), {{"lvnum", false, 0, ""}, {"user_system", true, 0, "{}"}});
}

TEST_F(SqliteStoreTest, LogIsFoldedBackWhileTheStoreStaysOpen) {
  auto store = platform::OpenSqliteStore(path_);
  ASSERT_NE(store, nullptr);
  int written = 0;
  auto write = [&](int commits) {
    for (int i = 0; i < commits; ++i, ++written) {
      // Length and letter both change from one commit to the next ('a' × 12,000, then 'b' ×
      // 12,001), so no commit repeats the text before it.
      store->SetString("user_system", std::string(12'000 + written % 7, 'a' + written % 26));
      store->Commit();
    }
  };
  // Some 1500 log pages: past the point where the background pass starts, short of the point
  // where the commit would do it itself.
  const auto initial_size = fs::file_size(path_);
  write(300);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls because the folding happens on another thread. Growth beyond the size of one text shows
  // that committed data reached the main file without the store being closed.
  while (fs::file_size(path_) <= initial_size + 12'000 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_GT(fs::file_size(path_), initial_size + 12'000) << "the main file never got the data";

  // A burst of commits back to back leaves 30 MB of log unless something folds it; at the pace of
  // play it then starts over and is cut back.
  write(1500);
  const auto wal = path_.string() + "-wal";
  const auto pace_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The limit is 5 × 1,048,576 = 5,242,880 bytes. The loop has to keep committing: in SQLite a
  // write after a complete checkpoint is what starts the log over, so waiting alone need not
  // shrink it.
  while (fs::file_size(wal) > (5u << 20) && std::chrono::steady_clock::now() < pace_deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    write(1);
  }
  EXPECT_LE(fs::file_size(wal), 5u << 20);
}

std::string ValueKey(size_t index) {
  std::string key = "v";  // not "v" + ...: trips a false -Wrestrict in GCC 12
  key += std::to_string(index);
  return key;
}

TEST_F(SqliteStoreTest, ValuesRoundTripByteForByte) {
  Json big = Json::array();
  for (int i = 0; i < 4000; ++i) {
    big.push_back({{"id", i}, {"name", "传说之剑·" + std::to_string(i)}, {"extra", {{"9", 4.5}}}});
  }
  // Guards the test data: the document must stay large enough to spread over many database pages.
  ASSERT_GT(big.dump().size(), 200'000u);
  // The length 10 is needed for the text with a zero byte (3 + 1 + 6); built from the literal
  // alone it would end after "nul". The last entry is not valid UTF-8 and must come back unchanged
  // too.
  const std::vector<std::string> values = {
      "", "普通 困难 噩梦", big.dump(), std::string("nul\0inside", 10), "\xff\xfe not utf-8",
  };
  {
    // There is no Commit() in this block; closing the store at its end writes the values out.
    auto store = platform::OpenSqliteStore(path_);
    ASSERT_NE(store, nullptr);
    for (size_t i = 0; i < values.size(); ++i) store->SetString(ValueKey(i), values[i]);
    store->SetString("中文键", "值");
  }
  auto store = platform::OpenSqliteStore(path_);
  ASSERT_NE(store, nullptr);
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(store->GetString(ValueKey(i)), values[i]) << "value " << i;
  }
  EXPECT_EQ(store->GetString("中文键"), "值");
  // Index 2 is the large document, which must still parse to an equal value.
  EXPECT_EQ(Json::parse(store->GetString("v2")), big);
}

// Each case leaves an unusable file where the store lives; `prepare` returns its bytes, which
// must be found moved aside untouched.
struct BadFile {
  const char* name;
  std::function<std::string(const fs::path&)> prepare;
  bool with_log = false;  // a write-ahead log lies beside it and must go with it
};

void PrintTo(const BadFile& file, std::ostream* out) {
  *out << file.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in testing::Test a second
// time beside the fixture.
class SqliteBadFileTest : public SqliteStoreTest, public testing::WithParamInterface<BadFile> {};

TEST_P(SqliteBadFileTest, IsMovedAsideAndAFreshStoreWorks) {
  const std::string original = GetParam().prepare(path_);
  const std::string log = "leftover log of the broken file";
  // Written after prepare has returned, so `original` holds the bytes of the main file alone.
  if (GetParam().with_log) WriteFile(path_.string() + "-wal", log);
  // Preparing may open a store itself, as TruncatedStore does. Only errors from the open under
  // test are to be counted.
  g_errors.clear();

  auto store = platform::OpenSqliteStore(path_);
  ASSERT_NE(store, nullptr);
  ASSERT_EQ(g_errors.size(), 1u);
  EXPECT_NE(g_errors[0].find(path_.string()), std::string::npos) << g_errors[0];

  std::vector<std::string> aside;
  for (const std::string& name : dir_.Names()) {
    // Leaves out companion files that were moved along, so the count below is that of main files.
    if (name.starts_with("save.db.bad-") && !name.ends_with("-wal") && !name.ends_with("-redo"))
      aside.push_back(name);
  }
  ASSERT_EQ(aside.size(), 1u);
  // The rest of the name must be digits only: "save.db.bad-123" would give "123".
  const std::string stamp = aside[0].substr(std::string("save.db.bad-").size());
  EXPECT_FALSE(stamp.empty());
  EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << aside[0];
  // Compared inside EXPECT_TRUE, so a failure does not print the whole binary content.
  EXPECT_TRUE(ReadFile(dir_ / aside[0]) == original) << "the moved file must be left untouched";
  if (GetParam().with_log) {
    // The log must carry the same stamp as its database. Under its old name it would lie beside
    // the fresh store.
    EXPECT_EQ(ReadFile(dir_ / (aside[0] + "-wal")), log);
  }

  EXPECT_FALSE(store->HasKey("user_system")) << "nothing of the old file may leak in";
  store->SetString("user_system", "{}");
  store.reset();
  store = platform::OpenSqliteStore(path_);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->GetString("user_system"), "{}");
  // Still the one error from the start: reopening the fresh store must not report anything.
  EXPECT_EQ(g_errors.size(), 1u);
}

// The bytes follow a fixed formula (0, 138, 25, ...), so each run gets the same file, and it lacks
// the header of an SQLite database.
std::string Garbage(const fs::path& path) {
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes.push_back(static_cast<char>(i * 7919 % 251));
  WriteFile(path, bytes);
  return bytes;
}

// A sound SQLite file that opens without complaint; only its tables show that it is not a store.
std::string ForeignDatabase(const fs::path& path) {
  Sql(path, "CREATE TABLE scores(id INTEGER)");
  return ReadFile(path);
}

// Holds a user_system row on purpose: if this layout were accepted, the test's HasKey check could
// find it.
std::string WrongLayout(const fs::path& path) {
  Sql(path,
      "CREATE TABLE kv(key TEXT PRIMARY KEY, value); INSERT INTO kv VALUES('user_system', 1)");
  return ReadFile(path);
}

// Some 400,000 bytes of text, cut in half. The inner block closes the store first, so the cut hits
// a finished file and nothing is written to it afterwards.
std::string TruncatedStore(const fs::path& path) {
  {
    auto store = platform::OpenSqliteStore(path);
    for (int i = 0; i < 50; ++i)
      store->SetString("key" + std::to_string(i), std::string(8000, 'x'));
    store->SetString("user_system", "{}");
  }
  fs::resize_file(path, fs::file_size(path) / 2);
  return ReadFile(path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SqliteBadFileTest,
    testing::Values(BadFile{"Garbage", Garbage}, BadFile{"GarbageWithLog", Garbage, true},
                    BadFile{"ForeignDatabase", ForeignDatabase},
                    BadFile{"WrongLayout", WrongLayout}, BadFile{"Truncated", TruncatedStore}),
    [](const testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

// Covers a missing parent directory, which the store does not create, and a folder in the file's
// place, which is not moved aside like a bad file. Each attempt must log exactly one error.
TEST_F(SqliteStoreTest, NullOnlyWhenNoFileCanBeMade) {
  fs::create_directory(dir_ / "folder.db");
  for (const fs::path& path : {dir_ / "no-such-dir" / "save.db", dir_ / "folder.db"}) {
    SCOPED_TRACE(path.string());
    g_errors.clear();
    EXPECT_EQ(platform::OpenSqliteStore(path.string()), nullptr);
    EXPECT_EQ(g_errors.size(), 1u);
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "folder.db")) << "a folder in the way is left alone";
}

// A disk that cannot be written says nothing about the file: it stays where it is, untouched,
// and the open tells why. What it holds can still be read for this start.
TEST_F(SqliteStoreTest, AnUnwritableDiskKeepsTheSaveWhereItIs) {
  struct Case {
    const char* name;
    int open_errno;
    bool disk_full;
    platform::StoreTrouble trouble;
  };
  for (const Case& c : {Case{"full disk", 0, true, platform::StoreTrouble::kNoSpace},
                        Case{"read-only folder", EROFS, false, platform::StoreTrouble::kReadOnly},
                        Case{"no permission", EACCES, false, platform::StoreTrouble::kReadOnly}}) {
    SCOPED_TRACE(c.name);
    WriteSave(7);
    WriteRedo({1});  // the last commit of a killed game, not yet in the database
    const std::string bytes = ReadFile(path_);
    platform::StoreFaults& faults = platform::InjectedStoreFaults();
    faults.open_errno = c.open_errno;
    faults.disk_full = c.disk_full;
    platform::StoreOpening opening;
    EXPECT_EQ(platform::OpenSqliteStore(path_, &opening), nullptr);
    EXPECT_EQ(opening.trouble, c.trouble);
    EXPECT_TRUE(opening.moved_to.empty());
    faults.open_errno = 0;
    faults.disk_full = false;
    for (const std::string& name : dir_.Names()) EXPECT_EQ(name.find(".bad-"), std::string::npos);
    EXPECT_TRUE(ReadFile(path_) == bytes);

    auto copy = platform::MakeMemoryStore();
    EXPECT_TRUE(platform::CopySqliteStore(path_.string(), *copy));
    ExpectKeys(*copy, {{"lvnum", true, 1, ""}, {"user_system", true, 0, "{\"lv\":9}"}});
    fs::remove(path_.string() + "-redo");
  }
}

// Dirty pages of this process's mapping of `file`, in kB, as the kernel counts them.
int DirtyKb(const std::string& file) {
  std::ifstream maps("/proc/self/smaps");
  bool in_file = false;
  int dirty = 0;
  for (std::string line; std::getline(maps, line);) {
    if (line.find('-') < line.find(' ') && line.find(' ') != std::string::npos &&
        line.find(':') > line.find(' ')) {
      in_file = line.size() >= file.size() && line.ends_with(file);
    } else if (in_file &&
               (line.starts_with("Private_Dirty:") || line.starts_with("Shared_Dirty:"))) {
      dirty += std::stoi(line.substr(line.find(':') + 1));
    }
  }
  return dirty;
}

// A commit is in memory the kernel writes back when it likes; a sync puts it on storage now.
TEST_F(SqliteStoreTest, SyncPutsTheRedoLogOnStorage) {
  auto store = platform::OpenSqliteStore(path_);
  ASSERT_NE(store, nullptr);
  const std::string redo = fs::canonical(path_.string() + "-redo").string();
  store->SetString("user_system", std::string(20'000, 'x'));
  store->SetInt("masonry", 5);
  store->Commit();
  ASSERT_GT(DirtyKb(redo), 0) << "the commit is a copy into the mapped log";
  store->Sync();
  EXPECT_EQ(DirtyKb(redo), 0);
  ExpectKeys(*OpenCrashImage(), {{"masonry", true, 5, ""}});
}

// The value the database file itself holds, read past the store.
int64_t StoredInt(const fs::path& path, const char* key) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT int_value FROM kv WHERE key = ?1", -1, &st, nullptr);
  sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
  const int64_t value = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
  sqlite3_finalize(st);
  sqlite3_close(db);
  return value;
}

// Commits a frame or so apart gather in the log and reach the database together, on storage; the
// log keeps them until then, so a power cut never leaves the database short of the log's first
// commit. Once the database holds them on storage, the log starts over.
TEST_F(SqliteStoreTest, CommitsGatherInTheLogUntilTheDatabaseHoldsThemOnStorage) {
  auto store = platform::OpenSqliteStore(path_);
  ASSERT_NE(store, nullptr);
  auto commit = [&](int64_t lvnum) {
    store->SetInt("lvnum", lvnum);
    store->Commit();
  };
  commit(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a few frames of play
  commit(2);
  EXPECT_EQ(LoggedSeqs(), (std::vector<uint64_t>{1, 2}));
  EXPECT_EQ(RedoState().second, 0) << "folded commit by commit";

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (RedoState().second != 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(RedoState().second, 2) << "both folded in one go";
  EXPECT_EQ(StoredInt(path_, "lvnum"), 2);
  // The fold's own thread notes it a moment after the database shows it.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  commit(3);
  EXPECT_EQ(LoggedSeqs(), std::vector<uint64_t>{3});
}

// A disk that fills up during play refuses commits, and they land once it has room again. With
// the database's own journals left by a kill, the game still starts on it.
TEST_F(SqliteStoreTest, AFullDiskRefusesCommitsWithoutACrash) {
  platform::InjectedStoreFaults().watched = true;
  auto store = platform::OpenSqliteStore(path_);
  ASSERT_NE(store, nullptr);
  store->SetInt("lvnum", 1);
  store->Commit();
  const auto folded = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (StoredInt(path_, "lvnum") != 1 && std::chrono::steady_clock::now() < folded)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const fs::path redo = path_.string() + "-redo";
  struct stat info;
  ASSERT_EQ(::stat(redo.c_str(), &info), 0);
  EXPECT_GE(info.st_blocks * 512, info.st_size) << "the redo log's pages must be on disk";

  const fs::path image = dir_ / "killed.db";
  for (const char* suffix : {"", "-wal", "-shm", "-redo"})
    fs::copy_file(path_.string() + suffix, image.string() + suffix);
  platform::InjectedStoreFaults().disk_full = true;
  for (int i = 2; i < 400; ++i) {
    store->SetString("user_system", std::string(30'000, static_cast<char>('a' + i % 26)));
    store->SetInt("lvnum", i);
    store->Commit();
  }
  EXPECT_EQ(StoredInt(path_, "lvnum"), 1) << "the database took none of them";
  ASSERT_GE(ErrorCount(), 1u);
  EXPECT_NE(g_errors[0].find("full"), std::string::npos) << g_errors[0];
  auto killed = platform::OpenSqliteStore(image);
  ASSERT_NE(killed, nullptr) << "a full disk with the journals in place: " << g_errors.back();
  EXPECT_EQ(killed->GetInt("lvnum"), 1);
  killed.reset();

  platform::InjectedStoreFaults().disk_full = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int64_t landed = 0;
  while (landed != 399 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    store->Commit();
    landed = OpenCrashImage()->GetInt("lvnum");
  }
  EXPECT_EQ(landed, 399);
}

// Writes the full log refused are still in memory when the game closes: once the disk has room,
// closing puts them in the database, after what the log held.
TEST_F(SqliteStoreTest, WritesRefusedOnAFullDiskLandWhenTheGameCloses) {
  platform::InjectedStoreFaults().watched = true;
  auto store = platform::OpenSqliteStore(path_);
  ASSERT_NE(store, nullptr);
  platform::InjectedStoreFaults().disk_full = true;
  for (int i = 1; i < 400; ++i) {
    store->SetString("user_system", std::string(30'000, static_cast<char>('a' + i % 26)));
    store->SetInt("lvnum", i);
    store->Commit();
  }
  platform::InjectedStoreFaults().disk_full = false;
  store.reset();
  auto reopened = platform::OpenSqliteStore(path_);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->GetInt("lvnum"), 399);
  EXPECT_EQ(reopened->GetString("user_system"),
            std::string(30'000, static_cast<char>('a' + 399 % 26)));
}

// Without the space for its log, the store writes each commit to the database, and says so.
TEST_F(SqliteStoreTest, NoRoomForTheRedoLogCommitsDirectly) {
  platform::InjectedStoreFaults().reserve_errno = ENOSPC;
  auto store = platform::OpenSqliteStore(path_);
  ASSERT_NE(store, nullptr);
  ASSERT_EQ(ErrorCount(), 1u);
  EXPECT_NE(g_errors[0].find("directly"), std::string::npos) << g_errors[0];
  store->SetInt("lvnum", 3);
  store->Commit();
  ExpectKeys(*OpenCrashImage(), {{"lvnum", true, 3, ""}});
}

// A log whose commits do not follow the database's, from offset 0: `seqs` relative to the
// database's own, `damaged` the index of a record with a changed byte (-1: none).
struct LogCase {
  const char* name;
  std::vector<uint64_t> seqs;
  int damaged;
  int64_t lvnum;  // what the reopened store holds: each record sets it to its own number
  bool reported;
};

TEST_F(SqliteStoreTest, ReplayTakesOnlyTheCommitsThatFollowTheDatabase) {
  for (const LogCase& c : {LogCase{"whole", {1, 2}, -1, 2, false},
                           LogCase{"cut short at the end", {1, 2}, 1, 1, false},
                           LogCase{"gap after a fold that was lost", {2, 3}, -1, 0, true},
                           LogCase{"damaged in the middle", {1, 2, 3}, 1, 1, true}}) {
    SCOPED_TRACE(c.name);
    for (const std::string& name : dir_.Names()) fs::remove(dir_ / name);
    g_errors.clear();
    WriteSave(0);
    WriteRedo(c.seqs, c.damaged);
    const std::string redo = path_.string() + "-redo";
    const std::string log_bytes = ReadFile(redo);
    platform::StoreOpening opening;
    auto store = platform::OpenSqliteStore(path_, &opening);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetInt("lvnum"), c.lvnum);
    EXPECT_EQ(opening.trouble,
              c.reported ? platform::StoreTrouble::kLostCommits : platform::StoreTrouble::kNone);
    EXPECT_EQ(ErrorCount(), c.reported ? 1u : 0u);
    store->SetInt("lvnum", 50);
    store.reset();
    EXPECT_EQ(platform::OpenSqliteStore(path_)->GetInt("lvnum"), 50);
    if (c.reported) {
      EXPECT_TRUE(ReadFile(opening.redo_kept) == log_bytes) << "kept as found";
    }
  }
}

}  // namespace
