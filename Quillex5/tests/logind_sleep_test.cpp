// The computer waking as logind tells it, tried on a bus of the test's own where a connection of the test
// takes logind's name and another one, a stranger, sends the same signal.
#include "Quillex5/platform/logind_sleep.hpp"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QString>
#include <cstdlib>

#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/tests/wait_for.hpp"
#include "QuillexCore/testing/secret_service.hpp"

namespace quillex::app {
namespace {

void tell_sleep(QDBusConnection& from, bool going_to_sleep) {
  QDBusMessage signal =
      QDBusMessage::createSignal(LogindSleep::path, LogindSleep::manager, "PrepareForSleep");
  signal << going_to_sleep;
  ASSERT_TRUE(from.send(signal));
  // A round trip: the bus has routed the signal before it answers.
  ASSERT_TRUE(from.interface()->isServiceRegistered(LogindSleep::service).isValid());
}

TEST(LogindSleepTest, OnlyLogindsOwnWakeSignalIsAWake) {
  application();
  core_services::testing::SecretServicePeer bus(false);
  ASSERT_TRUE(bus.ready()) << bus.failure();
  const QString address = QString::fromLocal8Bit(std::getenv("DBUS_SESSION_BUS_ADDRESS"));
  QDBusConnection watcher = QDBusConnection::connectToBus(address, "sleep-watcher");
  QDBusConnection logind = QDBusConnection::connectToBus(address, "sleep-logind");
  QDBusConnection stranger = QDBusConnection::connectToBus(address, "sleep-stranger");
  ASSERT_TRUE(watcher.isConnected() && logind.isConnected() && stranger.isConnected());

  int woke = 0;
  EXPECT_EQ(LogindSleep::watch(watcher, [&] { ++woke; }), nullptr);  // no logind on this bus
  ASSERT_TRUE(logind.registerService(LogindSleep::service));
  std::unique_ptr<LogindSleep> watching = LogindSleep::watch(watcher, [&] { ++woke; });
  ASSERT_TRUE(watching);

  tell_sleep(stranger, false);
  tell_sleep(logind, true);
  tell_sleep(logind, false);
  WAIT_FOR(woke >= 1, 5000);
  // Whatever reached the watcher before this answer has been handed to it: the stranger's signal came first.
  ASSERT_TRUE(watcher.interface()->isServiceRegistered(LogindSleep::service).isValid());
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(woke, 1);

  watching.reset();
  for (const char* name : {"sleep-watcher", "sleep-logind", "sleep-stranger"})
    QDBusConnection::disconnectFromBus(name);
}

}  // namespace
}  // namespace quillex::app
