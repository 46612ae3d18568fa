#pragma once

// Magic: The Gathering cards in Scryfall, found by name, every printing apart, the newest first. No key;
// records are whole.

#include "connectors/sources.hpp"

namespace quillex::connectors::sources::scryfall {

class Scryfall final : public Source {
 public:
  std::optional<web::SourceRequest> search(const Query& query, std::uint32_t page,
                                           const Ask& ask) const override;
  std::expected<FoundPage, WebTrouble> found(std::string_view body, const Query& query,
                                             const Ask& ask) const override;
};

}  // namespace quillex::connectors::sources::scryfall
