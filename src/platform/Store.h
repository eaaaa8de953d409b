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

// A store kept in an SQLite file, with its commits first recorded in "<path>-redo" beside it.
// Returns null (and logs why) when the file cannot be opened. An unusable file is moved aside
// and an empty store started; `moved_to` then names it.
std::unique_ptr<Store> OpenSqliteStore(const std::string& path, std::string* moved_to = nullptr);

// The text values under `keys` that can still be read from a damaged store file (best effort:
// keys that cannot be read are missing from the result).
std::map<std::string, std::string> SalvageSqliteTexts(const std::string& path,
                                                      const std::vector<std::string>& keys);

}  // namespace platform
