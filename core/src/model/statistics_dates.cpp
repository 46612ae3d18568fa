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

using Text = Facts::Text;
constexpr std::uint32_t kNone = Facts::kNone;

struct MonthTotals {
  std::int64_t count = 0;
  double paid = 0;
  CardPositions cards;
};

std::optional<std::int64_t> year_of(std::string_view day) {
  return platform_text::parse_i64(platform_text::prefix(day, 4));
}

// The two characters after "YYYY-".
std::optional<std::int64_t> month_of(std::string_view day) {
  return platform_text::parse_i64(platform_text::prefix(platform_text::drop_first(day, 5), 2));
}

// The owned cards with a day, in the order of `platform_text::less` of their days (their canonical forms
// byte by byte), cards of equal forms in position order. Each day is put in order once, however many cards
// hold it.
CardPositions dated_in_order(const Shared& shared) {
  const Facts& facts = shared.facts;
  std::vector<Text> days;
  std::vector<std::uint32_t> place(facts.text_count(), kNone);
  for (std::size_t i : shared.owned) {
    const Text day = facts.day[i];
    if (day == kNone || place[day] != kNone) continue;
    place[day] = static_cast<std::uint32_t>(days.size());
    days.push_back(day);
  }
  std::vector<platform_text::FormText> forms;
  forms.reserve(days.size());
  for (Text day : days) forms.push_back(platform_text::canonical_form(facts.text(day)));
  std::vector<std::uint32_t> sorted(days.size());
  for (std::uint32_t k = 0; k < sorted.size(); ++k) sorted[k] = k;
  std::ranges::sort(sorted,
                    [&](std::uint32_t a, std::uint32_t b) { return forms[a].view() < forms[b].view(); });
  // Days of one form share a rank.
  std::vector<std::uint32_t> rank(days.size());
  std::uint32_t ranks = 0;
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    if (k > 0 && forms[sorted[k]].view() != forms[sorted[k - 1]].view()) ++ranks;
    rank[sorted[k]] = ranks;
  }
  // Counted into place by rank, so that cards of one rank keep their order.
  std::vector<std::size_t> starts(days.empty() ? 0 : ranks + 2, 0);
  for (std::size_t i : shared.owned) {
    if (facts.day[i] != kNone) ++starts[rank[place[facts.day[i]]] + 1];
  }
  for (std::size_t r = 1; r < starts.size(); ++r) starts[r] += starts[r - 1];
  CardPositions dated(starts.empty() ? 0 : starts.back());
  for (const std::uint32_t i : shared.owned) {
    if (facts.day[i] != kNone) dated[starts[rank[place[facts.day[i]]]]++] = i;
  }
  return dated;
}

void add_curve(const CardPositions& dated, const Shared& shared, StatisticsReport& report) {
  const Facts& facts = shared.facts;
  const std::string_view first = facts.text(facts.day[dated.front()]);
  const std::string_view final = facts.text(facts.day[dated.back()]);
  const auto y1 = year_of(first);
  const auto m1 = month_of(first);
  const auto y2 = year_of(final);
  const auto m2 = month_of(final);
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
    // in the last one, so that the curve still ends at what every dated card cost and is worth. The cards
    // of one day come together: their day is compared once.
    Text taken = kNone;
    while (cursor < dated.size()) {
      const std::size_t i = dated[cursor];
      const Text day = facts.day[i];
      if (day != taken) {
        const std::string_view text = facts.text(day);
        if (!last && !platform_text::has_prefix(text, key) && platform_text::compare(text, key) >= 0) break;
        taken = day;
      }
      const double price = facts.price[i].value_or(0);
      cost += price;
      worth += facts.value[i].value_or(price);
      ++cursor;
    }
    report.curve.push_back(StatisticsPoint{y, m, cost, worth});
    if (last) break;
    std::tie(y, m) = next;
  }
}

}  // namespace

void add_dates(const Shared& shared, StatisticsReport& report) {
  const Facts& facts = shared.facts;
  const CardPositions dated = dated_in_order(shared);
  if (dated.empty()) return;

  std::map<std::string, MonthTotals, std::less<>> months;
  // By day text: its month's totals, its day (days of one canonical form are one day) and its month number.
  std::vector<MonthTotals*> month_of_day(facts.text_count(), nullptr);
  std::vector<std::uint32_t> day_of_text(facts.text_count(), kNone);
  std::vector<std::int64_t> number_of_month(facts.text_count(), 0);
  platform_text::KeyedMap<std::uint32_t> day_numbers;
  // Each day's first text and its cards' count.
  std::vector<std::pair<Text, std::size_t>> days;
  std::array<std::int64_t, 12> of_the_year{};
  for (std::size_t i : dated) {
    const Text text = facts.day[i];
    if (month_of_day[text] == nullptr) {
      const std::string_view day = facts.text(text);
      const std::string_view month_key = platform_text::prefix(day, 7);
      auto open = months.find(month_key);
      if (open == months.end()) open = months.emplace(month_key, MonthTotals{}).first;
      month_of_day[text] = &open->second;
      if (const std::uint32_t* known = day_numbers.get(day)) {
        day_of_text[text] = *known;
      } else {
        day_of_text[text] = static_cast<std::uint32_t>(days.size());
        day_numbers.insert(day, day_of_text[text]);
        days.emplace_back(text, 0);
      }
      number_of_month[text] = month_of(day).value_or(0);
    }
    MonthTotals& month = *month_of_day[text];
    ++month.count;
    month.paid += facts.price[i].value_or(0);
    month.cards.push_back(static_cast<std::uint32_t>(i));
    ++days[day_of_text[text]].second;
    if (const std::int64_t m = number_of_month[text]; m >= 1 && m <= 12)
      ++of_the_year[static_cast<std::size_t>(m - 1)];
  }

  for (auto& [key, totals] : months) {
    const auto year = platform_text::parse_i64(platform_text::prefix(key, 4));
    const auto month = platform_text::parse_i64(platform_text::suffix(key, 2));
    if (!year || !month) continue;
    report.months.push_back(
        StatisticsMonth{*year, *month, totals.count, totals.paid, std::move(totals.cards)});
  }

  add_curve(dated, shared, report);

  std::optional<std::uint32_t> best;
  for (std::uint32_t d = 0; d < days.size(); ++d) {
    if (!best || days[d].second > days[*best].second ||
        (days[d].second == days[*best].second &&
         platform_text::less(facts.text(days[d].first), facts.text(days[*best].first)))) {
      best = d;
    }
  }
  if (best && days[*best].second > 2) {
    StatisticsDay day{facts.text(days[*best].first), static_cast<std::int64_t>(days[*best].second), {}};
    day.cards.reserve(days[*best].second);
    for (std::size_t i : dated) {
      if (day_of_text[facts.day[i]] == *best) day.cards.push_back(static_cast<std::uint32_t>(i));
    }
    report.best_day = std::move(day);
  }

  if (dated.size() > 23) {
    const auto highest = std::ranges::max_element(of_the_year);
    report.busiest_month = (highest - of_the_year.begin()) + 1;
    report.busiest_ratio = static_cast<double>(*highest) / (static_cast<double>(dated.size()) / 12.0);
  }
}

}  // namespace quillex::model::statistics::detail
