#pragma once

// An SFTP version 3 session on one channel of an SSH connection: requests numbered in turn, each reply
// matched to its request, and every request bounded by the session's time limit.

#include <libssh/libssh.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "publish/sftp_packets.hpp"

namespace quillex::publish::sftp {

// What went wrong in an exchange of the SFTP session.
struct Error {
  enum class Kind {
    // The server answered with a status other than "Ok".
    status,
    // No reply within the time limit.
    timed_out,
    // The channel broke, or the server broke the protocol.
    other,
  };
  Kind kind = Kind::other;
  std::uint32_t code = 0;
  std::string text;

  static Error of_status(Status status) { return {Kind::status, status.code, std::move(status.message)}; }
  static Error other(std::string text) { return {Kind::other, 0, std::move(text)}; }
  bool is_status(std::uint32_t wanted) const { return kind == Kind::status && code == wanted; }
};

template <class T>
using Answer = std::expected<T, Error>;

class Channel {
 public:
  // Takes the channel, open with the "sftp" subsystem; frees it when dropped.
  Channel(ssh_channel channel, std::chrono::seconds limit);
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Sends the initialisation and reads the server's version with its extensions.
  Answer<Version> start();

  Answer<void> make_folder(std::string_view path);
  Answer<std::string> open(std::string_view path, std::uint32_t flags);
  // Sends the bytes at the offset as writes of a size every server takes, without waiting for their
  // answers: at most `write_window` stay unanswered, the oldest answers being read to make room.
  Answer<void> write_ahead(std::string_view handle, std::uint64_t offset, std::string_view bytes);
  // Reads the answer of every write still unanswered, with `then_close` after sending the close of the
  // handle right behind them: the first refusal among them, or success.
  Answer<void> finish_writes(std::string_view handle, bool then_close);
  // The whole file, at most `limit` bytes.
  Answer<std::string> read_all(std::string_view handle, std::size_t limit);
  Answer<void> close(std::string_view handle);
  Answer<void> remove(std::string_view path);
  Answer<void> rename(std::string_view from, std::string_view to);
  Answer<Attributes> stat(std::string_view path);
  // Every entry of the folder, at most `limit`.
  Answer<std::vector<Entry>> list(std::string_view path, std::size_t limit);
  // An extended request; its reply as it came.
  Answer<Reply> extended(std::string_view name, std::string_view data);

 private:
  std::uint32_t send(Type type, const Body& body, Answer<void>& sent);
  Answer<Reply> receive_any();
  Answer<Reply> receive(std::uint32_t id);
  // Reads one answer to a request sent ahead, keeping its refusal when it is the first.
  Answer<void> take_answer();
  Answer<Reply> ask(Type type, const Body& body);
  Answer<void> ask_ok(Type type, const Body& body);
  Answer<Frame> next(std::chrono::steady_clock::time_point deadline);

  ssh_channel channel_;
  std::chrono::seconds limit_;
  std::uint32_t next_id_ = 1;
  std::string received_;
  std::size_t used_ = 0;
  // The requests sent ahead and not yet answered, oldest first, and the first refusal among those answered.
  std::deque<std::uint32_t> unanswered_;
  std::optional<Error> refused_;
};

}  // namespace quillex::publish::sftp
