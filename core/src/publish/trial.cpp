/*
 * Tries a site's settings by building a publication with no files, no sources and an empty
 * manifest, then taking the same steps as a real one: connect, then read_manifest. A failed
 * connection or manifest read ends the trial as a problem, while a manifest that does not parse or
 * a listing that fails only leaves its fields unset. The link sits in an optional slot, because
 * read_manifest may drop it and open another.
 */
#include "publish/trial.hpp"

#include <system_error>

#include "platform_text/case_and_search.hpp"
#include "publish/engine.hpp"
#include "publish/run.hpp"
#include "site/manifest.hpp"

namespace quillex::publish::engine {

std::expected<ConnectionTrial, PublishProblem> try_with(const std::string& folder,
                                                        const site::settings::SiteSettings& settings,
                                                        const std::optional<std::string>& secret,
                                                        std::shared_ptr<PublishObserver> observer,
                                                        std::chrono::milliseconds pause) {
  if (auto problem = settings_problem(settings, true)) return std::unexpected(std::move(*problem));
  Place place = place_of(settings, secret, folder);
  // A folder of nothing but whitespace counts as unnamed, so "  " on a server still asks for the
  // listing.
  const bool list = settings.destination == site::settings::SiteDestination::Server &&
                    platform_text::trim_whitespace(settings.server.folder).empty();
  auto publication = std::make_shared<Publication>(
      std::vector<site::files::SiteFile>(), std::map<std::string, Source>(), site::manifest::Manifest{},
      std::move(place), folder, std::move(observer), 4, pause);
  ConnectionTrial trial;
  try {
    // Started before connect, because its thread carries the observer's cancellation to the
    // signals while this one waits. It stands inside the try since starting a thread can throw
    // std::system_error.
    Watcher watcher(publication);
    auto opened = connect(*publication);
    if (!opened) return std::unexpected(std::move(opened.error()).problem());
    std::optional<Link> slot(std::move(*opened));
    auto found = read_manifest(*publication, slot);
    if (!found) return std::unexpected(std::move(found.error()).problem());
    if (found->bytes) {
      if (auto manifest = site::manifest::Manifest::read(*found->bytes)) {
        trial.site_generator = manifest->generator;
        trial.site_written_at = manifest->written_at;
      }
    }
    if (slot && list) {
      auto folders = slot->list();
      if (folders) trial.site_folders = std::move(*folders);
    }
    if (slot) Link::close(std::move(*slot));
  } catch (const std::system_error& refused) {
    return std::unexpected(PublishProblem{PublishProblem::Io{refused.what()}});
  }
  return trial;
}

}  // namespace quillex::publish::engine

namespace quillex::publish {

std::expected<ConnectionTrial, PublishProblem> try_site_connection(
    const std::string& folder, const site::settings::SiteSettings& settings,
    const std::optional<std::string>& secret, std::shared_ptr<PublishObserver> observer) {
  // With a base of one second, connect waits 1, 2 and 4 seconds between its four tries.
  return engine::try_with(folder, settings, secret, std::move(observer), std::chrono::seconds(1));
}

}  // namespace quillex::publish
