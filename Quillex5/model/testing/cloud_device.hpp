#pragma once

// One device of an account for the tests and benchmarks of passes: a data folder with its library and its
// account object pointed at an account service, all on the given virtual time. Given the defaults of another,
// it is that device launched again.

#include <filesystem>
#include <memory>
#include <string>

#include "Quillex5/model/account/cloud_config.hpp"
#include "Quillex5/model/account/cloud_sync.hpp"
#include "Quillex5/model/account/service_clock.hpp"
#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"

namespace quillex::app::testing {

struct CloudDevice {
  // `own_clock`: a clock of the device's own, which the account service's answers then set right as the
  // application's are, the virtual time running as the clock nobody sets; none: the virtual time as it is.
  CloudDevice(const std::filesystem::path& folder, const std::string& service,
              const std::string& authority_file, const std::shared_ptr<ManualScheduler>& scheduler,
              std::shared_ptr<core_services::MemoryPreferences> kept = nullptr,
              std::shared_ptr<const Clock> own_clock = nullptr)
      : folder(folder),
        defaults(kept ? std::move(kept) : std::make_shared<core_services::MemoryPreferences>()),
        clock(own_clock ? std::make_shared<ServiceClock>(
                              own_clock, scheduler,
                              cloud_config::account_limits().clock_skew_tolerance_seconds * 1'000)
                        : nullptr) {
    defaults->set_text("cloudURL", service);
    defaults->set_text("cloudAuthority", authority_file);
    Scheduling scheduling = scheduler->scheduling();
    if (clock) scheduling.clock = clock;
    library = std::make_shared<Library>(
        Library::Setup{folder.string(), folder.string(), defaults, scheduling, nullptr, true});
    cloud = std::make_shared<CloudSync>(
        CloudSync::Setup{library->device_id(), scheduling, defaults, "Desk", nullptr, clock});
    cloud->set_library(library);
    library->services().set_cloud(cloud);
  }

  std::filesystem::path folder;
  std::shared_ptr<core_services::MemoryPreferences> defaults;
  std::shared_ptr<ServiceClock> clock;
  std::shared_ptr<Library> library;
  std::shared_ptr<CloudSync> cloud;
};

}  // namespace quillex::app::testing
