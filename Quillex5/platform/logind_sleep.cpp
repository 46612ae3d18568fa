#include "Quillex5/platform/logind_sleep.hpp"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace quillex::app {

LogindSleep::LogindSleep(QDBusConnection bus, std::function<void()> woke)
    : bus_(std::move(bus)), woke_(std::move(woke)) {}

LogindSleep::~LogindSleep() {
  bus_.disconnect(service, path, manager, "PrepareForSleep", this, SLOT(prepare_for_sleep(bool)));
}

std::unique_ptr<LogindSleep> LogindSleep::watch(QDBusConnection bus, std::function<void()> woke) {
  if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(service).value())
    return nullptr;
  std::unique_ptr<LogindSleep> watching(new LogindSleep(bus, std::move(woke)));
  // Naming logind's service makes the bus deliver only what its owner sends.
  if (!bus.connect(service, path, manager, "PrepareForSleep", watching.get(), SLOT(prepare_for_sleep(bool))))
    return nullptr;
  return watching;
}

void LogindSleep::prepare_for_sleep(bool going_to_sleep) {
  if (going_to_sleep || !calledFromDBus()) return;
  // The sender is checked again against the name's owner now: a stranger's copy of the signal wakes nothing.
  const QDBusReply<QString> owner = bus_.interface()->serviceOwner(service);
  if (!owner.isValid() || owner.value() != message().service()) return;
  if (woke_) woke_();
}

}  // namespace quillex::app
