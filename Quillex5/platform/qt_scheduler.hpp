#pragma once

// The window models' services in the running application: the system clock, Qt's event loop of the main
// thread and the application's own thread pool, of at least eight threads whatever the processors, with
// stacks of 8 MiB. Make it on the main thread once a QCoreApplication exists.

#include <memory>

#include "Quillex5/model/scheduling.hpp"

class QObject;
class QThreadPool;

namespace quillex::app {

class QtScheduler final : public Clock,
                          public MainQueue,
                          public BackgroundRunner,
                          public std::enable_shared_from_this<QtScheduler> {
 public:
  QtScheduler();
  ~QtScheduler() override;

  Scheduling scheduling();

  std::int64_t now() const override;
  void post(std::function<void()> task) override;
  Delayed after(Milliseconds delay, std::function<void()> task) override;
  void run(std::function<void()> work) override;

  // The pool every scheduler runs its background work on, one for the process.
  static QThreadPool& pool();

 private:
  // Lives on the main thread: queued calls and timers aimed at it run there, and none runs once it is gone.
  std::unique_ptr<QObject> main_;
};

}  // namespace quillex::app
