#include "Quillex5/model/account/service_clock.hpp"

#include <utility>

namespace quillex::app {

namespace {

// 3000-01-01T00:00:00Z: marks end before it, and a service's clock beyond it is no clock to follow.
constexpr std::int64_t kMarksEnd = 32'503'680'000'000;

bool apart(std::int64_t a, std::int64_t b, std::int64_t tolerance) {
  return a - b > tolerance || b - a > tolerance;
}

}  // namespace

ServiceClock::ServiceClock(std::shared_ptr<const Clock> device, std::shared_ptr<const Clock> elapsed,
                           std::int64_t tolerance)
    : device_(std::move(device)), elapsed_(std::move(elapsed)), tolerance_(tolerance) {}

std::int64_t ServiceClock::now() const {
  const Moment now = moment();
  std::optional<Heard> heard;
  {
    const std::lock_guard guard(lock_);
    heard = heard_;
  }
  if (!heard) return now.device;
  const std::int64_t since = now.elapsed - heard->at.elapsed;
  const std::int64_t service = heard->service + since;
  // Where the device's clock would be, had nobody set it since.
  const std::int64_t unset = heard->at.device + since;
  if (apart(service, unset, tolerance_) || apart(now.device, unset, tolerance_)) return service;
  return now.device;
}

void ServiceClock::heard(std::int64_t date, Moment asked, Moment answered) {
  const std::int64_t trip = answered.elapsed - asked.elapsed;
  if (date < 0 || date >= kMarksEnd || trip < 0 || trip > tolerance_) return;
  // The service wrote its clock in whole seconds, at some moment of the round trip: the middle of both.
  const Heard heard{date + 500, {asked.device + trip / 2, asked.elapsed + trip / 2}};
  const std::lock_guard guard(lock_);
  heard_ = heard;
}

}  // namespace quillex::app
