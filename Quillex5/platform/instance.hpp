#pragma once

// One process per data folder. The first process takes the advisory lock of "<data folder>/.lock" for its
// whole life and listens on a local socket named from the data folder's path; a second launch on the same
// folder hands its request (a new window, a file to open) to it and exits. The socket accepts only the
// same user, and a request is one line of UTF-8 of bounded length.
//
//   auto lock = InstanceLock::take(folder);
//   if (!lock) return hand_over(folder, InstanceRequest::new_window()) ? 0 : 1;
//   HandoverServer server(folder, [&](const InstanceRequest& request) { ... });

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Quillex5/platform/handover_request.hpp"

class QLocalServer;

namespace quillex::app {

class InstanceLock {
 public:
  // Takes the lock without waiting; nothing when the lock file does not open or another process holds it.
  static std::optional<InstanceLock> take(const std::string& data_folder);
  // Tries again for up to `patience`: a relaunched process waits for the one quitting to let go.
  static std::optional<InstanceLock> take_waiting(const std::string& data_folder,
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

// Sends the request to the process holding the data folder; true once it has taken it.
bool hand_over(const std::string& data_folder, const InstanceRequest& request,
               std::chrono::milliseconds patience = std::chrono::milliseconds(3000));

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
