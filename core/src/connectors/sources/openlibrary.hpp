#pragma once

// Books in Open Library: by title through its search service, by ISBN through its books service. Its
// records are whole and it needs no key.

#include "connectors/sources.hpp"

namespace quillex::connectors::sources::openlibrary {

class OpenLibrary final : public Source {
 public:
  std::optional<web::SourceRequest> search(const Query& query, std::uint32_t page,
                                           const Ask& ask) const override;
  std::expected<FoundPage, WebTrouble> found(std::string_view body, const Query& query,
                                             const Ask& ask) const override;
};

// The record of a book of the books service's answer with its thumbnail; nothing without title.
std::optional<std::pair<record::Record, std::optional<std::string>>> book(const json::Read& value,
                                                                          std::string_view category);

}  // namespace quillex::connectors::sources::openlibrary
