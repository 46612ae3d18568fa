// The chosen cards: a temporary table of card numbers that statements join to read only those cards.

#include "store/collection_store.hpp"

namespace quillex::store {

sqlite::Result<void> CollectionStore::choose(std::span<const std::string> ids) {
  if (auto made = db_.execute("CREATE TEMP TABLE IF NOT EXISTS chosen (n INTEGER PRIMARY KEY)"); !made)
    return made;
  if (db_.in_transaction()) return fill_chosen(ids);
  // The filling writes only the temporary schema, yet waits for the base's writers like any write.
  return in_one_transaction([&](CollectionStore& store) { return store.fill_chosen(ids); });
}

sqlite::Result<void> CollectionStore::fill_chosen(std::span<const std::string> ids) {
  if (auto emptied = db_.execute("DELETE FROM temp.chosen"); !emptied) return emptied;
  for (const auto& id : ids) {
    // An identifier without a number has no row in any column table: nothing could match it.
    auto n = known_number(id);
    if (!n) continue;
    if (auto put = db_.run("INSERT OR IGNORE INTO temp.chosen (n) VALUES (?)", {*n}); !put) return put;
  }
  return {};
}

}  // namespace quillex::store
