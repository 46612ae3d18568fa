/*
 * Passes a writer's reads on to the collection store it was given. begin() opens the transaction
 * on the store's own connection, begin_beside() fills the span of further connections that the
 * reads by k choose from, and end() empties that span before it tells the store to stop reading.
 */
#include "archive/store_line_source.hpp"

#include <memory>

namespace quillex::archive::writer {

store::sqlite::Result<void> StoreLineSource::begin() { return store_.db().execute("BEGIN"); }

store::sqlite::Result<void> StoreLineSource::each_whole_line(const WholeLineVisit& visit) {
  return store_.each_whole_line([&](std::string_view table, std::string_view id, json::Value& line) {
    // The line is moved into shared ownership, so the visitor may keep it after the call.
    return visit(table, id, std::make_shared<const json::Value>(std::move(line)));
  });
}

store::sqlite::Result<std::size_t> StoreLineSource::begin_beside(std::size_t count) {
  // What is read beside the lines, the column rows by ranges of cards and their heads, meets each page once.
  auto begun = store_.begin_read_beside(count, true);
  if (!begun) return std::unexpected(std::move(begun.error()));
  beside_ = *begun;
  // With 3 connections beside, k runs from 0 to 3: 0 is the store's own, k is beside_[k - 1].
  return beside_.size();
}

store::sqlite::Result<void> StoreLineSource::each_column_row(std::size_t k, std::int64_t first,
                                                             std::int64_t last,
                                                             const store::ColumnRowVisit& visit) {
  return store_.each_column_row(connection(k), first, last, visit);
}

store::sqlite::Result<void> StoreLineSource::each_card_head_by_number(std::size_t k, std::size_t part,
                                                                      std::size_t parts,
                                                                      const store::CardHeadVisit& visit) {
  return store_.each_card_head_by_number(connection(k), part, parts, visit);
}

void StoreLineSource::end() {
  beside_ = {};
  store_.end_read_beside();
}

}  // namespace quillex::archive::writer
