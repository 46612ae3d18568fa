/*
 * Text and number lead to each other through one list of entries: a hash index gives a text's
 * position in it, and a table by number, or a map for outlying numbers, gives a number's. These
 * two hold the position plus one, so that zero can mean none.
 */
#include "store/number_map.hpp"

namespace quillex::store {

std::optional<std::int64_t> NumberMap::number(std::string_view text) const {
  const auto at = index_.find(text, index_.hash(text), [this](std::uint32_t p) { return entries_[p].text; });
  if (!at) return std::nullopt;
  return entries_[*at].number;
}

std::optional<std::string_view> NumberMap::text(std::int64_t number) const {
  std::uint32_t at = kEmpty;
  if (number >= 0 && static_cast<std::uint64_t>(number) < dense_.size())
    at = dense_[static_cast<std::size_t>(number)];
  // A number entered while few texts were known stays in the map even after the table grows past
  // it. As the first entry, 5000 is not below 4 * 1 + 4096, so it is found here later.
  if (at == kEmpty && !sparse_.empty()) {
    if (auto found = sparse_.find(number); found != sparse_.end()) at = found->second;
  }
  if (at == kEmpty) return std::nullopt;
  return entries_[at - 1].text;
}

void NumberMap::reserve(std::size_t highest) {
  entries_.reserve(highest);
  index_.reserve(highest);
  dense_.reserve(highest + 1);
}

void NumberMap::insert(std::string_view text, std::int64_t number, std::uint64_t hashed) {
  std::uint32_t at;
  if (const auto found = index_.find(text, hashed, [this](std::uint32_t p) { return entries_[p].text; })) {
    entries_[*found].number = number;
    at = *found + 1;
  } else {
    index_.insert(hashed, entries_.size());
    entries_.push_back(Entry{texts_.keep(text), number});
    at = static_cast<std::uint32_t>(entries_.size());
  }
  if (number >= 0 && within_dense_numbers(static_cast<std::uint64_t>(number), entries_.size())) {
    const auto n = static_cast<std::size_t>(number);
    if (n >= dense_.size()) dense_.resize(n + 1, kEmpty);
    dense_[n] = at;
  } else {
    sparse_.insert_or_assign(number, at);
  }
}

}  // namespace quillex::store
