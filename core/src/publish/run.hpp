#pragma once

// One publication from end to end, on the calling thread: the site settings read and checked, the site
// written in memory, the destination derived, the transfer run (its workers and watcher on threads of their
// own, all ended before it returns), the address read back, the report.

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "publish/link.hpp"
#include "publish/records.hpp"

namespace quillex::publish::engine {

std::expected<PublishReport, PublishProblem> publish_with(const PublishRequest& request,
                                                          std::shared_ptr<PublishObserver> observer,
                                                          std::shared_ptr<PublicCheck> check, unsigned links,
                                                          std::chrono::milliseconds pause);

// `Settings` with what keeps the settings from being used; with `connection_only`, only what keeps a
// connection from being made.
std::optional<PublishProblem> settings_problem(const site::settings::SiteSettings& settings,
                                               bool connection_only);
// The destination of the settings, with what the user trusts in the site folder.
link::Place place_of(const site::settings::SiteSettings& settings, const std::optional<std::string>& secret,
                     const std::filesystem::path& site_folder);
// Reads "<address>/quillex-site.js?quillex=<now without colons>" and compares it with the script sent.
SiteCheck check_address(const std::optional<std::string>& address, PublicCheck* check,
                        std::string_view script, std::string_view now);

}  // namespace quillex::publish::engine

namespace quillex::publish {

// What `publish_site` takes of the transfer: four links, a pause of 1 s between tries.
std::expected<PublishReport, PublishProblem> publish_site(const PublishRequest& request,
                                                          std::shared_ptr<PublishObserver> observer,
                                                          std::shared_ptr<PublicCheck> check);

}  // namespace quillex::publish
