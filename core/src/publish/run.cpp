#include "publish/run.hpp"

#include <algorithm>
#include <system_error>

#include "platform_text/case_and_search.hpp"
#include "publish/engine.hpp"
#include "publish/trust.hpp"
#include "publish/written.hpp"
#include "site/manifest.hpp"

namespace quillex::publish::engine {

namespace {

std::string trimmed(std::string_view text) { return std::string(platform_text::trim_whitespace(text)); }

}  // namespace

std::optional<PublishProblem> settings_problem(const site::settings::SiteSettings& settings,
                                               bool connection_only) {
  using site::settings::SiteSettingsProblem;
  std::vector<SiteSettingsProblem> problems = connection_only
                                                  ? site::settings::trial_problems(settings)
                                                  : site::settings::site_settings_problems(settings);
  if (problems.empty()) return std::nullopt;
  return PublishProblem{PublishProblem::Settings{std::move(problems)}};
}

link::Place place_of(const site::settings::SiteSettings& settings, const std::optional<std::string>& secret,
                     const std::filesystem::path& site_folder) {
  if (settings.destination == site::settings::SiteDestination::Folder) {
    return {link::Place::Folder{settings.folder.value_or("")}};
  }
  const site::settings::SiteServer& server = settings.server;
  link::Place::Server place;
  place.transfer = server.transfer;
  place.host = trimmed(server.host);
  place.port = server.port.value_or(site::settings::site_default_port(server.transfer));
  place.user = trimmed(server.user);
  place.folder = trimmed(server.folder);
  place.authentication = server.authentication;
  place.key_file = server.key_file;
  place.secret = secret;
  const trust::Trusted trusted = trust::Trusted::read(site_folder);
  place.certificates = trusted.certificates_for(place.host, place.port);
  place.host_key = trusted.host_key(place.host, place.port);
  return {std::move(place)};
}

SiteCheck check_address(const std::optional<std::string>& address, PublicCheck* check,
                        std::string_view script, std::string_view now) {
  if (!check || !address) return {SiteCheck::Unchecked{}};
  const std::string given = trimmed(*address);
  if (given.empty()) return {SiteCheck::Unchecked{}};
  std::string_view base = given;
  while (base.ends_with('/')) base.remove_suffix(1);
  std::string stamp(now);
  std::erase(stamp, ':');
  const std::string read_at = std::string(base) + "/quillex-site.js?quillex=" + stamp;
  const std::optional<std::string> served = check->read(read_at);
  if (served && *served == script) return {SiteCheck::Online{given}};
  return {SiteCheck::NotShown{given}};
}

std::expected<PublishReport, PublishProblem> publish_with(const PublishRequest& request,
                                                          std::shared_ptr<PublishObserver> observer,
                                                          std::shared_ptr<PublicCheck> check, unsigned links,
                                                          std::chrono::milliseconds pause) {
  auto settings = site::settings::site_settings(request.folder, request.language);
  if (!settings) return std::unexpected(PublishProblem{PublishProblem::Folder{settings.error().message}});
  if (auto problem = settings_problem(*settings, false)) return std::unexpected(std::move(*problem));
  observer->progress({PublishStep::writing, 0, 0, 0, 0});
  auto written =
      write_site(request.base, request.images, request.strings, request.collection, request.today, *settings);
  if (!written) {
    std::string message = std::move(written.error().message);
    if (written.error().kind == WriteFailure::Kind::texts) {
      return std::unexpected(PublishProblem{PublishProblem::Folder{std::move(message)}});
    }
    return std::unexpected(PublishProblem{PublishProblem::Base{std::move(message)}});
  }
  if (observer->is_cancelled()) return std::unexpected(PublishProblem{PublishProblem::Cancelled{}});

  site::manifest::Manifest manifest =
      site::manifest::Manifest::of(written->site, request.generator, request.now);
  std::map<std::string, Source> sources;
  std::string script;
  for (std::size_t index = 0; index < written->site.files.size(); ++index) {
    const site::files::SiteFile& file = written->site.files[index];
    sources.insert_or_assign(file.path, Source{Source::Written{index}});
    if (file.path == "quillex-site.js" && script.empty()) script = file.bytes;
  }
  for (const site::files::SiteImage& image : written->site.images) {
    sources.insert_or_assign(image.path, Source{Source::Local{image.source}});
  }
  auto publication = std::make_shared<Publication>(
      std::move(written->site.files), std::move(sources), std::move(manifest),
      place_of(*settings, request.secret, request.folder), request.folder, observer, links, pause);

  Result<Outcome> outcome = std::unexpected(Failure::cancelled());
  try {
    Watcher watcher(publication);
    publication->begin(PublishStep::connecting, 0, 0);
    outcome = transfer(*publication, request.resend_all);
  } catch (const std::system_error& refused) {
    return std::unexpected(PublishProblem{PublishProblem::Io{refused.what()}});
  }
  if (!outcome) {
    (void)publication->settle_sent();
    {
      std::lock_guard held(publication->note_lock);
      (void)publication->note.write(publication->folder);
    }
    return std::unexpected(std::move(outcome.error()).problem());
  }

  publication->begin(PublishStep::checking, 0, 0);
  PublishReport report;
  report.check = check_address(settings->address, check.get(), script, request.now);
  report.lists = written->report.lists;
  report.cards = written->report.cards;
  report.images = written->report.images;
  report.cut = written->report.cut;
  report.missing_images = std::move(written->report.missing_images);
  {
    std::lock_guard held(publication->unreadable_lock);
    report.missing_images.insert(report.missing_images.end(), publication->unreadable.begin(),
                                 publication->unreadable.end());
  }
  report.sent_files = outcome->sent_files;
  report.resumed_files = outcome->resumed_files;
  report.sent_bytes = publication->sent_bytes;
  report.erased_files = publication->erased;
  report.left_to_erase = outcome->left_to_erase.size();
  return report;
}

}  // namespace quillex::publish::engine

namespace quillex::publish {

std::expected<PublishReport, PublishProblem> publish_site(const PublishRequest& request,
                                                          std::shared_ptr<PublishObserver> observer,
                                                          std::shared_ptr<PublicCheck> check) {
  return engine::publish_with(request, std::move(observer), std::move(check), 4, std::chrono::seconds(1));
}

}  // namespace quillex::publish
