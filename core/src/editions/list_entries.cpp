/*
 * Cleans the pieces of a stored list into its entries, unescaped, trimmed and without repeats, in
 * the order of first appearance.
 */
#include "editions/list_entries.hpp"

#include "platform_text/case_and_search.hpp"
#include "platform_text/keyed.hpp"

namespace quillex::import {

std::vector<std::string> list_entries(std::span<const std::string_view> pieces) {
  platform_text::KeyedSet<platform_text::Canonical> given;
  std::vector<std::string> entries;
  for (std::string_view piece : pieces) {
    const std::string unescaped = platform_text::ns_replacing(piece, "&#59", ";");
    const std::string_view entry = platform_text::trim_whitespace(unescaped);
    // insert comes last and answers false for an entry already given, so " a", "null", "a" leaves
    // only "a".
    if (entry.empty() || entry == "null" || !given.insert(entry)) continue;
    entries.emplace_back(entry);
  }
  return entries;
}

}  // namespace quillex::import
