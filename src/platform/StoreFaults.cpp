#include "platform/StoreFaults.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <mutex>
#include <string>

namespace platform {
namespace {

constexpr const char* kVfsName = "store-faults";
constexpr off_t kShmRegion = 32768;  // the first piece of shared memory SQLite asks for

// The real file sits right behind this header, in the space SQLite allocates for it.
struct FaultyFile {
  sqlite3_file base;
  bool had_shm;  // the database's shared memory was on disk when it opened
  sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

sqlite3_vfs* g_real = nullptr;

FaultyFile* Of(sqlite3_file* file) {
  return reinterpret_cast<FaultyFile*>(file);
}
sqlite3_file* Real(sqlite3_file* file) {
  return Of(file)->Real();
}
bool Full() {
  return InjectedStoreFaults().disk_full;
}

int Close(sqlite3_file* f) {
  return Real(f)->pMethods->xClose(Real(f));
}
int Read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
  return Real(f)->pMethods->xRead(Real(f), data, amount, offset);
}
int Write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
  return Full() ? SQLITE_FULL : Real(f)->pMethods->xWrite(Real(f), data, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  return Full() ? SQLITE_FULL : Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
  return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
  return Real(f)->pMethods->xFileSize(Real(f), size);
}
int Lock(sqlite3_file* f, int level) {
  return Real(f)->pMethods->xLock(Real(f), level);
}
int Unlock(sqlite3_file* f, int level) {
  return Real(f)->pMethods->xUnlock(Real(f), level);
}
int CheckReservedLock(sqlite3_file* f, int* out) {
  return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
  return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int SectorSize(sqlite3_file* f) {
  return Real(f)->pMethods->xSectorSize(Real(f));
}
int DeviceCharacteristics(sqlite3_file* f) {
  return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}
// A full disk cannot give a new shared-memory file its first bytes, which the default file system
// writes when it makes one; one a killed process left behind still maps.
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  if (Full() && !Of(f)->had_shm) return SQLITE_IOERR_SHMSIZE;
  return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) {
  Real(f)->pMethods->xShmBarrier(Real(f));
}
int ShmUnmap(sqlite3_file* f, int remove) {
  return Real(f)->pMethods->xShmUnmap(Real(f), remove);
}
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  *out = nullptr;  // no memory-mapped reads: every read goes through Read
  (void)f, (void)offset, (void)amount;
  return SQLITE_OK;
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
  (void)f, (void)offset, (void)page;
  return SQLITE_OK;
}

const sqlite3_io_methods kMethods = {3,
                                     Close,
                                     Read,
                                     Write,
                                     Truncate,
                                     Sync,
                                     FileSize,
                                     Lock,
                                     Unlock,
                                     CheckReservedLock,
                                     FileControl,
                                     SectorSize,
                                     DeviceCharacteristics,
                                     ShmMap,
                                     ShmLock,
                                     ShmBarrier,
                                     ShmUnmap,
                                     Fetch,
                                     Unfetch};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  FaultyFile* faulty = Of(file);
  faulty->base.pMethods = nullptr;
  struct stat info;
  // A start that found the disk full leaves the file a few bytes long, as it found no room.
  faulty->had_shm = name && ::stat((std::string(name) + "-shm").c_str(), &info) == 0 &&
                    info.st_size >= kShmRegion;
  const int rc = g_real->xOpen(g_real, name, faulty->Real(), flags, out_flags);
  if (rc == SQLITE_OK) faulty->base.pMethods = &kMethods;
  return rc;
}

sqlite3_vfs g_vfs;

}  // namespace

StoreFaults& InjectedStoreFaults() {
  static StoreFaults faults;
  return faults;
}

const char* FaultyVfsName() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_real = sqlite3_vfs_find(nullptr);
    // The default's other methods use nothing of the vfs they are given but what is copied here.
    g_vfs = *g_real;
    g_vfs.zName = kVfsName;
    g_vfs.pNext = nullptr;
    g_vfs.szOsFile = static_cast<int>(sizeof(FaultyFile)) + g_real->szOsFile;
    g_vfs.xOpen = Open;
    sqlite3_vfs_register(&g_vfs, 0);
  });
  return kVfsName;
}

}  // namespace platform
