/*
 * Turns the entries read for a list of cards into a statistics report, and maps measures and
 * periods to their names. The entries are condensed into `Facts`, from which one pass picks the
 * cards of the period and splits them into wished and owned, and a second sums the money of the
 * owned ones. Only then do the steps for dates, series, people, decades, split and loans run,
 * perhaps at the same time, because they share the finished list of owned cards. A card is known
 * throughout by its position, so facts and cards must have the same order and length.
 */
#include "model/statistics.hpp"

#include <algorithm>
#include <array>
#include <functional>

#include "foundation/fatal.hpp"
#include "model/runs.hpp"
#include "model/statistics_facts.hpp"
#include "model/statistics_steps.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/numbers.hpp"

namespace quillex::model::statistics {

namespace {

// The order must follow `Measure::Kind`, because `from_raw` casts the index found here to a kind
// and `name` indexes by kind: "year" stands at 4, the value of `Measure::Year`. If `kCount` grew
// without a new name, this would still compile and leave an empty name at the end.
constexpr std::array<std::string_view, Measure::kCount> measure_names = {
    "title",        "series", "number", "people", "year", "purchasePrice",
    "purchaseDate", "value",  "wish",   "split",  "loan",
};

// Paired by position with `Period::Kind` in the same way: "lastYear" at 3 is `Period::LastYear`.
constexpr std::array<std::string_view, Period::kCount> period_names = {"all", "twelveMonths", "thisYear",
                                                                       "lastYear"};

template <std::size_t N>
std::optional<std::size_t> index_of(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (platform_text::equal(names[i], name)) return i;
  }
  return std::nullopt;
}

// The texts derived from today that pick the cards of a period.
struct Today {
  // For "2025-03-15" the year is 2025, `a_year_ago` "2024-03-15", `this_year` "2025-" and
  // `last_year` "2024-". A text without a readable year counts as year 0.
  explicit Today(std::string_view today)
      : day(today), year(platform_text::parse_i64(platform_text::prefix(today, 4)).value_or(0)) {
    // Only the year is replaced, so "2024-02-29" gives "2023-02-29". No calendar has that day, but
    // as a bound for comparing texts it still falls between February 28 and March 1.
    a_year_ago = platform_text::padded(year - 1, 4);
    a_year_ago += platform_text::drop_first(today, 4);
    this_year = platform_text::padded(year, 4) + "-";
    last_year = platform_text::padded(year - 1, 4) + "-";
  }

  // Whether a card of that day is in the period, for a period other than all.
  bool covers(Period period, std::string_view date) const {
    switch (period) {
      case Period::TwelveMonths:
        // The day a year ago is out and today is in: for 2025-03-15 the span runs from 2024-03-16
        // to 2025-03-15. Later days are left out here, whereas `ThisYear` takes every day of the
        // year, even those still to come.
        return platform_text::compare(date, a_year_ago) > 0 && platform_text::compare(date, day) <= 0;
      case Period::ThisYear:
        return platform_text::has_prefix(date, this_year);
      case Period::LastYear:
        return platform_text::has_prefix(date, last_year);
      case Period::All:
        break;
    }
    return true;
  }

  // A view of the caller's text, which must outlive this object; the other texts are its own.
  std::string_view day;
  std::int64_t year;
  std::string a_year_ago;
  std::string this_year;
  std::string last_year;
};

}  // namespace

std::optional<Measure> Measure::from_raw(std::string_view name) {
  if (auto i = index_of(measure_names, name)) return Measure(static_cast<Kind>(*i));
  return std::nullopt;
}

std::string_view Measure::name() const { return measure_names[kind_]; }

std::optional<Period> Period::from_raw(std::string_view name) {
  if (auto i = index_of(period_names, name)) return Period(static_cast<Kind>(*i));
  return std::nullopt;
}

std::string_view Period::name() const { return period_names[kind_]; }

// Gives nullptr in three cases: no list for the measure, a position past its end, or an empty
// slot. The pointer leads into `values` and holds only as long as that list is left unchanged.
const Entry* Input::entry(Measure measure, std::size_t position) const {
  auto list = values.find(measure);
  if (list == values.end() || position >= list->second.size()) return nullptr;
  const auto& slot = list->second[position];
  return slot ? &*slot : nullptr;
}

// Each list gets exactly one slot per card, empty where the card has no entry, so that positions
// agree across measures. Entries are copied rather than moved, so a card id listed twice fills
// both slots.
Values Input::by_card(const std::vector<std::string>& cards, EntriesByCard entries) {
  Values out;
  for (auto& [measure, by_id] : entries) {
    Entries& list = out[measure];
    list.reserve(cards.size());
    for (const std::string& card : cards) {
      if (const auto* found = by_id.get(card)) {
        list.emplace_back(Entry{found->first, found->second});
      } else {
        list.emplace_back();
      }
    }
  }
  return out;
}

std::string title(const Entry* entry) {
  if (entry == nullptr) return {};
  return conversion::text(entry->content, entry->field_type).value_or(std::string());
}

std::optional<std::string> day(const Entry* entry) {
  if (entry == nullptr) return std::nullopt;
  return conversion::day_of(entry->content, entry->field_type);
}

std::vector<std::string> texts(const Entry& entry) {
  return conversion::content_texts(entry.content, entry.field_type);
}

StatisticsReport report(const Input& input, Period period, std::string_view today) {
  return report(Facts::of(input), input.cards, period, today);
}

StatisticsReport report(const Facts& facts, std::span<const std::string> cards, Period period,
                        std::string_view today) {
  // Facts and cards are indexed with the same positions below, so a difference in length must stop
  // the report here.
  if (facts.size() != cards.size()) fatal("statistics facts of another number of cards");
  StatisticsReport out;
  const std::size_t n = cards.size();
  const Today now(today);
  detail::Shared shared{facts, cards, {}, now.year};

  // Whether each day is in the period, worked out once for all its cards.
  std::vector<std::int8_t> covered(facts.text_count(), -1);
  const auto covers = [&](Facts::Text day) {
    // Asked before the test for a missing day: a card without a day belongs to `All` and to no
    // other period. `kNone` must not reach `covered`, where it is no valid index.
    if (period == Period::All) return true;
    if (day == Facts::kNone) return false;
    if (covered[day] < 0) covered[day] = now.covers(period, facts.text(day)) ? 1 : 0;
    return covered[day] == 1;
  };
  shared.owned.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!covers(facts.day[i])) continue;
    ++out.count;
    if (facts.wish[i]) {
      ++out.wished;
    } else {
      shared.owned.push_back(static_cast<std::uint32_t>(i));
    }
  }
  out.owned = static_cast<std::int64_t>(shared.owned.size());

  // The valued cards, most worth first; of equal values the earlier card stays ahead.
  std::vector<std::size_t> top;
  double gain = 0;
  // Worth takes the value, or the price where no value is known. Cards with price 10 and value 15,
  // price 20 alone, and value 8 alone give paid 30, value 23, worth 43 and a gain of 5 from one
  // card.
  for (std::size_t i : shared.owned) {
    const std::optional<double>& price = facts.price[i];
    const std::optional<double>& value = facts.value[i];
    if (price) {
      out.paid += *price;
      ++out.paid_count;
    }
    if (value) {
      out.value += *value;
      ++out.value_count;
      out.worth += *value;
      ++out.worth_count;
      if (price) {
        gain += *value - *price;
        ++out.gain_count;
      }
      // `top` stays sorted, highest first. With 90, 70, 70, 40, 30 held, another 70 finds 40 as
      // the first smaller value, goes in before it and pushes out the 30. A value that finds its
      // place past the fifth is not inserted.
      auto at = std::ranges::find_if(top, [&](std::size_t j) { return *facts.value[j] < *value; });
      if (static_cast<std::size_t>(at - top.begin()) < kMostTop) {
        top.insert(at, i);
        if (top.size() > kMostTop) top.pop_back();
      }
    } else if (price) {
      out.worth += *price;
      ++out.worth_count;
    }
  }
  // Left without a value when no card has both price and value, which keeps "unknown" apart from a
  // gain of 0.
  if (out.gain_count > 0) out.gain = gain;
  const auto title_of = [&](std::size_t i) {
    return facts.title[i] == Facts::kNone ? std::string() : facts.text(facts.title[i]);
  };
  for (std::size_t i : top)
    out.top.push_back(StatisticsValued{cards[i], title_of(i), *facts.value[i], facts.price[i]});

  // Walks all positions instead of `shared.owned`, so loans of wished cards and of cards outside
  // the period are listed too. The unnamed parameter only makes it fit the signature of the steps.
  const auto add_loans = [&](const detail::Shared&, StatisticsReport& report) {
    for (std::size_t i = 0; i < n; ++i) {
      if (facts.loan[i] == Facts::kNone) continue;
      const LoanFacts& loan = facts.loans[facts.loan[i]];
      // Late means due before today: with today 2025-03-15, a loan due on 2025-03-14 is late and
      // one due on 2025-03-15 is not. Without a due date it is never late.
      report.loans.push_back(StatisticsLoan{cards[i], title_of(i), loan.borrower, loan.since,
                                            loan.due && platform_text::less(*loan.due, today)});
    }
    // A loan without a date sorts as "9": after every loan date of a year below 9000.
    std::ranges::stable_sort(report.loans, [](const StatisticsLoan& a, const StatisticsLoan& b) {
      return platform_text::less(a.since ? std::string_view(*a.since) : "9",
                                 b.since ? std::string_view(*b.since) : "9");
    });
  };
  // Each step fills members of its own; those of many cards run at once.
  const std::function<void(const detail::Shared&, StatisticsReport&)> steps[] = {
      detail::add_dates,   detail::add_series, detail::add_people,
      detail::add_decades, detail::add_split,  add_loans};
  model::for_each_index(
      std::size(steps), [&](std::size_t step) { steps[step](shared, out); },
      n >= kManyCards ? std::size(steps) : 1);
  return out;
}

}  // namespace quillex::model::statistics
