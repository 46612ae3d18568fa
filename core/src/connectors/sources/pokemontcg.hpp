#pragma once

// Pokémon trading cards in the Pokémon TCG API, found by name, newest sets first. The user's key is
// optional; records are whole.

#include "connectors/sources.hpp"

namespace quillex::connectors::sources::pokemontcg {

class PokemonTcg final : public Source {
 public:
  std::optional<web::SourceRequest> search(const Query& query, std::uint32_t page,
                                           const Ask& ask) const override;
  std::expected<FoundPage, WebTrouble> found(std::string_view body, const Query& query,
                                             const Ask& ask) const override;
};

}  // namespace quillex::connectors::sources::pokemontcg
