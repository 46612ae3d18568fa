#pragma once

// French-language comics in BDGest, the database behind the Bedetheque site, reached with the user's
// BDGest Online account. Every request is one stateless JSON-RPC call of a tool of its MCP endpoint, with
// the account's bearer token. Albums are found by title (within an author or a series) or by barcode, and
// come whole; authors and series are offered as badges.

#include <string>
#include <string_view>

#include "connectors/sources.hpp"

namespace quillex::connectors::sources::bdgest {

class Bdgest final : public Source {
 public:
  std::optional<web::SourceRequest> search(const Query& query, std::uint32_t page,
                                           const Ask& ask) const override;
  std::expected<FoundPage, WebTrouble> found(std::string_view body, const Query& query,
                                             const Ask& ask) const override;
  std::optional<web::SourceRequest> badges(std::string_view kind, std::string_view text, std::uint32_t page,
                                           const Ask& ask) const override;
  std::expected<BadgesFound, WebTrouble> badges_found(std::string_view kind, std::string_view body,
                                                      const Ask& ask) const override;
  std::optional<account::AccountServer> account_server() const override;
};

// A name as BDGest writes it turned around: «Goscinny, René» gives «René Goscinny».
std::string person_name(std::string_view name);
// A country written in capitals as a title: «ÉTATS-UNIS D'AMÉRIQUE» gives «États-Unis d'Amérique».
std::string country_name(std::string_view country);

}  // namespace quillex::connectors::sources::bdgest
