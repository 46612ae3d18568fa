// The open collection: what opening it read, the schema of the family shown and the lighter ways of reading
// its families, lists and schema again through the window's store.

#include "Quillex5/model/window/open_collection.hpp"

#include <utility>

#include "Quillex5/model/window/card_display.hpp"
#include "Quillex5/model/window/window_work.hpp"

namespace quillex::app {

// Empties each value through `replace_value`, whose result tells whether anything changed, so
// values already empty add no change. `set_schema` and `take_lists` note their own changes, and
// the hold spans those notes and the final one.
void OpenCollection::collection_closed() {
  const NoticeHold held(notices_);
  CollectionChanges changed;
  if (replace_value(id_, std::optional<std::string>())) changed |= CollectionChange::Opened;
  if (replace_value(refusal_, std::optional<std::string>())) changed |= CollectionChange::Opened;
  if (replace_value(store_, std::shared_ptr<CollectionStore>())) changed |= CollectionChange::Store;
  if (replace_value(families_, std::vector<Family>())) changed |= CollectionChange::Families;
  set_schema(std::nullopt);
  if (replace_value(trashed_fields_, std::vector<Field>())) changed |= CollectionChange::TrashedFields;
  take_lists({}, {});
  notices_.note(changed);
}

CardLayout OpenCollection::shown_layout(bool compact) const {
  return card_display::drawn_layout(layout_, compact_layout_, fields_, compact);
}

void OpenCollection::open(std::string id) {
  // Cleared in a statement of its own: placed after the `||` below, it would be skipped whenever
  // the id changes and the old refusal would remain. Opening the same id again after a refusal
  // still gives a notice.
  const bool refused = replace_value(refusal_, std::optional<std::string>());
  if (replace_value(id_, std::optional(std::move(id))) || refused) notices_.note(CollectionChange::Opened);
}

// The id stays set, and the same reason given twice is noted once.
void OpenCollection::refuse(std::string reason) {
  if (replace_value(refusal_, std::optional(std::move(reason)))) notices_.note(CollectionChange::Opened);
}

void OpenCollection::take(const CollectionReading& reading) {
  const NoticeHold held(notices_);
  set_store(reading.store);
  // A part the reading lacks becomes empty here, so nothing of an earlier collection remains;
  // `read_lists`, in contrast, keeps what it held.
  if (replace_value(families_, reading.families.value_or(std::vector<Family>{})))
    notices_.note(CollectionChange::Families);
  take_lists(reading.lists.value_or(std::vector<CardList>{}),
             reading.folders.value_or(std::vector<ListFolder>{}));
}

void OpenCollection::set_store(std::shared_ptr<CollectionStore> store) {
  const NoticeHold held(notices_);
  // Tested before the next line moves `store` away. A null store leaves the refusal in place.
  if (store && replace_value(refusal_, std::optional<std::string>())) notices_.note(CollectionChange::Opened);
  if (replace_value(store_, std::move(store))) notices_.note(CollectionChange::Store);
}

void OpenCollection::set_schema(std::optional<FamilySchema> schema) {
  bool changed = replace_value(family_, schema ? std::optional(schema->family) : std::nullopt);
  // The replacement stands left of `|| changed` so that it runs in any case. The other way round,
  // a changed family would short-circuit the line and leave the old family's fields beside it.
  changed = replace_value(fields_, schema ? std::move(schema->fields) : std::vector<Field>{}) || changed;
  changed = replace_value(layout_, schema ? std::move(schema->layout) : std::nullopt) || changed;
  changed = replace_value(compact_layout_, schema ? std::move(schema->compact) : std::nullopt) || changed;
  if (changed) notices_.note(CollectionChange::Schema);
}

// Searches the families already held, so they must be read first. `found` points into `families_`,
// which stays unchanged until the schema has been copied out.
bool OpenCollection::show_family(const std::string& id) {
  if (!store_) return false;
  const Family* found = nullptr;
  for (const Family& known : families_)
    if (known.id == id) found = &known;
  if (!found) return false;
  const Outcome<FamilySchema> read = attempt([&] {
    return FamilySchema{*found, store_->fields(id, false), store_->layout(id, model::layout::Kind::Wide),
                        store_->layout(id, model::layout::Kind::Compact)};
  });
  // All three reads finish before anything is replaced, so a failure leaves the schema shown
  // before.
  if (!read) return false;
  set_schema(*read);
  return true;
}

// No text comes back both after a successful reading and when there is no store or family to read.
std::optional<std::string> OpenCollection::reread_family() {
  if (!store_ || !family_) return std::nullopt;
  const std::string id = family_->id;
  struct Read {
    FamilySchema schema;
    std::vector<Field> trashed;
  };
  // The schema and the erased fields come from one attempt: if either fails, neither is replaced.
  // The family itself is taken as held; `read_families` is what refreshes it.
  const Outcome<Read> read = attempt([&] {
    return Read{{*family_, store_->fields(id, false), store_->layout(id, model::layout::Kind::Wide),
                 store_->layout(id, model::layout::Kind::Compact)},
                store_->fields(id, true)};
  });
  if (!read) return reading_phrase(read.error());
  const NoticeHold held(notices_);
  set_schema(read->schema);
  if (replace_value(trashed_fields_, read->trashed)) notices_.note(CollectionChange::TrashedFields);
  return std::nullopt;
}

void OpenCollection::read_families() {
  if (!store_) return;
  const Outcome<std::vector<Family>> read = attempt([&] { return store_->families(); });
  // A failed reading is silent and keeps the families held.
  if (!read) return;
  CollectionChanges changed;
  if (replace_value(families_, *read)) changed |= CollectionChange::Families;
  // `family_` is a separate copy, so a rename must be carried over to it by id. A family missing
  // from the new reading stays shown as it was.
  if (family_) {
    for (const Family& fresher : *read)
      if (fresher.id == family_->id && replace_value(family_, std::optional(fresher)))
        changed |= CollectionChange::Schema;
  }
  notices_.note(changed);
}

void OpenCollection::read_lists() {
  if (!store_) return;
  // Two separate attempts, so that a failure with the folders still lets fresh lists through, and
  // the reverse.
  const auto lists = attempt([&] { return store_->lists(); });
  const auto folders = attempt([&] { return store_->folders(); });
  // For a part that failed, a copy of the value held is passed back, which compares equal and
  // causes no notice.
  take_lists(lists ? *lists : lists_, folders ? *folders : folders_);
}

void OpenCollection::take_lists(std::vector<CardList> lists, std::vector<ListFolder> folders) {
  bool changed = replace_value(lists_, std::move(lists));
  // Runs even when the lists changed, as in `set_schema`; a change of either or both gives a
  // single notice.
  changed = replace_value(folders_, std::move(folders)) || changed;
  if (changed) notices_.note(CollectionChange::Lists);
}

}  // namespace quillex::app
