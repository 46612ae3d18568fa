#include "connectors/sources.hpp"

#include "platform_text/characters.hpp"

namespace quillex::connectors::sources {

std::optional<std::string> Ask::badge(std::string_view kind) const {
  for (const record::WebBadge& badge : badges) {
    if (platform_text::equal(badge.kind, kind)) return badge.id;
  }
  return std::nullopt;
}

}  // namespace quillex::connectors::sources
