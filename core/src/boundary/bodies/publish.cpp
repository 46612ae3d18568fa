#include "boundary/generated/bodies.hpp"
#include "publish/preview.hpp"

namespace quillex::boundary::bodies {

namespace {

namespace settings = site::settings;

// Wire enums count from 1 in the core's order.
template <class Core, class Wire>
Core lifted_enum(Wire value) {
  return static_cast<Core>(static_cast<std::int32_t>(value) - 1);
}

std::optional<std::string> lifted_bytes(const std::optional<Bytes>& bytes) {
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

settings::SiteSettings lifted(SiteSettings given) {
  settings::SiteSettings settings;
  settings.destination = lifted_enum<settings::SiteDestination>(given.destination);
  settings.folder = std::move(given.folder);
  settings.server = {lifted_enum<settings::SiteTransfer>(given.server.transfer),
                     std::move(given.server.host),
                     given.server.port,
                     std::move(given.server.user),
                     lifted_enum<settings::SiteAuthentication>(given.server.authentication),
                     std::move(given.server.key_file),
                     std::move(given.server.folder)};
  settings.address = std::move(given.address);
  settings.everything = given.everything;
  settings.lists = std::move(given.lists);
  settings.excluded = std::move(given.excluded);
  settings.included = std::move(given.included);
  settings.language = std::move(given.language);
  settings.indexable = given.indexable;
  return settings;
}

publish::SiteCollection lifted(SiteCollection given) {
  return {std::move(given.name), std::move(given.color), std::move(given.currency),
          lifted_bytes(given.illustration)};
}

wire::SiteProblem lowered(settings::SiteProblem problem) {
  const auto kind = problem.kind == settings::SiteProblem::Kind::Unreadable
                        ? wire::SiteProblem::Kind::Unreadable
                        : wire::SiteProblem::Kind::Io;
  return {kind, std::move(problem.message)};
}

}  // namespace

std::expected<SitePreview, wire::SiteProblem> site_preview(SitePreviewRequest request) {
  const publish::SitePreviewRequest lifted_request{
      std::move(request.folder),          std::move(request.base),
      std::move(request.images),          lifted(std::move(request.collection)),
      std::move(request.strings),         std::move(request.today),
      lifted(std::move(request.settings))};
  auto preview = publish::preview::site_preview(lifted_request);
  if (!preview) return std::unexpected(lowered(std::move(preview.error())));
  return SitePreview{std::move(preview->index), preview->cards, preview->missing_images};
}

}  // namespace quillex::boundary::bodies
