/*
 * Looks up fixed English texts by dotted key, fills their named placeholders and groups the digits
 * of whole numbers. Filling starts from the plain lookup, so an unknown key passes through both as
 * its own text.
 */
#include "model/app_model_texts.hpp"

#include <map>

namespace quillex::app::texts {
namespace {

// Built once, at the first call. The views point at string literals, which live as long as the
// program.
const std::map<std::string_view, std::string_view>& table() {
  static const std::map<std::string_view, std::string_view> texts = {
      {"card.edit", "Edit"},
      {"card.openInPanel", "Open in a panel"},
      {"collection.createFailed", "The collection could not be created: {error}"},
      {"collection.noFamily", "This collection has no families yet."},
      {"collection.openFailed", "The collection won't open: {error}"},
      {"columns.created", "Created"},
      {"common.done", "Done"},
      {"family.column", "Family"},
      {"family.readFailed", "The family can't be read back: {error}"},
      {"multi.editChosen", "Edit the cards ({count})…"},
      {"sidebar.allCards", "All cards"},
      {"status.created", "“{name}” created in {duration}"},
      {"status.creating", "Creating “{name}”…"},
      {"status.creatingCards", "Creating the cards ({count})…"},
      {"status.filtered", "{count} of {total}, in {duration}"},
      {"status.opening", "Opening…"},
      {"status.read", "{title}: {count}, in {duration}"},
      {"status.reading", "Reading…"},
      {"status.saveFailed", "Not saved: {error}"},
      {"trash.name", "Trash"},
  };
  return texts;
}

}  // namespace

std::string text(std::string_view key) {
  const auto found = table().find(key);
  return std::string(found == table().end() ? key : found->second);
}

std::string filled(std::string_view key,
                   std::initializer_list<std::pair<std::string_view, std::string>> values) {
  std::string out = text(key);
  for (const auto& [name, value] : values) {
    const std::string placeholder = "{" + std::string(name) + "}";
    // Replaces the first occurrence only; a name the text doesn't hold is skipped. "Edit the cards
    // ({count})…" with count "3" gives "Edit the cards (3)…".
    if (const auto at = out.find(placeholder); at != std::string::npos)
      out.replace(at, placeholder.size(), value);
  }
  return out;
}

std::string whole_number(std::int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  // Goes from right to left, so an insertion doesn't shift the places still to come. 1234567 has 7
  // digits: commas go in at 4 and 1, giving "1,234,567". Three digits start at 0 and get none. The
  // sign is added afterwards, so it is never counted as a digit.
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
  return n < 0 ? "-" + digits : digits;
}

}  // namespace quillex::app::texts
