#pragma once

// The local preview of a site: what the settings would publish, written into the preview folder, which it
// replaces whole (written beside it as "<folder>.partial", then renamed). Images are hard links to the
// collection's image folder, copies where a link cannot be made.

#include <expected>

#include "publish/records.hpp"
#include "site/settings.hpp"

namespace quillex::publish::preview {

std::expected<SitePreview, site::settings::SiteProblem> site_preview(const SitePreviewRequest& request);

}  // namespace quillex::publish::preview
