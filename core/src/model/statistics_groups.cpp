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

constexpr std::size_t kNoBar = static_cast<std::size_t>(-1);
using Text = Facts::Text;

// Numbers above this are no place in a series: the series counts as not numbered.
constexpr std::int64_t kHighestNumbered = 500;

// A series or bar holds the positions of its cards, in the form the report keeps them, so that the few it
// keeps of the thousands that may open are moved into it: a copy of each, at twice the room, cost fresh pages
// by the thousand at 300,000 cards.
struct SeriesTotals {
  std::string name;
  CardPositions positions;
  std::vector<std::int64_t> numbers;
};

struct Bar {
  std::string label;
  CardPositions positions;
};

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

// The bars of a measure whose cards hold one or several texts, each card once per bar, most held first, with
// the positions of their cards.
std::vector<Bar> bars(const Shared& shared, const Facts::Texts& held) {
  const Facts& facts = shared.facts;
  // The bars in the order they opened, found by their folded key, and each text's bar found once for all
  // the cards holding it: the texts are few, the cards many.
  std::vector<Bar> out;
  platform_text::KeyedMap<std::size_t> bar_of_key;
  std::vector<std::size_t> bar_of_text(facts.text_count(), kNoBar);
  std::vector<std::size_t> of_the_card;
  for (std::size_t i : shared.owned) {
    of_the_card.clear();
    for (const Text text : held.at(i)) {
      std::size_t& bar = bar_of_text[text];
      if (bar == kNoBar) {
        const std::string key = folding::fold(facts.text(text));
        if (const std::size_t* opened = bar_of_key.get(key)) {
          bar = *opened;
        } else {
          bar = out.size();
          bar_of_key.insert(key, bar);
          out.push_back(Bar{facts.text(text), {}});
        }
      }
      if (std::ranges::find(of_the_card, bar) != of_the_card.end()) continue;
      of_the_card.push_back(bar);
      out[bar].positions.push_back(static_cast<std::uint32_t>(i));
    }
  }
  most_first(
      out, [](const Bar& b) { return b.positions.size(); },
      [](const Bar& b) -> std::string_view { return b.label; });
  return out;
}

// The first `most` bars.
std::vector<StatisticsCount> counts(std::vector<Bar>&& bars, std::size_t most) {
  std::vector<StatisticsCount> out;
  out.reserve(std::min(most, bars.size()));
  for (std::size_t b = 0; b < bars.size() && b < most; ++b) {
    out.push_back(StatisticsCount{std::move(bars[b].label),
                                  static_cast<std::int64_t>(bars[b].positions.size()),
                                  std::move(bars[b].positions)});
  }
  return out;
}

}  // namespace

void add_series(const Shared& shared, StatisticsReport& report) {
  const Facts& facts = shared.facts;
  // A series name is keyed once however many cards hold it.
  std::vector<std::uint32_t> series_of_name(facts.text_count(), Facts::kNone);
  platform_text::KeyedMap<std::uint32_t> by_key;
  std::vector<SeriesTotals> found;
  for (std::size_t i : shared.owned) {
    const Text name = facts.series[i];
    if (name == Facts::kNone) continue;
    if (series_of_name[name] == Facts::kNone) {
      const std::string key = grouping::Text(facts.text(name)).key;
      if (const std::uint32_t* known = by_key.get(key)) {
        series_of_name[name] = *known;
      } else {
        series_of_name[name] = static_cast<std::uint32_t>(found.size());
        by_key.insert(key, series_of_name[name]);
        found.push_back(SeriesTotals{facts.text(name), {}, {}});
      }
    }
    SeriesTotals& series = found[series_of_name[name]];
    series.positions.push_back(static_cast<std::uint32_t>(i));
    if (const auto& place = facts.place[i]) series.numbers.push_back(*place);
  }

  // Each series with the positions of its cards.
  std::vector<std::pair<StatisticsSeries, CardPositions>> all;
  all.reserve(found.size());
  for (SeriesTotals& totals : found) {
    StatisticsSeries series;
    series.name = std::move(totals.name);
    series.owned = static_cast<std::int64_t>(totals.positions.size());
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
    all.emplace_back(std::move(series), std::move(totals.positions));
  }
  report.series_count = static_cast<std::int64_t>(all.size());
  most_first(
      all, [](const auto& s) { return s.first.owned; },
      [](const auto& s) -> std::string_view { return s.first.name; });
  if (all.size() > kMostSeries) all.resize(kMostSeries);
  for (auto& [series, positions] : all) {
    series.cards = std::move(positions);
    report.series.push_back(std::move(series));
  }
}

void add_decades(const Shared& shared, StatisticsReport& report) {
  std::map<std::int64_t, CardPositions> decades;
  for (std::size_t i : shared.owned) {
    const auto& year = shared.facts.year[i];
    if (!year || *year < 1000 || *year > shared.year_of_today + 1) continue;
    decades[*year - *year % 10].push_back(static_cast<std::uint32_t>(i));
  }
  for (auto& [decade, cards] : decades) {
    report.decades.push_back(
        StatisticsCount{std::to_string(decade), static_cast<std::int64_t>(cards.size()), std::move(cards)});
  }
}

void add_people(const Shared& shared, StatisticsReport& report) {
  std::vector<Bar> people = bars(shared, shared.facts.people);
  report.people_count = static_cast<std::int64_t>(people.size());
  report.people = counts(std::move(people), kMostPeople);
}

void add_split(const Shared& shared, StatisticsReport& report) {
  std::vector<Bar> split = bars(shared, shared.facts.split);
  if (split.size() > kMostSplit) {
    // Each card once, by its id.
    std::vector<bool> seen(shared.cards.size());
    platform_text::KeyedSet<> others;
    for (std::size_t b = kMostSplit; b < split.size(); ++b) {
      for (std::size_t i : split[b].positions) {
        if (seen[i]) continue;
        seen[i] = true;
        others.insert(shared.cards[i]);
      }
    }
    report.split_others = static_cast<std::int64_t>(others.size());
  }
  report.split = counts(std::move(split), kMostSplit);
}

}  // namespace quillex::model::statistics::detail
