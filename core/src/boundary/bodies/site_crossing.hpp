#pragma once

// How a site's settings and their problems cross: shared by the bodies of the site settings and of the
// publication, which both take the settings as the sheet holds them.

#include "boundary/generated/wire_types.hpp"
#include "site/settings.hpp"

namespace quillex::boundary::bodies::site_crossing {

site::settings::SiteSettings lifted(wire::SiteSettings given);
wire::SiteSettings lowered(site::settings::SiteSettings settings);
wire::SiteProblem lowered(site::settings::SiteProblem problem);

}  // namespace quillex::boundary::bodies::site_crossing
