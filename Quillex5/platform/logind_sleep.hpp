#pragma once

// The computer waking from sleep as logind tells it: its manager's PrepareForSleep signal with false, on the
// given bus (the system bus in the application). A signal is heard only from the connection that owns
// logind's name at that moment; the same signal sent by any other connection of the bus is ignored. Main
// thread only; `woke` is called on it.

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <functional>
#include <memory>

namespace quillex::app {

class LogindSleep final : public QObject, protected QDBusContext {
  Q_OBJECT

 public:
  static constexpr const char* service = "org.freedesktop.login1";
  static constexpr const char* path = "/org/freedesktop/login1";
  static constexpr const char* manager = "org.freedesktop.login1.Manager";

  // None when nobody owns logind's name on the bus, or the bus refuses the watch: the caller then looks for
  // sleep some other way.
  static std::unique_ptr<LogindSleep> watch(QDBusConnection bus, std::function<void()> woke);
  ~LogindSleep() override;

 private Q_SLOTS:
  void prepare_for_sleep(bool going_to_sleep);

 private:
  LogindSleep(QDBusConnection bus, std::function<void()> woke);

  QDBusConnection bus_;
  std::function<void()> woke_;
};

}  // namespace quillex::app
