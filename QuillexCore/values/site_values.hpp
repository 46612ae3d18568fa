#pragma once

// What the site sheet offers: the languages a published site can be written in, in the core's order, and
// the transfers to a host in the order the sheet lists them. The settings themselves are the bindings'
// plain `SiteSettings` record.
//
//   for (const std::string& language : SiteCore::languages()) offer(language);

#include <array>
#include <string>
#include <vector>

#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::core_services {

namespace SiteCore {
// Asked of the core at each call.
inline std::vector<std::string> languages() { return bridge::siteLanguages(); }
}  // namespace SiteCore

namespace SiteTransfers {
inline constexpr std::array<bridge::SiteTransfer, 3> all_cases = {
    bridge::SiteTransfer::ftps, bridge::SiteTransfer::sftp, bridge::SiteTransfer::ftp};
}  // namespace SiteTransfers

}  // namespace quillex::core_services
