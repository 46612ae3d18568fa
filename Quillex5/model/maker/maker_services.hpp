#pragma once

// Where the maker's services are: the news feed, the usage count, the online guide, the contact page and the
// phone's scanner page with its relay. None of them exists outside this project, so each address is a
// setting, like the account service's "cloudURL" (a launch argument `-newsURL https://news.example` for one
// launch), and none is set by default: a feature without its address says so in its own words. An address
// is https:// with a host, or http:// to this computer alone (127.0.0.1, localhost, [::1]) for a local
// server, with no user, query or fragment (the feature puts its paths and queries after it); any other
// value is refused with a text that names the setting and the value.
//
//   const auto news = maker_services::address(*defaults, maker_services::news);
//   if (!news) say(news.error());   // "No news service configured.", or why the setting is refused

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "QuillexCore/platform/app_settings.hpp"

namespace quillex::app::maker_services {

struct Service {
  // The setting that holds the address.
  std::string_view key;
  // The text that says there is none.
  std::string_view none;
};

inline constexpr Service news{"newsURL", "blog.noService"};
inline constexpr Service usage{"usageURL", "usage.noService"};
inline constexpr Service guide{"guideURL", "menu.guideNoService"};
inline constexpr Service contact{"contactURL", "settings.contactNoService"};
inline constexpr Service scanner{"scannerURL", "web.phoneNoService"};

// Whether the program may call a service at the address: https:// with a host, or http:// to this computer;
// an optional port and path of plain address characters, nothing else.
bool usable(std::string_view address);

// The service's address from the settings, as it is written there; else the text of the interface that
// says the service has none (no setting, or an empty one), or why the setting's value is refused.
std::expected<std::string, std::string> address(const core_services::Preferences& defaults,
                                                const Service& service);

// The guide's page in the interface language: "<guide>/<language>/index.html" where the guide is written in
// that language (the languages of "domains.json"), else the guide's root; without a guide, what `address`
// says.
std::expected<std::string, std::string> guide_page(const core_services::Preferences& defaults,
                                                   std::string_view language);
// The languages the guide is written in, read once from the embedded "domains.json"; without them the
// application stops.
const std::vector<std::string>& guide_languages();

}  // namespace quillex::app::maker_services
