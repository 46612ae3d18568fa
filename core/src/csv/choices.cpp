/*
 * Stores choices as packed text, either for walking through in order or for finding one again by
 * its canonical form. `ChoiceSet` collects them with an index beside the texts, and `list` repacks
 * them into a `ChoiceList`, whose iterator reads back the length prefixes that `push_back` writes.
 */
#include "csv/choices.hpp"

#include <limits>

#include "foundation/fatal.hpp"
#include "platform_text/normalization.hpp"

namespace quillex::csv::import {

namespace {

using Canonical = platform_text::Canonical;

}  // namespace

// Must not be called at the end, where there is no length byte to read.
std::pair<std::size_t, std::size_t> ChoiceList::const_iterator::entry() const {
  // The length in seven bits a byte, the lowest first, each byte but the last with its high bit set.
  std::size_t length = 0, at = at_;
  for (unsigned shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>((*bytes_)[at++]);
    length |= static_cast<std::size_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) break;
  }
  return {length, at};
}

std::string_view ChoiceList::const_iterator::operator*() const {
  const auto [length, text] = entry();
  return std::string_view(*bytes_).substr(text, length);
}

ChoiceList::const_iterator& ChoiceList::const_iterator::operator++() {
  const auto [length, text] = entry();
  // After the last choice this is the buffer's size, which is what `end` holds.
  at_ = text + length;
  return *this;
}

void ChoiceList::push_back(std::string_view choice) {
  // A length of 300 is written as the bytes 0xAC 0x02: its low seven bits, 44, with the high bit
  // set, then 2. An empty choice still takes one byte, so it counts as an entry.
  for (std::size_t length = choice.size();; length >>= 7) {
    const auto low = static_cast<char>(length & 0x7F);
    if (length < 0x80) {
      bytes_.push_back(low);
      break;
    }
    bytes_.push_back(static_cast<char>(low | 0x80));
  }
  bytes_.append(choice);
}

std::string_view ChoiceSet::at(std::uint32_t position) const {
  // With "Roman" and "Krimi" the ends are 5 and 10, so position 1 is the bytes from 5 up to 10.
  const std::size_t begin = position == 0 ? 0 : ends_[position - 1];
  return std::string_view(texts_).substr(begin, ends_[position] - begin);
}

bool ChoiceSet::insert(std::string_view choice) {
  platform_text::FormText form = Canonical::of(choice);
  const std::uint64_t hash = index_.hash(form.view());
  if (index_.find(form.view(), hash, form_at())) return false;
  // The ends are kept in 32 bits; a larger buffer would wrap them and mix up the texts.
  if (texts_.size() + choice.size() > std::numeric_limits<std::uint32_t>::max())
    fatal("csv: choices of more than 4 GiB");
  const auto position = static_cast<std::uint32_t>(ends_.size());
  index_.insert(hash, position);
  // The text stays as given; its form is kept beside it only when the two differ, for `form_at` to
  // compare with.
  if (form.view() != choice) forms_.emplace(position, std::move(form).to_string());
  texts_.append(choice);
  ends_.push_back(static_cast<std::uint32_t>(texts_.size()));
  return true;
}

bool ChoiceSet::contains(std::string_view choice) const {
  const platform_text::FormText form = Canonical::of(choice);
  return index_.find(form.view(), index_.hash(form.view()), form_at()).has_value();
}

ChoiceList ChoiceSet::list() && {
  // The index goes before the list is made: at the end of a file of a new choice on every row, both at once
  // were the reading's highest memory.
  index_ = {};
  forms_ = {};
  ChoiceList list;
  std::size_t bytes = texts_.size();
  // Counts the length bytes beyond the first of each choice, so that the list is reserved once at
  // its exact size: a choice of 300 bytes adds one here.
  for (std::uint32_t position = 0; position < ends_.size(); ++position)
    for (std::size_t length = at(position).size(); length >= 0x80; length >>= 7) ++bytes;
  list.reserve(bytes + ends_.size());
  for (std::uint32_t position = 0; position < ends_.size(); ++position) list.push_back(at(position));
  *this = ChoiceSet();
  return list;
}

}  // namespace quillex::csv::import
