#pragma once

// One device of an account for the tests and benchmarks of passes: a data folder with its library and its
// account object pointed at an account service, all on the given virtual time. Given the defaults of another,
// it is that device launched again.

#include <filesystem>
#include <memory>
#include <string>

#include "Quillex5/model/account/cloud_sync.hpp"
#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"

namespace quillex::app::testing {

struct CloudDevice {
  CloudDevice(const std::filesystem::path& folder, const std::string& service,
              const std::string& authority_file, const std::shared_ptr<ManualScheduler>& scheduler,
              std::shared_ptr<core_services::MemoryPreferences> kept = nullptr)
      : folder(folder),
        defaults(kept ? std::move(kept) : std::make_shared<core_services::MemoryPreferences>()) {
    defaults->set_text("cloudURL", service);
    defaults->set_text("cloudAuthority", authority_file);
    library = std::make_shared<Library>(
        Library::Setup{folder.string(), folder.string(), defaults, scheduler->scheduling(), nullptr, true});
    cloud = std::make_shared<CloudSync>(
        CloudSync::Setup{library->device_id(), scheduler->scheduling(), defaults, "Desk"});
    cloud->set_library(library);
    library->services().set_cloud(cloud);
  }

  std::filesystem::path folder;
  std::shared_ptr<core_services::MemoryPreferences> defaults;
  std::shared_ptr<Library> library;
  std::shared_ptr<CloudSync> cloud;
};

}  // namespace quillex::app::testing
