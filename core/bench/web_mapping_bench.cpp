// Mapping 10,000 pivot records onto the fields of a book family and putting them into card lines, through
// the role chains of the catalogue, beside a floor that builds the same lines by hand-written code that
// knows which member goes to which field. Both run in each iteration, one after the other, so that they meet
// the same load; the counters give each one's mean time per record and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "connectors/add.hpp"
#include "connectors/catalog.hpp"
#include "connectors/mapping.hpp"
#include "fingerprint/fingerprint.hpp"
#include "json/json.hpp"

namespace web_mapping_bench {
namespace {

using namespace quillex;
using connectors::record::Record;

// Sizes the records, the card ids and both timed loops, and divides the totals into times per
// record.
constexpr int kRecords = 10'000;
// Both ways stamp their lines with this same fixed time and author, so neither reads a clock for
// its content.
constexpr std::string_view kAt = "2025-01-01T00:00:00.000Z";
constexpr std::string_view kBy = "mac-bench";

model::schema::Field field(std::string id, std::string type, std::string role, double rank) {
  model::schema::Field f;
  f.id = std::move(id);
  // Copied from the member, because the parameter has already been moved from.
  f.label = f.id;
  f.type_name = std::move(type);
  f.role = std::move(role);
  f.rank = rank;
  return f;
}

// One static list serves both the mapping and the card writing. The hand-written side repeats
// these ids, so a field added here that the records fill needs its line in direct as well, or the
// line counts part.
const std::vector<model::schema::Field>& fields() {
  static const std::vector<model::schema::Field> own = {
      field("title", "text", "title", 1),         field("people", "tags", "people", 2),
      field("year", "number", "year", 3),         field("publisher", "text", "publisher", 4),
      field("summary", "longText", "summary", 5), field("barcode", "text", "barcode", 6)};
  return own;
}

std::vector<Record> records() {
  std::vector<Record> out;
  for (int n = 0; n < kRecords; ++n) {
    Record record{.source = "bnf", .id = std::to_string(100000 + n)};
    record.title = "Le Secret de La Licorne, tome " + std::to_string(n);
    record.publisher = "Casterman";
    // A hex escape takes in all the hex digits that follow it. These end at a "t" and at a space;
    // a letter from a to f right after one would need a split literal.
    record.summary = "Tintin ach\xC3\xA8te une maquette de navire au march\xC3\xA9 aux puces.";
    // Years cycle from 1940 to 2019: record 85 gets 1945. The other two parts of the date stay
    // empty.
    record.date = connectors::record::PartialDate{1940 + n % 80, {}, {}};
    // The same name appears under two roles on purpose of the data: three credits give two people
    // once repeated names are dropped.
    record.credits = {
        {"Herg\xC3\xA9", "writer"}, {"Herg\xC3\xA9", "illustrator"}, {"Edgar P. Jacobs", "colorist"}};
    // The suffix runs from 100 to 999, so it has three digits and the code keeps 13. Record 950
    // ends in 150.
    record.codes = {{"isbn13", "9782203001" + std::to_string(100 + n % 900)}};
    out.push_back(std::move(record));
  }
  return out;
}

// The same lines as the mapping gives this family, written by code that knows the family.
void direct(model::lines::LineState& change, const std::string& card, const Record& record) {
  // Each record yields eight lines here: this card line, five values and two people.
  change.put(
      "cards", card,
      connectors::add::stamped({{"familyId", json::Value("books")},
                                {"createdAt", json::Value(kAt)},
                                {"webSource", json::object({{"source", record.source}, {"id", record.id}})}},
                               kAt, kBy));
  // A value line's key joins card and field, as in "card-7.title", so each field has one line per
  // card.
  const auto value = [&](std::string_view id, json::Value content) {
    change.put(
        "values", card + "." + std::string(id),
        connectors::add::stamped(
            {{"cardId", json::Value(card)}, {"fieldId", json::Value(id)}, {"value", content}}, kAt, kBy));
  };
  // The optional members are read without a test, here and below, which relies on records()
  // filling title, date, publisher, summary and one code in every record.
  value("title", json::Value(*record.title));
  std::vector<std::string> people;
  for (const auto& credit : record.credits) {
    // Keeps the first occurrence of each name, in credit order. A linear search is enough for
    // three credits.
    if (std::find(people.begin(), people.end(), credit.name) == people.end()) people.push_back(credit.name);
  }
  std::int64_t rank = 0;
  for (const std::string& name : people) {
    // The key ends in a fingerprint of the name, so it depends on the person and not on the
    // position. Ranks start at 1, since the counter is raised before use.
    change.put("items", card + ".people." + fingerprint::of(name),
               connectors::add::stamped({{"cardId", json::Value(card)},
                                         {"fieldId", json::Value("people")},
                                         {"text", json::Value(name)},
                                         {"rank", json::Value(++rank)}},
                                        kAt, kBy));
  }
  value("year", json::number(static_cast<double>(record.date->year)));
  value("publisher", json::Value(*record.publisher));
  value("summary", json::Value(*record.summary));
  value("barcode", json::Value(record.codes[0].value));
}

void MapRecordsIntoCardLines(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  const std::vector<Record> all = records();
  const connectors::catalog::Catalog& catalog = connectors::catalog::catalog();
  std::vector<std::string> cards;
  // Ids are made before the loop, so neither side pays for formatting them.
  for (int n = 0; n < kRecords; ++n) cards.push_back("card-" + std::to_string(n));
  // The braces start both sums at zero; without them the durations would hold indeterminate
  // values.
  clock::duration mapped_time{}, direct_time{};
  for (auto _ : state) {
    const auto start = clock::now();
    // A new state per iteration makes each side fill an empty one. Both states are destroyed at
    // the end of the loop body, after the last clock reading, so their release is in neither sum.
    model::lines::LineState mapped;
    for (int n = 0; n < kRecords; ++n) {
      const auto mapping =
          connectors::mapping::map(all[n], std::nullopt, fields(), catalog.data_roles, catalog.roles);
      connectors::add::put_card(
          mapped, {cards[n], "books", all[n], mapping, {}, fields(), std::nullopt, 0, kAt, kBy});
    }
    benchmark::DoNotOptimize(mapped);
    // One reading ends the first span and starts the second, leaving no gap between them.
    const auto middle = clock::now();
    model::lines::LineState by_hand;
    for (int n = 0; n < kRecords; ++n) direct(by_hand, cards[n], all[n]);
    benchmark::DoNotOptimize(by_hand);
    const auto end = clock::now();
    mapped_time += middle - start;
    direct_time += end - middle;
    // Compares the number of lines, not their content, to check that both sides did comparable
    // work.
    if (mapped.line_count() != by_hand.line_count()) state.SkipWithError("the two ways give different lines");
  }
  // Both sums cover all iterations, so dividing by iterations times records gives a mean per
  // record.
  const double runs = static_cast<double>(state.iterations()) * kRecords;
  const double mapped_ns = std::chrono::duration<double, std::nano>(mapped_time).count() / runs;
  const double direct_ns = std::chrono::duration<double, std::nano>(direct_time).count() / runs;
  state.counters["mapped_ns_per_record"] = mapped_ns;
  state.counters["direct_floor_ns_per_record"] = direct_ns;
  state.counters["ratio"] = mapped_ns / direct_ns;
}

}  // namespace

// The unit applies to the benchmark's own time, which covers both ways together; the counters stay
// in nanoseconds.
BENCHMARK(MapRecordsIntoCardLines)->Unit(benchmark::kMillisecond);

}  // namespace web_mapping_bench
