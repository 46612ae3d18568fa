#include "Quillex5/platform/qt_scheduler.hpp"

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>

namespace quillex::app {

namespace {

// A pool of the application's own, with a floor of threads whatever the processors. A background task may
// wait for the user's answer on the main thread (a server's key or certificate) or for another task; in a
// pool sized by the processors (one on a small machine) it would leave no thread for the work waited on,
// and in Qt's global pool none for the main thread's drawing, which waits for that pool: the window would
// stop for good. Idle threads expire, so the floor costs nothing while the work is light.
constexpr int fewest_threads = 8;

QThreadPool& make_pool() {
  static QThreadPool pool;
  pool.setMaxThreadCount(std::max(QThread::idealThreadCount(), fewest_threads));
  // The room the core's deepest readers are given on the threads that run them.
  pool.setStackSize(8 << 20);
  // Work still running when the application goes ends first, as in Qt's global pool.
  qAddPostRoutine([] { pool.waitForDone(); });
  return pool;
}

}  // namespace

QThreadPool& QtScheduler::pool() {
  static QThreadPool& made = make_pool();
  return made;
}

QtScheduler::QtScheduler() : main_(std::make_unique<QObject>()) { pool(); }

QtScheduler::~QtScheduler() = default;

Scheduling QtScheduler::scheduling() {
  auto self = shared_from_this();
  return {self, self, self};
}

std::int64_t QtScheduler::now() const { return QDateTime::currentMSecsSinceEpoch(); }

void QtScheduler::post(std::function<void()> task) {
  QMetaObject::invokeMethod(main_.get(), std::move(task), Qt::QueuedConnection);
}

Delayed QtScheduler::after(Milliseconds delay, std::function<void()> task) {
  auto cancelled = fresh_cancel_flag();
  QTimer::singleShot(delay, main_.get(), [cancelled, task = std::move(task)] {
    if (!*cancelled) task();
  });
  return Delayed(cancelled);
}

void QtScheduler::run(std::function<void()> work) { pool().start(std::move(work)); }

}  // namespace quillex::app
