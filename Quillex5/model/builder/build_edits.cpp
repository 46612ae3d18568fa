// The builder's layout edits: each applies one change to the layout being built and writes the whole
// layout line of the kind being built as one step "layout".

#include "Quillex5/model/builder/build_edits.hpp"

#include <algorithm>

#include "Quillex5/model/builder/builder.hpp"
#include "Quillex5/model/language/phrases.hpp"

namespace quillex::app {

namespace {

// The rows an item may span at the most.
constexpr std::int64_t tallest_item = 40;

// The first row free of items across the whole tab, 0 for an empty one; content put here overlaps
// nothing.
std::int64_t tab_bottom(const model::layout::Tab& tab) {
  std::int64_t bottom = 0;
  for (const LayoutItem& item : tab.items) bottom = std::max(bottom, item.y + item.h);
  return bottom;
}

}  // namespace

// Runs the edit at once on a copy of the layout, then writes the outcome. The write follows even
// when the edit returns early, so a caller that wants no step must check beforehand. Without a
// family the edit is not run at all.
void BuildEdits::edit_layout(const std::function<void(CardLayout&)>& edit) {
  const auto& family = model_.collection().family();
  if (!family) return;
  BuildSteps& steps = builder_.steps();
  const std::string id = family->id;
  // Taken before the edit, as the state the write is given to start from; the one time goes into
  // both the line and the step.
  const BuildSnapshot before = steps.snapshot(id);
  const std::string at = steps.now();
  CardLayout layout = builder_.build_layout();
  edit(layout);
  LineState change;
  change.tables["layouts"][builder_.kind().id(id)] = steps.layout_line(layout, id, at);
  steps.write(phrases::text("undo.layout"), before, change, {}, at);
}

bool BuildEdits::resizes(std::size_t index, std::int64_t dw, std::int64_t dh) const {
  const CardLayout layout = builder_.build_layout();
  const std::size_t tab = builder_.current_tab();
  if (tab >= layout.tabs.size() || index >= layout.tabs[tab].items.size()) return false;
  const LayoutItem& item = layout.tabs[tab].items[index];
  const std::int64_t w = item.w + dw;
  const std::int64_t h = item.h + dh;
  // Shrinking is checked only against a width of 1, growing only against the columns right of the
  // item's start. With 12 columns, an item at column 8 may reach width 4 but not 5. No change in
  // width passes as it is.
  if (dw < 0 ? w < 1 : dw > 0 && w > std::max<std::int64_t>(1, layout.columns - item.x)) return false;
  // The same for the height: growth stops at tallest_item, while an unchanged height passes even
  // if it is above that.
  return dh < 0 ? h >= 1 : dh == 0 || h <= tallest_item;
}

void BuildEdits::new_tab() {
  const auto held = model_.hold_parts();
  // The tab is switched first, so that the tab selection below is about the new one.
  if (const auto added = add_tab()) builder_.set_tab(*added);
  builder_.select(BuildSelection::tab());
}

void BuildEdits::new_section() {
  const auto held = model_.hold_parts();
  if (const auto added = add_section(builder_.current_tab())) {
    builder_.select(BuildSelection::items({*added}));
    builder_.mark_created(*added);
  }
}

void BuildEdits::save_layout(const CardLayout& layout) {
  edit_layout([&](CardLayout& edited) { edited = layout; });
}

void BuildEdits::remove_items(const std::set<std::size_t>& items, std::size_t tab) {
  // The set hands the indexes over in ascending order and without duplicates.
  const std::vector<std::size_t> indexes(items.begin(), items.end());
  edit_layout([&](CardLayout& layout) { layout.remove_items(tab, indexes); });
}

void BuildEdits::move_items(const std::vector<std::size_t>& items, std::size_t from, std::size_t to) {
  edit_layout([&](CardLayout& layout) {
    // Each item taken out moves the later ones down by one, so the k-th index is lowered by k: 1,
    // 3 and 4 are moved as 1, 2 and 2. This needs ascending indexes without duplicates; the check
    // keeps the unsigned subtraction from wrapping.
    for (std::size_t k = 0; k < items.size(); ++k)
      if (items[k] >= k) layout.move_item(from, items[k] - k, to);
  });
}

void BuildEdits::retitle_section_at(std::size_t tab, std::size_t item, const std::string& title) {
  edit_layout([&](CardLayout& layout) {
    if (tab < layout.tabs.size() && item < layout.tabs[tab].items.size())
      layout.tabs[tab].items[item].content = LayoutItem::Content::section(title);
  });
}

// The index is set while the edit runs, which is before edit_layout returns; it stays empty
// without a family.
std::optional<std::size_t> BuildEdits::add_tab() {
  std::optional<std::size_t> added;
  edit_layout([&](CardLayout& layout) {
    layout.tabs.push_back({phrases::text("build.newTab"), {}});
    added = layout.tabs.size() - 1;
  });
  return added;
}

void BuildEdits::remove_tab(std::size_t tab, std::size_t into) {
  edit_layout([&](CardLayout& layout) {
    // The last remaining tab is never removed, as its items would have nowhere to go.
    if (tab >= layout.tabs.size() || layout.tabs.size() < 2) return;
    // Taken out before the erase, which destroys the tab.
    const auto moved = std::move(layout.tabs[tab].items);
    layout.tabs.erase(layout.tabs.begin() + static_cast<std::ptrdiff_t>(tab));
    // Counted after the erase: removing tab 0 hands its items to the tab that then becomes the
    // first. Otherwise the given index is held within the tabs left.
    const std::size_t receiving = tab == 0 ? 0 : std::min(into, layout.tabs.size() - 1);
    auto& target = layout.tabs[receiving];
    const std::int64_t bottom = tab_bottom(target);
    for (LayoutItem item : moved) {
      // All items shift by the same amount, which keeps their arrangement: with a bottom of 5,
      // rows 0 and 2 become 5 and 7.
      item.y += bottom;
      target.items.push_back(std::move(item));
    }
    layout.settle(receiving, std::nullopt);
  });
}

std::optional<std::size_t> BuildEdits::add_section(std::size_t tab) {
  std::optional<std::size_t> added;
  edit_layout([&](CardLayout& layout) {
    if (tab >= layout.tabs.size()) return;
    added = layout.add(LayoutItem::Content::section(phrases::text("build.newSection")), tab, 0,
                       tab_bottom(layout.tabs[tab]));
    // A section spans all columns and is one row high, whatever size it was added with.
    if (added) layout.resize(tab, *added, layout.columns, 1);
  });
  return added;
}

void BuildEdits::resize_item(std::size_t tab, std::size_t item, std::int64_t w, std::int64_t h) {
  edit_layout([&](CardLayout& layout) { layout.resize(tab, item, w, std::max<std::int64_t>(1, h)); });
}

void BuildEdits::resize_items(const std::set<std::size_t>& items, std::size_t tab, std::int64_t dw,
                              std::int64_t dh) {
  edit_layout([&](CardLayout& layout) {
    if (tab >= layout.tabs.size()) return;
    for (const std::size_t index : items) {
      if (index >= layout.tabs[tab].items.size()) continue;
      const LayoutItem& item = layout.tabs[tab].items[index];
      // Sizes are read from the layout as the earlier resizes left it; the height is held at 1 or
      // more, the width goes on as computed.
      layout.resize(tab, index, item.w + dw, std::max<std::int64_t>(1, item.h + dh));
    }
  });
}

void BuildEdits::retitle_tab(std::size_t tab, const std::string& title) {
  edit_layout([&](CardLayout& layout) {
    if (tab < layout.tabs.size()) layout.tabs[tab].title = title;
  });
}

void BuildEdits::remove_item(std::size_t item) {
  const auto held = model_.hold_parts();
  remove_items({item}, builder_.current_tab());
  // Selected indexes would now point at other items, so nothing stays selected.
  builder_.select(std::nullopt);
}

void BuildEdits::remove_selected_items() {
  const auto& selection = builder_.selection();
  const auto* items = selection ? selection->item_set() : nullptr;
  if (!items || items->empty()) return;
  // A copy, because the pointer leads into the builder's own selection, which may change while the
  // items are removed.
  const std::set<std::size_t> removed = *items;
  const auto held = model_.hold_parts();
  remove_items(removed, builder_.current_tab());
  builder_.select(std::nullopt);
}

void BuildEdits::move_selection(std::size_t to_tab) {
  const CardLayout layout = builder_.build_layout();
  const std::size_t from = builder_.current_tab();
  const auto& selection = builder_.selection();
  const auto* items = selection ? selection->item_set() : nullptr;
  if (to_tab == from || to_tab >= layout.tabs.size() || !items || items->empty()) return;
  // The receiving tab's count before the move is the index the first moved item gets: with 3 items
  // there, two moved ones become 3 and 4.
  const std::size_t base = layout.tabs[to_tab].items.size();
  const std::vector<std::size_t> moved(items->begin(), items->end());
  const auto held = model_.hold_parts();
  move_items(moved, from, to_tab);
  builder_.set_tab(to_tab);
  std::set<std::size_t> chosen;
  for (std::size_t k = 0; k < moved.size(); ++k) chosen.insert(base + k);
  builder_.select(BuildSelection::items(std::move(chosen)));
  // Only the first of the moved items is marked.
  builder_.mark_created(base);
}

// Writes a tombstone for the compact layout's line instead of a new line, so it does not go
// through edit_layout.
void BuildEdits::back_to_vertical() {
  const auto& family = model_.collection().family();
  if (!family) return;
  BuildSteps& steps = builder_.steps();
  const std::string id = family->id;
  const BuildSnapshot before = steps.snapshot(id);
  const std::string at = steps.now();
  LineState change;
  change.tombstones[LineState::key("layouts", LayoutKind(LayoutKind::Compact).id(id))] =
      core_services::Tombstone{at, model_.context().device_id, false};
  const auto held = model_.hold_parts();
  // Selection and tab are indexes into the layout about to go, so both are reset before the write.
  builder_.select(std::nullopt);
  builder_.set_tab(0);
  steps.write(phrases::text("undo.backToVertical"), before, change, {}, at);
}

void BuildEdits::delete_tab() {
  const std::size_t tab = builder_.tab();
  if (builder_.build_layout().tabs.size() < 2) return;
  // The tab before the deleted one takes its items and is shown next; its index is not moved by
  // the erase. For tab 0 the index stays 0, by then the former second tab.
  const std::size_t neighbour = tab == 0 ? 0 : tab - 1;
  const auto held = model_.hold_parts();
  remove_tab(tab, neighbour);
  builder_.set_tab(neighbour);
  builder_.select(std::nullopt);
}

void BuildEdits::retitle_section(std::size_t item, const std::string& title, const std::string& from) {
  const CardLayout layout = builder_.build_layout();
  if (layout.tabs.empty()) return;
  const std::size_t tab = builder_.current_tab();
  const auto& items = layout.tabs[tab].items;
  if (item >= items.size()) return;
  const auto& content = items[item].content;
  // The index alone may point at another item by the time the title arrives, so the item must
  // still be a section bearing the old title.
  if (content.kind != LayoutItem::Content::Case::Section || content.text != from) return;
  retitle_section_at(tab, item, title);
}

}  // namespace quillex::app
