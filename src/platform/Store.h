#pragma once
#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// a + b, stopping at the 64-bit limits instead of wrapping.
inline int64_t AddSat(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// Key/value store of the save. Integer and text values are kept apart: a key holds one
// kind at a time, and reading it as the other kind yields the default (0 or "").
// Writes land in memory at once; Commit() makes everything since the last commit durable
// as one atomic step, so a crash loses at most the writes since the last commit.
class Store {
 public:
  virtual ~Store() = default;
  virtual int64_t GetInt(std::string_view key) const = 0;
  virtual std::string GetString(std::string_view key) const = 0;
  virtual void SetInt(std::string_view key, int64_t value) = 0;
  virtual void SetString(std::string_view key, std::string_view value) = 0;
  // Whether the text under `key` (an absent or integer key reads as "") is `text`, compared in
  // place: a reader that keeps its own parse checks it is still current without a copy.
  virtual bool TextEquals(std::string_view key, std::string_view text) const {
    return GetString(key) == text;
  }
  virtual bool HasKey(std::string_view key) const = 0;
  virtual void DeleteKey(std::string_view key) = 0;
  virtual void DeleteAll() = 0;
  virtual void Commit() = 0;
  // Commit(), then on storage before it returns, so that a power cut loses none of it either:
  // for the moments a player must never lose (a run's end, a paid change, the game leaving the
  // screen). A plain commit reaches storage within a fraction of a second by itself.
  virtual void Sync() { Commit(); }

  // The value clamped to what an int holds: a save may carry any 64-bit number, the fields that
  // read it are mostly 32 bits wide.
  int GetInt32(std::string_view key) const {
    return static_cast<int>(std::clamp<int64_t>(GetInt(key), std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
  }
  void AddInt(std::string_view key, int64_t delta) { SetInt(key, AddSat(GetInt(key), delta)); }
};

// A store that lives only in memory (unit tests, and the fallback when no file can be opened).
std::unique_ptr<Store> MakeMemoryStore();

// What kept the save's files from being used as they are at open; the values are stored in the
// save's marker "store_trouble", so they never change.
enum class StoreTrouble : int {
  kNone = 0,
  kNoSpace = 1,      // the disk is full
  kReadOnly = 2,     // the folder or the file may not be written
  kInUse = 3,        // another game process has the store open
  kIo = 4,           // any other failure to read or write the file
  kLostCommits = 5,  // the store opened, but commits in its redo log could not be replayed
};

struct StoreOpening {
  StoreTrouble trouble = StoreTrouble::kNone;
  std::string moved_to;   // the unusable file, moved aside: the store started empty
  std::string redo_kept;  // the redo log whose commits could not be replayed, kept here
};

// A store kept in an SQLite file, with its commits first recorded in "<path>-redo" beside it.
// Only one store at a time may have the file open. Returns null (and logs why) when the file
// cannot be opened; the file is then left as it is and `opening` says why. A file that is not a
// store, or a damaged one, is moved aside and an empty store started.
std::unique_ptr<Store> OpenSqliteStore(const std::string& path, StoreOpening* opening = nullptr);

// Copies into `into` whatever the store file at `path` holds, reading only (best effort, for a
// start that cannot use the file itself); false when nothing could be read.
bool CopySqliteStore(const std::string& path, Store& into);

// The text values under `keys` that can still be read from a damaged store file (best effort:
// keys that cannot be read are missing from the result).
std::map<std::string, std::string> SalvageSqliteTexts(const std::string& path,
                                                      const std::vector<std::string>& keys);

}  // namespace platform
