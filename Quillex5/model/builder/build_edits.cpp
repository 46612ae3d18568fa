// The builder's layout edits: each applies one change to the layout being built and writes the whole
// layout line of the kind being built as one step "layout".

#include <algorithm>

#include "Quillex5/model/builder/builder.hpp"
#include "Quillex5/model/language/phrases.hpp"

namespace quillex::app {

namespace {

std::int64_t tab_bottom(const model::layout::Tab& tab) {
  std::int64_t bottom = 0;
  for (const LayoutItem& item : tab.items) bottom = std::max(bottom, item.y + item.h);
  return bottom;
}

}  // namespace

void Builder::edit_layout(const std::function<void(CardLayout&)>& edit) {
  const auto& family = model_.collection().family();
  if (!family) return;
  const std::string id = family->id;
  const BuildSnapshot before = snapshot(id);
  const std::string at = now();
  CardLayout layout = build_layout();
  edit(layout);
  LineState change;
  change.tables["layouts"][kind_.id(id)] = layout_line(layout, id, at);
  write_step(phrases::text("undo.layout"), before, change, {}, at);
}

void Builder::save_layout(const CardLayout& layout) {
  edit_layout([&](CardLayout& edited) { edited = layout; });
}

void Builder::remove_items(const std::set<std::size_t>& items, std::size_t tab) {
  const std::vector<std::size_t> indexes(items.begin(), items.end());
  edit_layout([&](CardLayout& layout) { layout.remove_items(tab, indexes); });
}

void Builder::move_items(const std::vector<std::size_t>& items, std::size_t from, std::size_t to) {
  edit_layout([&](CardLayout& layout) {
    for (std::size_t k = 0; k < items.size(); ++k)
      if (items[k] >= k) layout.move_item(from, items[k] - k, to);
  });
}

void Builder::retitle_section_at(std::size_t tab, std::size_t item, const std::string& title) {
  edit_layout([&](CardLayout& layout) {
    if (tab < layout.tabs.size() && item < layout.tabs[tab].items.size())
      layout.tabs[tab].items[item].content = LayoutItem::Content::section(title);
  });
}

std::optional<std::size_t> Builder::add_tab() {
  std::optional<std::size_t> added;
  edit_layout([&](CardLayout& layout) {
    layout.tabs.push_back({phrases::text("build.newTab"), {}});
    added = layout.tabs.size() - 1;
  });
  return added;
}

void Builder::remove_tab(std::size_t tab, std::size_t into) {
  edit_layout([&](CardLayout& layout) {
    if (tab >= layout.tabs.size() || layout.tabs.size() < 2) return;
    const auto moved = std::move(layout.tabs[tab].items);
    layout.tabs.erase(layout.tabs.begin() + static_cast<std::ptrdiff_t>(tab));
    const std::size_t receiving = tab == 0 ? 0 : std::min(into, layout.tabs.size() - 1);
    auto& target = layout.tabs[receiving];
    const std::int64_t bottom = tab_bottom(target);
    for (LayoutItem item : moved) {
      item.y += bottom;
      target.items.push_back(std::move(item));
    }
    layout.settle(receiving, std::nullopt);
  });
}

std::optional<std::size_t> Builder::add_section(std::size_t tab) {
  std::optional<std::size_t> added;
  edit_layout([&](CardLayout& layout) {
    if (tab >= layout.tabs.size()) return;
    added = layout.add(LayoutItem::Content::section(phrases::text("build.newSection")), tab, 0,
                       tab_bottom(layout.tabs[tab]));
    if (added) layout.resize(tab, *added, layout.columns, 1);
  });
  return added;
}

void Builder::resize_item(std::size_t tab, std::size_t item, std::int64_t w, std::int64_t h) {
  edit_layout([&](CardLayout& layout) { layout.resize(tab, item, w, std::max<std::int64_t>(1, h)); });
}

void Builder::resize_items(const std::set<std::size_t>& items, std::size_t tab, std::int64_t dw,
                           std::int64_t dh) {
  edit_layout([&](CardLayout& layout) {
    if (tab >= layout.tabs.size()) return;
    for (const std::size_t index : items) {
      if (index >= layout.tabs[tab].items.size()) continue;
      const LayoutItem& item = layout.tabs[tab].items[index];
      layout.resize(tab, index, item.w + dw, std::max<std::int64_t>(1, item.h + dh));
    }
  });
}

void Builder::retitle_tab(std::size_t tab, const std::string& title) {
  edit_layout([&](CardLayout& layout) {
    if (tab < layout.tabs.size()) layout.tabs[tab].title = title;
  });
}

void Builder::remove_item(std::size_t item) {
  const auto held = model_.hold_parts();
  remove_items({item}, current_tab());
  set_selection(std::nullopt);
}

void Builder::remove_selected_items() {
  const auto* items = selection_ ? selection_->item_set() : nullptr;
  if (!items || items->empty()) return;
  const auto held = model_.hold_parts();
  remove_items(*items, current_tab());
  set_selection(std::nullopt);
}

void Builder::move_selection(std::size_t to_tab) {
  const CardLayout layout = build_layout();
  const std::size_t from = current_tab();
  const auto* items = selection_ ? selection_->item_set() : nullptr;
  if (to_tab == from || to_tab >= layout.tabs.size() || !items || items->empty()) return;
  const std::size_t base = layout.tabs[to_tab].items.size();
  const std::vector<std::size_t> moved(items->begin(), items->end());
  const auto held = model_.hold_parts();
  move_items(moved, from, to_tab);
  set_tab(to_tab);
  std::set<std::size_t> chosen;
  for (std::size_t k = 0; k < moved.size(); ++k) chosen.insert(base + k);
  set_selection(BuildSelection::items(std::move(chosen)));
  mark_created(base);
}

void Builder::back_to_vertical() {
  const auto& family = model_.collection().family();
  if (!family) return;
  const std::string id = family->id;
  const BuildSnapshot before = snapshot(id);
  const std::string at = now();
  LineState change;
  change.tombstones[LineState::key("layouts", LayoutKind(LayoutKind::Compact).id(id))] =
      core_services::Tombstone{at, model_.device_id(), false};
  const auto held = model_.hold_parts();
  set_selection(std::nullopt);
  set_tab(0);
  write_step(phrases::text("undo.backToVertical"), before, change, {}, at);
}

void Builder::delete_tab() {
  const std::size_t tab = tab_;
  if (build_layout().tabs.size() < 2) return;
  const std::size_t neighbour = tab == 0 ? 0 : tab - 1;
  const auto held = model_.hold_parts();
  remove_tab(tab, neighbour);
  set_tab(neighbour);
  set_selection(std::nullopt);
}

void Builder::retitle_section(std::size_t item, const std::string& title, const std::string& from) {
  const CardLayout layout = build_layout();
  if (layout.tabs.empty()) return;
  const auto& items = layout.tabs[current_tab()].items;
  if (item >= items.size()) return;
  const auto& content = items[item].content;
  if (content.kind != LayoutItem::Content::Case::Section || content.text != from) return;
  retitle_section_at(current_tab(), item, title);
}

}  // namespace quillex::app
