#pragma once

// A file layer of SQLite of the tests' own, over the system's: while it lives it is the default of the
// process and passes everything through, except the flushes of a commit's frames in a WAL file that it is
// told to fail. Those answer an I/O error after the frames were written, as a disk does that refuses to
// flush (full, or removed): the commit fails, yet its frames lie whole in the WAL file.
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
  // How many flushes have failed so far.
  int failed() const;

  // What a restart of the machine does to the base at `path`, whose connections are between transactions:
  // the WAL's shared index is lost, so the next read rebuilds it from the WAL file, and every transaction
  // written there whole is found, one whose flush failed too.
  static void restart(const std::string& path);
};

}  // namespace quillex::core_services::testing
