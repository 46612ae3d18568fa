#pragma once

// The statistics of the cards a window shows: what the store reads for them (`Input`, one optional entry
// per card and measure) and the report computed from it over a period.
//
//   Input input(std::move(cards));
//   input.values = Input::by_card(input.cards, std::move(entries_by_card));
//   StatisticsReport figures = report(input, Period::TwelveMonths, "2025-03-15");
//
// No state and no reading of its own: a report is a pure function of its input, the period and today.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/conversion.hpp"
#include "model/schema.hpp"
#include "platform_text/keyed.hpp"

namespace quillex::model::statistics {

// What a figure measures, each read from the field given for it.
class Measure {
 public:
  enum Kind : std::uint8_t {
    Title,
    Series,
    Number,
    People,
    Year,
    PurchasePrice,
    PurchaseDate,
    Value,
    Wish,
    Split,
    Loan,
  };
  static constexpr std::size_t kCount = 11;

  constexpr Measure(Kind kind) : kind_(kind) {}
  constexpr operator Kind() const { return kind_; }

  // The measure of the name ("title", "series", "number", "people", "year", "purchasePrice",
  // "purchaseDate", "value", "wish", "split", "loan"), compared under canonical equivalence.
  static std::optional<Measure> from_raw(std::string_view name);
  std::string_view name() const;

 private:
  Kind kind_;
};

// The span of time a report covers.
class Period {
 public:
  enum Kind : std::uint8_t { All, TwelveMonths, ThisYear, LastYear };
  static constexpr std::size_t kCount = 4;

  constexpr Period(Kind kind) : kind_(kind) {}
  constexpr operator Kind() const { return kind_; }

  // "all", "twelveMonths", "thisYear", "lastYear", compared under canonical equivalence.
  static std::optional<Period> from_raw(std::string_view name);
  std::string_view name() const;

 private:
  Kind kind_;
};

// What one card holds in the field read for one measure, with the type every conversion of it uses.
struct Entry {
  conversion::FieldContent content;
  schema::FieldType field_type;
};

using Entries = std::vector<std::optional<Entry>>;
// Measure to one slot per card position.
using Values = std::map<Measure, Entries>;
// Measure to the entries keyed by card id (canonical equivalence).
using EntriesByCard =
    std::map<Measure, platform_text::KeyedMap<std::pair<conversion::FieldContent, schema::FieldType>>>;
// Field or family id to a number of cards.
using Counts = platform_text::KeyedMap<std::int64_t>;

struct Input {
  explicit Input(std::vector<std::string> cards) : cards(std::move(cards)) {}

  // A card's position here is its index everywhere in the input and the report.
  std::vector<std::string> cards;
  // No list for a measure that no field was given for; an empty slot where the card holds nothing.
  Values values;
  // Handed on to the caller, never read by the report: how many cards hold something in each counted
  // field, and how many cards each family has.
  Counts filled;
  Counts families;

  // The entry of the card at the position for the measure, or nullptr.
  const Entry* entry(Measure measure, std::size_t position) const;

  // The entries by position, one slot per card id in order; each measure of `entries` gets a list.
  static Values by_card(const std::vector<std::string>& cards, EntriesByCard entries);
};

// The title of a card: the trimmed text of its title entry, or "" without one.
std::string title(const Entry* entry);
// The day of an entry ("YYYY-MM-DD"): a date shaped like a day taken as stored, else the day the content
// reads as; nothing for a negative year.
std::optional<std::string> day(const Entry* entry);
// The texts of an entry: its elements, the tags a text would give, or its one text.
std::vector<std::string> texts(const Entry& entry);

// The cards of a bar, a month, a series or a day: their positions in the cards the report was asked for,
// in position order. A window turns them into ids only for what the user opens: the lists of a large
// collection hold about a million cards, which as ids cost more to make and carry than the whole report.
using CardPositions = std::vector<std::uint32_t>;

// A bar: a value and the cards holding it.
struct StatisticsCount {
  std::string label;
  std::int64_t count = 0;
  CardPositions cards;
};

// The owned cards bought in one month.
struct StatisticsMonth {
  std::int64_t year = 0;
  std::int64_t month = 0;
  std::int64_t count = 0;
  double paid = 0;
  CardPositions cards;
};

// The collection at the end of a month: what it had cost and what it was worth.
struct StatisticsPoint {
  std::int64_t year = 0;
  std::int64_t month = 0;
  double paid = 0;
  double value = 0;
};

struct StatisticsSeries {
  std::string name;
  std::int64_t owned = 0;
  // The highest number owned; 0 for a series not numbered.
  std::int64_t highest = 0;
  // The numbers from 1 to `highest` that no owned card holds, ascending.
  std::vector<std::int64_t> missing;
  CardPositions cards;
};

struct StatisticsValued {
  std::string card;
  std::string title;
  double value = 0;
  std::optional<double> paid;
};

struct StatisticsLoan {
  std::string card;
  std::string title;
  std::string borrower;
  // The loan date as stored.
  std::optional<std::string> since;
  bool late = false;
};

struct StatisticsDay {
  std::string date;
  std::int64_t count = 0;
  CardPositions cards;
};

// From this many cards a report's steps, and the copy of its facts, run on several threads: below it,
// starting them and the memory each takes cost more than they save, all the more when the processors are
// busy.
inline constexpr std::size_t kManyCards = 50'000;

// At most this many of each list.
inline constexpr std::size_t kMostSeries = 12;
inline constexpr std::size_t kMostPeople = 10;
inline constexpr std::size_t kMostSplit = 6;
inline constexpr std::size_t kMostTop = 5;

struct StatisticsReport {
  std::int64_t count = 0;
  std::int64_t owned = 0;
  std::int64_t wished = 0;
  double paid = 0;
  std::int64_t paid_count = 0;
  double value = 0;
  std::int64_t value_count = 0;
  double worth = 0;
  std::int64_t worth_count = 0;
  std::optional<double> gain;
  std::int64_t gain_count = 0;
  std::vector<StatisticsMonth> months;
  std::vector<StatisticsPoint> curve;
  std::vector<StatisticsSeries> series;
  std::int64_t series_count = 0;
  std::int64_t whole_series = 0;
  std::vector<StatisticsCount> people;
  std::int64_t people_count = 0;
  std::vector<StatisticsCount> decades;
  std::vector<StatisticsCount> split;
  std::int64_t split_others = 0;
  std::vector<StatisticsValued> top;
  std::vector<StatisticsLoan> loans;
  std::optional<StatisticsDay> best_day;
  std::optional<std::int64_t> busiest_month;
  double busiest_ratio = 0;
};

// The report of the input's cards over the period; today is the caller's local day, "YYYY-MM-DD". Only the
// owned cards of the period feed the sums and groupings; loans come from every card. Never fails.
StatisticsReport report(const Input& input, Period period, std::string_view today);

// A report with the counts of the input it was computed from.
struct ReportWithCounts {
  StatisticsReport report;
  Counts filled;
  Counts families;
};

// The fields given for each measure, in their order; a field's id and type name are all that is read.
using FieldsByMeasure = std::map<Measure, std::vector<schema::Field>>;

}  // namespace quillex::model::statistics
