/*
 * Carries out a remote link's file operations on one shared SFTP session. An operation puts the
 * session's base before its path and hands a lambda to `exchange`, which takes the session's lock,
 * turns away an idle or closed session and notes the time afterwards. The lambdas own copies of
 * their paths and bytes and share ownership of the session, because a step given up by its caller
 * may still be running. A write opens, sends and closes the file, and is tried once more after its
 * parent folders were asked for. `open` connects the session before any link exists.
 */
#include "publish/sftp_link.hpp"

#include <algorithm>

#include "publish/sftp_connection.hpp"

namespace quillex::publish::sftp {

namespace {

using link::Failure;
using link::Result;
using SessionPtr = std::shared_ptr<Session>;

// A file read back (the destination's manifest) is held in memory whole; a larger one is refused.
constexpr std::size_t read_limit = 256 * 1024 * 1024;
constexpr std::size_t name_limit = 100000;
constexpr std::string_view posix_rename = "posix-rename@openssh.com";

// `no_folder` stands for "no such file" in answer to an open that creates: the file itself need
// not exist, so a folder above it is missing.
enum class Stored { yes, no_folder };

// An error while the bytes go or the file closes: the connection is taken to be broken.
Failure sending_failure(Error error) {
  // A timeout keeps its own kind of failure; the other errors become a lost connection, as with
  // code 4 and the text "disk full", which gives "Failure: disk full".
  if (error.kind == Error::Kind::timed_out) return Failure::timed_out();
  if (error.kind == Error::Kind::status) {
    return Failure::lost(std::string(status_text(error.code)) + ": " + error.text);
  }
  return Failure::lost(std::move(error.text));
}

class SftpLink final : public link::RemoteLink {
 public:
  SftpLink(SessionPtr session, std::shared_ptr<link::Signals> signals,
           std::shared_ptr<link::MadeFolders> folders)
      : session_(std::move(session)), signals_(std::move(signals)), folders_(std::move(folders)) {}
  // Shuts the connection down without waiting. A step still running holds its own share of the
  // session, so the object outlives the link until that step returns.
  ~SftpLink() override { session_->abandon(); }

  Result<void> write(std::string_view path, std::string_view bytes) override {
    // The store is tried before any folder is asked for, so a file whose folder exists costs no
    // extra requests.
    auto stored = store(path, bytes);
    if (!stored) return std::unexpected(std::move(stored.error()));
    if (*stored == Stored::yes) return {};
    for (const std::string& folder : link::parents(path)) {
      if (folders_->has(folder)) continue;
      // A folder that exists already answers with an error, and one that cannot be made shows at the store.
      auto made = exchange<void>([folder = at(folder)](Session& session) -> Result<void> {
        (void)session.files->make_folder(folder);
        return {};
      });
      // The server's answer was dropped above, so only the step itself can fail here, for instance
      // by a timeout or an idle session.
      if (!made) return made;
      // Noted by its path within the site, without the base, which is the form `has` is asked
      // with.
      folders_->add(folder);
    }
    stored = store(path, bytes);
    if (!stored) return std::unexpected(std::move(stored.error()));
    // A second missing folder is final: the parents have been asked for, so another round would
    // change nothing.
    if (*stored == Stored::no_folder) {
      return std::unexpected(Failure::of({PublishProblem::Refused{std::string(path), "no such folder"}}));
    }
    return {};
  }

  Result<void> rename(std::string_view from, std::string_view to) override {
    return exchange<void>(
        [from = at(from), to_at = at(to), to = std::string(to)](Session& session) -> Result<void> {
          auto renamed = session.files->rename(from, to_at);
          // The failure names `to`, the path within the site, while the request used `to_at`,
          // which carries the base.
          if (!renamed) return std::unexpected(status_failure(std::move(renamed.error()), to));
          return {};
        });
  }

  Result<void> remove(std::string_view path) override {
    return exchange<void>([server = at(path), path = std::string(path)](Session& session) -> Result<void> {
      auto removed = session.files->remove(server);
      // A file already gone counts as removed, so a removal can be repeated.
      if (removed || removed.error().is_status(status_no_such_file)) return {};
      return std::unexpected(status_failure(std::move(removed.error()), path));
    });
  }

  Result<std::optional<std::string>> read(std::string_view path) override {
    using Found = std::optional<std::string>;
    return exchange<Found>([server = at(path), path = std::string(path)](Session& session) -> Result<Found> {
      auto handle = session.files->open(server, open_read);
      if (!handle) {
        // A missing file is a success without a value, which callers can tell from an empty file,
        // whose value is an empty string.
        if (handle.error().is_status(status_no_such_file)) return Found();
        return std::unexpected(status_failure(std::move(handle.error()), path));
      }
      auto bytes = session.files->read_all(*handle, read_limit);
      // Closed before either result is looked at, so a failed read does not leave the handle open
      // on the server. The read's error is reported ahead of the close's.
      auto closed = session.files->close(*handle);
      if (!bytes) return std::unexpected(status_failure(std::move(bytes.error()), path));
      if (!closed) return std::unexpected(status_failure(std::move(closed.error()), path));
      return Found(std::move(*bytes));
    });
  }

  Result<std::vector<std::string>> names() override {
    using Names = std::vector<std::string>;
    return exchange<Names>([](Session& session) -> Result<Names> {
      // An empty base would be an empty path, so "." asks for the folder the SFTP session starts
      // in.
      auto entries = session.files->list(session.base.empty() ? "." : session.base, name_limit);
      if (!entries) return std::unexpected(status_failure(std::move(entries.error()), ""));
      Names folders;
      for (Entry& entry : *entries) {
        // An entry sent without permissions does not count as a folder and is left out.
        if (entry.name != "." && entry.name != ".." && entry.attributes.is_folder()) {
          folders.push_back(std::move(entry.name));
        }
      }
      return folders;
    });
  }

  // False means the server does not offer the extension and no rename was requested, so the caller
  // has to replace the file another way; a refusal by the server is an error instead.
  Result<bool> replace(std::string_view from, std::string_view to) override {
    return exchange<bool>(
        [from = at(from), to_at = at(to), path = std::string(to)](Session& session) -> Result<bool> {
          // Asked at the first replacement and remembered for the session. If the channel cannot
          // be opened the state stays `not_asked`, and the next replacement tries again.
          if (session.posix_rename == PosixRename::not_asked) {
            auto opened = session.open_channel();
            if (!opened) return std::unexpected(std::move(opened.error()));
            // Only the announced data "1" counts as an offer. Otherwise the new channel is dropped
            // at the end of this block.
            if (opened->second.extension(posix_rename) == "1") {
              session.renames = std::move(opened->first);
              session.posix_rename = PosixRename::offered;
            } else {
              session.posix_rename = PosixRename::not_offered;
            }
          }
          if (session.posix_rename == PosixRename::not_offered) return false;
          auto reply = session.renames->extended(posix_rename, rename_request(from, to_at));
          if (!reply) return std::unexpected(status_failure(std::move(reply.error()), path));
          const auto* status = std::get_if<Status>(&reply->value);
          if (!status) return std::unexpected(Failure::lost("unexpected reply to posix-rename"));
          if (status->code == status_ok) return true;
          return std::unexpected(Failure::of({PublishProblem::RenameRefused{
              path, std::string(status_text(status->code)) + ": " + status->message}}));
        });
  }

  void close() override {
    (void)link::step<void>(std::make_shared<link::Signals>(), link::close_limit,
                           [session = session_]() -> Result<void> {
                             // With an exchange still under way the orderly goodbye is skipped, as
                             // the SSH session must not be used from two threads at once;
                             // `abandon` below ends the connection in either case.
                             std::unique_lock held(session->exchange_lock, std::try_to_lock);
                             if (!held) return {};
                             session->renames.reset();
                             // An empty `files` is also what makes `exchange` turn away later
                             // steps.
                             session->files.reset();
                             ssh_disconnect(session->ssh);
                             return {};
                           });
    session_->abandon();
  }

 private:
  SessionPtr session_;
  std::shared_ptr<link::Signals> signals_;
  std::shared_ptr<link::MadeFolders> folders_;

  // With the base "www/", "index.html" becomes "www/index.html"; the base brings its own slash.
  std::string at(std::string_view path) const { return session_->base + std::string(path); }

  // One step on the session. A session left without an exchange for the idle limit has ended.
  template <class T, class Operation>
  Result<T> exchange(Operation operation) {
    return link::step<T>(signals_, link::step_limit, [session = session_, operation = std::move(operation)] {
      // An abandoned step may still hold the lock, so this fails at once and does not wait behind
      // it.
      std::unique_lock held(session->exchange_lock, std::try_to_lock);
      if (!held) return Result<T>(std::unexpected(Failure::lost("an earlier exchange is still under way")));
      const auto now = std::chrono::steady_clock::now();
      // The limit is 60 seconds: a pause of 59 passes, one of 61 ends the session. Dropping
      // `files` makes that lasting, so later steps fail too.
      if (!session->files || now - session->last_exchange > idle_limit) {
        session->files.reset();
        return Result<T>(
            std::unexpected(Failure::lost("the session ended after a minute without an exchange")));
      }
      Result<T> result = operation(*session);
      // Taken after the operation, failed or not, so that its own duration does not count as idle
      // time.
      session->last_exchange = std::chrono::steady_clock::now();
      return result;
    });
  }

  // Opens the file, sends the bytes in pieces, each its own step, and closes it; the bytes counted are
  // taken back when the store fails after the opening. The writes of the pieces go ahead without waiting
  // for their answers, which the close gathers. A file of one piece goes in one step, its close sent
  // right behind its bytes.
  Result<Stored> store(std::string_view path, std::string_view bytes) {
    // A file of exactly one piece, or an empty one, still goes in a single step. Only then are the
    // bytes copied into the opening step; a larger file is copied piece by piece.
    const bool whole = bytes.size() <= link::piece_size;
    using Opened = std::optional<std::string>;
    auto handle =
        exchange<Opened>([server = at(path), path = std::string(path), whole,
                          bytes = std::string(whole ? bytes : "")](Session& session) -> Result<Opened> {
          auto opened = session.files->open(server, open_write | open_create | open_truncate);
          if (!opened) {
            if (opened.error().is_status(status_no_such_file)) return std::nullopt;
            return std::unexpected(status_failure(std::move(opened.error()), path));
          }
          if (whole) {
            auto written = session.files->write_ahead(*opened, 0, bytes);
            if (written) written = session.files->finish_writes(*opened, true);
            if (!written) return std::unexpected(sending_failure(std::move(written.error())));
          }
          return std::move(*opened);
        });
    if (!handle) return std::unexpected(std::move(handle.error()));
    if (!*handle) return Stored::no_folder;
    if (whole) {
      // Counted only after the close has gathered the answers, so a failed small file has nothing
      // to take back.
      signals_->bytes.fetch_add(bytes.size());
      return Stored::yes;
    }
    const std::string file = std::move(**handle);
    auto sent = link::send_in_pieces(
        *signals_, bytes,
        [&](std::size_t offset, std::string_view piece) {
          // The piece is copied because the step may outlive the caller's buffer.
          return exchange<void>([file, offset, piece = std::string(piece)](Session& session) -> Result<void> {
            auto written = session.files->write_ahead(file, offset, piece);
            if (!written) return std::unexpected(sending_failure(std::move(written.error())));
            return {};
          });
        },
        [&] {
          return exchange<void>([file](Session& session) -> Result<void> {
            auto closed = session.files->finish_writes(file, true);
            if (!closed) return std::unexpected(sending_failure(std::move(closed.error())));
            return {};
          });
        });
    if (!sent) return std::unexpected(std::move(sent.error()));
    return Stored::yes;
  }
};

}  // namespace

link::Result<std::unique_ptr<link::RemoteLink>> open(const link::Place::Server& place,
                                                     const std::shared_ptr<link::Signals>& signals,
                                                     const std::shared_ptr<link::MadeFolders>& folders,
                                                     bool first) {
  auto session = std::make_shared<Session>();
  auto opened = link::step<void>(signals, link::connection_limit,
                                 [session, place, first] { return connect(*session, place, first); });
  if (!opened) {
    // The connecting step may still be running after a timeout; abandoning the sockets ends its
    // waiting, and its share of the session keeps the object alive until then.
    session->abandon();
    return std::unexpected(std::move(opened.error()));
  }
  return std::make_unique<SftpLink>(std::move(session), signals, folders);
}

}  // namespace quillex::publish::sftp
