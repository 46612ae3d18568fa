// The tombstones that erase a list, cards, a field or a folder together with the lines hanging on them.

#include <array>

#include "model/tables.hpp"
#include "model/views.hpp"
#include "store/collection_store.hpp"
#include "store/lists_queries.hpp"
#include "store/schema_queries.hpp"

namespace quillex::store {

using model::lines::LineState;
using model::lines::Tombstone;

namespace {

// Puts the tombstones of one erasure into its change, each key once.
class Erasure {
 public:
  // Only views of the instant and the author are kept, so the texts behind them must outlive this
  // object.
  Erasure(std::string_view at, std::string_view by) : at_(at), by_(by) {}

  // Erasing a list, a card or a field passes true for `final`; folders, views and the lines built
  // from parts pass false.
  void erase(std::string_view table, std::string_view id, bool final) {
    // The two marks are copied into the tombstone here, so the finished change no longer depends
    // on the caller's texts.
    change_.tombstones.insert(LineState::key(table, id),
                              Tombstone{std::string(at_), std::string(by_), final});
  }
  // table + "/" + the identifiers joined with ".".
  void erase_parts(std::string_view table, std::initializer_list<std::string_view> parts) {
    // The parts "l1" and "c1" give the id "l1.c1". The order of the parts belongs to the key:
    // swapped, they would name another line.
    std::string id;
    for (auto part : parts) {
      if (!id.empty()) id += '.';
      id += part;
    }
    erase(table, id, false);
  }
  // Merges the tombstones alone; lines held in the tables of `other` are not carried over.
  void take(const LineState& other) {
    for (const auto& [key, tombstone] : other.tombstones) change_.tombstones.insert(key, tombstone);
  }

  // Gives the change by reference so that each erasure can move it out as its last act; nothing
  // may be added afterwards.
  LineState& change() { return change_; }

 private:
  std::string_view at_;
  std::string_view by_;
  LineState change_;
};

// Turns the number in a row's column into the identifier it stands for. Nothing comes back when
// the column holds no integer or the number has no identifier, and the callers then pass over that
// row.
std::optional<std::string_view> id_at(const CollectionStore& store, const sqlite::Value& column) {
  auto n = sqlite::as_integer(column);
  return n ? store.uuid(*n) : std::nullopt;
}

}  // namespace

// Gathers the tombstones and returns them without writing them to the base: a final one for the
// list, then one for each stored view of it and each membership. The cards themselves are left
// alone.
sqlite::Result<LineState> CollectionStore::erasure_of_list(std::string_view list, std::string_view at,
                                                           std::string_view by) {
  Erasure erasure(at, by);
  erasure.erase(model::tables::lists, list, true);
  for (auto device :
       {model::views::Device::Desktop, model::views::Device::Tablet, model::views::Device::Phone}) {
    // A view's id is derived from the list and the device, so the three possible ones are looked
    // up by key.
    const std::string id = model::views::ViewSettings::id(list, device);
    auto stored = line(model::tables::views, id);
    if (!stored) return std::unexpected(std::move(stored.error()));
    // A failed read has already returned, so an empty answer here means that the list has no view
    // for this device, and no tombstone is made for it.
    if (*stored) erasure.erase(model::tables::views, id, false);
  }
  // Rows of `member` name their list by number, so a list that was never numbered can have none
  // there and the query is left out.
  if (auto n = known_number(list)) {
    auto members = db_.each_row("SELECT card FROM member WHERE list = ?", {*n},
                                [&](sqlite::Row& row) -> sqlite::Result<void> {
                                  if (auto card = id_at(*this, row[0]))
                                    erasure.erase_parts(model::tables::list_members, {list, *card});
                                  return {};
                                });
    if (!members) return std::unexpected(std::move(members.error()));
  }
  // The move matters: `change()` gives a reference, and returning it plainly would copy every
  // tombstone.
  return std::move(erasure.change());
}

// Each card gets a final tombstone whether or not it is stored; its values, items and memberships
// are then found in three reads over the whole choice, not card by card.
sqlite::Result<LineState> CollectionStore::erasure_of_cards(std::span<const std::string> cards,
                                                            std::string_view at, std::string_view by) {
  Erasure erasure(at, by);
  for (const auto& card : cards) erasure.erase(model::tables::cards, card, true);
  // Must come before the three reads below, which take their cards from `temp.chosen`.
  if (auto chosen = choose(cards); !chosen) return std::unexpected(std::move(chosen.error()));
  auto values = db_.each_row("SELECT card, field FROM val WHERE card IN (SELECT n FROM temp.chosen)", {},
                             [&](sqlite::Row& row) -> sqlite::Result<void> {
                               auto card = id_at(*this, row[0]);
                               auto field = id_at(*this, row[1]);
                               // Both identifiers are needed to form the key: card "c1" and field
                               // "f1" give "c1.f1".
                               if (card && field) erasure.erase_parts(model::tables::values, {*card, *field});
                               return {};
                             });
  if (!values) return std::unexpected(std::move(values.error()));
  // An item's key has a third part, `fp`, which tells apart the items of one card in one field.
  auto items = db_.each_row("SELECT card, field, fp FROM item WHERE card IN (SELECT n FROM temp.chosen)", {},
                            [&](sqlite::Row& row) -> sqlite::Result<void> {
                              auto card = id_at(*this, row[0]);
                              auto field = id_at(*this, row[1]);
                              const auto* fp = sqlite::as_text(row[2]);
                              if (card && field && fp != nullptr)
                                erasure.erase_parts(model::tables::items, {*card, *field, *fp});
                              return {};
                            });
  if (!items) return std::unexpected(std::move(items.error()));
  // The key starts with the list although the search goes by card: `erasure_of_list` builds it in
  // the same order, so both name a membership alike.
  auto members = db_.each_row("SELECT list, card FROM member WHERE card IN (SELECT n FROM temp.chosen)", {},
                              [&](sqlite::Row& row) -> sqlite::Result<void> {
                                auto list = id_at(*this, row[0]);
                                auto card = id_at(*this, row[1]);
                                if (list && card)
                                  erasure.erase_parts(model::tables::list_members, {*list, *card});
                                return {};
                              });
  if (!members) return std::unexpected(std::move(members.error()));
  return std::move(erasure.change());
}

// Takes the field's values and items from all cards with it. The cards keep their other lines.
sqlite::Result<LineState> CollectionStore::erasure_of_field(std::string_view field, std::string_view at,
                                                            std::string_view by) {
  Erasure erasure(at, by);
  erasure.erase(model::tables::fields, field, true);
  auto n = known_number(field);
  // No row of `val` or `item` can refer to a field without a number, so its own tombstone is the
  // whole change.
  if (!n) return std::move(erasure.change());
  auto values = db_.each_row("SELECT card FROM val WHERE field = ?", {*n},
                             [&](sqlite::Row& row) -> sqlite::Result<void> {
                               if (auto card = id_at(*this, row[0]))
                                 erasure.erase_parts(model::tables::values, {*card, field});
                               return {};
                             });
  if (!values) return std::unexpected(std::move(values.error()));
  auto items = db_.each_row("SELECT card, fp FROM item WHERE field = ?", {*n},
                            [&](sqlite::Row& row) -> sqlite::Result<void> {
                              auto card = id_at(*this, row[0]);
                              const auto* fp = sqlite::as_text(row[1]);
                              if (card && fp != nullptr)
                                erasure.erase_parts(model::tables::items, {*card, field, *fp});
                              return {};
                            });
  if (!items) return std::unexpected(std::move(items.error()));
  return std::move(erasure.change());
}

// Works in two stages: first the set of folders below this one, then the lists placed in any of
// them, each erased as `erasure_of_list` does it.
sqlite::Result<LineState> CollectionStore::erasure_of_folder(std::string_view folder, std::string_view at,
                                                             std::string_view by) {
  auto all_folders = model::lists::folders(*this);
  if (!all_folders) return std::unexpected(std::move(all_folders.error()));
  // Passes over the folders until one adds nothing: a nested folder read before its parent joins later.
  platform_text::KeyedSet<platform_text::Bytes> erased;
  // The starting folder is in the set even when it is not among the folders read, so it gets its
  // tombstone regardless.
  erased.insert(folder);
  // Say A is erased and the folders are read as C (in B), then B (in A). The first pass adds B,
  // the second C, the third nothing, which ends the loop. Folders that name each other as parents
  // end it too, as no id is added twice.
  for (bool added = true; added;) {
    added = false;
    for (const auto& candidate : *all_folders) {
      // The insertion stands before `|| added` on purpose: the other way round, a pass that had
      // added one folder would skip the rest.
      if (candidate.folder_id && !erased.contains(candidate.id) && erased.contains(*candidate.folder_id))
        added = erased.insert(candidate.id) || added;
    }
  }

  Erasure erasure(at, by);
  for (const auto& id : erased) erasure.erase(model::tables::folders, id, false);
  auto all_lists = model::lists::lists(*this);
  if (!all_lists) return std::unexpected(std::move(all_lists.error()));
  for (const auto& list : *all_lists) {
    // A list outside any folder, or in a folder that stays, is not touched.
    if (!list.folder_id || !erased.contains(*list.folder_id)) continue;
    auto of_list = erasure_of_list(list.id, at, by);
    if (!of_list) return of_list;
    erasure.take(*of_list);
  }
  return std::move(erasure.change());
}

// Answers an erasure only when the base has no journal and no card fills the field. An empty
// answer means that one of these does not hold; an error means that a read failed.
sqlite::Result<std::optional<LineState>> CollectionStore::erasure_of_added_field(std::string_view field,
                                                                                 std::string_view at,
                                                                                 std::string_view by) {
  using Answer = std::optional<LineState>;
  auto attached = synchronizes();
  if (!attached) return std::unexpected(std::move(attached.error()));
  // The journal is asked about first, which spares the count of filled cards on an attached base.
  if (*attached) return Answer();
  auto filled = model::schema::filled_count(*this, field);
  if (!filled) return std::unexpected(std::move(filled.error()));
  if (*filled > 0) return Answer();
  auto erasure = erasure_of_field(field, at, by);
  if (!erasure) return std::unexpected(std::move(erasure.error()));
  return Answer(std::move(*erasure));
}

// A row in `journal` is the sign of an attached journal: `attach_journal` writes it and
// `detach_journal` deletes it.
sqlite::Result<bool> CollectionStore::synchronizes() {
  auto row = db_.first("SELECT 1 FROM journal LIMIT 1");
  if (!row) return std::unexpected(std::move(row.error()));
  return row->has_value();
}

}  // namespace quillex::store
