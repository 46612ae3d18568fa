#pragma once

// The connection trial of the site sheet: connect as a publication's first link does, with its questions of
// trust, read the manifest of a site already there, and list the usual site folders when the settings name
// none. Nothing is written at the destination.

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "publish/records.hpp"

namespace quillex::publish::engine {

std::expected<ConnectionTrial, PublishProblem> try_with(const std::string& folder,
                                                        const site::settings::SiteSettings& settings,
                                                        const std::optional<std::string>& secret,
                                                        std::shared_ptr<PublishObserver> observer,
                                                        std::chrono::milliseconds pause);

}  // namespace quillex::publish::engine

namespace quillex::publish {

std::expected<ConnectionTrial, PublishProblem> try_site_connection(
    const std::string& folder, const site::settings::SiteSettings& settings,
    const std::optional<std::string>& secret, std::shared_ptr<PublishObserver> observer);

}  // namespace quillex::publish
