#include "QuillexCore/testing/failing_flush.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <stdexcept>

namespace quillex::core_services::testing {
namespace {

// One layer at a time: SQLite's file methods carry no state of ours but the file's own.
std::atomic<int> flushes_to_fail{0};
std::atomic<int> base_flushes_to_fail{0};
std::atomic<int> flushes_failed{0};
// The WAL writes still let through before the one that fails, none failing when negative, and its answer.
std::atomic<int> wal_writes_before_failure{-1};
std::atomic<int> wal_write_answer{SQLITE_OK};

// Whether one of the flushes still to fail is this one, counted down.
bool take_one(std::atomic<int>& to_fail) {
  int left = to_fail.load();
  while (left > 0 && !to_fail.compare_exchange_weak(left, left - 1)) {
  }
  return left > 0;
}

sqlite3_vfs* lower = nullptr;
sqlite3_vfs layer_vfs{};
bool layer_registered = false;

// Our file: the lower layer's file lies right after it.
struct LayerFile {
  sqlite3_file base;
  bool wal;
  // A base file, named so that its WAL can be found beside it.
  const char* base_name;
  // Where the last write began: the header of a new WAL is flushed alone before any frame, and that flush
  // is let through, so that the one failed is a commit's, after its frames.
  sqlite3_int64 last_write;
};
constexpr int lower_offset =
    (sizeof(LayerFile) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);

sqlite3_file* below(sqlite3_file* file) {
  return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + lower_offset);
}

int layer_close(sqlite3_file* f) { return below(f)->pMethods->xClose(below(f)); }
int layer_read(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
  return below(f)->pMethods->xRead(below(f), out, amount, offset);
}
int layer_write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
  if (reinterpret_cast<LayerFile*>(f)->wal && wal_writes_before_failure.load() >= 0 &&
      wal_writes_before_failure.fetch_sub(1) == 0) {
    ++flushes_failed;
    return wal_write_answer.load();
  }
  reinterpret_cast<LayerFile*>(f)->last_write = offset;
  return below(f)->pMethods->xWrite(below(f), data, amount, offset);
}
int layer_truncate(sqlite3_file* f, sqlite3_int64 size) {
  return below(f)->pMethods->xTruncate(below(f), size);
}
// A base file whose WAL lies beside it, so that only a checkpoint flushes it (a rollback journal's commit,
// such as the first of a new base, flushes it too).
bool in_wal_mode(const LayerFile* file) {
  return file->base_name != nullptr && ::access((std::string(file->base_name) + "-wal").c_str(), F_OK) == 0;
}

int layer_sync(sqlite3_file* f, int flags) {
  const auto* file = reinterpret_cast<LayerFile*>(f);
  if ((file->wal && file->last_write > 0 && take_one(flushes_to_fail)) ||
      (in_wal_mode(file) && take_one(base_flushes_to_fail))) {
    ++flushes_failed;
    return SQLITE_IOERR_FSYNC;
  }
  return below(f)->pMethods->xSync(below(f), flags);
}
int layer_file_size(sqlite3_file* f, sqlite3_int64* size) {
  return below(f)->pMethods->xFileSize(below(f), size);
}
int layer_lock(sqlite3_file* f, int level) { return below(f)->pMethods->xLock(below(f), level); }
int layer_unlock(sqlite3_file* f, int level) { return below(f)->pMethods->xUnlock(below(f), level); }
int layer_check_lock(sqlite3_file* f, int* out) {
  return below(f)->pMethods->xCheckReservedLock(below(f), out);
}
int layer_control(sqlite3_file* f, int op, void* arg) {
  return below(f)->pMethods->xFileControl(below(f), op, arg);
}
int layer_sector_size(sqlite3_file* f) { return below(f)->pMethods->xSectorSize(below(f)); }
int layer_characteristics(sqlite3_file* f) { return below(f)->pMethods->xDeviceCharacteristics(below(f)); }
int layer_shm_map(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return below(f)->pMethods->xShmMap(below(f), region, size, extend, out);
}
int layer_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  return below(f)->pMethods->xShmLock(below(f), offset, n, flags);
}
void layer_shm_barrier(sqlite3_file* f) { below(f)->pMethods->xShmBarrier(below(f)); }
int layer_shm_unmap(sqlite3_file* f, int remove) { return below(f)->pMethods->xShmUnmap(below(f), remove); }
int layer_fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  return below(f)->pMethods->xFetch(below(f), offset, amount, out);
}
int layer_unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
  return below(f)->pMethods->xUnfetch(below(f), offset, page);
}

const sqlite3_io_methods layer_methods{3,
                                       layer_close,
                                       layer_read,
                                       layer_write,
                                       layer_truncate,
                                       layer_sync,
                                       layer_file_size,
                                       layer_lock,
                                       layer_unlock,
                                       layer_check_lock,
                                       layer_control,
                                       layer_sector_size,
                                       layer_characteristics,
                                       layer_shm_map,
                                       layer_shm_lock,
                                       layer_shm_barrier,
                                       layer_shm_unmap,
                                       layer_fetch,
                                       layer_unfetch};

int layer_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
  auto* file = reinterpret_cast<LayerFile*>(f);
  file->base.pMethods = nullptr;
  file->wal = (flags & SQLITE_OPEN_WAL) != 0;
  file->base_name = (flags & SQLITE_OPEN_MAIN_DB) != 0 ? name : nullptr;
  file->last_write = -1;
  const int code = lower->xOpen(lower, name, below(f), flags, out_flags);
  // A file the lower layer did not open has no methods: SQLite then closes nothing.
  if (below(f)->pMethods != nullptr) file->base.pMethods = &layer_methods;
  return code;
}
int layer_delete(sqlite3_vfs*, const char* name, int sync_dir) {
  return lower->xDelete(lower, name, sync_dir);
}
int layer_access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return lower->xAccess(lower, name, flags, out);
}
int layer_full_pathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return lower->xFullPathname(lower, name, size, out);
}
void* layer_dl_open(sqlite3_vfs*, const char* name) { return lower->xDlOpen(lower, name); }
void layer_dl_error(sqlite3_vfs*, int size, char* out) { lower->xDlError(lower, size, out); }
void (*layer_dl_sym(sqlite3_vfs*, void* library, const char* symbol))(void) {
  return lower->xDlSym(lower, library, symbol);
}
void layer_dl_close(sqlite3_vfs*, void* library) { lower->xDlClose(lower, library); }
int layer_randomness(sqlite3_vfs*, int size, char* out) { return lower->xRandomness(lower, size, out); }
int layer_sleep(sqlite3_vfs*, int microseconds) { return lower->xSleep(lower, microseconds); }
int layer_current_time(sqlite3_vfs*, double* out) { return lower->xCurrentTime(lower, out); }
int layer_last_error(sqlite3_vfs*, int size, char* out) { return lower->xGetLastError(lower, size, out); }
int layer_current_time_64(sqlite3_vfs*, sqlite3_int64* out) { return lower->xCurrentTimeInt64(lower, out); }

}  // namespace

FailingFlush::FailingFlush() {
  if (layer_registered) throw std::logic_error("one failing-flush layer at a time");
  if (lower == nullptr) lower = sqlite3_vfs_find(nullptr);
  if (lower == nullptr || lower->iVersion < 2) throw std::runtime_error("no SQLite file layer to go over");
  layer_vfs = sqlite3_vfs{};
  layer_vfs.iVersion = 2;
  layer_vfs.szOsFile = lower_offset + lower->szOsFile;
  layer_vfs.mxPathname = lower->mxPathname;
  layer_vfs.zName = "quillex-failing-flush";
  layer_vfs.xOpen = layer_open;
  layer_vfs.xDelete = layer_delete;
  layer_vfs.xAccess = layer_access;
  layer_vfs.xFullPathname = layer_full_pathname;
  layer_vfs.xDlOpen = layer_dl_open;
  layer_vfs.xDlError = layer_dl_error;
  layer_vfs.xDlSym = layer_dl_sym;
  layer_vfs.xDlClose = layer_dl_close;
  layer_vfs.xRandomness = layer_randomness;
  layer_vfs.xSleep = layer_sleep;
  layer_vfs.xCurrentTime = layer_current_time;
  layer_vfs.xGetLastError = layer_last_error;
  layer_vfs.xCurrentTimeInt64 = layer_current_time_64;
  flushes_to_fail = 0;
  base_flushes_to_fail = 0;
  flushes_failed = 0;
  wal_writes_before_failure = -1;
  if (sqlite3_vfs_register(&layer_vfs, 1) != SQLITE_OK) throw std::runtime_error("the layer was not taken");
  layer_registered = true;
}

// A connection opened through the layer may outlive it: the layer's functions stay, and pass all through.
FailingFlush::~FailingFlush() {
  flushes_to_fail = 0;
  base_flushes_to_fail = 0;
  wal_writes_before_failure = -1;
  sqlite3_vfs_unregister(&layer_vfs);
  sqlite3_vfs_register(lower, 1);
  layer_registered = false;
}

void FailingFlush::fail_wal_flushes(int count) { flushes_to_fail = count; }

void FailingFlush::fail_base_flushes(int count) { base_flushes_to_fail = count; }

void FailingFlush::fail_wal_write(int after, int answer) {
  wal_write_answer = answer;
  wal_writes_before_failure = after;
}

int FailingFlush::failed() const { return flushes_failed; }

void FailingFlush::restart(const std::string& path) {
  // The two copies of the index's header at the start of the shared file, zeroed: no longer initialised.
  const std::array<char, 96> zeros{};
  const int fd = ::open((path + "-shm").c_str(), O_WRONLY);
  if (fd < 0) throw std::runtime_error("no shared index beside " + path);
  const bool written = ::pwrite(fd, zeros.data(), zeros.size(), 0) == static_cast<ssize_t>(zeros.size());
  ::close(fd);
  if (!written) throw std::runtime_error("the shared index of " + path + " could not be written");
}

}  // namespace quillex::core_services::testing
