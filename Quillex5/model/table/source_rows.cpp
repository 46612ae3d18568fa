// The source a window shows and its rows: a reading applied whole, the rows shown published, and the edits
// of one card's row, each told once.

#include "Quillex5/model/table/source_rows.hpp"

#include <algorithm>
#include <utility>

namespace quillex::app {

SourceRows::SourceRows(std::string currency) : currency_(std::move(currency)) {
  // Copied from the member, since the parameter has been moved from by now. The member stays as
  // the source for the columns rebuilt when a collection closes.
  columns_.currency = currency_;
}

// Empties everything read from the collection under one hold. The selection, the search text, the
// sort order and the panes are not touched here.
void SourceRows::collection_closed() {
  const NoticeHold held(notices_);
  set_loading(false);
  set_source(std::nullopt, "", {});
  set_view_settings(ViewSettings{});
  set_row_columns(RowColumns{.currency = currency_});
  all_ = {};
  search_keys_.clear();
  images_.clear();
  created_.clear();
  notices_.note({RowsChange::Read, RowsChange::Images});
  set_shown({});
}

// Each `replace_value` stands left of the `||`, so it runs even when an earlier part has changed;
// the other way round, the title or the fields would be skipped. Listeners get one notice for all
// three.
void SourceRows::set_source(std::optional<Source> source, std::string title, std::vector<Field> fields) {
  bool changed = replace_value(source_, std::move(source));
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
  // Has to be worked out before `set_source` overwrites the source it compares with.
  const bool same = source_ == content.source;
  set_source(content.source, std::move(content.title), std::move(content.fields));
  if (!same) {
    // View settings and panes are taken only from a newly shown source. Reading the same source
    // again keeps the ones in use, including changes made since it was opened.
    set_view_settings(std::move(content.settings).value_or(ViewSettings{}));
    set_panes(settings_.panes.empty() ? std::vector<Pane>{Pane{}} : settings_.panes);
  }
  set_row_columns(std::move(content.columns));
  images_ = std::move(content.images);
  created_ = std::move(content.created_instants);
  all_ = std::move(content.rows);
  search_keys_ = std::move(content.search_keys);
  notices_.note({RowsChange::Read, RowsChange::Images});
  // The ready sorted rows serve only the first showing of a source; a repeated reading shows the
  // rows in the order read. `all_` must be filled by this point, as it is the fallback.
  set_shown(!same && content.sorted_rows ? std::move(*content.sorted_rows) : all_);
}

// Takes over a new reading of the same source but leaves the rows shown as they were, until
// `publish` or another change replaces them.
void SourceRows::refresh(SourceContent content) {
  const NoticeHold held(notices_);
  set_row_columns(std::move(content.columns));
  images_ = std::move(content.images);
  created_ = std::move(content.created_instants);
  all_ = std::move(content.rows);
  search_keys_ = std::move(content.search_keys);
  if (replace_value(source_fields_, std::move(content.fields))) notices_.note(RowsChange::Source);
  notices_.note({RowsChange::Read, RowsChange::Images});
}

void SourceRows::set_view_settings(ViewSettings settings) {
  if (replace_value(settings_, std::move(settings))) notices_.note(RowsChange::Settings);
}

void SourceRows::set_panes(std::vector<Pane> panes) {
  // The second pane is held to a table or a grid without grouping. Doing it here covers saved
  // settings, splits and changes of view alike, since each of them sets the panes through this
  // method.
  if (panes.size() >= 2) {
    panes[1].grouped = false;
    if (panes[1].view == model::views::PaneView::Gallery) panes[1].view = model::views::PaneView::Grid;
  }
  if (replace_value(panes_, std::move(panes))) notices_.note(RowsChange::Panes);
}

void SourceRows::set_row_columns(RowColumns columns) {
  columns_ = std::move(columns);
  std::vector<Column> made;
  for (std::size_t i = 0; i < columns_.labels.size(); ++i) {
    const auto index = static_cast<std::int64_t>(i);
    // The id is the position as text and the index is the same position, so label 2 becomes a
    // column with id "2" and index 2. Columns are thus told apart by place, even when two labels
    // match.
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

void SourceRows::publish(std::optional<RowList> rows) {
  const NoticeHold held(notices_);
  // None means no narrowing or sorting was worked out, so the rows as read are shown.
  set_shown(rows ? std::move(*rows) : all_);
  // Told even when the rows come out equal and `Shown` is not, so a listener can tell that the
  // computation has ended.
  notices_.note(RowsChange::Computed);
}

void SourceRows::ask_search() { notices_.note(RowsChange::SearchAsked); }

void SourceRows::images_arrived() { notices_.note(RowsChange::Images); }

void SourceRows::add_card(CardRow row, const std::optional<std::string>& created) {
  const NoticeHold held(notices_);
  // The creation time and the search key use the row's id, so both come before the row is moved
  // into the list.
  if (created) created_[row.id] = *created;
  search_keys_.insert_or_assign(row.id, SearchText(""));
  all_.edit([&](std::vector<CardRow>& rows) { rows.push_back(std::move(row)); });
  notices_.note(RowsChange::Read);
}

void SourceRows::update_cells(const std::string& card, std::vector<std::string> cells) {
  const NoticeHold held(notices_);
  // Compared by address only: holding the storage here would make the edit below copy it needlessly.
  const void* read_before = all_.storage().get();
  const bool in_read = std::ranges::find(all_, card, &CardRow::id) != all_.end();
  if (in_read) {
    std::string joined;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      // The separator keeps neighbouring cells apart: "Blue" and "Note" would otherwise read as
      // "BlueNote" and match a search for "eno".
      if (c > 0) joined.push_back('\x1f');
      joined += cells[c];
    }
    all_.edit(
        [&](std::vector<CardRow>& rows) { std::ranges::find(rows, card, &CardRow::id)->cells = cells; });
    // The key is rebuilt together with the cells, so a search finds the new text and no longer the
    // old.
    search_keys_.insert_or_assign(card, SearchText(joined));
    notices_.note(RowsChange::Read);
  }
  const auto at = std::ranges::find(shown_, card, &CardRow::id);
  // A card that the search has filtered out, or whose shown cells are already equal, needs no
  // change to the rows shown.
  if (at == shown_.end() || at->cells == cells) return;
  // Rows shown from the rows as read keep their positions in the edited rows, which hold the new cells:
  // nothing to copy. The edit copied the storage, since the rows shown shared it.
  if (in_read && shown_.storage().get() == read_before) {
    set_shown(shown_.over(all_.storage()));
    return;
  }
  // Reached when the shown rows have storage of their own, or the card is not among the rows read.
  // Only the copy is edited, and the position found above still holds because `shown_` has not
  // changed.
  std::vector<CardRow> rows = shown_.copied();
  rows[static_cast<std::size_t>(at - shown_.begin())].cells = std::move(cells);
  set_shown(std::move(rows));
}

void SourceRows::set_image(const std::string& card, const std::optional<std::string>& image) {
  // Without an image the entry is removed, and a notice follows only if there was one to remove.
  const bool changed = image ? replace_value(images_[card], *image) : images_.erase(card) > 0;
  if (changed) notices_.note(RowsChange::Images);
}

void SourceRows::remove_cards(const std::set<std::string>& cards) {
  // Only the rows as read lose the cards; the rows shown still hold them until they are published
  // again.
  all_.edit([&](std::vector<CardRow>& rows) {
    std::erase_if(rows, [&](const CardRow& row) { return cards.contains(row.id); });
  });
  for (const std::string& card : cards) search_keys_.erase(card);
  notices_.note(RowsChange::Read);
}

}  // namespace quillex::app
