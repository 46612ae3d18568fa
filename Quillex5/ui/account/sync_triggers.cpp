#include "Quillex5/ui/account/sync_triggers.hpp"

#include <time.h>

#include <QGuiApplication>
#include <QNetworkInformation>
#include <QTimer>

#include "Quillex5/model/account/sync_passes.hpp"
#include "Quillex5/platform/logind_sleep.hpp"

namespace quillex::app {

namespace {

constexpr int kWakeLookMilliseconds = 5'000;
// A gap this large between the two clocks since the last look means the computer slept.
constexpr std::int64_t kSleptMilliseconds = 2'000;

std::int64_t milliseconds_of(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000 + now.tv_nsec / 1'000'000;
}

// How long the computer has slept since it started.
std::int64_t slept_milliseconds() {
  return milliseconds_of(CLOCK_BOOTTIME) - milliseconds_of(CLOCK_MONOTONIC);
}

}  // namespace

SyncTriggers::SyncTriggers(std::weak_ptr<SyncPasses> passes) : context_(std::make_unique<QObject>()) {
  QObject::connect(qApp, &QGuiApplication::applicationStateChanged, context_.get(),
                   [passes](Qt::ApplicationState state) {
                     if (const auto held = passes.lock())
                       held->application_active(state == Qt::ApplicationActive);
                   });
  if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
    QObject::connect(
        QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, context_.get(),
        [passes](QNetworkInformation::Reachability reachability) {
          // A backend that cannot tell counts as usable: the pass finds out by itself.
          if (const auto held = passes.lock())
            held->network_usable(reachability != QNetworkInformation::Reachability::Disconnected);
        });
  }
  const auto wake = [passes] {
    if (const auto held = passes.lock()) held->did_wake();
  };
  sleep_ = LogindSleep::watch(QDBusConnection::systemBus(), wake);
  if (sleep_) return;
  // Without logind, the gap that a sleep opens between the two clocks, looked at every few seconds.
  auto* look = new QTimer(context_.get());
  look->setInterval(kWakeLookMilliseconds);
  QObject::connect(look, &QTimer::timeout, context_.get(), [wake, slept = slept_milliseconds()]() mutable {
    const std::int64_t now = slept_milliseconds();
    const bool woke = now - slept >= kSleptMilliseconds;
    slept = now;
    if (woke) wake();
  });
  look->start();
}

SyncTriggers::~SyncTriggers() = default;

}  // namespace quillex::app
