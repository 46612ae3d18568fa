/*
 * Holds the parts of a link that do not depend on the protocol: naming a destination, turning a
 * failure into the problem reported to the user, waking waiters on cancellation, and path helpers.
 * The signals and the folder set are guarded by their own mutexes, since several threads share
 * them.
 */
#include "publish/link.hpp"

#include <openssl/crypto.h>

namespace quillex::publish::link {

namespace {

std::string_view transfer_name(SiteTransfer transfer) {
  switch (transfer) {
    case SiteTransfer::Ftps:
      return "Ftps";
    case SiteTransfer::Sftp:
      return "Sftp";
    case SiteTransfer::Ftp:
      return "Ftp";
  }
  // Reached only by a value outside the enumerators.
  return "Ftp";
}

}  // namespace

void release_thread_state() { OPENSSL_thread_stop(); }

std::string Place::key() const {
  if (const Folder* folder = std::get_if<Folder>(&value)) return "folder:" + folder->path;
  const Server& server = std::get<Server>(value);
  return std::string(transfer_name(server.transfer)) + "://" + server.user + "@" + server.host + ":" +
         std::to_string(server.port) + "/" + server.folder;
}

// Moves the texts and questions out, so the failure must not be read afterwards.
PublishProblem Failure::problem() && {
  struct Turn {
    PublishProblem operator()(Transient& failure) const {
      if (!failure.message) return {PublishProblem::TimedOut{}};
      return {PublishProblem::Lost{std::move(*failure.message)}};
    }
    PublishProblem operator()(Busy& failure) const {
      return {PublishProblem::Lost{std::move(failure.message)}};
    }
    PublishProblem operator()(Problem& failure) const { return std::move(failure.problem); }
    PublishProblem operator()(Certificate& failure) const {
      return {PublishProblem::CertificateRefused{std::move(failure.question)}};
    }
    PublishProblem operator()(HostKey&) const { return {PublishProblem::HostKeyRefused{}}; }
  };
  return std::visit(Turn{}, value);
}

void Signals::cancel() {
  // Set under the waiters' lock, so a waiter between testing the flag and falling asleep cannot
  // miss the wake-up.
  settle([&] { cancelled_.exchange(true); });
}

bool Signals::wait_until(std::chrono::steady_clock::time_point deadline) {
  // A condition that never holds leaves only the deadline or a cancellation to end the wait.
  wait_until(deadline, [] { return false; });
  return is_cancelled();
}

bool MadeFolders::has(const std::string& folder) const {
  std::lock_guard lock(mutex_);
  return folders_.contains(folder);
}

void MadeFolders::add(std::string folder) {
  std::lock_guard lock(mutex_);
  folders_.insert(std::move(folder));
}

std::string beside(std::string_view path, std::string_view suffix) {
  std::string name(path);
  name += suffix;
  return name;
}

// The last component is left out, so "c.html" gives nothing; a leading slash gives an empty first
// entry, as "/a/b" gives "" and "/a".
std::vector<std::string> parents(std::string_view path) {
  std::vector<std::string> folders;
  for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
       slash = path.find('/', slash + 1)) {
    folders.emplace_back(path.substr(0, slash));
  }
  return folders;
}

}  // namespace quillex::publish::link
