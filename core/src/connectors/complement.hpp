#pragma once

// Which results another source completes: a film of the BnF without image, by TMDB when the user ticked it
// and gave its key. This tells it without any request, so that the sheet shows a waiting line only then.

#include <optional>
#include <string>
#include <vector>

#include "connectors/record.hpp"
#include "connectors/search.hpp"

namespace quillex::connectors::complement {

struct WebKey {
  std::string source;
  std::string key;
  bool operator==(const WebKey&) const = default;
};

struct WebComplementAsk {
  search::WebHit hit;
  std::vector<std::string> sources;
  std::vector<WebKey> keys;
  std::string language;
};

// The record to complete and the trimmed key of the completing source; none when the result is skipped.
struct Completable {
  record::Record record;
  std::string key;
};
std::optional<Completable> completable(const WebComplementAsk& ask);

// "tmdb" when the result gets completed, without any request.
std::optional<std::string> web_complement_by(const WebComplementAsk& ask);

}  // namespace quillex::connectors::complement
