#pragma once

// The layout builder's edits of the layout it builds: each applies one change to the layout of the kind
// being built and writes the whole layout line as one step "layout" (`BuildSteps`); tabs, section titles,
// sizes, moves and removals, the compact kind put back to follow the wide one. An edit of the items chosen
// or of the current tab chooses what it leaves.
//
//   builder.edits().new_tab();             // the new tab shown and chosen
//   builder.edits().resize_item(0, 2, 3, 1);
//
// No state of its own: what it changes, the builder's parts hold and tell. Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quillex5/model/builder/build_values.hpp"

namespace quillex::app {

class AppModel;
class Builder;

class BuildEdits {
 public:
  BuildEdits(AppModel& model, Builder& builder) : model_(model), builder_(builder) {}

  // Whether the item of the current tab can grow or shrink by this much: it keeps at least one cell, grows
  // no wider than the columns right of it, and no higher than 40 rows.
  bool resizes(std::size_t item, std::int64_t dw, std::int64_t dh) const;

  void save_layout(const CardLayout& layout);
  void remove_items(const std::set<std::size_t>& items, std::size_t tab);
  void move_items(const std::vector<std::size_t>& items, std::size_t from, std::size_t to);
  void retitle_section_at(std::size_t tab, std::size_t item, const std::string& title);
  std::optional<std::size_t> add_tab();
  void remove_tab(std::size_t tab, std::size_t into);
  std::optional<std::size_t> add_section(std::size_t tab);
  // A new tab, shown and chosen; a new section title at the end of the current tab, chosen and marked.
  void new_tab();
  void new_section();
  void resize_item(std::size_t tab, std::size_t item, std::int64_t w, std::int64_t h);
  void resize_items(const std::set<std::size_t>& items, std::size_t tab, std::int64_t dw, std::int64_t dh);
  void retitle_tab(std::size_t tab, const std::string& title);
  void remove_item(std::size_t item);
  void remove_selected_items();
  void move_selection(std::size_t to_tab);
  void back_to_vertical();
  void delete_tab();
  // Retitles the section of the current tab when it still carries the title `from`.
  void retitle_section(std::size_t item, const std::string& title, const std::string& from);

 private:
  void edit_layout(const std::function<void(CardLayout&)>& edit);

  AppModel& model_;
  Builder& builder_;
};

}  // namespace quillex::app
