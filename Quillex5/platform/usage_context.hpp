#pragma once

// What the usage count tells of this installation, as Qt reads the system: the application's version, the
// system's version ("12" on Debian 12), and the language and region of the system's locale ("fr_FR"; the
// language alone without a region, "_" and the region alone without a language).

#include <string>
#include <vector>

#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::app {

bridge::UsageContext usage_context(std::string app_version, std::vector<std::string> features);

}  // namespace quillex::app
