// The operations on one group of a pane.

#include "Quillex5/model/table/pane_groups.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "Quillex5/model/card/card_lines.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "QuillexCore/values/display.hpp"
#include "QuillexCore/values/model_values.hpp"
#include "platform_text/case_and_search.hpp"

namespace quillex::app::pane_groups {
namespace {

// The card's tags of the field with the group's texts replaced by the name, repeats dropped; none when the
// card holds no tag of the group.
std::optional<std::vector<std::string>> renamed_tags(const std::vector<std::string>& tags,
                                                     const std::string& group_key, const std::string& name) {
  // Tags are matched by key, not by spelling. With tags A, B and the group of A renamed to C, the
  // result is C, B; renamed to B, it is B alone, as the second B is dropped.
  const std::string new_key = Grouping::Text(name).key;
  if (std::ranges::none_of(tags,
                           [&](const std::string& tag) { return Grouping::Text(tag).key == group_key; }))
    return std::nullopt;
  std::vector<std::string> out;
  // Set once a tag with the new key is kept, so the first one in the card's order wins with its
  // own spelling. Other tags are dropped only when their exact text repeats, so two spellings of
  // an unrelated tag both stay.
  bool has_new = false;
  for (const std::string& tag : tags) {
    const std::string key = Grouping::Text(tag).key;
    const std::string& text = key == group_key ? name : tag;
    const std::string text_key = key == group_key ? new_key : key;
    if (text_key == new_key) {
      if (has_new) continue;
      has_new = true;
    } else if (std::ranges::find(out, text) != out.end()) {
      continue;
    }
    out.push_back(text);
  }
  return out;
}

// Narrows the group's cards to those the store returns for the field's family, since a group can
// mix cards of several families. When the read gives nothing the result is empty, and the caller
// passes over that field.
std::vector<std::string> family_cards(CollectionStore& store, const Field& field,
                                      const std::set<std::string>& cards,
                                      const std::vector<std::optional<Field>>& columns) {
  std::vector<std::string> ids;
  const auto rows = attempt([&] {
    // Only the row ids are used, so the text callback can return empty strings.
    return store.rows(field.family_id, columns, cards, false, std::nullopt, std::nullopt,
                      [](double) { return std::string(); });
  });
  if (!rows) return ids;
  for (const auto& row : *rows) ids.push_back(row.id);
  return ids;
}

}  // namespace

std::optional<Grouping::Group> group_with_id(const AppModel& model, const std::string& id) {
  const auto& groups = model.groups().groups();
  if (groups.empty()) return std::nullopt;
  // Looks in the first pane's groups only, and returns a copy that stays valid when the groups are
  // rebuilt.
  const auto found = std::ranges::find(groups.front(), id, &Grouping::Group::id);
  if (found == groups.front().end()) return std::nullopt;
  return *found;
}

std::map<std::string, std::string> row_titles(const AppModel& model, const std::vector<std::string>& cards) {
  std::map<std::string, std::string> titles;
  const std::set<std::string> asked(cards.begin(), cards.end());
  // A card without a shown row gets no entry, while a row without cells gets an empty title.
  for (const auto& row : model.rows().shown())
    if (asked.contains(row.id))
      titles[row.id] = row.cells.empty() ? std::string() : std::string(row.cells[0]);
  return titles;
}

// A card can stand in several groups of a pane, as with tags. The group whose cards are exactly
// the chosen ones is preferred, then the open group, then the first position. For positions 2 and
// 5, choosing all the cards of group 5 and no others gives 5.
std::optional<std::int64_t> group_index(const AppModel& model, const std::string& card, std::size_t pane) {
  const auto& card_groups = model.groups().card_groups();
  if (pane >= card_groups.size()) return std::nullopt;
  const auto positions = card_groups[pane].find(card);
  if (positions.empty()) return std::nullopt;
  const auto& all_groups = model.groups().groups();
  // With one position there is nothing to decide, and without the pane's groups there is nothing
  // to compare.
  if (positions.size() == 1 || pane >= all_groups.size()) return positions.front();
  const auto& groups = all_groups[pane];
  const auto& chosen = model.chosen().selected();
  for (const std::int64_t at : positions) {
    // Positions outside the group list are passed over, so the lookup below stays in range.
    if (at < 0 || at >= static_cast<std::int64_t>(groups.size())) continue;
    const auto& cards = groups[static_cast<std::size_t>(at)].cards;
    // Equal sizes together with every card being chosen means the same set, as long as the group
    // lists no card twice.
    if (cards.size() == chosen.size() &&
        std::ranges::all_of(cards, [&](const auto& c) { return chosen.contains(c); }))
      return at;
  }
  const auto& open = model.groups().open_group();
  for (const std::int64_t at : positions)
    if (open && at >= 0 && at < static_cast<std::int64_t>(groups.size()) &&
        groups[static_cast<std::size_t>(at)].id == *open)
      return at;
  return positions.front();
}

std::optional<std::string> step_in_open_group(AppModel& model, std::int64_t offset) {
  const auto& open = model.groups().open_group();
  if (!open) return std::nullopt;
  const auto group = group_with_id(model, *open);
  if (!group || group->cards.empty()) return std::nullopt;
  // The first card is the target when the choice is not a single card of this group; the offset
  // then has no effect.
  std::size_t target = 0;
  const auto& chosen = model.chosen().selected();
  if (chosen.size() == 1) {
    const auto at = std::ranges::find(group->cards, *chosen.begin());
    if (at != group->cards.end()) {
      const auto last = static_cast<std::int64_t>(group->cards.size()) - 1;
      // Steps stop at the ends instead of wrapping. In a group of 4 with the card at 2 chosen, an
      // offset of 5 gives 7, held to 3, and an offset of -5 gives 0.
      target =
          static_cast<std::size_t>(std::clamp<std::int64_t>(at - group->cards.begin() + offset, 0, last));
    }
  }
  const std::string card = group->cards[target];
  model.set_selected_cards({card});
  model.chosen().reveal(card);
  return card;
}

std::optional<Grouping::Group> existing_group(const AppModel& model, const std::string& name,
                                              const std::string& excluding) {
  const std::string key = Grouping::Text(name).key;
  const auto& groups = model.groups().groups();
  if (groups.empty()) return std::nullopt;
  // Group ids are compared with the key of the name, so a different spelling with the same key
  // finds the group.
  for (const auto& group : groups.front())
    if (group.id == key && group.id != excluding) return group;
  return std::nullopt;
}

void rename_group(AppModel& model, const Grouping::Group& group, const std::string& typed) {
  const std::string name(platform_text::trim_whitespace(typed));
  // The names are compared exactly, so a change of spelling alone still goes through, while an
  // empty or unchanged name writes nothing.
  if (name.empty() || name == group.name || group.id == Grouping::none) return;
  const auto& store = model.collection().store();
  if (!store || !grouped_pane(model)) return;
  const std::set<std::string> cards(group.cards.begin(), group.cards.end());
  // One time is taken for the whole rename and shared by every changed line and the undo step.
  const std::string at = model.context().scheduling.clock->now_text();
  // Changes from all fields and cards are gathered here and written once, so a single undo takes
  // back the whole rename.
  LineState change;
  const std::vector<Field> fields = grouped_fields(model);
  for (const Field& field : fields) {
    // Tag fields need the card's full tag list, as only the group's tag is replaced and the others
    // must survive. Cards that cannot be read or hold no tags are passed over.
    if (field.type_name != "tags") continue;
    for (const std::string& card : family_cards(*store, field, cards, {})) {
      const auto content = attempt([&] { return store->content(card); });
      if (!content) continue;
      const auto tags = content->items.find(field.id);
      if (tags == content->items.end() || tags->second.empty()) continue;
      if (const auto renamed = renamed_tags(tags->second, group.id, name))
        card_lines::merge(change, card_lines::items_change(model, *renamed, card, field.id, at));
    }
  }
  for (const Field& field : fields) {
    if (field.type_name == "tags") continue;
    // Any other field holds one value, so the name simply replaces it and the card's content need
    // not be read.
    for (const std::string& card : family_cards(*store, field, cards, {field}))
      card_lines::merge(change, card_lines::value_change(model, JSONValue(name), card, field, at));
  }
  // Nothing to change means no write, and so no empty undo step.
  if (change.tables.empty()) return;
  // Held until the function returns, across the write, the reopening of the group and the refresh.
  const auto held = model.hold_parts();
  model.writing().write_undoable(change, {}, at, phrases::filled("undo.rename", {{"name", group.name}}));
  // A group's id comes from its name, so the open group is reopened under the new key before the
  // refresh; the old id would no longer find it. After a merge this opens the group merged into.
  if (model.groups().open_group() == group.id) model.groups().open(Grouping::Text(name).key);
  model.refresh_content(false);
  model.read_chosen_card();
}

void make_list(AppModel& model, const Grouping::Group& group) {
  if (group.id == Grouping::none) return;
  const std::vector<Field> fields = grouped_fields(model);
  if (fields.empty()) return;
  CardList list = model.collection().new_list(model::lists::ListKind::Smart);
  list.name = group.name;
  // Starts as an empty list of families and gains one for each grouped field below.
  list.families = std::vector<std::string>();
  // A card matches through whichever field applies to it. Grouping by a tags field in one family
  // and a text field in another gives two conditions, "has" and "is", both with the group's name.
  list.match = model::lists::ListMatch::Any;
  // Drops any conditions the new list came with, so only the group's own decide what it holds.
  list.conditions.clear();
  for (const Field& field : fields) {
    list.families->push_back(field.family_id);
    list.conditions.push_back(
        {field.id, field.type_name == "tags" ? "has" : "is", json::Value(group.name), {}});
  }
  const auto held = model.hold_parts();
  model.lists().save_list(list, std::nullopt, false);
  model.writing().set_status(phrases::filled("status.listCreated", {{"name", group.name}}));
}

}  // namespace quillex::app::pane_groups
