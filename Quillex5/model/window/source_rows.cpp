// The source a window shows and its rows: a reading applied whole, the rows shown published, and the edits
// of one card's row, each told once.

#include "Quillex5/model/window/source_rows.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace quillex::app {

// The currency is kept outside the columns as well because collection_closed() discards them and
// builds empty ones from currency_ alone.
SourceRows::SourceRows(std::string currency) : currency_(std::move(currency)) {
  columns_.currency = currency_;
}

namespace {

// The items whose place is not marked removed, in their order.
template <class T>
void keep_unremoved(std::vector<T>& items, const std::vector<bool>& removed) {
  // The next kept item goes to place `kept`, which never passes i, so a move overwrites no item
  // still to be looked at. With a, b, c, d and the second and fourth marked, a stays, c moves to
  // place 1 and the erase from place 2 leaves a, c. `removed` needs an entry for every item, as it
  // is read unchecked.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (removed[i]) continue;
    // Moving an item onto itself would empty it (a vector moved into itself is left empty).
    if (kept != i) items[kept] = std::move(items[i]);
    ++kept;
  }
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(kept), items.end());
}

}  // namespace

// The rows are changed first, so change_keys may read all_ as edited and use what change_rows has
// gathered. When the keys were out of step change_keys is not called at all, so it must do nothing
// but change keys.
template <class ChangeRows, class ChangeKeys>
void SourceRows::edit_rows(ChangeRows&& change_rows, ChangeKeys&& change_keys) {
  // The rows as read are in their own order, so a row's place in them is its place in the storage, which
  // the edit keeps; keys that fell out of step with the rows are made again.
  const bool keys_follow = search_keys_.covers(all_) && search_keys_.size() == all_.size();
  all_.edit(change_rows);
  if (keys_follow)
    search_keys_.follow(all_, change_keys);
  else
    search_keys_ = SearchKeys::of(all_);
}

// Keys that arrive after an edit can be dropped without loss, since edit_rows() has by then
// followed or made the whole set. Neither outcome is noted to observers.
void SourceRows::set_search_keys(SearchKeys keys) {
  if (keys.covers(all_) && keys.size() == all_.size()) search_keys_ = std::move(keys);
}

// The panes are left alone here. With source_ empty, the next apply() counts its source as another
// one and sets them.
void SourceRows::collection_closed() {
  const NoticeHold held(notices_);
  set_loading(false);
  set_source(std::nullopt, "", {});
  set_view_settings(ViewSettings{});
  set_row_columns(RowColumns{.currency = currency_});
  all_ = {};
  search_keys_ = {};
  sorted_.reset();
  images_.clear();
  created_.clear();
  notices_.note({RowsChange::Read, RowsChange::Images});
  set_shown({});
}

void SourceRows::set_source(std::optional<Source> source, std::string title, std::vector<Field> fields) {
  bool changed = replace_value(source_, std::move(source));
  // The call stands before `|| changed`: the other way round, a changed source would skip it and
  // leave the old title in place.
  changed = replace_value(title_, std::move(title)) || changed;
  changed = replace_value(source_fields_, std::move(fields)) || changed;
  if (changed) notices_.note(RowsChange::Source);
}

bool SourceRows::select(std::optional<SidebarItem> item) {
  if (!replace_value(selection_, std::move(item))) return false;
  notices_.note(RowsChange::Selection);
  return true;
}

void SourceRows::set_loading(bool loading) {
  if (replace_value(loading_, loading)) notices_.note(RowsChange::Loading);
}

void SourceRows::apply(SourceContent content) {
  const NoticeHold held(notices_);
  // Compared before set_source() overwrites source_. With no source shown this is false, so a
  // first reading brings its settings and panes.
  const bool same = source_ == content.source;
  set_source(content.source, std::move(content.title), std::move(content.fields));
  if (!same) {
    set_view_settings(std::move(content.settings).value_or(ViewSettings{}));
    // Reads settings_, so the settings must be set first. Stored settings without panes give one
    // default pane.
    set_panes(settings_.panes.empty() ? std::vector<Pane>{Pane{}} : settings_.panes);
  }
  set_row_columns(std::move(content.columns));
  images_ = std::move(content.images);
  created_ = std::move(content.created_instants);
  all_ = std::move(content.rows);
  search_keys_ = std::move(content.search_keys);
  notices_.note({RowsChange::Read, RowsChange::Images});
  // The sorted rows are copied here because the line after moves them into the rows shown.
  // columns_ must already be the new ones; without a creation column the comparison is false. An
  // order kept from earlier rows needs no clearing, as sorted_rows() refuses it by its storage.
  if (!same && content.sort && content.sorted_rows)
    keep_sorted(*content.sort, columns_.created == content.sort->column, *content.sorted_rows);
  set_shown(!same && content.sorted_rows ? std::move(*content.sorted_rows) : all_);
}

// The source is not compared, so the content must be that of the source already shown. Settings
// and panes stay, and the rows shown remain the earlier ones until publish() or set_shown()
// replaces them.
void SourceRows::refresh(SourceContent content) {
  const NoticeHold held(notices_);
  set_row_columns(std::move(content.columns));
  images_ = std::move(content.images);
  created_ = std::move(content.created_instants);
  all_ = std::move(content.rows);
  search_keys_ = std::move(content.search_keys);
  // A list renamed since keeps its new name in every later status line.
  bool changed = replace_value(title_, std::move(content.title));
  changed = replace_value(source_fields_, std::move(content.fields)) || changed;
  if (changed) notices_.note(RowsChange::Source);
  notices_.note({RowsChange::Read, RowsChange::Images});
}

void SourceRows::set_view_settings(ViewSettings settings) {
  if (replace_value(settings_, std::move(settings))) notices_.note(RowsChange::Settings);
}

void SourceRows::set_panes(std::vector<Pane> panes) {
  if (panes.size() >= 2) {
    // Corrected before the comparison, so asking again for a grouped gallery as second pane,
    // already held as an ungrouped grid, notes no change.
    panes[1].grouped = false;
    if (panes[1].view == model::views::PaneView::Gallery) panes[1].view = model::views::PaneView::Grid;
  }
  if (replace_value(panes_, std::move(panes))) notices_.note(RowsChange::Panes);
}

void SourceRows::set_row_columns(RowColumns columns) {
  // Replaced before the loop because stars() reads the new columns.
  columns_ = std::move(columns);
  std::vector<Column> made;
  for (std::size_t i = 0; i < columns_.labels.size(); ++i) {
    const auto index = static_cast<std::int64_t>(i);
    // The id is the position as text: the labels "Title" and "Price" give the ids "0" and "1". An
    // id kept elsewhere, as in a SortComparator, can therefore mean another column once the
    // columns change.
    made.push_back({std::to_string(i), index, columns_.labels[i], columns_.stars(index)});
  }
  table_columns_ = std::move(made);
  notices_.note(RowsChange::Columns);
}

bool SourceRows::set_search(std::string text) {
  if (!replace_value(search_, std::move(text))) return false;
  notices_.note(RowsChange::Search);
  return true;
}

void SourceRows::set_sort_order(std::vector<SortComparator> order) {
  if (replace_value(sort_order_, std::move(order))) notices_.note(RowsChange::Sort);
}

void SourceRows::set_shown(RowList rows) {
  if (replace_value(shown_, std::move(rows))) notices_.note(RowsChange::Shown);
}

std::optional<RowList> SourceRows::sorted_rows(const ColumnSort& sort, bool by_creation) const {
  // The kept order holds positions in one storage, so it counts only while all_ still has that
  // storage and size. After an edit that copied the storage, or a new reading, the answer is none
  // and the order must be worked out again.
  if (!sorted_ || sorted_->sort != sort || sorted_->by_creation != by_creation ||
      sorted_->rows.storage() != all_.storage() || sorted_->rows.size() != all_.size())
    return std::nullopt;
  return sorted_->rows;
}

// One order is held at a time, and a new one replaces it. The rows must lie over the storage of
// all_, or sorted_rows() will not give them back.
void SourceRows::keep_sorted(ColumnSort sort, bool by_creation, RowList rows) {
  sorted_ = SortedRows{sort, by_creation, std::move(rows)};
}

void SourceRows::publish(std::optional<RowList> rows) {
  const NoticeHold held(notices_);
  set_shown(rows ? std::move(*rows) : all_);
  notices_.note(RowsChange::Computed);
}

void SourceRows::ask_search() { notices_.note(RowsChange::SearchAsked); }

void SourceRows::images_arrived() { notices_.note(RowsChange::Images); }

// The rows shown are not touched: the new card appears there once they are worked out again.
void SourceRows::add_card(CardRow row, const std::optional<std::string>& created) {
  const NoticeHold held(notices_);
  if (created) created_[row.id] = *created;
  // Made before the row is moved into the list, which would leave no cells to make it from.
  SearchText key = SearchKeys::key_of(row.cells);
  edit_rows([&](std::vector<CardRow>& rows) { rows.push_back(std::move(row)); },
            [&](std::vector<SearchText>& keys) { keys.push_back(std::move(key)); });
  notices_.note(RowsChange::Read);
}

void SourceRows::update_cells(const std::string& card, std::vector<std::string> cells) {
  const NoticeHold held(notices_);
  // Compared by address only: holding the storage here would make the edit below copy it needlessly.
  const void* read_before = all_.storage().get();
  const auto read_at = std::ranges::find(all_, card, &CardRow::id);
  const bool in_read = read_at != all_.end();
  if (in_read) {
    // Taken as a number before the edit, since read_at may point into a storage that the edit
    // replaces.
    const auto place = static_cast<std::size_t>(read_at - all_.begin());
    // Copied, not moved: the search key and the rows shown still need the cells.
    edit_rows([&](std::vector<CardRow>& rows) { rows[place].cells = cells; },
              [&](std::vector<SearchText>& keys) { keys[place] = SearchKeys::key_of(cells); });
    notices_.note(RowsChange::Read);
  }
  const auto at = std::ranges::find(shown_, card, &CardRow::id);
  // A card the search has filtered out is not found and stays hidden, even if its new cells would
  // match. A card found keeps its place, whatever the sort, until the rows shown are worked out
  // again.
  if (at == shown_.end() || at->cells == cells) return;
  // Rows shown from the rows as read keep their positions in the edited rows, which hold the new cells:
  // nothing to copy. The edit copied the storage, since the rows shown shared it.
  if (in_read && shown_.storage().get() == read_before) {
    set_shown(shown_.over(all_.storage()));
    return;
  }
  // Reached when the rows shown lie over another storage than the rows as read, as after
  // add_card() or refresh(). They then get a full copy of their own.
  std::vector<CardRow> rows = shown_.copied();
  rows[static_cast<std::size_t>(at - shown_.begin())].cells = std::move(cells);
  set_shown(std::move(rows));
}

void SourceRows::replace_cells(const std::vector<CardRow>& rows, const std::vector<std::size_t>& columns) {
  // The keys are views of the ids in `rows`, which must stay unchanged while the map is in use. Of
  // two rows with one id, the first counts.
  std::unordered_map<std::string_view, const CardRow*> by_card;
  for (const CardRow& row : rows) by_card.emplace(row.id, &row);
  std::vector<std::size_t> changed;
  edit_rows(
      [&](std::vector<CardRow>& read) {
        for (std::size_t i = 0; i < read.size(); ++i) {
          const auto found = by_card.find(read[i].id);
          if (found == by_card.end()) continue;
          bool differs = false;
          for (const std::size_t c : columns) {
            // Columns that either row lacks are skipped. Cells outside `columns` stay: with column
            // 1 asked, "Dune", "5" and a new row holding just "7" at place 1 become "Dune", "7".
            if (c >= read[i].cells.size() || c >= found->second->cells.size()) continue;
            differs = differs || read[i].cells[c] != found->second->cells[c];
            read[i].cells[c] = found->second->cells[c];
          }
          // Gathered for the key change that follows, so that only rows with a differing cell have
          // their key made again.
          if (differs) changed.push_back(i);
        }
      },
      [&](std::vector<SearchText>& keys) {
        for (const std::size_t i : changed) keys[i] = SearchKeys::key_of(all_[i].cells);
      });
  notices_.note(RowsChange::Read);
}

void SourceRows::set_image(const std::string& card, const std::optional<std::string>& image) {
  // The index adds an entry for a card that had none, while erase answers how many it removed, so
  // taking away an absent thumbnail notes nothing.
  const bool changed = image ? replace_value(images_[card], *image) : images_.erase(card) > 0;
  if (changed) notices_.note(RowsChange::Images);
}

void SourceRows::remove_cards(const std::set<std::string>& cards) {
  // The marks are fixed before the edit because the keys carry no card id here: rows and keys are
  // thinned by the same places. Ids without a row are ignored, and the rows shown keep the cards
  // until they are worked out again.
  std::vector<bool> removed;
  removed.reserve(all_.size());
  for (const CardRow& row : all_) removed.push_back(cards.contains(row.id));
  edit_rows([&](std::vector<CardRow>& rows) { keep_unremoved(rows, removed); },
            [&](std::vector<SearchText>& keys) { keep_unremoved(keys, removed); });
  notices_.note(RowsChange::Read);
}

}  // namespace quillex::app
