#pragma once

// The store read by the archive and CSV writers as their line source, inside one read transaction.
//
//   auto reading = store::CollectionStore::open_reading(path);
//   StoreLineSource source(*reading);
//   if (auto begun = source.begin(); begun) { ... source.card_lines(group) ...; }
//   source.end();

#include <span>
#include <vector>

#include "archive/writer.hpp"
#include "store/collection_store.hpp"

namespace quillex::archive::writer {

// The store read by a writer. The store should be opened with `CollectionStore::open_reading`, on a
// connection of the writer's own, so that the application may write the base meanwhile.
class StoreLineSource final : public LineSource {
 public:
  explicit StoreLineSource(store::CollectionStore& store) : store_(store) {}

  // A deferred "BEGIN": the snapshot is taken at the first read.
  store::sqlite::Result<void> begin() override;
  store::sqlite::Result<model::lines::LineState> whole_lines() override { return store_.whole_lines(); }
  store::sqlite::Result<void> each_whole_line(const WholeLineVisit& visit) override;
  store::sqlite::Result<std::vector<store::StoredCard>> stored_cards() override {
    return store_.stored_cards();
  }
  store::sqlite::Result<std::vector<store::StoredCard>> numbered_cards() override {
    return store_.numbered_cards();
  }
  store::sqlite::Result<std::vector<store::StoredCard>> numbered_card_rows() override {
    return store_.numbered_card_rows();
  }
  store::sqlite::Result<model::lines::LineState> card_lines(
      std::span<const store::StoredCard> cards) override {
    return store_.card_lines(cards);
  }
  store::sqlite::Result<model::lines::LineState> cards_only(
      std::span<const store::StoredCard> cards) override {
    return store_.card_lines(cards, true);
  }
  store::sqlite::Result<void> each_field_line(std::span<const store::StoredCard> cards,
                                              const store::FieldLineVisit& visit) override {
    return store_.each_field_line(cards, visit);
  }
  store::sqlite::Result<void> each_card_head(std::span<const store::StoredCard> cards,
                                             const store::CardHeadVisit& visit) override {
    return store_.each_card_head(cards, visit);
  }
  bool keeps_columns() const override { return true; }
  store::sqlite::Result<std::size_t> begin_beside(std::size_t count) override;
  store::sqlite::Result<void> each_column_row(std::size_t k, std::int64_t first, std::int64_t last,
                                              const store::ColumnRowVisit& visit) override;
  store::sqlite::Result<void> each_card_head_by_number(std::size_t k, std::size_t part, std::size_t parts,
                                                       const store::CardHeadVisit& visit) override;
  // "COMMIT"; nothing was written, so its failure is ignored.
  void end() override;

 private:
  store::sqlite::Database& connection(std::size_t k) { return k == 0 ? store_.db() : beside_[k - 1]; }

  store::CollectionStore& store_;
  std::span<store::sqlite::Database> beside_;
};

}  // namespace quillex::archive::writer
