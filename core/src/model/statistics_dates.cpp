#include <algorithm>
#include <array>
#include <map>
#include <tuple>

#include "model/statistics_steps.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/normalization.hpp"
#include "platform_text/numbers.hpp"

namespace quillex::model::statistics::detail {

namespace {

struct Dated {
  std::size_t position;
  std::string_view day;
  std::string_view form;
};

struct MonthTotals {
  std::int64_t count = 0;
  double paid = 0;
  std::vector<std::string> cards;
};

std::optional<std::int64_t> year_of(std::string_view day) {
  return platform_text::parse_i64(platform_text::prefix(day, 4));
}

// The two characters after "YYYY-".
std::optional<std::int64_t> month_of(std::string_view day) {
  return platform_text::parse_i64(platform_text::prefix(platform_text::drop_first(day, 5), 2));
}

void add_curve(const std::vector<Dated>& dated, const Shared& shared, StatisticsReport& report) {
  const auto y1 = year_of(dated.front().day);
  const auto m1 = month_of(dated.front().day);
  const auto y2 = year_of(dated.back().day);
  const auto m2 = month_of(dated.back().day);
  if (!y1 || !m1 || !y2 || !m2 || std::pair(*y1, *m1) > std::pair(*y2, *m2)) return;

  double cost = 0;
  double worth = 0;
  std::size_t cursor = 0;
  std::string key;
  for (std::int64_t y = *y1, m = *m1;;) {
    // Any month from 12 on is followed by January, so a month beyond 12 cannot make the walk endless.
    const auto next = m >= 12 ? std::pair(y + 1, std::int64_t{1}) : std::pair(y, m + 1);
    const bool last = next > std::pair(*y2, *m2);
    key = platform_text::padded(y, 4);
    key += '-';
    key += platform_text::padded(m, 2);
    // A day of a month no calendar has (a date stored as "2024-50-01") is taken in the month after it, or
    // in the last one, so that the curve still ends at what every dated card cost and is worth.
    while (cursor < dated.size() && (last || platform_text::has_prefix(dated[cursor].day, key) ||
                                     platform_text::compare(dated[cursor].day, key) < 0)) {
      const std::size_t i = dated[cursor].position;
      const double price = shared.prices[i].value_or(0);
      cost += price;
      worth += shared.values[i].value_or(price);
      ++cursor;
    }
    report.curve.push_back(StatisticsPoint{y, m, cost, worth});
    if (last) break;
    std::tie(y, m) = next;
  }
}

}  // namespace

void add_dates(const Input& input, const Shared& shared, StatisticsReport& report) {
  // The days in the order of `platform_text::less`: their canonical forms byte by byte, each made once.
  std::vector<platform_text::FormText> forms;
  forms.reserve(shared.owned.size());
  std::vector<Dated> dated;
  for (std::size_t i : shared.owned) {
    if (const auto& day = shared.days[i]) {
      forms.push_back(platform_text::canonical_form(*day));
      dated.push_back(Dated{i, *day, forms.back().view()});
    }
  }
  std::ranges::stable_sort(dated, [](const Dated& a, const Dated& b) { return a.form < b.form; });
  if (dated.empty()) return;

  std::map<std::string, MonthTotals, std::less<>> months;
  // The positions of each day's cards: only the best day's are given as ids.
  platform_text::KeyedMap<std::vector<std::size_t>> by_day;
  std::array<std::int64_t, 12> of_the_year{};
  // Sorted, the cards of one day and of one month come together: each is looked up once for all its cards.
  auto open_month = months.end();
  std::vector<std::size_t>* of_the_day = nullptr;
  std::string_view last_day;
  for (const Dated& card : dated) {
    const std::string& id = input.cards[card.position];
    const std::string_view month_key = platform_text::prefix(card.day, 7);
    if (open_month == months.end() || open_month->first != month_key) {
      open_month = months.find(month_key);
      if (open_month == months.end()) open_month = months.emplace(month_key, MonthTotals{}).first;
    }
    ++open_month->second.count;
    open_month->second.paid += shared.prices[card.position].value_or(0);
    open_month->second.cards.push_back(id);
    if (of_the_day == nullptr || card.day != last_day) {
      of_the_day = &by_day.index_or_insert(card.day);
      last_day = card.day;
    }
    of_the_day->push_back(card.position);
    if (auto m = month_of(card.day); m && *m >= 1 && *m <= 12)
      ++of_the_year[static_cast<std::size_t>(*m - 1)];
  }

  for (auto& [key, totals] : months) {
    const auto year = platform_text::parse_i64(platform_text::prefix(key, 4));
    const auto month = platform_text::parse_i64(platform_text::suffix(key, 2));
    if (!year || !month) continue;
    report.months.push_back(
        StatisticsMonth{*year, *month, totals.count, totals.paid, std::move(totals.cards)});
  }

  add_curve(dated, shared, report);

  std::optional<std::pair<std::string_view, const std::vector<std::size_t>*>> best;
  for (const auto& [date, cards] : by_day) {
    if (!best || cards.size() > best->second->size() ||
        (cards.size() == best->second->size() && platform_text::less(date, best->first))) {
      best.emplace(date, &cards);
    }
  }
  if (best && best->second->size() > 2) {
    StatisticsDay day{std::string(best->first), static_cast<std::int64_t>(best->second->size()), {}};
    day.cards.reserve(best->second->size());
    for (std::size_t position : *best->second) day.cards.push_back(input.cards[position]);
    report.best_day = std::move(day);
  }

  if (dated.size() > 23) {
    const auto highest = std::ranges::max_element(of_the_year);
    report.busiest_month = (highest - of_the_year.begin()) + 1;
    report.busiest_ratio = static_cast<double>(*highest) / (static_cast<double>(dated.size()) / 12.0);
  }
}

}  // namespace quillex::model::statistics::detail
