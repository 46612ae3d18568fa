/*
 * Lets a statistics test state its cards and the expected report as short literals. Entries made
 * by the small builders go into CardSpecs, which input_of turns into an Input; report_of runs the
 * report and keeps the cards beside it. On the way back, report_value writes the report as JSON
 * with card positions turned into ids, and expect_members compares just the members a test names.
 * A position means something only with the cards of the same Input in the same order, so the two
 * have to travel together.
 */
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json.hpp"
#include "json/reader.hpp"
#include "model/statistics.hpp"

namespace quillex::model::statistics::testing {

using conversion::FieldContent;
using schema::FieldType;

// Text that does not decode is recorded as a failure and comes back as a null value, so the test
// runs on.
inline json::Value js(std::string_view text) {
  auto value = json::decode(text);
  EXPECT_TRUE(value) << text;
  return value ? std::move(*value) : json::Value();
}

// The field type travels with the content because the report reads equal content differently by
// type: the text "true" is no wish, a checkbox holding true is one.
inline Entry value(json::Value held, FieldType type = FieldType::Text) {
  return Entry{FieldContent::value(std::move(held)), type};
}
inline Entry number(double held, FieldType type = FieldType::Price) { return value(json::Value(held), type); }
// The day is held as plain text without a check, so a test can pass a typed day such as 02/02/2025
// or a month 50 as it stands.
inline Entry date(std::string_view day, FieldType type = FieldType::Date) {
  return value(json::Value(day), type);
}
inline Entry items(std::vector<std::string> texts, FieldType type = FieldType::Tags) {
  return Entry{FieldContent::items(std::move(texts)), type};
}

struct CardSpec {
  std::string id;
  std::vector<std::pair<Measure, Entry>> entries;
};

// An input with a list for every measure, built through `Input::by_card`.
inline Input input_of(const std::vector<CardSpec>& specs) {
  std::vector<std::string> cards;
  EntriesByCard by_card;
  // Touching each key creates its empty list, so a measure no card uses still has one. The cast
  // relies on the kinds being numbered from 0 to kCount - 1.
  for (std::size_t m = 0; m < Measure::kCount; ++m) by_card[Measure(static_cast<Measure::Kind>(m))];
  for (const CardSpec& spec : specs) {
    // A card is added even when it has no entries, and its place in `specs` becomes the position
    // by which the report names it.
    cards.push_back(spec.id);
    for (const auto& [measure, entry] : spec.entries) {
      by_card[measure].insert(spec.id, {entry.content, entry.field_type});
    }
  }
  // The cards go in first, as by_card lays the entries out along input.cards.
  Input input(cards);
  input.values = Input::by_card(input.cards, std::move(by_card));
  return input;
}

// The ids at the positions a report lists, a position beyond the cards shown as its number.
inline std::vector<std::string> ids_at(const CardPositions& positions, std::span<const std::string> cards) {
  std::vector<std::string> ids;
  // With the cards {"a", "b"}, the positions {1, 5} give {"b", "#5"}: a wrong position shows up in
  // the comparison instead of reading past the end.
  for (const std::uint32_t i : positions)
    ids.push_back(i < cards.size() ? cards[i] : "#" + std::to_string(i));
  return ids;
}

inline json::Value cards_value(const CardPositions& positions, std::span<const std::string> cards) {
  json::Array out;
  for (const auto& card : ids_at(positions, cards)) out.emplace_back(card);
  return json::Value(std::move(out));
}

// Null keeps an absent number apart from 0, which is a real result for a gain.
inline json::Value optional_number(const std::optional<double>& n) {
  return n ? json::Value(*n) : json::Value();
}

inline json::Value counts_value(const std::vector<StatisticsCount>& counts,
                                std::span<const std::string> cards) {
  json::Array out;
  for (const auto& c : counts) {
    out.push_back(
        json::object({{"label", c.label}, {"count", c.count}, {"cards", cards_value(c.cards, cards)}}));
  }
  return json::Value(std::move(out));
}

// The whole report as JSON, for comparisons whose failures read well; the cards it lists by their ids in the
// cards it was asked for.
inline json::Value report_value(const StatisticsReport& r, std::span<const std::string> cards) {
  json::Array months, curve, series, top, loans, missing;
  for (const auto& m : r.months) {
    months.push_back(json::object({{"year", m.year},
                                   {"month", m.month},
                                   {"count", m.count},
                                   {"paid", m.paid},
                                   {"cards", cards_value(m.cards, cards)}}));
  }
  for (const auto& p : r.curve) {
    curve.push_back(
        json::object({{"year", p.year}, {"month", p.month}, {"paid", p.paid}, {"value", p.value}}));
  }
  for (const auto& s : r.series) {
    json::Array numbers;
    for (auto n : s.missing) numbers.emplace_back(n);
    series.push_back(json::object({{"name", s.name},
                                   {"owned", s.owned},
                                   {"highest", s.highest},
                                   {"missing", json::Value(std::move(numbers))},
                                   {"cards", cards_value(s.cards, cards)}}));
  }
  for (const auto& v : r.top) {
    top.push_back(json::object(
        {{"card", v.card}, {"title", v.title}, {"value", v.value}, {"paid", optional_number(v.paid)}}));
  }
  for (const auto& l : r.loans) {
    loans.push_back(json::object({{"card", l.card},
                                  {"title", l.title},
                                  {"borrower", l.borrower},
                                  {"since", l.since ? json::Value(*l.since) : json::Value()},
                                  {"late", l.late}}));
  }
  // Stays null without a best day, so a test can ask for "bestDay":null.
  json::Value best;
  if (r.best_day) {
    best = json::object({{"date", r.best_day->date},
                         {"count", r.best_day->count},
                         {"cards", cards_value(r.best_day->cards, cards)}});
  }
  return json::object({
      {"count", r.count},
      {"owned", r.owned},
      {"wished", r.wished},
      {"paid", r.paid},
      {"paidCount", r.paid_count},
      {"value", r.value},
      {"valueCount", r.value_count},
      {"worth", r.worth},
      {"worthCount", r.worth_count},
      {"gain", optional_number(r.gain)},
      {"gainCount", r.gain_count},
      {"months", json::Value(std::move(months))},
      {"curve", json::Value(std::move(curve))},
      {"series", json::Value(std::move(series))},
      {"seriesCount", r.series_count},
      {"wholeSeries", r.whole_series},
      {"people", counts_value(r.people, cards)},
      {"peopleCount", r.people_count},
      {"decades", counts_value(r.decades, cards)},
      {"split", counts_value(r.split, cards)},
      {"splitOthers", r.split_others},
      {"top", json::Value(std::move(top))},
      {"loans", json::Value(std::move(loans))},
      {"bestDay", std::move(best)},
      {"busiestMonth", r.busiest_month ? json::Value(*r.busiest_month) : json::Value()},
      {"busiestRatio", r.busiest_ratio},
  });
}

// The members of the report's JSON named by the keys of `expected`, compared as canonical texts.
inline void expect_members(const StatisticsReport& r, std::span<const std::string> cards,
                           std::string_view expected) {
  const json::Value whole = report_value(r, cards);
  // `expected` has to be a JSON object. Its top-level keys choose what is compared, but a chosen
  // member is compared whole: a month listed in it needs its year, month, count, paid and cards.
  const json::Value wanted = js(expected);
  json::Object picked;
  for (const auto& [key, member] : *wanted.as_object()) {
    const json::Value* found = whole.find(key);
    EXPECT_TRUE(found) << key;
    // A key the report lacks is named by the failure above and left out here, so the final
    // comparison fails as well.
    if (found) picked.emplace(key, *found);
  }
  EXPECT_EQ(json::canonical(json::Value(std::move(picked))), json::canonical(wanted));
}

// A report with the cards it was asked for, which its lists name by position.
struct Reported : StatisticsReport {
  // A copy, since tests pass report_of temporary Inputs that are gone once the statement ends.
  std::vector<std::string> cards;
};
inline Reported report_of(const Input& input, Period period, std::string_view today) {
  return Reported{report(input, period, today), input.cards};
}
inline void expect_members(const Reported& r, std::string_view expected) {
  expect_members(r, r.cards, expected);
}

}  // namespace quillex::model::statistics::testing
