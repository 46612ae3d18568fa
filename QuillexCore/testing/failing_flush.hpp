#pragma once

// A file layer of SQLite of the tests' own, over the system's: while it lives it is the default of the
// process and passes everything through, except the flushes that it is told to fail: those of a commit's
// frames in a WAL file, or those of a base file itself. They answer an I/O error after the bytes were
// written, as a disk does that refuses to flush (full, or removed): a commit fails, yet its frames lie whole
// in the WAL file; a checkpoint, which writes the WAL's pages into the base file, fails and keeps the WAL.
// It also fails, when told, one write of a WAL file's frames, as a full disk or a failing one does.
//
//   FailingFlush layer;
//   layer.fail_wal_flushes(1);
//   EXPECT_THROW(store.write(change, at, device), bridge::BaseProblem);   // MaybeWritten
//   FailingFlush::restart(store.path());   // the commit is found by the next read

#include <atomic>
#include <string>

namespace quillex::core_services::testing {

class FailingFlush {
 public:
  FailingFlush();
  ~FailingFlush();
  FailingFlush(const FailingFlush&) = delete;
  FailingFlush& operator=(const FailingFlush&) = delete;

  // The next `count` flushes of a commit's frames in a WAL file fail.
  void fail_wal_flushes(int count);
  // The next `count` flushes of a base file in WAL mode fail: those of a checkpoint, which happens when the
  // last connection to a base closes, after a large commit, or when asked for.
  void fail_base_flushes(int count);
  // After `after` more writes into a WAL file, the next one answers `answer` (SQLITE_FULL for a full disk,
  // SQLITE_IOERR_WRITE for one that refuses) and writes nothing; the writes after it pass.
  void fail_wal_write(int after, int answer);
  // How many flushes and writes have failed so far.
  int failed() const;

  // What a restart of the machine does to the base at `path`, whose connections are between transactions:
  // the WAL's shared index is lost, so the next read rebuilds it from the WAL file, and every transaction
  // written there whole is found, one whose flush failed too.
  static void restart(const std::string& path);
};

}  // namespace quillex::core_services::testing
