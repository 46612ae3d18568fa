/*
 * Reads, saves, defaults and checks a site's settings on behalf of callers that use the wire
 * types. Incoming settings are lifted into the core's structure, the settings module does the
 * work, and its answer or problem is lowered again. The conversions take their argument by value
 * and move its texts and lists out. They sit in a named namespace because the publication code
 * calls them too.
 */
#include "boundary/bodies/site_crossing.hpp"
#include "boundary/generated/bodies.hpp"
#include "boundary/service_values.hpp"

namespace quillex::boundary::bodies {

namespace settings = site::settings;

using service_values::shifted_down;
using service_values::shifted_up;

namespace site_crossing {

// Most fields are assigned by name, so their order does not matter. A setting added to both sides
// must be added here and in the opposite conversion, or its value is lost when crossing.
settings::SiteSettings lifted(wire::SiteSettings given) {
  settings::SiteSettings settings;
  settings.destination = shifted_down<settings::SiteDestination>(given.destination);
  settings.folder = std::move(given.folder);
  // The server alone is filled by position and must follow the field order of the core's
  // structure.
  settings.server = {shifted_down<settings::SiteTransfer>(given.server.transfer),
                     std::move(given.server.host),
                     given.server.port,
                     std::move(given.server.user),
                     shifted_down<settings::SiteAuthentication>(given.server.authentication),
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

wire::SiteSettings lowered(settings::SiteSettings settings) {
  // A reference to the parameter's own server, so its texts are moved out and not copied.
  settings::SiteServer& server = settings.server;
  return {shifted_up<wire::SiteDestination>(settings.destination),
          std::move(settings.folder),
          {shifted_up<wire::SiteTransfer>(server.transfer), std::move(server.host), server.port,
           std::move(server.user), shifted_up<wire::SiteAuthentication>(server.authentication),
           std::move(server.key_file), std::move(server.folder)},
          std::move(settings.address),
          settings.everything,
          std::move(settings.lists),
          std::move(settings.excluded),
          std::move(settings.included),
          std::move(settings.language),
          settings.indexable};
}

// Unreadable is matched by name and every other kind becomes Io.
wire::SiteProblem lowered(settings::SiteProblem problem) {
  const auto kind = problem.kind == settings::SiteProblem::Kind::Unreadable
                        ? wire::SiteProblem::Kind::Unreadable
                        : wire::SiteProblem::Kind::Io;
  return {kind, std::move(problem.message)};
}

}  // namespace site_crossing

std::expected<SiteSettings, wire::SiteProblem> site_settings(std::string folder, std::string language) {
  auto read = settings::site_settings(folder, language);
  if (!read) return std::unexpected(site_crossing::lowered(std::move(read.error())));
  return site_crossing::lowered(std::move(*read));
}

// Success carries no value. The settings are not checked here before saving:
// site_settings_problems is a separate call.
std::expected<void, wire::SiteProblem> save_site_settings(std::string folder, SiteSettings given) {
  auto saved = settings::save_site_settings(folder, site_crossing::lifted(std::move(given)));
  if (!saved) return std::unexpected(site_crossing::lowered(std::move(saved.error())));
  return {};
}

SiteSettings site_default_settings(std::string language) {
  return site_crossing::lowered(settings::default_settings(language));
}

// Gives one entry for each problem the core lists, in the same order. An empty list means that the
// core listed none.
std::vector<wire::SiteSettingsProblem> site_settings_problems(SiteSettings given) {
  std::vector<wire::SiteSettingsProblem> out;
  for (const settings::SiteSettingsProblem problem :
       settings::site_settings_problems(site_crossing::lifted(std::move(given)))) {
    out.push_back(shifted_up<wire::SiteSettingsProblem>(problem));
  }
  return out;
}

bool site_field_private_by_default(std::optional<std::string> role, std::string type_name) {
  return settings::site_field_private_by_default(role, type_name);
}

std::vector<std::string> site_languages() {
  // Two iterators in braces select the range constructor, which makes an owned string from each
  // entry.
  return {settings::SITE_LANGUAGES.begin(), settings::SITE_LANGUAGES.end()};
}

std::uint16_t site_default_port(SiteTransfer transfer) {
  return settings::site_default_port(shifted_down<settings::SiteTransfer>(transfer));
}

}  // namespace quillex::boundary::bodies
