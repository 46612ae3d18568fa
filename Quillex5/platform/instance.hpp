#pragma once

// One process per data folder. The first process takes the advisory lock of "<data folder>/.lock" for its
// whole life and listens on a local socket named from the data folder's path; a second launch on the same
// folder hands its request (a new window, a file to open) to it and exits. The socket accepts only the
// same user, and a request is one line of UTF-8 of bounded length. A lock that nobody can take (a folder
// that cannot be made, a read-only one without a lock file) is no sign of another process: that launch
// goes on alone, without the lock and without a server.
//
//   InstanceStart launch = start_instance(folder, InstanceRequest::new_window());
//   if (launch.handed_over) return *launch.handed_over ? 0 : 1;
//   std::optional<HandoverServer> server;
//   if (launch.lock) server.emplace(folder, [&](const InstanceRequest& request) { ... });

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Quillex5/platform/handover_request.hpp"

class QLocalServer;

namespace quillex::app {

enum class LockRefusal {
  // Another process holds the lock: it takes this launch's request.
  HeldElsewhere,
  // The lock file cannot be made or locked (no such folder, no right to write there, no locks on that file
  // system): nobody holds it.
  Unavailable,
};

class InstanceLock {
 public:
  // Takes the lock without waiting. An existing lock file in a folder this process cannot write to is
  // still locked, read-only.
  static std::expected<InstanceLock, LockRefusal> take(const std::string& data_folder);
  // Tries again for up to `patience` while another process holds it: a relaunched process waits for the
  // one quitting to let go.
  static std::expected<InstanceLock, LockRefusal> take_waiting(const std::string& data_folder,
                                                               std::chrono::milliseconds patience);

  InstanceLock(InstanceLock&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  InstanceLock& operator=(InstanceLock&&) = delete;
  // Lets go of the lock.
  ~InstanceLock();

 private:
  explicit InstanceLock(int descriptor) : descriptor_(descriptor) {}
  int descriptor_;
};

// The local socket's name for a data folder: the same for every spelling of the same folder.
std::string handover_name(const std::string& data_folder);

// How long a later launch waits, in all, for the process holding the folder to take its request: longer
// than that process may be busy at its start or in a keyring's wait.
constexpr std::chrono::milliseconds handover_patience(10'000);

// Sends the request to the process holding the data folder; true once it has taken it within `patience`.
bool hand_over(const std::string& data_folder, const InstanceRequest& request,
               std::chrono::milliseconds patience = handover_patience);

// How a launch starts on its data folder.
struct InstanceStart {
  // Held for the process's life when it is the first on the folder; none when nobody can hold it.
  std::optional<InstanceLock> lock;
  // Set when another process holds the folder: whether it took the request. The launch then ends.
  std::optional<bool> handed_over;
};
// Takes the folder's lock, or hands `request` over to the process that holds it.
InstanceStart start_instance(const std::string& data_folder, const InstanceRequest& request);

// Listens for the requests of later launches and hands each valid one to `received` on the main thread.
class HandoverServer {
 public:
  HandoverServer(const std::string& data_folder, std::function<void(const InstanceRequest&)> received);
  ~HandoverServer();
  // Whether it listens (a stale socket left by a killed process is replaced).
  bool listening() const;

 private:
  std::unique_ptr<QLocalServer> server_;
  std::function<void(const InstanceRequest&)> received_;
};

}  // namespace quillex::app
