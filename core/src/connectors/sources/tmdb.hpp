#pragma once

// Films in TMDB, found by title with the user's key and read whole with their directors and cast. The
// records of a search are not whole: adding one reads the film again.

#include "connectors/sources.hpp"

namespace quillex::connectors::sources::tmdb {

class Tmdb final : public Source {
 public:
  std::optional<web::SourceRequest> search(const Query& query, std::uint32_t page,
                                           const Ask& ask) const override;
  std::expected<FoundPage, WebTrouble> found(std::string_view body, const Query& query,
                                             const Ask& ask) const override;
  bool gives_whole() const override { return false; }
  std::optional<web::SourceRequest> detail(std::string_view id, const Ask& ask) const override;
  std::expected<record::Record, WebTrouble> record(std::string_view body, const Ask& ask) const override;
};

// A GET of the path with the language and the key: a read-access token (61 bytes or more, holding a ".")
// as a bearer header, any other key as the "api_key" parameter. None without a key.
std::optional<web::SourceRequest> request(std::string_view path, const Ask& ask);

}  // namespace quillex::connectors::sources::tmdb
