/*
 * Turns the entries of cards into columns of facts, one slot per position. `of` sizes the columns
 * and passes each present entry to `set`, which converts it by the rule of its measure; `copy`
 * carries over a fact already converted in another table. Columns name texts by their index in
 * `texts_`, so a number has meaning just within the table that gave it, and `copy` needs the
 * translation that `keep_texts` makes. Loans and lists of texts lie in shared arrays that grow at
 * the end.
 */
#include "model/statistics_facts.hpp"

#include <cmath>

#include "json/reader.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/numbers.hpp"

namespace quillex::model::statistics {

namespace {

// Numbers above this are no place in a series.
constexpr double kLargestNumber = 1'000'000;

std::optional<double> number_of(const Entry& entry) {
  return conversion::number(entry.content, entry.field_type);
}

bool is_wish(const Entry& entry) {
  const json::Value* value = entry.content.as_value();
  return value && json::same(*value, json::Value(true));
}

// A card's place in its series: a whole number from 1 to 1,000,000.
std::optional<std::int64_t> place_of(const Entry& entry) {
  const auto number = number_of(entry);
  // NaN slips through both range tests, as its comparisons are false, and is stopped by the last
  // one, since it equals nothing. There 2.5 fails too, as it rounds to 3.
  if (!number || *number < 1.0 || *number > kLargestNumber || *number != std::round(*number))
    return std::nullopt;
  return static_cast<std::int64_t>(*number);
}

// A card's year: from a day, else from a whole number within 64 bits.
std::optional<std::int64_t> year_of(const Entry& entry) {
  if (auto date = day(&entry)) return platform_text::parse_i64(platform_text::prefix(*date, 4));
  const auto number = number_of(entry);
  // The upper bound is strict because 2^63 is one more than the largest 64-bit integer, while
  // -2^63 itself fits. Casting a double outside that range would be undefined.
  if (!number || *number != std::trunc(*number) || *number < -0x1p63 || *number >= 0x1p63)
    return std::nullopt;
  return static_cast<std::int64_t>(*number);
}

// A card lent out: its loan is an object whose borrower is a text not empty once trimmed.
std::optional<LoanFacts> loan_of(const Entry& entry) {
  const json::Value* loan = entry.content.as_value();
  if (loan == nullptr || !loan->is_object()) return std::nullopt;
  const json::Value* borrower = json::field(*loan, "borrower");
  const std::string* name = borrower ? borrower->as_string() : nullptr;
  if (name == nullptr) return std::nullopt;
  const std::string_view trimmed = platform_text::trim_whitespace(*name);
  if (trimmed.empty()) return std::nullopt;
  LoanFacts out{std::string(trimmed), std::nullopt, std::nullopt};
  if (const json::Value* since = json::field(*loan, "loanDate"); since && since->as_string())
    out.since = *since->as_string();
  if (const json::Value* due = json::field(*loan, "returnDate"); due && due->as_string())
    out.due = *due->as_string();
  return out;
}

}  // namespace

// kNone is spelled out for the columns of numbers because 0 names the first text or loan kept. The
// other columns start as nullopt or false.
Facts::Facts(std::size_t size)
    : title(size, kNone),
      series(size, kNone),
      place(size),
      year(size),
      price(size),
      value(size),
      day(size, kNone),
      wish(size),
      loan(size, kNone) {
  people.runs_.resize(size);
  split.runs_.resize(size);
}

Facts Facts::of(const Input& input) {
  Facts facts(input.cards.size());
  for (const auto& [measure, entries] : input.values) {
    for (std::size_t i = 0; i < entries.size() && i < facts.size(); ++i) {
      if (entries[i]) facts.set(measure, i, *entries[i]);
    }
  }
  return facts;
}

// Grows one column and leaves the rest, so columns may differ in length afterwards; `size` reads
// the day column and follows PurchaseDate alone.
std::size_t Facts::add(Measure measure) {
  const auto added = [](auto& facts, auto none) {
    facts.push_back(none);
    return facts.size() - 1;
  };
  switch (measure) {
    case Measure::Title:
      return added(title, kNone);
    case Measure::Series:
      return added(series, kNone);
    case Measure::Number:
      return added(place, std::nullopt);
    case Measure::Year:
      return added(year, std::nullopt);
    case Measure::PurchasePrice:
      return added(price, std::nullopt);
    case Measure::Value:
      return added(value, std::nullopt);
    case Measure::PurchaseDate:
      return added(day, kNone);
    case Measure::Wish:
      return added(wish, false);
    case Measure::People:
      return added(people.runs_, std::pair<std::uint32_t, std::uint32_t>{});
    case Measure::Split:
      return added(split.runs_, std::pair<std::uint32_t, std::uint32_t>{});
    case Measure::Loan:
      return added(loan, kNone);
  }
  return 0;
}

// The number is the index the text is about to take in `texts_`, so it is read before the append:
// "red" gets 0, "blue" 1, and "red" again 0. An empty text gets a number too and is not kNone.
Facts::Text Facts::keep(std::string_view text) {
  if (const Text* found = numbers_.get(text)) return *found;
  const auto number = static_cast<Text>(texts_.size());
  numbers_.insert(text, number);
  texts_.emplace_back(text);
  return number;
}

Facts::Text Facts::counted(std::string_view text) {
  const std::string_view trimmed = platform_text::trim_whitespace(text);
  return trimmed.empty() ? kNone : keep(trimmed);
}

// Whatever is not People lands in `split`, so the measure must be one for which `counts_texts`
// holds.
void Facts::set_texts(Measure measure, std::size_t at, std::span<const Text> texts) {
  (measure == Measure::People ? people : split).put(at, texts);
}

// If `from` holds "red" as 0 and "blue" as 1 and this table has just "blue" as 0, the result is
// {1, 0}. A text that `from` keeps after this call has no slot in it, so call it once `from` is
// filled.
std::vector<Facts::Text> Facts::keep_texts(const Facts& from) {
  std::vector<Text> numbers;
  numbers.reserve(from.texts_.size());
  for (const std::string& text : from.texts_) numbers.push_back(keep(text));
  return numbers;
}

// Replacing a position's list leaves its former texts in `held_`, unread. `texts` must not view
// `held_` itself, which the insert may move.
void Facts::Texts::put(std::size_t position, std::span<const Text> texts) {
  runs_[position] = {static_cast<std::uint32_t>(held_.size()), static_cast<std::uint32_t>(texts.size())};
  held_.insert(held_.end(), texts.begin(), texts.end());
}

void Facts::set(Measure measure, std::size_t at, const Entry& entry) {
  const auto kept = [&](const std::optional<std::string>& text) { return text ? keep(*text) : kNone; };
  switch (measure) {
    case Measure::Title:
      title[at] = kept(conversion::text(entry.content, entry.field_type));
      return;
    case Measure::Series:
      series[at] = kept(conversion::text(entry.content, entry.field_type));
      return;
    case Measure::Number:
      place[at] = place_of(entry);
      return;
    case Measure::Year:
      year[at] = year_of(entry);
      return;
    case Measure::PurchasePrice:
      price[at] = number_of(entry);
      return;
    case Measure::Value:
      value[at] = number_of(entry);
      return;
    case Measure::PurchaseDate:
      day[at] = kept(statistics::day(&entry));
      return;
    case Measure::Wish:
      wish[at] = is_wish(entry);
      return;
    case Measure::People:
    case Measure::Split: {
      std::vector<Text> numbers;
      const auto count = [&](const std::vector<std::string>& held) {
        for (const std::string& text : held) {
          if (const Text number = counted(text); number != kNone) numbers.push_back(number);
        }
      };
      if (const auto* items = entry.content.as_items()) {
        count(*items);
      } else {
        count(texts(entry));
      }
      set_texts(measure, at, numbers);
      return;
    }
    case Measure::Loan:
      if (auto lent = loan_of(entry)) {
        loan[at] = static_cast<std::uint32_t>(loans.size());
        loans.push_back(std::move(*lent));
      } else {
        // A replaced loan stays in `loans` with no position pointing at it, so the length of
        // `loans` is not the number of cards lent out.
        loan[at] = kNone;
      }
      return;
  }
}

void Facts::copy(Measure measure, std::size_t at, const Facts& from, std::size_t k,
                 std::span<const Text> texts) {
  // kNone must be caught first, as it would index far past the end of `texts`.
  const auto mapped = [&](Text text) { return text == kNone ? kNone : texts[text]; };
  switch (measure) {
    case Measure::Title:
      title[at] = mapped(from.title[k]);
      return;
    case Measure::Series:
      series[at] = mapped(from.series[k]);
      return;
    case Measure::Number:
      place[at] = from.place[k];
      return;
    case Measure::Year:
      year[at] = from.year[k];
      return;
    case Measure::PurchasePrice:
      price[at] = from.price[k];
      return;
    case Measure::Value:
      value[at] = from.value[k];
      return;
    case Measure::PurchaseDate:
      day[at] = mapped(from.day[k]);
      return;
    case Measure::Wish:
      wish[at] = from.wish[k];
      return;
    case Measure::People:
    case Measure::Split: {
      Texts& into = measure == Measure::People ? people : split;
      const std::span<const Text> held = (measure == Measure::People ? from.people : from.split).at(k);
      // Written here instead of through `put` because the numbers are translated one by one.
      // `from` must be another table: `held` views its array, and growing that same array could
      // move it.
      into.runs_[at] = {static_cast<std::uint32_t>(into.held_.size()),
                        static_cast<std::uint32_t>(held.size())};
      for (Text text : held) into.held_.push_back(texts[text]);
      return;
    }
    case Measure::Loan:
      if (from.loan[k] == kNone) {
        loan[at] = kNone;
      } else {
        loan[at] = static_cast<std::uint32_t>(loans.size());
        loans.push_back(from.loans[from.loan[k]]);
      }
      return;
  }
}

}  // namespace quillex::model::statistics
