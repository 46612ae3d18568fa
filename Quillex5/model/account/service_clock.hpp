#pragma once

// The clock the application reads, set right by the account service's. Every change is marked with this
// clock's instant, and the newest mark wins on every device: a device whose clock runs an hour fast would
// beat the later edits of the others for that hour, and one a year fast for a year. Every answer of the
// service carries its `Date`. When this device's clock differed from it by more than the contract's
// tolerance, or has been set since (by hand, or stepped by the network's time), the clock reads the service's
// time as last heard, run on by a clock that is never set; otherwise it reads the device's own clock.
// Readable from any thread.
//
//   auto clock = std::make_shared<ServiceClock>(wall, boot_time, tolerance);  // every model's scheduling's
//   const ServiceClock::Moment asked = clock->moment();
//   …  // the request, whose answer's `Date` is `date`
//   clock->heard(date, asked, clock->moment());

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "Quillex5/model/scheduling.hpp"

namespace quillex::app {

class ServiceClock final : public Clock {
 public:
  // The two clocks at one moment.
  struct Moment {
    std::int64_t device = 0;
    std::int64_t elapsed = 0;
  };

  // `device`: the device's clock, which its user or the network may set; `elapsed`: milliseconds that run on
  // through sleep and are never set (the time since the system started); `tolerance`: the largest difference
  // from the service's clock left alone, in milliseconds.
  ServiceClock(std::shared_ptr<const Clock> device, std::shared_ptr<const Clock> elapsed,
               std::int64_t tolerance);

  std::int64_t now() const override;
  Moment moment() const { return {device_->now(), elapsed_->now()}; }

  // An answer asked at `asked` and taken at `answered` told the service's `Date`, `date`, in milliseconds
  // since 1970 (a whole second). An answer that took longer than the tolerance tells too little and changes
  // nothing, and so does a date no clock can show.
  void heard(std::int64_t date, Moment asked, Moment answered);

 private:
  // The service's clock and the two clocks at one moment of an answer.
  struct Heard {
    std::int64_t service = 0;
    Moment at;
  };

  const std::shared_ptr<const Clock> device_;
  const std::shared_ptr<const Clock> elapsed_;
  const std::int64_t tolerance_;
  mutable std::mutex lock_;
  std::optional<Heard> heard_;
};

}  // namespace quillex::app
