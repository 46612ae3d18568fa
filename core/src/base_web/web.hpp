#pragma once

// The collection's side of adding cards from the web: what a chosen result would give a family's fields,
// what a family already holds (to mark results already in the collection), and the add itself, in one
// transaction that is one step of undo. The connectors own the sources, the pivot record and the mapping.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/collection_base.hpp"
#include "base/images.hpp"
#include "connectors/complement.hpp"
#include "connectors/trouble.hpp"
#include "connectors/web.hpp"
#include "services/services.hpp"

namespace quillex::base::web {

using connectors::complement::WebKey;
using connectors::web::WebTrouble;

struct WebChosen {
  std::string record;
  bool detailed = false;
  std::optional<std::string> searched;
};

struct WebShown {
  std::string field_id;
  std::string text;
  std::vector<std::string> sources;
  bool operator==(const WebShown&) const = default;
};

struct WebImageShown {
  std::string field_id;
  std::string url;
  std::vector<std::string> sources;
  bool operator==(const WebImageShown&) const = default;
};

struct WebNotTaken {
  std::string key;
  std::optional<std::string> role;
  std::optional<std::string> value;
  bool operator==(const WebNotTaken&) const = default;
};

struct WebPreview {
  std::vector<WebShown> values;
  std::vector<WebImageShown> images;
  std::vector<WebNotTaken> not_taken;
};

struct WebFailed {
  std::uint32_t index = 0;
  WebTrouble trouble;
  bool operator==(const WebFailed&) const = default;
};

struct WebAdded {
  std::vector<std::string> cards;
  std::vector<WebFailed> failed;
  std::vector<std::uint32_t> without_image;
  std::optional<writes::UndoStep> undo;
  bool cancelled = false;
};

struct WebKnown {
  std::vector<std::string> codes;
  std::vector<std::string> sources;
};

// What the record would give the family's fields; nothing is written. `Refused` "not a record of the pivot
// format" for a record that does not read.
BaseResult<WebPreview> web_preview(CollectionBase& base, std::string_view record, std::string_view family,
                                   std::optional<std::string_view> searched);

// The EAN-13 codes of the family's cards out of the trash and the "source/id" of where they came from.
BaseResult<WebKnown> web_known(CollectionBase& base, std::string_view family);

struct WebAddArguments {
  const std::vector<WebChosen>& chosen;
  std::string_view family;
  std::optional<std::string_view> simple_list;
  const std::vector<WebKey>& keys;
  std::string_view language;
  boundary::WebTransport& transport;
  const images::CollectionImages& images;
  boundary::WebAddObserver& observer;
  std::string_view at;
  std::string_view by;
};

// The chosen records added as cards, waiting between requests with `pause`.
BaseResult<WebAdded> add_from_web(CollectionBase& base, const WebAddArguments& arguments,
                                  connectors::web::Pause& pause);
// `add_from_web` sleeping the calling thread between requests.
BaseResult<WebAdded> web_add(CollectionBase& base, const WebAddArguments& arguments);

}  // namespace quillex::base::web
