/*
 * Carries SFTP requests and replies over one libssh channel, cutting the incoming bytes into
 * frames and turning refusals into errors. Most calls go through ask, which sends one request and
 * waits for its reply. Writes take a second path: write_ahead sends many without waiting and notes
 * their ids in unanswered_, and take_answer later ticks them off and keeps the first refusal. The
 * two paths share one stream of replies, so ask first empties unanswered_ through finish_writes.
 * start has to come before any other request.
 */
#include "publish/sftp_channel.hpp"

#include <algorithm>
#include <utility>

namespace quillex::publish::sftp {

namespace {

using Clock = std::chrono::steady_clock;

// Every server must take writes of this size.
constexpr std::size_t write_piece = 32768;
// Writes under way at once on one channel, as OpenSSH's own client keeps them: 2 MiB in flight.
constexpr std::size_t write_window = 64;
// The size asked for in one read; a reply may be shorter, and read_all goes on from what it
// actually received.
constexpr std::uint32_t read_piece = 32768;

// Sorts a reply into the wanted kind, a server refusal or a protocol error. When Kind is Status
// the first test catches every status, even a failing one, so as_ok has to look at the code
// afterwards.
template <class Kind>
Answer<Kind> expect(Answer<Reply> reply) {
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (auto* kind = std::get_if<Kind>(&reply->value)) return std::move(*kind);
  if (auto* status = std::get_if<Status>(&reply->value))
    return std::unexpected(Error::of_status(std::move(*status)));
  return std::unexpected(Error::other("a reply of the wrong kind"));
}

Answer<void> as_ok(Answer<Status> status) {
  if (!status) return std::unexpected(std::move(status.error()));
  if (status->code != status_ok) return std::unexpected(Error::of_status(std::move(*status)));
  return {};
}

}  // namespace

Channel::Channel(ssh_channel channel, std::chrono::seconds limit) : channel_(channel), limit_(limit) {}

Channel::~Channel() {
  ssh_channel_close(channel_);
  ssh_channel_free(channel_);
}

Answer<Frame> Channel::next(Clock::time_point deadline) {
  // The previous frame's bytes are dropped only when the next one is wanted, so received_ stays
  // unchanged while the caller still works on that frame.
  if (used_ > 0) {
    received_.erase(0, used_);
    used_ = 0;
  }
  while (true) {
    auto cut = next_frame(received_);
    if (auto* frame = std::get_if<Frame>(&cut)) {
      used_ = frame->used;
      return *frame;
    }
    if (auto* broken = std::get_if<Broken>(&cut)) return std::unexpected(Error::other(broken->description));
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::unexpected(Error{Error::Kind::timed_out, 0, {}});
    char buffer[65536];
    // One wait lasts a second at most, after which the deadline is checked again. With 2500 ms
    // left and a silent server the waits are about 1000, 1000 and 500 ms, and then the call times
    // out.
    const int got = ssh_channel_read_timeout(channel_, buffer, sizeof buffer, 0,
                                             static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (got == SSH_ERROR)
      return std::unexpected(Error::other(ssh_get_error(ssh_channel_get_session(channel_))));
    // Zero bytes alone only mean that the wait ran out, and the loop continues; together with an
    // end or a close they mean that nothing more will come.
    if (got == 0 && (ssh_channel_is_eof(channel_) || ssh_channel_is_closed(channel_))) {
      return std::unexpected(Error::other("the server closed the SFTP channel"));
    }
    if (got > 0) received_.append(buffer, static_cast<std::size_t>(got));
  }
}

// The id is returned even when the write fails, and sent is touched only on failure, so a caller
// has to pass it in as a success and test it afterwards.
std::uint32_t Channel::send(Type type, const Body& body, Answer<void>& sent) {
  const std::uint32_t id = next_id_++;
  const std::string whole = packet(type, Body().u32(id).bytes() + body.bytes());
  if (ssh_channel_write(channel_, whole.data(), static_cast<std::uint32_t>(whole.size())) == SSH_ERROR) {
    sent = std::unexpected(Error::other(ssh_get_error(ssh_channel_get_session(channel_))));
  }
  return id;
}

Answer<Reply> Channel::receive_any() {
  // The time limit starts anew for each reply, so settling many writes may take longer in total
  // than one limit.
  auto frame = next(Clock::now() + limit_);
  if (!frame) return std::unexpected(std::move(frame.error()));
  auto reply = read_reply(*frame);
  if (!reply) return std::unexpected(Error::other(std::move(reply.error())));
  return std::move(*reply);
}

Answer<Reply> Channel::receive(std::uint32_t id) {
  auto reply = receive_any();
  // With one request outstanding no other id can rightly arrive, which holds because ask settles
  // the writes sent ahead first.
  if (reply && reply->id != id) return std::unexpected(Error::other("a reply to another request"));
  return reply;
}

Answer<void> Channel::take_answer() {
  auto reply = receive_any();
  if (!reply) return std::unexpected(std::move(reply.error()));
  // The whole queue is searched, not just its front, because a server may answer outstanding
  // requests in another order.
  const auto sent = std::find(unanswered_.begin(), unanswered_.end(), reply->id);
  if (sent == unanswered_.end()) return std::unexpected(Error::other("a reply to another request"));
  unanswered_.erase(sent);
  auto ok = as_ok(expect<Status>(std::move(*reply)));
  // A refusal by the server is kept and reported as success here, so that the caller goes on
  // reading. If the second of five writes is refused, the other answers are still collected; a
  // timeout or a broken channel returns at once.
  if (!ok && ok.error().kind != Error::Kind::status) return ok;
  if (!ok && !refused_) refused_ = std::move(ok.error());
  return {};
}

Answer<Reply> Channel::ask(Type type, const Body& body) {
  // Answers still owed to writes sent ahead would be taken for this one's: a store left unfinished is
  // settled first, its outcome dropped.
  if (auto settled = finish_writes({}, false); !settled && settled.error().kind != Error::Kind::status) {
    return std::unexpected(std::move(settled.error()));
  }
  Answer<void> sent;
  const std::uint32_t id = send(type, body, sent);
  if (!sent) return std::unexpected(std::move(sent.error()));
  return receive(id);
}

Answer<void> Channel::ask_ok(Type type, const Body& body) { return as_ok(expect<Status>(ask(type, body))); }

Answer<Version> Channel::start() {
  // The initialisation carries the protocol version where other requests carry an id, so it is
  // built here and does not go through send.
  const std::string init = packet(Type::init, Body().u32(3).bytes());
  if (ssh_channel_write(channel_, init.data(), static_cast<std::uint32_t>(init.size())) == SSH_ERROR) {
    return std::unexpected(Error::other(ssh_get_error(ssh_channel_get_session(channel_))));
  }
  auto frame = next(Clock::now() + limit_);
  if (!frame) return std::unexpected(std::move(frame.error()));
  auto version = read_version(*frame);
  if (!version) return std::unexpected(Error::other(std::move(version.error())));
  return std::move(*version);
}

Answer<void> Channel::make_folder(std::string_view path) {
  return ask_ok(Type::mkdir, Body().text(path).no_attributes());
}

Answer<std::string> Channel::open(std::string_view path, std::uint32_t flags) {
  auto handle = expect<Handle>(ask(Type::open, Body().text(path).u32(flags).no_attributes()));
  if (!handle) return std::unexpected(std::move(handle.error()));
  return std::move(handle->handle);
}

Answer<void> Channel::write_ahead(std::string_view handle, std::uint64_t offset, std::string_view bytes) {
  // Each piece has its own offset. 100000 bytes at offset 0 go out as three writes of 32768 bytes
  // at 0, 32768 and 65536, and a last one of 1696 bytes at 98304. Success means only that they
  // were sent; finish_writes tells whether the server took them.
  for (std::size_t at = 0; at < bytes.size(); at += write_piece) {
    while (unanswered_.size() >= write_window) {
      if (auto taken = take_answer(); !taken) return taken;
    }
    Answer<void> sent;
    unanswered_.push_back(
        send(Type::write, Body().text(handle).u64(offset + at).text(bytes.substr(at, write_piece)), sent));
    if (!sent) return sent;
  }
  return {};
}

Answer<void> Channel::finish_writes(std::string_view handle, bool then_close) {
  if (then_close) {
    Answer<void> sent;
    unanswered_.push_back(send(Type::close, Body().text(handle), sent));
    if (!sent) return sent;
  }
  // Every answer is read, so that none is left to be taken for the answer to a later request.
  while (!unanswered_.empty()) {
    if (auto taken = take_answer(); !taken) return taken;
  }
  // The kept refusal is taken out as it is read, so that it cannot be blamed on the next file.
  std::optional<Error> refused = std::exchange(refused_, std::nullopt);
  if (refused) return std::unexpected(std::move(*refused));
  return {};
}

Answer<std::string> Channel::read_all(std::string_view handle, std::size_t limit) {
  std::string bytes;
  while (true) {
    // The bytes held so far give the next offset, so short replies leave no gap. The end shows as
    // an end-of-file status, or as an empty reply, which would otherwise repeat forever.
    auto data = expect<Data>(ask(Type::read, Body().text(handle).u64(bytes.size()).u32(read_piece)));
    if (!data) {
      if (data.error().is_status(status_eof)) return bytes;
      return std::unexpected(std::move(data.error()));
    }
    if (data->bytes.empty()) return bytes;
    // The size is tested before the bytes are added: with a limit of 100 and 90 bytes held, a
    // reply of 10 is accepted and one of 11 is an error.
    if (bytes.size() + data->bytes.size() > limit) return std::unexpected(Error::other("file too large"));
    bytes += data->bytes;
  }
}

Answer<void> Channel::close(std::string_view handle) { return ask_ok(Type::close, Body().text(handle)); }

Answer<void> Channel::remove(std::string_view path) { return ask_ok(Type::remove, Body().text(path)); }

Answer<void> Channel::rename(std::string_view from, std::string_view to) {
  return ask_ok(Type::rename, Body().text(from).text(to));
}

Answer<Attributes> Channel::stat(std::string_view path) {
  auto attributes = expect<AttributesReply>(ask(Type::stat, Body().text(path)));
  if (!attributes) return std::unexpected(std::move(attributes.error()));
  return attributes->attributes;
}

Answer<std::vector<Entry>> Channel::list(std::string_view path, std::size_t limit) {
  auto handle = expect<Handle>(ask(Type::opendir, Body().text(path)));
  if (!handle) return std::unexpected(std::move(handle.error()));
  std::vector<Entry> entries;
  Answer<void> read;
  while (read) {
    auto names = expect<Names>(ask(Type::readdir, Body().text(handle->handle)));
    if (!names) {
      if (!names.error().is_status(status_eof)) read = std::unexpected(std::move(names.error()));
      break;
    }
    if (names->entries.empty()) break;
    if (entries.size() + names->entries.size() > limit)
      read = std::unexpected(Error::other("too many names"));
    for (Entry& entry : names->entries) entries.push_back(std::move(entry));
  }
  // The handle is closed after a failed read as well, so the server does not keep it open. A read
  // error is reported ahead of an error from this close.
  auto closed = close(handle->handle);
  if (!read) return std::unexpected(std::move(read.error()));
  if (!closed) return std::unexpected(std::move(closed.error()));
  return entries;
}

Answer<Reply> Channel::extended(std::string_view name, std::string_view data) {
  // A refusal comes back as an ordinary Status reply and not as an error, so the caller has to
  // look at the kind of reply.
  return ask(Type::extended, Body().text(name).raw(data));
}

}  // namespace quillex::publish::sftp
