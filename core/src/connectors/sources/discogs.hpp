#pragma once

// Releases of recorded music in Discogs, found by title or by barcode with the user's personal access token,
// and read whole with their tracks. The records of a search are not whole: adding one reads the release
// again.

#include <string>
#include <string_view>
#include <vector>

#include "connectors/sources.hpp"

namespace quillex::connectors::sources::discogs {

class Discogs final : public Source {
 public:
  std::optional<web::SourceRequest> search(const Query& query, std::uint32_t page,
                                           const Ask& ask) const override;
  std::expected<FoundPage, WebTrouble> found(std::string_view body, const Query& query,
                                             const Ask& ask) const override;
  bool gives_whole() const override { return false; }
  std::optional<web::SourceRequest> detail(std::string_view id, const Ask& ask) const override;
  std::expected<record::Record, WebTrouble> record(std::string_view body, const Ask& ask) const override;
};

// The name without the number Discogs adds to tell homonyms apart: «Prince (2)» gives «Prince», while
// «Bob (Live)» and «Abba ()» stay as they are. Trimmed.
std::string without_number(std::string_view text);
// The tracks of a tracklist in order, the tracks of an index group in its place; each with its seconds when
// its "duration" reads as colon-separated whole numbers ("3:45", "1:02:03").
std::vector<record::Track> tracks(const json::Read& tracklist);

}  // namespace quillex::connectors::sources::discogs
