#include "Quillex5/platform/qt_scheduler.hpp"

#include <QDateTime>
#include <QMetaObject>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

namespace quillex::app {

QtScheduler::QtScheduler() : main_(std::make_unique<QObject>()) {
  // The room the core's deepest readers are given on the threads that run them.
  QThreadPool::globalInstance()->setStackSize(8 << 20);
}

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

void QtScheduler::run(std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); }

}  // namespace quillex::app
