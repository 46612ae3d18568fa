#pragma once

// The time since the system started, sleep included, in milliseconds: a clock nobody sets, which the
// application's clock runs the account service's time on with (model/account/service_clock.hpp).

#include <cstdint>

#include "Quillex5/model/scheduling.hpp"

namespace quillex::app {

class BootClock final : public Clock {
 public:
  std::int64_t now() const override;
};

}  // namespace quillex::app
