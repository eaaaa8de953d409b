#pragma once
#include <atomic>

struct sqlite3_vfs;

namespace platform {

// Faults the store's tests inject where a full or read-only disk would strike: in play none is
// set and the store uses the file system directly.
struct StoreFaults {
  int open_errno = 0;     // creating or opening the database file fails with this
  int reserve_errno = 0;  // reserving the redo log's space fails with this
  // Writes to the database files fail, and so does growing their shared memory past its size on
  // disk; may change while a store is open.
  std::atomic<bool> disk_full = false;
  // Stores open through the faulty file system even before a fault is set: their disk may fill
  // later.
  bool watched = false;

  bool Armed() const { return watched || open_errno != 0 || reserve_errno != 0 || disk_full; }
};

StoreFaults& InjectedStoreFaults();

// The file system as SQLite sees it once faults are armed: the default one, failing as told.
const char* FaultyVfsName();

}  // namespace platform
