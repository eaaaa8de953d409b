#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The store's commits as they happen, in a file mapped into memory: once a record is copied
// in, the kernel holds it, so it survives the process being killed, and the commit costs a copy
// instead of a database transaction. A thread of the store folds the records into the database
// later; at the next open, records the database has not got yet are folded in first.
//
// Records follow each other from the start of the file; each carries the id of its database
// (a stale log beside a new file is ignored), a sequence number one above the previous one and
// a checksum, so a record cut short by a kill, or left over from before the log started over,
// ends the scan.
class RedoLog {
 public:
  enum class Kind : uint8_t { kDelete, kInt, kText };
  struct Entry {
    Kind kind;
    std::string_view key;
    int64_t number = 0;
    std::string_view text;
  };
  struct Record {
    uint64_t seq;
    std::string_view body;
    size_t end;  // offset just past the record
  };

  // Maps `path`, creating it with its space reserved, and locks it for this process. Null (with
  // `reason`) when the file cannot be mapped or reserved, or another process holds it.
  static std::unique_ptr<RedoLog> Open(const std::string& path, std::string& reason);
  // The log read into memory, for a store that cannot write it; null when there is none.
  static std::unique_ptr<RedoLog> OpenToRead(const std::string& path);
  ~RedoLog();

  // The unbroken run of records of database `id` that starts at `from` and ends by `to`.
  std::vector<Record> Scan(uint64_t id, size_t from, size_t to) const;
  // Whether a whole record of database `id` numbered above `seq` lies anywhere from `from` on:
  // commits a scan that stopped there has not reached.
  bool HasRecordAbove(uint64_t id, size_t from, uint64_t seq) const;
  // Puts the records before `end` on storage; false when the disk refuses.
  bool Sync(size_t end);
  // Copies a record in at `offset`; false, writing nothing, when it does not fit.
  bool Append(size_t offset, uint64_t id, uint64_t seq, std::string_view body, size_t& end);
  size_t Capacity() const { return size_; }

  // A commit's body: the wipe flag, then the entries.
  static void Encode(bool wipe, const std::vector<Entry>& entries, std::string& out);
  // Calls `entry` for each entry of a body; false when the body is malformed.
  static bool Decode(std::string_view body, bool& wipe, const std::function<void(Entry)>& entry);

 private:
  RedoLog(int fd, char* data, size_t size) : fd_(fd), data_(data), size_(size) {}
  // The record of database `id` at `offset` if it is whole and ends by `to`.
  std::optional<Record> At(uint64_t id, size_t offset, size_t to) const;
  int fd_;
  char* data_;
  size_t size_;
  std::string copy_;  // the file's bytes when it is read rather than mapped
};

}  // namespace platform
