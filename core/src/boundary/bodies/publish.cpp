#include "boundary/bodies/site_crossing.hpp"
#include "boundary/generated/bodies.hpp"
#include "publish/preview.hpp"

namespace quillex::boundary::bodies {

namespace {

std::optional<std::string> lifted_bytes(const std::optional<Bytes>& bytes) {
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

publish::SiteCollection lifted(SiteCollection given) {
  return {std::move(given.name), std::move(given.color), std::move(given.currency),
          lifted_bytes(given.illustration)};
}

}  // namespace

std::expected<SitePreview, wire::SiteProblem> site_preview(SitePreviewRequest request) {
  const publish::SitePreviewRequest lifted_request{std::move(request.folder),
                                                   std::move(request.base),
                                                   std::move(request.images),
                                                   lifted(std::move(request.collection)),
                                                   std::move(request.strings),
                                                   std::move(request.today),
                                                   site_crossing::lifted(std::move(request.settings))};
  auto preview = publish::preview::site_preview(lifted_request);
  if (!preview) return std::unexpected(site_crossing::lowered(std::move(preview.error())));
  return SitePreview{std::move(preview->index), preview->cards, preview->missing_images};
}

}  // namespace quillex::boundary::bodies
