#pragma once

// A device's clock as its user or the network set it: the virtual time moved by `wrong_by` milliseconds,
// changed at will between two readings.
//
//   auto clock = std::make_shared<SetClock>(scheduler);
//   clock->wrong_by = 365LL * 86'400'000;  // a year ahead
//   clock->wrong_by = 0;                   // put right by the network's time

#include <cstdint>
#include <memory>
#include <utility>

#include "Quillex5/model/scheduling.hpp"

namespace quillex::app::testing {

struct SetClock final : Clock {
  explicit SetClock(std::shared_ptr<const Clock> time) : time(std::move(time)) {}
  std::int64_t now() const override { return time->now() + wrong_by; }

  std::shared_ptr<const Clock> time;
  std::int64_t wrong_by = 0;
};

}  // namespace quillex::app::testing
