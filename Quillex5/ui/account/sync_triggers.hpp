#pragma once

// The platform's news that the account's automatic passes follow: the application becoming active or
// not, the network becoming usable after it was not, and the computer waking: logind's word on the system
// bus, or where there is no logind, the gap that sleeping opens between the clock that counts a suspend and
// the one that does not, looked at every few seconds. Made on the main thread once the application exists;
// everything it tells arrives on the main thread.

#include <memory>

class QObject;

namespace quillex::app {

class SyncPasses;
class LogindSleep;

class SyncTriggers {
 public:
  explicit SyncTriggers(std::weak_ptr<SyncPasses> passes);
  ~SyncTriggers();
  SyncTriggers(const SyncTriggers&) = delete;
  SyncTriggers& operator=(const SyncTriggers&) = delete;

 private:
  std::unique_ptr<QObject> context_;
  std::unique_ptr<LogindSleep> sleep_;
};

}  // namespace quillex::app
