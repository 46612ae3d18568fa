#include <algorithm>
#include <cmath>
#include <map>

#include "model/folding.hpp"
#include "model/grouping.hpp"
#include "model/ordering.hpp"
#include "model/statistics_steps.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/numbers.hpp"

namespace quillex::model::statistics::detail {

namespace {

// Numbers above this are no place in a series: the series counts as not numbered.
constexpr std::int64_t kHighestNumbered = 500;
constexpr double kLargestNumber = 1'000'000;

struct SeriesTotals {
  std::string name;
  std::vector<std::string> cards;
  std::vector<std::int64_t> numbers;
};

struct Bar {
  std::string label;
  std::vector<std::string> cards;
};

// A card's place in its series: a whole number from 1 to 1,000,000.
std::optional<std::int64_t> place_of(const Entry* entry) {
  if (entry == nullptr) return std::nullopt;
  const auto number = conversion::number(entry->content, entry->field_type);
  if (!number || *number < 1.0 || *number > kLargestNumber || *number != std::round(*number))
    return std::nullopt;
  return static_cast<std::int64_t>(*number);
}

// Sorts by count, most first, then by the sort keys of the names and their bytes; stable.
template <class T, class CountOf, class NameOf>
void most_first(std::vector<T>& items, CountOf count_of, NameOf name_of) {
  std::vector<std::string> keys;
  keys.reserve(items.size());
  for (const T& item : items) keys.push_back(ordering::key(name_of(item)));
  std::vector<std::size_t> order(items.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
    if (count_of(items[a]) != count_of(items[b])) return count_of(items[a]) > count_of(items[b]);
    if (keys[a] != keys[b]) return keys[a] < keys[b];
    return name_of(items[a]) < name_of(items[b]);
  });
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (std::size_t i : order) sorted.push_back(std::move(items[i]));
  items = std::move(sorted);
}

void add_series(const Input& input, const Shared& shared, StatisticsReport& report) {
  platform_text::KeyedMap<SeriesTotals> by_key;
  // A series name is keyed once however many cards hold it.
  platform_text::KeyedMap<std::string, platform_text::Bytes> key_of_name;
  for (std::size_t i : shared.owned) {
    const Entry* entry = input.entry(Measure::Series, i);
    if (entry == nullptr) continue;
    auto name = conversion::text(entry->content, entry->field_type);
    if (!name) continue;
    const std::string* key = key_of_name.get(*name);
    if (key == nullptr) {
      key_of_name.insert(*name, grouping::Text(*name).key);
      key = key_of_name.get(*name);
    }
    SeriesTotals& series = by_key.index_or_insert(*key);
    if (series.cards.empty()) series.name = std::move(*name);
    series.cards.push_back(input.cards[i]);
    if (auto place = place_of(input.entry(Measure::Number, i))) series.numbers.push_back(*place);
  }

  std::vector<StatisticsSeries> all;
  all.reserve(by_key.size());
  for (auto&& [key, totals] : by_key) {
    StatisticsSeries series;
    series.name = std::move(totals.name);
    series.owned = static_cast<std::int64_t>(totals.cards.size());
    series.cards = std::move(totals.cards);
    std::ranges::sort(totals.numbers);
    const auto [end, last] = std::ranges::unique(totals.numbers);
    totals.numbers.erase(end, last);
    if (!totals.numbers.empty() && totals.numbers.back() <= kHighestNumbered) {
      series.highest = totals.numbers.back();
      auto held = totals.numbers.begin();
      for (std::int64_t n = 1; n <= series.highest; ++n) {
        if (held != totals.numbers.end() && *held == n) {
          ++held;
        } else {
          series.missing.push_back(n);
        }
      }
    }
    if (series.highest >= 2 && series.missing.empty()) ++report.whole_series;
    all.push_back(std::move(series));
  }
  report.series_count = static_cast<std::int64_t>(all.size());
  most_first(
      all, [](const StatisticsSeries& s) { return s.owned; },
      [](const StatisticsSeries& s) -> std::string_view { return s.name; });
  if (all.size() > kMostSeries) all.resize(kMostSeries);
  report.series = std::move(all);
}

// The bars of a measure whose cards hold one or several texts, each card once per bar, most held first.
std::vector<StatisticsCount> counts(const Input& input, const Shared& shared, Measure measure) {
  // The bars in the order they opened, found by their folded key, and each text's bar found once for all
  // the cards holding it: the texts are few, the cards many.
  std::vector<Bar> bars;
  platform_text::KeyedMap<std::size_t> bar_of_key;
  platform_text::KeyedMap<std::size_t, platform_text::Bytes> bar_of_text;
  std::vector<std::size_t> of_the_card;
  std::vector<std::string> made;
  for (std::size_t i : shared.owned) {
    const Entry* entry = input.entry(measure, i);
    if (entry == nullptr) continue;
    const std::vector<std::string>* held = entry->content.as_items();
    if (held == nullptr) {
      made = texts(*entry);
      held = &made;
    }
    of_the_card.clear();
    for (const std::string& text : *held) {
      const std::string_view trimmed = platform_text::trim_whitespace(text);
      if (trimmed.empty()) continue;
      const std::size_t* found = bar_of_text.get(trimmed);
      if (found == nullptr) {
        const std::string key = folding::fold(trimmed);
        if (const std::size_t* opened = bar_of_key.get(key)) {
          bar_of_text.insert(trimmed, *opened);
        } else {
          bar_of_key.insert(key, bars.size());
          bar_of_text.insert(trimmed, bars.size());
          bars.push_back(Bar{std::string(trimmed), {}});
        }
        found = bar_of_text.get(trimmed);
      }
      if (std::ranges::find(of_the_card, *found) != of_the_card.end()) continue;
      of_the_card.push_back(*found);
      bars[*found].cards.push_back(input.cards[i]);
    }
  }
  std::vector<StatisticsCount> out;
  out.reserve(bars.size());
  for (Bar& bar : bars) {
    out.push_back(StatisticsCount{std::move(bar.label), static_cast<std::int64_t>(bar.cards.size()),
                                  std::move(bar.cards)});
  }
  most_first(
      out, [](const StatisticsCount& c) { return c.count; },
      [](const StatisticsCount& c) -> std::string_view { return c.label; });
  return out;
}

// A card's year: from a day, else from a whole number within 64 bits.
std::optional<std::int64_t> year_of(const Entry* entry) {
  if (entry == nullptr) return std::nullopt;
  if (auto date = day(entry)) return platform_text::parse_i64(platform_text::prefix(*date, 4));
  const auto number = conversion::number(entry->content, entry->field_type);
  if (!number || *number != std::trunc(*number) || *number < -0x1p63 || *number >= 0x1p63)
    return std::nullopt;
  return static_cast<std::int64_t>(*number);
}

void add_decades(const Input& input, const Shared& shared, StatisticsReport& report) {
  std::map<std::int64_t, std::vector<std::string>> decades;
  for (std::size_t i : shared.owned) {
    const auto year = year_of(input.entry(Measure::Year, i));
    if (!year || *year < 1000 || *year > shared.year_of_today + 1) continue;
    decades[*year - *year % 10].push_back(input.cards[i]);
  }
  for (auto& [decade, cards] : decades) {
    report.decades.push_back(
        StatisticsCount{std::to_string(decade), static_cast<std::int64_t>(cards.size()), std::move(cards)});
  }
}

}  // namespace

void add_groups(const Input& input, const Shared& shared, StatisticsReport& report) {
  add_series(input, shared, report);

  std::vector<StatisticsCount> people = counts(input, shared, Measure::People);
  report.people_count = static_cast<std::int64_t>(people.size());
  if (people.size() > kMostPeople) people.resize(kMostPeople);
  report.people = std::move(people);

  add_decades(input, shared, report);

  std::vector<StatisticsCount> split = counts(input, shared, Measure::Split);
  if (split.size() > kMostSplit) {
    platform_text::KeyedSet<> others;
    for (std::size_t i = kMostSplit; i < split.size(); ++i) {
      for (const std::string& card : split[i].cards) others.insert(card);
    }
    report.split_others = static_cast<std::int64_t>(others.size());
    split.resize(kMostSplit);
  }
  report.split = std::move(split);
}

}  // namespace quillex::model::statistics::detail
