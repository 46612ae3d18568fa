#pragma once

// A file written block after block on a thread of its own, so that the blocks that follow are made
// meanwhile; each block's way to the disk is started as soon as it is in the file, so that the flush at the
// end waits for the last ones only. The file is durable once `finish` answered and the caller flushed it.
//
//   BlockWriter writer(fd);
//   std::string block = ...;
//   if (!writer.put(block)) ...;       // `block` comes back empty, to be filled again
//   if (int failed = writer.finish()) ...;  // every block in the file, or the first write's errno

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillex::csv::export_ {

class BlockWriter {
 public:
  // Blocks waiting for the file at most, beside the one being written: the text made ahead of the disk
  // stays a block or two.
  static constexpr std::size_t most_waiting = 1;

  explicit BlockWriter(int fd);
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;
  // Waits for the blocks given.
  ~BlockWriter() { (void)finish(); }

  // The block goes to the file after those given before it; `block` is left empty, holding the room of a
  // block written before when there is one. False once a write has failed: what follows is not written.
  bool put(std::string& block);
  // Waits until every block given is in the file: 0, or the errno of the first write that failed.
  int finish();

 private:
  void serve();
  // On the writing thread, or on the caller's when no thread could be had: 0, or the write's errno.
  int write(const std::string& block);

  const int fd_;
  std::uint64_t written_ = 0;
  std::mutex lock_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<std::string> waiting_;
  // The room of the blocks written, handed back by `put`: a block given while the one before is still
  // being written then takes the room of an earlier one rather than fresh memory, which costs a fault of
  // the system a page. No more than the blocks in flight at once.
  std::vector<std::string> spares_;
  bool closed_ = false;
  int failed_ = 0;
  std::optional<std::thread> thread_;
};

}  // namespace quillex::csv::export_
