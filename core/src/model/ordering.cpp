/*
 * Turns texts into keys whose plain byte order is the wanted order: a text is folded, then its
 * short digit runs are widened with zeros so that numbers sort by size. Dates with a leading minus
 * get a rewritten year instead of folding. compare() builds such keys itself, sorted_positions()
 * takes finished ones, and SearchText uses the folding alone.
 */
#include "model/ordering.hpp"

#include <array>

#include "model/folding.hpp"

namespace quillex::model::ordering {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "-YYYY-MM-DD" (ASCII digits).
bool is_negative_date(std::string_view text) {
  if (text.size() != 11 || text[0] != '-' || text[5] != '-' || text[8] != '-') return false;
  for (const std::size_t i : {1, 2, 3, 4, 6, 7, 9, 10}) {
    if (!is_digit(text[i])) return false;
  }
  return true;
}

// Pads every run of fewer than kDigitWidth ASCII digits of out[from…] to kDigitWidth digits, in place.
void pad_digit_runs(std::string& out, std::size_t from) {
  // The zeros are counted first so that the text grows once. Filling from the back keeps `write`
  // from passing `read`, so no character is overwritten before it is moved. With a width of 4,
  // a7b12 would become a0007b0012.
  std::size_t extra = 0;
  for (std::size_t i = from; i < out.size();) {
    if (!is_digit(out[i])) {
      ++i;
      continue;
    }
    const std::size_t begin = i;
    while (i < out.size() && is_digit(out[i])) ++i;
    if (i - begin < kDigitWidth) extra += kDigitWidth - (i - begin);
  }
  if (extra == 0) return;
  std::size_t read = out.size();
  out.resize(out.size() + extra);
  std::size_t write = out.size();
  while (read > from) {
    if (!is_digit(out[read - 1])) {
      out[--write] = out[--read];
      continue;
    }
    std::size_t begin = read;
    while (begin > from && is_digit(out[begin - 1])) --begin;
    const std::size_t length = read - begin;
    for (std::size_t k = 0; k < length; ++k) out[--write] = out[--read];
    for (std::size_t k = length; k < kDigitWidth; ++k) out[--write] = '0';
  }
}

// Appends the date's key: its year rewritten so that older years sort first.
void negative_date_into(std::string_view text, std::string& out) {
  const int year = (text[1] - '0') * 1000 + (text[2] - '0') * 100 + (text[3] - '0') * 10 + (text[4] - '0');
  // Year 44 gives 9955 and year 100 gives 9899, so the older one sorts first; the result stays
  // within 0 to 9999 and fits four digits.
  const int older_first = 9999 - year;
  std::array<char, 11> rewritten{};
  rewritten[0] = '-';
  rewritten[1] = static_cast<char>('0' + older_first / 1000);
  rewritten[2] = static_cast<char>('0' + older_first / 100 % 10);
  rewritten[3] = static_cast<char>('0' + older_first / 10 % 10);
  rewritten[4] = static_cast<char>('0' + older_first % 10);
  for (std::size_t i = 5; i < 11; ++i) rewritten[i] = text[i];
  out.append(rewritten.data(), rewritten.size());
}

}  // namespace

void key_into(std::string_view text, std::string& out) {
  const std::size_t from = out.size();
  if (is_negative_date(text)) {
    negative_date_into(text, out);
  } else {
    folding::fold_into(text, out);
  }
  pad_digit_runs(out, from);
}

// `folded` must be the fold of `text`, or the key differs from key_into()'s; `text` is still
// needed to recognise a date.
void key_of_folded_into(std::string_view text, std::string_view folded, std::string& out) {
  const std::size_t from = out.size();
  if (is_negative_date(text)) {
    negative_date_into(text, out);
  } else {
    out.append(folded);
  }
  pad_digit_runs(out, from);
}

std::string key(std::string_view text) {
  std::string out;
  key_into(text, out);
  return out;
}

std::strong_ordering compare(std::string_view a, std::string_view b) {
  // Different texts can share a key, as 7 and 07 do once padded; their bytes then decide, so only
  // identical texts compare equal.
  if (const auto by_key = key(a) <=> key(b); by_key != 0) return by_key;
  return a <=> b;
}

std::vector<std::uint32_t> sorted_positions(const std::vector<std::string>& keys, bool ascending) {
  std::vector<std::uint32_t> order(keys.size());
  std::iota(order.begin(), order.end(), 0u);
  if (ascending) {
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t i, std::uint32_t j) { return keys[i] < keys[j]; });
  } else {
    // Swapping the operands, rather than reversing an ascending result, keeps equal keys in their
    // original order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t i, std::uint32_t j) { return keys[j] < keys[i]; });
  }
  return order;
}

SearchText::SearchText(std::string_view text) : folded_(folding::fold(text)) {}

// The word is searched as given, so the caller has to fold it first.
bool SearchText::contains(std::string_view word) const {
  return word.empty() || folded_.find(word) != std::string::npos;
}

}  // namespace quillex::model::ordering
