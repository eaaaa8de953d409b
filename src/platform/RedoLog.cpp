#include "platform/RedoLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/StoreFaults.h"

namespace platform {
namespace {

// Reserved on disk when the log is made: a write into a page the disk cannot back would kill the
// process instead of failing.
constexpr size_t kBytes = 8u << 20;
constexpr uint32_t kMagic = 0x4f444552;  // "REDO"

struct Header {
  uint32_t magic;
  uint32_t length;  // of the body
  uint64_t id;
  uint64_t seq;
  uint64_t checksum;  // of id, seq, length and body
};

uint64_t Mix(uint64_t h, uint64_t word) {
  h ^= word;
  h *= 0x9e3779b97f4a7c15ull;
  return h ^ (h >> 29);
}

uint64_t Checksum(uint64_t id, uint64_t seq, std::string_view body) {
  // The size is mixed in first, so bodies that differ only in trailing zero bytes, which the
  // padded tail would hide, start from different states.
  uint64_t h = Mix(Mix(Mix(0x243f6a8885a308d3ull, id), seq), body.size());
  size_t i = 0;
  for (; i + 8 <= body.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, body.data() + i, 8);
    h = Mix(h, word);
  }
  // The last 0 to 7 bytes, padded with zeros: a body of 11 bytes gives one full word and a tail of
  // 3.
  uint64_t tail = 0;
  std::memcpy(&tail, body.data() + i, body.size() - i);
  return Mix(h, tail);
}

template <typename T>
void Put(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The length goes first and there is no terminator, so a text may contain zero bytes.
void PutText(std::string& out, std::string_view text) {
  Put<uint64_t>(out, text.size());
  out.append(text);
}

// Consumes a body from the front, checking what is left before it takes anything. Texts it returns
// point into that body, which must outlive them.
class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}
  template <typename T>
  bool Get(T& value) {
    if (data_.size() < sizeof value) return false;
    std::memcpy(&value, data_.data(), sizeof value);
    data_.remove_prefix(sizeof value);
    return true;
  }
  bool GetText(std::string_view& text) {
    uint64_t size = 0;
    if (!Get(size) || size > data_.size()) return false;
    text = data_.substr(0, size);
    data_.remove_prefix(size);
    return true;
  }
  bool Done() const { return data_.empty(); }

 private:
  std::string_view data_;
};

}  // namespace

std::unique_ptr<RedoLog> RedoLog::Open(const std::string& path, std::string& reason) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    reason = std::strerror(errno);
    return nullptr;
  }
  // Two writers would interleave their records.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    reason = "held by another process";
    ::close(fd);
    return nullptr;
  }
  struct stat info;
  if (::fstat(fd, &info) != 0 ||
      (static_cast<size_t>(info.st_size) != kBytes && ::ftruncate(fd, kBytes) != 0)) {
    reason = std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  // Also for a log made before its space was reserved; cheap once it is.
  const int injected = InjectedStoreFaults().reserve_errno;
  if (const int error = injected ? injected : ::posix_fallocate(fd, 0, kBytes); error != 0) {
    reason = std::string("cannot reserve its space: ") + std::strerror(error);
    ::close(fd);
    return nullptr;
  }
  void* data = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) {
    reason = std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<RedoLog>(new RedoLog(fd, static_cast<char*>(data), kBytes));
}

std::unique_ptr<RedoLog> RedoLog::OpenToRead(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // Read, not mapped: the log may be sparse, and on some file systems a page read through a
  // mapping is given storage, which a full disk refuses with a fault.
  std::unique_ptr<RedoLog> log;
  struct stat info;
  if (::fstat(fd, &info) == 0 && static_cast<size_t>(info.st_size) == kBytes) {
    log.reset(new RedoLog(fd, nullptr, kBytes));
    log->copy_.resize(kBytes);
    size_t done = 0;
    while (done < kBytes) {
      const ssize_t n = ::pread(fd, log->copy_.data() + done, kBytes - done, done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    log->copy_.resize(done);
    log->data_ = log->copy_.data();
    log->size_ = done;
  } else {
    ::close(fd);
  }
  return log;
}

RedoLog::~RedoLog() {
  if (data_ != copy_.data()) ::munmap(data_, size_);
  ::close(fd_);
}

std::optional<RedoLog::Record> RedoLog::At(uint64_t id, size_t offset, size_t to) const {
  if (offset + sizeof(Header) > to) return std::nullopt;
  Header h;
  std::memcpy(&h, data_ + offset, sizeof h);
  if (h.magic != kMagic || h.id != id || h.length > to - offset - sizeof h) return std::nullopt;
  const std::string_view body(data_ + offset + sizeof h, h.length);
  if (Checksum(h.id, h.seq, body) != h.checksum) return std::nullopt;
  return Record{h.seq, body, offset + sizeof h + h.length};
}

std::vector<RedoLog::Record> RedoLog::Scan(uint64_t id, size_t from, size_t to) const {
  std::vector<Record> records;
  to = std::min(to, size_);
  for (size_t offset = from;;) {
    std::optional<Record> record = At(id, offset, to);
    if (!record || (!records.empty() && record->seq != records.back().seq + 1)) break;
    offset = record->end;
    records.push_back(*record);
  }
  return records;
}

bool RedoLog::HasRecordAbove(uint64_t id, size_t from, uint64_t seq) const {
  const char first = static_cast<char>(kMagic & 0xff);
  for (size_t offset = from; offset + sizeof(Header) <= size_; ++offset) {
    const void* at = std::memchr(data_ + offset, first, size_ - sizeof(Header) + 1 - offset);
    if (!at) return false;
    offset = static_cast<size_t>(static_cast<const char*>(at) - data_);
    if (std::optional<Record> record = At(id, offset, size_); record && record->seq > seq)
      return true;
  }
  return false;
}

bool RedoLog::Sync(size_t end) {
  return end == 0 || ::msync(data_, std::min(end, size_), MS_SYNC) == 0;
}

bool RedoLog::Append(size_t offset, uint64_t id, uint64_t seq, std::string_view body, size_t& end) {
  // Testing the offset first keeps size_ - offset from wrapping.
  if (offset > size_ || sizeof(Header) + body.size() > size_ - offset) return false;
  std::memcpy(data_ + offset + sizeof(Header), body.data(), body.size());
  // The header last: a record the kill cut short has a stale or broken header.
  std::atomic_signal_fence(std::memory_order_release);
  const Header h{kMagic, static_cast<uint32_t>(body.size()), id, seq, Checksum(id, seq, body)};
  std::memcpy(data_ + offset, &h, sizeof h);
  end = offset + sizeof h + body.size();
  return true;
}

// A body is one flag byte, then the entries. Setting key "ab" to a number takes 1 byte of kind, 8
// of length, 2 of key and 8 of number, so that commit is 20 bytes. A delete ends after its key.
void RedoLog::Encode(bool wipe, const std::vector<Entry>& entries, std::string& out) {
  out.clear();
  Put<uint8_t>(out, wipe ? 1 : 0);
  for (const Entry& e : entries) {
    Put<uint8_t>(out, static_cast<uint8_t>(e.kind));
    PutText(out, e.key);
    if (e.kind == Kind::kInt) Put<int64_t>(out, e.number);
    if (e.kind == Kind::kText) PutText(out, e.text);
  }
}

// Entries are passed on as they are read, so those before a malformed one have already reached
// `entry` when this returns false.
bool RedoLog::Decode(std::string_view body, bool& wipe, const std::function<void(Entry)>& entry) {
  Reader in(body);
  uint8_t flag = 0;
  if (!in.Get(flag)) return false;
  wipe = flag != 0;
  while (!in.Done()) {
    uint8_t kind = 0;
    Entry e{Kind::kDelete, {}, 0, {}};
    // The kind is checked as a number before it is cast to the enum.
    if (!in.Get(kind) || kind > static_cast<uint8_t>(Kind::kText) || !in.GetText(e.key)) {
      return false;
    }
    e.kind = static_cast<Kind>(kind);
    if (e.kind == Kind::kInt && !in.Get(e.number)) return false;
    if (e.kind == Kind::kText && !in.GetText(e.text)) return false;
    entry(e);
  }
  return true;
}

}  // namespace platform
