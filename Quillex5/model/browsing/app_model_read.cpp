// Opening a collection and reading a source in the background, applying what was read on the main thread,
// and the lighter ways of reading again.

#include <utility>

#include "Quillex5/model/card/card_source.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "Quillex5/model/window/app_model_background.hpp"

namespace quillex::app {

// Keeps the old item before setting the new one, since after_sidebar_change acts only on a
// difference between the two.
void AppModel::set_sidebar_selection(std::optional<SidebarItem> item) {
  const auto old = sidebar_selection_();
  sidebar_selection_.set(std::move(item));
  after_sidebar_change(old);
}

void AppModel::after_sidebar_change(const std::optional<SidebarItem>& old) {
  const auto& chosen = sidebar_selection_();
  if (old == chosen) return;
  building.set(false);
  shows_erased_fields.set(chosen && chosen->kind == SidebarKind::ErasedFields);
  // Clearing the selection starts no read and leaves the rows last shown in place.
  if (!chosen) return;
  switch (chosen->kind) {
    case SidebarKind::Family:
      read_source({SourceKind::Family, chosen->id});
      break;
    case SidebarKind::List:
      read_source({SourceKind::List, chosen->id});
      break;
    case SidebarKind::Trash:
      read_source({SourceKind::Trash, {}});
      break;
    // Shown through the flag set above, so there is no source to read.
    case SidebarKind::ErasedFields:
      break;
    case SidebarKind::Collection:
      // The collection already open only needs all its cards read; another one has to be closed
      // and opened first.
      if (open_collection_id() == chosen->id)
        read_source({SourceKind::All, {}});
      else
        open_collection(chosen->id);
      break;
  }
}

void AppModel::open_collection(const std::string& id) {
  close_collection();
  // Set before the read starts, because apply_reading compares it with the id it was started for.
  open_collection_id.set(id);
  library_->note_recent(id);
  // Path, day and currency are taken on the main thread and copied into the work, which runs in
  // the background and must not touch the model.
  const std::string path = collection_file(id);
  const std::string today = today_key(scheduling_.clock->now());
  const std::string currency = library_->currency();
  start_reading(
      phrases::text("status.opening"),
      [path, today, currency] { return read_collection(path, today, currency); },
      [id](AppModel& model, Reading& reading) { model.apply_reading(reading, id); });
}

AppModel::Reading AppModel::read_collection(const std::string& path, const std::string& today,
                                            const std::string& currency) {
  Reading reading;
  reading.store = std::make_shared<CollectionStore>(path, false);
  reading.families = reading.store->families();
  reading.lists = reading.store->lists();
  // Without families there is no content to read. `content` then stays empty, which apply_reading
  // turns into the "no families yet" status.
  if (!reading.families->empty()) {
    reading.content = SourceContent::read(*reading.store, {SourceKind::All, {}}, *reading.families,
                                          *reading.lists, today, currency);
  }
  reading.folders = reading.store->folders();
  return reading;
}

void AppModel::apply_reading(Reading& reading, const std::string& id) {
  // The user may have opened another collection or closed this one during the read; its result
  // must not overwrite what is open now.
  if (open_collection_id() != id) return;
  store.set(reading.store);
  families.set(reading.families.value_or(std::vector<Family>{}));
  lists.set(reading.lists.value_or(std::vector<CardList>{}));
  folders.set(reading.folders.value_or(std::vector<ListFolder>{}));
  if (!reading.content) status.set(phrases::text("collection.noFamily"));
}

void AppModel::read_source(const Source& source) {
  if (!open_collection_id()) return;
  save_pending_sort();
  const std::string path = collection_file(*open_collection_id());
  const auto families = this->families();
  const auto lists = this->lists();
  const std::string today = today_key(scheduling_.clock->now());
  const std::string currency = library_->currency();
  // The work opens a store of its own from the path instead of sharing the model's with the main
  // thread. No `then` is needed, as the content is all there is to apply.
  start_reading(
      phrases::text("status.reading"),
      [=] {
        CollectionStore store(path, false);
        return Reading{.content = SourceContent::read(store, source, families, lists, today, currency)};
      },
      nullptr);
}

// Common path of opening and reading: ends the earlier read, runs `work` in the background, then
// on the main thread calls `then` and applies the content, in that order, so that the store,
// families and lists are in place before the rows.
void AppModel::start_reading(const std::string& status_text, std::function<Reading()> work,
                             std::function<void(AppModel&, Reading&)> then) {
  // Cancelled before the new task is made, so that a slower earlier read doesn't land on top of
  // this one.
  reading_.cancel();
  showing_.cancel();
  set_selected_cards({});
  loading.set(true);
  status.set(status_text);
  reading_ = new_task();
  const std::int64_t started = scheduling_.clock->now();
  in_background<Reading>(
      reading_, std::move(work),
      [then = std::move(then), started](AppModel& model, Outcome<Reading> outcome) {
        if (!outcome) {
          model.status.set(phrases::filled("collection.openFailed", {{"error", outcome.error().text}}));
          model.loading.set(false);
          return;
        }
        if (then) then(model, *outcome);
        if (outcome->content) model.apply_content(std::move(*outcome->content), started);
        // If applying the result led to the read being cancelled, the loading flag is left alone.
        if (!model.reading_.is_cancelled()) model.loading.set(false);
      });
}

// Puts a finished read into the model. For a source already shown, the view settings, panes,
// groups and sort order stay; for another one they start from what was read or from defaults.
void AppModel::apply_content(SourceContent content, std::int64_t started) {
  const bool same = source() == content.source;
  source.set(content.source);
  if (!same) {
    set_view_settings(content.settings.value_or(ViewSettings{}));
    // The window has at least one pane, even when the stored settings name none.
    set_panes(view_settings_().panes.empty() ? std::vector<Pane>{Pane{}} : view_settings_().panes);
    set_groups({});
    open_group.set(std::nullopt);
    shows_statistics.set(false);
  }
  source_fields.set(content.fields);
  group_texts.tell({});
  if (content.schema) {
    family.set(content.schema->family);
    fields.set(content.schema->fields);
    layout.set(content.schema->layout);
    compact_layout.set(content.schema->compact);
  } else {
    // A source without a schema must not keep the family, fields and layouts of the one shown
    // before.
    family.set(std::nullopt);
    fields.set({});
    layout.set(std::nullopt);
    compact_layout.set(std::nullopt);
  }
  set_row_columns(std::move(content.columns));
  row_images.set(std::move(content.images));
  created_instants.set(std::move(content.created_instants));
  all_rows.set(std::move(content.rows));
  search_keys.tell(std::move(content.search_keys));
  // Rows already sorted in the background are used only for a new source. Otherwise all rows are
  // shown as read, copied from `all_rows`, which therefore has to be set first.
  set_rows(!same && content.sorted_rows ? std::move(*content.sorted_rows) : all_rows());
  rows_generation.tell(rows_generation() + 1);
  if (same) {
    // The fresh rows are unfiltered and unsorted, so a search or sort in use is applied to them
    // again, without delay.
    if (!search_().empty() || !sort_order_().empty()) show_rows(Milliseconds(0));
  } else {
    std::vector<SortComparator> order;
    // The comparator names its column by number as text: column 2, ascending, becomes {"2", true}.
    if (content.sort) order.push_back({std::to_string(content.sort->column), content.sort->ascending});
    set_sort_order(std::move(order));
  }
  read_title.set(content.title);
  // Counts every row of the source, not just those a search leaves.
  status.set(phrases::status_read(static_cast<std::int64_t>(all_rows().size()), read_title(),
                                  elapsed_text(started)));
}

// Reads the shown source again quietly: no loading flag, no status text, and the card selection
// isn't cleared, unlike start_reading.
void AppModel::refresh_content(bool take_stored_sort) {
  if (!source() || !open_collection_id()) return;
  const std::string path = collection_file(*open_collection_id());
  const Source shown = *source();
  const auto families = this->families();
  const auto lists = this->lists();
  const std::string today = today_key(scheduling_.clock->now());
  const std::string currency = library_->currency();
  in_background<SourceContent>(
      [=] {
        CollectionStore store(path, false);
        return SourceContent::read(store, shown, families, lists, today, currency);
      },
      [shown, take_stored_sort](AppModel& model, Outcome<SourceContent> content) {
        // A failed read keeps the rows on screen, and a result for a source that has since been
        // left is dropped.
        if (!content || model.source() != shown) return;
        model.set_row_columns(std::move(content->columns));
        model.row_images.set(std::move(content->images));
        model.created_instants.set(std::move(content->created_instants));
        model.all_rows.set(std::move(content->rows));
        model.search_keys.tell(std::move(content->search_keys));
        model.source_fields.set(content->fields);
        model.group_texts.tell({});
        if (take_stored_sort) {
          std::vector<SortComparator> order;
          if (content->sort)
            order.push_back({std::to_string(content->sort->column), content->sort->ascending});
          model.set_sort_order(std::move(order));
        } else {
          model.show_rows(Milliseconds(0));
        }
      });
}

// Lists and families are read first, at once, because refresh_content copies them when called and
// hands them to the background work.
void AppModel::reread() {
  card_generation.tell(card_generation() + 1);
  report_card_count();
  read_lists();
  read_families();
  read_chosen_card();
  refresh_content(false);
  if (building()) reread_family();
}

void AppModel::read_families() {
  const auto opened = store();
  if (!opened) return;
  const Outcome<std::vector<Family>> read = attempt([&] { return opened->families(); });
  // On failure the families already known stay.
  if (!read) return;
  families.set(*read);
  // The open family is a separate copy, so it is replaced as well, or its old name and icon would
  // stay. If it is no longer in the list, the copy is kept.
  if (!family()) return;
  for (const Family& fresher : *read) {
    if (fresher.id == family()->id) {
      family.set(fresher);
      return;
    }
  }
}

void AppModel::read_lists() {
  const auto opened = store();
  if (!opened) return;
  // Lists and folders are read separately, so a failure of one doesn't keep the other from being
  // renewed.
  if (const auto read = attempt([&] { return opened->lists(); })) lists.set(*read);
  if (const auto read = attempt([&] { return opened->folders(); })) folders.set(*read);
}

void AppModel::report_card_count() {
  const auto opened = store();
  if (!opened || !open_collection_id()) return;
  if (const auto count = attempt([&] { return opened->card_count(); }))
    library_->note_card_count(*count, *open_collection_id());
}

void AppModel::show_family(const std::string& id) {
  const auto opened = store();
  if (!opened) return;
  const Family* found = nullptr;
  for (const Family& known : families())
    if (known.id == id) found = &known;
  if (!found) return;
  struct Schema {
    std::vector<Field> fields;
    std::optional<CardLayout> wide;
    std::optional<CardLayout> compact;
  };
  // Fields and both layouts are gathered first and set only when all were read, so a failure
  // leaves the family shown before complete.
  const Outcome<Schema> read = attempt([&] {
    return Schema{opened->fields(id, false), opened->layout(id, model::layout::Kind::Wide),
                  opened->layout(id, model::layout::Kind::Compact)};
  });
  if (!read) return;
  family.set(*found);
  fields.set(read->fields);
  layout.set(read->wide);
  compact_layout.set(read->compact);
}

// Renews the fields and layouts of the open family, including its erased fields, which show_family
// doesn't read. A failure goes to the status line.
void AppModel::reread_family() {
  const auto opened = store();
  if (!opened || !family()) return;
  const std::string id = family()->id;
  const Outcome<void> read = attempt([&] {
    fields.set(opened->fields(id, false));
    trashed_fields.set(opened->fields(id, true));
    layout.set(opened->layout(id, model::layout::Kind::Wide));
    compact_layout.set(opened->layout(id, model::layout::Kind::Compact));
  });
  if (!read) status.set(phrases::filled("family.readFailed", {{"error", read.error().text}}));
}

CardLayout AppModel::shown_layout(bool compact) const {
  return drawn_layout(layout(), compact_layout(), fields(), compact);
}

// Takes the helper cells off each row. With `created` 1, the cells [title, instant, price, image]
// become [title, price]; the image and the instant go into the maps under the row's id.
std::vector<CardRow> AppModel::split_rows(std::vector<CardRow> rows, std::int64_t created, bool skip_created,
                                          std::map<std::string, std::string>& images,
                                          std::map<std::string, std::string>& created_instants) {
  for (CardRow& row : rows) {
    if (!row.cells.empty()) {
      if (!row.cells.back().empty()) images[row.id] = std::move(row.cells.back());
      // The last cell is removed even when it is empty, so that all rows keep the same columns;
      // only a filled one enters `images`.
      row.cells.pop_back();
    }
    // Checked after the image cell is gone, so `created` counts among the remaining cells. With
    // `skip_created`, or an index out of range, the cell stays in the row.
    if (skip_created || created < 0 || created >= static_cast<std::int64_t>(row.cells.size())) continue;
    created_instants[row.id] = std::move(row.cells[created]);
    row.cells.erase(row.cells.begin() + created);
  }
  return rows;
}

}  // namespace quillex::app
