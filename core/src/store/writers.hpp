#pragma once

// What serves the archive and CSV writers: the store read as their line source, inside one read
// transaction, and the bounded reads of the memberships of a group of cards.
//
//   auto reading = CollectionStore::open_reading(path);
//   StoreLineSource source(*reading);
//   if (auto begun = source.begin(); begun) { ... source.card_lines(group) ...; }
//   source.end();

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "archive/writer.hpp"
#include "store/lines.hpp"
#include "store/mod.hpp"

namespace quillex::store {

// The most (list, card) pairs that a membership read probes by key; beyond, it scans `member` instead.
inline constexpr std::size_t max_member_probes = 16384;

// How many distinct lists a group of that many cards may probe: `max_member_probes` / cards.
std::size_t member_list_limit(std::size_t cards);

// The reads of `member` for the cards (ascending, each once), given the distinct lists of `member` read with
// `member_lists(limit + 1)`: none without a list; the card clause alone beyond `limit` lists; else "list IN
// (...) AND card IN (...)" with the lists' parameters first. Each IN list holds at most `max_in_list`
// numbers, so a long list of cards or lists takes several statements.
std::vector<Condition> member_conditions(std::span<const std::int64_t> cards,
                                         std::span<const std::int64_t> lists, std::size_t limit);

// The store read by a writer. The store should be opened with `CollectionStore::open_reading`, on a
// connection of the writer's own, so that the application may write the base meanwhile.
class StoreLineSource final : public archive::writer::LineSource {
 public:
  explicit StoreLineSource(CollectionStore& store) : store_(store) {}

  // A deferred "BEGIN": the snapshot is taken at the first read.
  sqlite::Result<void> begin() override;
  sqlite::Result<model::lines::LineState> whole_lines() override { return store_.whole_lines(); }
  sqlite::Result<std::vector<StoredCard>> stored_cards() override { return store_.stored_cards(); }
  sqlite::Result<model::lines::LineState> card_lines(std::span<const StoredCard> cards) override {
    return store_.card_lines(cards);
  }
  // "COMMIT"; nothing was written, so its failure is ignored.
  void end() override;

 private:
  CollectionStore& store_;
};

}  // namespace quillex::store
