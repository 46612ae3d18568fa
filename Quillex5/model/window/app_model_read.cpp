// Opening a collection and reading a source in the background, applying what was read to the parts it
// fills on the main thread, and the lighter ways of reading again.

#include <optional>
#include <utility>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "Quillex5/model/window/group_texts.hpp"

namespace quillex::app {

void AppModel::set_sidebar_selection(std::optional<SidebarItem> item) {
  const auto held = hold_parts();
  if (rows_.select(std::move(item))) after_sidebar_change();
}

void AppModel::after_sidebar_change() {
  const auto& chosen = rows_.sidebar_selection();
  tell_parts(&WindowPart::source_leaving);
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
    case SidebarKind::ErasedFields:
      break;
    case SidebarKind::Collection:
      if (collection_.id() == chosen->id) {
        read_source({SourceKind::All, {}});
      } else {
        // A search typed in one collection is not the next one's: another collection (one just imported or
        // made among them) opens on all its cards, not on "No results".
        rows_.set_search("");
        open_collection(chosen->id);
      }
      break;
  }
}

void AppModel::open_collection(const std::string& id) {
  const auto held = hold_parts();
  close_collection();
  collection_.open(id);
  context_.library->note_recent(id);
  const std::string path = context_.collection_file(id);
  const std::string today = today_key(context_.scheduling.clock->now());
  const std::string currency = context_.library->currency();
  day_.start(today);
  start_reading(
      phrases::text("status.opening"),
      [path, today, currency] { return read_collection(path, today, currency); },
      [this, id](Reading& reading) { apply_reading(reading, id); });
}

void AppModel::apply_reading(const Reading& reading, const std::string& id) {
  if (collection_.id() != id) return;
  collection_.take(reading);
  tell_parts(&WindowPart::collection_read);
  if (!reading.content) writing_.set_status(phrases::text("collection.noFamily"));
}

void AppModel::read_source(const Source& source) {
  if (!collection_.id()) return;
  const std::string path = context_.collection_file(*collection_.id());
  const auto families = collection_.families();
  const auto lists = collection_.lists();
  const std::string today = today_key(context_.scheduling.clock->now());
  const std::string currency = context_.library->currency();
  start_reading(
      phrases::text("status.reading"),
      [=] {
        CollectionStore store(path, false);
        return Reading{.content = SourceContent::read(store, source, families, lists, today, currency,
                                                      SourceContent::Keys::Later)};
      },
      nullptr);
}

void AppModel::start_reading(const std::string& status_text, std::function<Reading()> work,
                             std::function<void(Reading&)> then) {
  const auto held = hold_parts();
  reading_.cancel();
  showing_.stop();
  set_selected_cards({});
  rows_.set_loading(true);
  writing_.set_status(status_text);
  reading_ = new_task();
  const std::int64_t started = context_.scheduling.clock->now();
  context_.in_background<Reading>(
      reading_, std::move(work), [this, then = std::move(then), started](Outcome<Reading> outcome) {
        const auto held = hold_parts();
        if (!outcome) {
          const std::string cause = reading_phrase(outcome.error());
          writing_.set_status(phrases::filled("collection.openFailed", {{"error", cause}}));
          // Nothing of the collection was ever read: the window says why in place of its cards.
          if (!collection_.store()) collection_.refuse(cause);
          rows_.set_loading(false);
          return;
        }
        if (then) then(*outcome);
        if (outcome->content) apply_content(std::move(*outcome->content), started);
        if (!reading_.is_cancelled()) rows_.set_loading(false);
      });
}

void AppModel::apply_content(SourceContent content, std::int64_t started) {
  const auto held = hold_parts();
  const bool same = rows_.source() == content.source;
  if (!same) groups_.clear();
  for (WindowPart* part : all_parts()) part->source_read(same);
  groups_.forget_texts();
  collection_.set_schema(std::move(content.schema));
  std::vector<SortComparator> order;
  if (content.sort) order.push_back({std::to_string(content.sort->column), content.sort->ascending});
  rows_.apply(std::move(content));
  make_search_keys();
  if (same) {
    if (!rows_.search().empty() || !rows_.sort_order().empty()) showing_.show_rows(Milliseconds(0));
  } else {
    showing_.set_sort_order(std::move(order));
  }
  writing_.show_read_status(rows_.title(), static_cast<std::int64_t>(rows_.all().size()),
                            context_.elapsed_text(started));
  pane_groups::load_group_texts(*this);
  tell_parts(&WindowPart::source_shown);
}

void AppModel::refresh_content(bool take_stored_sort) {
  if (!rows_.source() || !collection_.id()) return;
  const std::string path = context_.collection_file(*collection_.id());
  const Source shown = *rows_.source();
  const auto families = collection_.families();
  const auto lists = collection_.lists();
  const std::string today = today_key(context_.scheduling.clock->now());
  const std::string currency = context_.library->currency();
  context_.in_background<SourceContent>(
      [=] {
        CollectionStore store(path, false);
        return SourceContent::read(store, shown, families, lists, today, currency,
                                   SourceContent::Keys::Later);
      },
      [this, shown, take_stored_sort](Outcome<SourceContent> content) {
        if (!content || rows_.source() != shown) return;
        const auto held = hold_parts();
        std::vector<SortComparator> order;
        if (content->sort) order.push_back({std::to_string(content->sort->column), content->sort->ascending});
        rows_.refresh(std::move(*content));
        make_search_keys();
        groups_.forget_texts();
        if (take_stored_sort)
          showing_.set_sort_order(std::move(order));
        else
          showing_.show_rows(Milliseconds(0));
        pane_groups::load_group_texts(*this);
      });
}

void AppModel::make_search_keys() {
  const RowList& rows = rows_.all();
  if (rows_.search_keys().covers(rows) || !rows.storage()) return;
  // A search typed meanwhile folds each row itself, as it does for rows whose keys fell out of step. The
  // keys of rows read again or of a collection closed would never be taken: their folding stops, rather
  // than take the processors from the next reading (300,000 rows' keys take longer than a third of it).
  keying_.cancel();
  keying_ = new_task();
  context_.in_background<SearchKeys>(
      keying_,
      [rows, keying = keying_] { return SearchKeys::of(rows, [keying] { return keying.is_cancelled(); }); },
      [this](Outcome<SearchKeys> keys) {
        if (keys) rows_.set_search_keys(std::move(*keys));
      });
}

void AppModel::refresh_edited(const std::optional<EditedCells>& edited,
                              const std::optional<std::vector<CardRow>>& rows) {
  if (!edited || !rows || rows_.source() != edited->source || rows_.row_columns() != edited->columns)
    return refresh_content(false);
  const auto held = hold_parts();
  if (!edited->changed.empty()) rows_.replace_cells(*rows, edited->changed);
  groups_.forget_texts();
  showing_.show_rows(Milliseconds(0));
  pane_groups::load_group_texts(*this);
}

void AppModel::reread() {
  const auto held = hold_parts();
  leave_erased_cards();
  chosen_.reread();
  report_card_count();
  collection_.read_lists();
  collection_.read_families();
  read_chosen_card();
  refresh_content(false);
  tell_parts(&WindowPart::collection_reread);
}

void AppModel::day_turned() {
  const auto held = hold_parts();
  // What the window shows of the day before: the pane's card is drawn again (a loan due yesterday is now
  // late) unless it is being edited, where no label of lateness shows and the fields keep their keyboard;
  // and the source is read again as a change arrived would have it read (a smart list relative to today),
  // the chosen cards and the place in the rows kept; the rows shown then feed the statistics of this year.
  if (!chosen_.editing()) chosen_.reread();
  refresh_content(false);
  tell_parts(&WindowPart::day_turned);
}

void AppModel::report_card_count() {
  const auto& store = collection_.store();
  if (!store || !collection_.id()) return;
  if (const auto count = attempt([&] { return store->card_count(); }))
    context_.library->note_card_count(*count, *collection_.id());
}

void AppModel::reread_family() {
  tell_parts(&WindowPart::collection_read);
  if (const auto failed = collection_.reread_family())
    writing_.set_status(phrases::filled("family.readFailed", {{"error", *failed}}));
}

void AppModel::reopen_store() {
  if (!collection_.id()) return;
  const Outcome<std::shared_ptr<CollectionStore>> opened = attempt(
      [&] { return std::make_shared<CollectionStore>(context_.collection_file(*collection_.id()), false); });
  if (!opened) return;
  const auto held = hold_parts();
  collection_.set_store(*opened);
  tell_parts(&WindowPart::store_reopening);
  reread();
  tell_parts(&WindowPart::store_reopened);
}

}  // namespace quillex::app
