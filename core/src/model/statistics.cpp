#include "model/statistics.hpp"

#include <algorithm>
#include <array>

#include "json/reader.hpp"
#include "model/statistics_steps.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/numbers.hpp"

namespace quillex::model::statistics {

namespace {

constexpr std::array<std::string_view, Measure::kCount> measure_names = {
    "title",        "series", "number", "people", "year", "purchasePrice",
    "purchaseDate", "value",  "wish",   "split",  "loan",
};

constexpr std::array<std::string_view, Period::kCount> period_names = {"all", "twelveMonths", "thisYear",
                                                                       "lastYear"};

template <std::size_t N>
std::optional<std::size_t> index_of(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (platform_text::equal(names[i], name)) return i;
  }
  return std::nullopt;
}

std::optional<double> number_of(const Entry* entry) {
  return entry ? conversion::number(entry->content, entry->field_type) : std::nullopt;
}

// The texts derived from today that pick the cards of a period.
struct Today {
  explicit Today(std::string_view today)
      : day(today), year(platform_text::parse_i64(platform_text::prefix(today, 4)).value_or(0)) {
    a_year_ago = platform_text::padded(year - 1, 4);
    a_year_ago += platform_text::drop_first(today, 4);
    this_year = platform_text::padded(year, 4) + "-";
    last_year = platform_text::padded(year - 1, 4) + "-";
  }

  bool covers(Period period, const std::optional<std::string>& date) const {
    if (period == Period::All) return true;
    if (!date) return false;
    switch (period) {
      case Period::TwelveMonths:
        return platform_text::compare(*date, a_year_ago) > 0 && platform_text::compare(*date, day) <= 0;
      case Period::ThisYear:
        return platform_text::has_prefix(*date, this_year);
      case Period::LastYear:
        return platform_text::has_prefix(*date, last_year);
      case Period::All:
        break;
    }
    return true;
  }

  std::string_view day;
  std::int64_t year;
  std::string a_year_ago;
  std::string this_year;
  std::string last_year;
};

bool is_wish(const Entry* entry) {
  if (entry == nullptr) return false;
  const json::Value* value = entry->content.as_value();
  return value && json::same(*value, json::Value(true));
}

// A card lent out: its loan is an object whose borrower is a text not empty once trimmed.
std::optional<StatisticsLoan> loan_of(const Entry* entry, std::string_view today) {
  if (entry == nullptr) return std::nullopt;
  const json::Value* loan = entry->content.as_value();
  if (loan == nullptr || !loan->is_object()) return std::nullopt;
  const json::Value* borrower = json::field(*loan, "borrower");
  const std::string* name = borrower ? borrower->as_string() : nullptr;
  if (name == nullptr) return std::nullopt;
  const std::string_view trimmed = platform_text::trim_whitespace(*name);
  if (trimmed.empty()) return std::nullopt;

  StatisticsLoan out;
  out.borrower = trimmed;
  if (const json::Value* since = json::field(*loan, "loanDate"); since && since->as_string()) {
    out.since = *since->as_string();
  }
  if (const json::Value* due = json::field(*loan, "returnDate"); due && due->as_string()) {
    out.late = platform_text::less(*due->as_string(), today);
  }
  return out;
}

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

const Entry* Input::entry(Measure measure, std::size_t position) const {
  auto list = values.find(measure);
  if (list == values.end() || position >= list->second.size()) return nullptr;
  const auto& slot = list->second[position];
  return slot ? &*slot : nullptr;
}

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
  StatisticsReport out;
  const std::size_t n = input.cards.size();
  const Today now(today);

  detail::Shared shared;
  shared.year_of_today = now.year;
  shared.days.resize(n);
  for (std::size_t i = 0; i < n; ++i) shared.days[i] = day(input.entry(Measure::PurchaseDate, i));

  for (std::size_t i = 0; i < n; ++i) {
    if (!now.covers(period, shared.days[i])) continue;
    ++out.count;
    if (is_wish(input.entry(Measure::Wish, i))) {
      ++out.wished;
    } else {
      shared.owned.push_back(i);
    }
  }
  out.owned = static_cast<std::int64_t>(shared.owned.size());

  shared.prices.resize(n);
  shared.values.resize(n);
  // The valued cards, most worth first; of equal values the earlier card stays ahead.
  std::vector<std::size_t> top;
  double gain = 0;
  for (std::size_t i : shared.owned) {
    const std::optional<double> price = shared.prices[i] = number_of(input.entry(Measure::PurchasePrice, i));
    const std::optional<double> value = shared.values[i] = number_of(input.entry(Measure::Value, i));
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
      auto at = std::ranges::find_if(top, [&](std::size_t j) { return *shared.values[j] < *value; });
      if (static_cast<std::size_t>(at - top.begin()) < kMostTop) {
        top.insert(at, i);
        if (top.size() > kMostTop) top.pop_back();
      }
    } else if (price) {
      out.worth += *price;
      ++out.worth_count;
    }
  }
  if (out.gain_count > 0) out.gain = gain;
  for (std::size_t i : top) {
    out.top.push_back(StatisticsValued{input.cards[i], title(input.entry(Measure::Title, i)),
                                       *shared.values[i], shared.prices[i]});
  }

  detail::add_dates(input, shared, out);
  detail::add_groups(input, shared, out);

  for (std::size_t i = 0; i < n; ++i) {
    if (auto loan = loan_of(input.entry(Measure::Loan, i), today)) {
      loan->card = input.cards[i];
      loan->title = title(input.entry(Measure::Title, i));
      out.loans.push_back(std::move(*loan));
    }
  }
  // A loan without a date sorts as "9": after every loan date of a year below 9000.
  std::ranges::stable_sort(out.loans, [](const StatisticsLoan& a, const StatisticsLoan& b) {
    return platform_text::less(a.since ? std::string_view(*a.since) : "9",
                               b.since ? std::string_view(*b.since) : "9");
  });
  return out;
}

}  // namespace quillex::model::statistics
