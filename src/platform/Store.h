#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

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
  virtual bool HasKey(std::string_view key) const = 0;
  virtual void DeleteKey(std::string_view key) = 0;
  virtual void DeleteAll() = 0;
  virtual void Commit() = 0;
};

// A store that lives only in memory (unit tests, and the fallback when no file can be opened).
std::unique_ptr<Store> MakeMemoryStore();

// A store kept in an SQLite file. Returns null (and logs why) when the file cannot be opened.
// An unusable file is moved aside and an empty store started; `moved_to` then names it.
std::unique_ptr<Store> OpenSqliteStore(const std::string& path, std::string* moved_to = nullptr);

// The text values under `keys` that can still be read from a damaged store file (best effort:
// keys that cannot be read are missing from the result).
std::map<std::string, std::string> SalvageSqliteTexts(const std::string& path,
                                                      const std::vector<std::string>& keys);

}  // namespace platform
