/*
 * Moves blocks through a short queue under one mutex to a writing thread, and carries the first
 * write error back to the caller. `put` waits for room and queues, `serve` takes the blocks in
 * order, and `finish` closes the queue and joins. When no thread could be started, `put` writes on
 * the spot.
 */
#include "csv/block_writer.hpp"

#include <fcntl.h>

#include <cerrno>
#include <system_error>

#include "foundation/disk.hpp"

namespace quillex::csv::export_ {

BlockWriter::BlockWriter(int fd) : fd_(fd) {
  try {
    thread_.emplace([this] { serve(); });
  } catch (const std::system_error&) {
    // Written on the caller's thread instead.
  }
}

bool BlockWriter::put(std::string& block) {
  if (!thread_) {
    if (failed_ == 0) failed_ = write(block);
    block.clear();
    return failed_ == 0;
  }
  std::unique_lock held(lock_);
  room_.wait(held, [&] { return waiting_.size() < most_waiting || failed_ != 0; });
  if (failed_ != 0) {
    block.clear();
    return false;
  }
  waiting_.push_back(std::move(block));
  block.clear();
  if (!spares_.empty()) {
    block = std::move(spares_.back());
    spares_.pop_back();
    block.clear();
  }
  ready_.notify_one();
  return true;
}

int BlockWriter::finish() {
  {
    const std::lock_guard held(lock_);
    closed_ = true;
  }
  ready_.notify_one();
  // A second call, as from the destructor, finds nothing to join and answers the same result.
  if (thread_ && thread_->joinable()) thread_->join();
  return failed_;
}

void BlockWriter::serve() {
  std::unique_lock held(lock_);
  for (;;) {
    ready_.wait(held, [&] { return closed_ || !waiting_.empty(); });
    // Closing alone does not end the thread: blocks still queued are written first.
    if (waiting_.empty()) return;
    std::string block = std::move(waiting_.front());
    waiting_.pop_front();
    // Unlocked during the write, so that `put` can queue the next block meanwhile.
    held.unlock();
    const int failed = write(block);
    held.lock();
    spares_.push_back(std::move(block));
    if (failed != 0) {
      // The blocks still waiting are dropped: the file is given up.
      failed_ = failed;
      waiting_.clear();
    }
    room_.notify_one();
  }
}

int BlockWriter::write(const std::string& block) {
  // 0 means success to the callers, so a failure that left errno at 0 becomes EIO.
  if (!archive::disk::write_all(fd_, block)) return errno == 0 ? EIO : errno;
  // Best effort: the flush at the end makes the file durable whatever this did.
  (void)::sync_file_range(fd_, static_cast<off_t>(written_), static_cast<off_t>(block.size()),
                          SYNC_FILE_RANGE_WRITE);
  written_ += block.size();
  return 0;
}

}  // namespace quillex::csv::export_
