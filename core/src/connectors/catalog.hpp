#pragma once

// The catalogue of outside sources: which services can be searched, for which categories of families,
// whether each needs the user's key or account, how the application presents it, and how often the core may
// send a request to each host. One embedded document ("app/connectors.json"), read once at first use
// together with the role catalogue, so that mapping records to fields finds everything in one value.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "connectors/mapping.hpp"
#include "model/roles.hpp"

namespace quillex::connectors::catalog {

enum class WebKeyNeed { None, Optional, Required };

struct WebKeyStep {
  std::string text;
  std::optional<std::string> link;
  std::optional<std::string> url;
  bool operator==(const WebKeyStep&) const = default;
};

// A source as the application lists it.
struct WebSource {
  std::string id;
  std::string name;
  std::vector<std::string> categories;
  bool by_code = false;
  WebKeyNeed key = WebKeyNeed::None;
  std::optional<std::string> key_page;
  bool account = false;
  bool on_by_default = true;
  bool enabled = false;
  std::string mention;
  std::optional<std::string> about;
  std::optional<std::string> site;
  std::vector<std::string> badges;
  std::optional<std::string> key_label;
  std::vector<WebKeyStep> key_steps;
  bool operator==(const WebSource&) const = default;
};

// The user's choice for one source, kept by the application.
struct WebSourceChoice {
  std::string source;
  bool enabled = false;
};

using Localised = model::roles::LanguageTexts;

// The localised parts of one source.
struct Texts {
  struct Step {
    Localised text;
    Localised link;
    std::optional<std::string> url;
  };
  Localised mention;
  Localised about;
  Localised key_label;
  std::vector<Step> key_steps;
};

struct Catalog {
  mapping::DataRoles data_roles;
  // The roles read in French, then the import roles.
  std::vector<model::roles::Role> roles;
  std::vector<std::pair<WebSource, Texts>> sources;
  std::map<std::string, std::uint64_t, std::less<>> hosts;
  std::uint64_t default_interval = 0;

  static std::optional<Catalog> decode(std::string_view connectors, std::string_view roles);

  // The sources of the category (all of them without one), texts in the language, `enabled` by default.
  std::vector<WebSource> sources_of(std::optional<std::string_view> category,
                                    std::string_view language) const;
  // The source of that id with its French texts.
  std::optional<WebSource> source(std::string_view id) const;
};

// The process-wide catalogue, made from the embedded documents at first use.
const Catalog& catalog();

// The shortest interval between two requests to the host (exact bytes), in milliseconds.
std::uint64_t interval(std::string_view host);

std::vector<WebSource> web_sources(std::optional<std::string_view> category, std::string_view language);
// The sources in the user's order and choices; every source of the category is returned.
std::vector<WebSource> web_sources_arranged(std::optional<std::string_view> category,
                                            std::string_view language, const std::vector<std::string>& order,
                                            const std::vector<WebSourceChoice>& choices);
std::vector<std::string> web_categories();
// How every request to a source names its sender.
const std::string& web_user_agent();

}  // namespace quillex::connectors::catalog
