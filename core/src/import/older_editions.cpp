/*
 * Splits a listed file's name at its slashes and accepts it as a card's file only when all four
 * parts pass their checks.
 */
#include "import/older_editions.hpp"

#include <charconv>

#include "import/names.hpp"
#include "platform_text/normalization.hpp"

namespace quillex::import::older_editions {

std::optional<CardFile> attached_file(const ListedFile& file, std::string_view folder) {
  std::vector<std::string_view> parts;
  std::string_view rest = file.name;
  // Empty parts are kept, so "a//7/x" has four parts and is then refused by safe_component.
  for (std::size_t slash; (slash = rest.find('/')) != std::string_view::npos; rest.remove_prefix(slash + 1)) {
    parts.push_back(rest.substr(0, slash));
  }
  parts.push_back(rest);
  if (parts.size() != 4 || platform_text::nfc(parts[0]) != platform_text::nfc(folder)) return std::nullopt;
  for (std::string_view part : parts) {
    if (!safe_component(part)) return std::nullopt;
  }
  std::uint64_t card = 0;
  const std::string_view number = parts[2];
  // An empty number was already refused above, so this leaves digits only.
  if (number.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), card);
  // A number beyond 64 bits is refused here, while "007" reads as card 7.
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return CardFile{file, std::string(parts[1]), card, std::string(parts[3])};
}

}  // namespace quillex::import::older_editions
