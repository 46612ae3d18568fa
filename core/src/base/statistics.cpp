/*
 * Reads a request for statistics from names into typed values, then has the store compute the
 * figures for a set of cards. The two steps are separate: `statistics_request` touches no store,
 * while both `statistics` overloads need one and end in `figures`. Each overload refreshes the
 * store's number maps before anything else, because `figures` relies on them. They differ in where
 * the card numbers come from: one passes none, the other passes those remembered in `KeptCards`.
 */
#include "base/statistics.hpp"

#include "base/model.hpp"

namespace quillex::base::model {

namespace {

using quillex::model::schema::Field;
using quillex::model::statistics::FieldsByMeasure;
using quillex::model::statistics::Measure;
using quillex::model::statistics::Period;

// The fields of the ids that are there, in order.
store::sqlite::Result<std::vector<Field>> fields_there(store::CollectionStore& store,
                                                       std::span<const std::string> ids) {
  // May come out shorter than `ids`, since an id with no field is skipped; a store error ends the
  // reading at once.
  std::vector<Field> out;
  for (const std::string& id : ids) {
    auto field = field_of(store, id);
    if (!field) return std::unexpected(std::move(field.error()));
    if (*field) out.push_back(std::move(**field));
  }
  return out;
}

}  // namespace

std::expected<StatisticsRequest, BaseProblem> statistics_request(const FieldsByName& fields,
                                                                 std::string_view period) {
  auto read_period = Period::from_raw(period);
  if (!read_period) return std::unexpected(BaseProblem::refused(std::string(period) + ": no period"));
  StatisticsRequest request{*read_period, {}};
  // A measure named twice gives two entries here; `figures` joins them.
  for (const auto& [name, ids] : fields) {
    auto measure = Measure::from_raw(name);
    if (!measure) return std::unexpected(BaseProblem::refused(name + ": no measure"));
    request.fields.emplace_back(*measure, ids);
  }
  return request;
}

namespace {

// The figures of the cards, the number maps already refreshed; `numbers` as `CollectionStore::statistics`
// takes them.
std::expected<BaseStatistics, BaseProblem> figures(
    store::CollectionStore& store, const StatisticsRequest& request, std::span<const std::string> cards,
    std::span<const std::int64_t> numbers, std::span<const std::string> counted, std::string_view today) {
  auto problem = [](const store::sqlite::StoreError& error) {
    return std::unexpected(BaseProblem::from_store_error(error));
  };

  // A measure whose fields are all gone stays, with no field.
  FieldsByMeasure fields;
  for (const auto& [measure, ids] : request.fields) {
    auto there = fields_there(store, ids);
    if (!there) return problem(there.error());
    // Indexing creates the entry even when `there` is empty, and a repeated measure appends to it:
    // (m, [f1, f2]) then (m, [f3]) with f2 gone gives m the fields f1, f3.
    auto& into = fields[measure];
    into.insert(into.end(), std::make_move_iterator(there->begin()), std::make_move_iterator(there->end()));
  }
  auto counted_fields = fields_there(store, counted);
  if (!counted_fields) return problem(counted_fields.error());

  auto computed = store.statistics(cards, fields, *counted_fields, request.period, today, numbers);
  if (!computed) return problem(computed.error());
  return BaseStatistics{std::move(computed->report), std::move(computed->filled),
                        std::move(computed->families)};
}

}  // namespace

std::expected<BaseStatistics, BaseProblem> statistics(store::CollectionStore& store,
                                                      const StatisticsRequest& request,
                                                      std::span<const std::string> cards,
                                                      std::span<const std::string> counted,
                                                      std::string_view today) {
  if (auto read = store.read_numbers(); !read)
    return std::unexpected(BaseProblem::from_store_error(read.error()));
  // The empty span says that no numbers were looked up beforehand.
  return figures(store, request, cards, {}, counted, today);
}

std::expected<BaseStatistics, BaseProblem> statistics(store::CollectionStore& store,
                                                      const StatisticsRequest& request, KeptCards& kept,
                                                      std::span<const std::string> counted,
                                                      std::string_view today) {
  if (auto read = store.read_numbers(); !read)
    return std::unexpected(BaseProblem::from_store_error(read.error()));
  // The sizes differ on first use, when `ids` is filled and `numbers` still empty. Numbers from
  // another numbering can't be mixed with new ones, so either case looks all of them up again.
  if (kept.numbers.size() != kept.ids.size() || kept.numbering != store.numbering()) {
    kept.numbers = store.card_numbers(kept.ids);
    // Kept together with the numbers, so that the next call can tell whether they still hold.
    kept.numbering = store.numbering();
  } else {
    // An id unknown before may have come since; a known one keeps its number while the numbering stays.
    for (std::size_t i = 0; i < kept.ids.size(); ++i) {
      // With numbers {4, -1, 9} only the middle id is looked up, and it stays -1 if the store
      // still knows none.
      if (kept.numbers[i] < 0) kept.numbers[i] = store.known_number(kept.ids[i]).value_or(-1);
    }
  }
  return figures(store, request, kept.ids, kept.numbers, counted, today);
}

}  // namespace quillex::base::model
