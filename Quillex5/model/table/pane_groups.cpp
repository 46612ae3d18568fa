// The groups of the panes: their texts read once per grouping key, the grouping worked out off the main
// thread by the core, and the operations on one group.

#include "Quillex5/model/table/pane_groups.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "Quillex5/model/window/card_display.hpp"
#include "Quillex5/model/card/card_lines.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "QuillexCore/values/display.hpp"
#include "QuillexCore/values/model_values.hpp"
#include "platform_text/case_and_search.hpp"

namespace quillex::app::pane_groups {
namespace {

bool groupable(const Field& field) {
  return field.type_name == "text" || field.type_name == "choice" || field.type_name == "tags";
}

bool shows_trash(const AppModel& model) {
  const auto& source = model.rows().source();
  return source && source->kind == SourceKind::Trash;
}

std::vector<std::string> split_key(const std::string& key) {
  std::vector<std::string> ids;
  std::size_t start = 0;
  while (start <= key.size()) {
    const std::size_t end = std::min(key.find(',', start), key.size());
    if (end > start) ids.push_back(key.substr(start, end - start));
    start = end + 1;
  }
  return ids;
}

std::vector<std::string> keys_of(const std::vector<Grouping::Text>& texts) {
  std::vector<std::string> keys;
  for (const auto& text : texts)
    if (text.key != Grouping::none) keys.push_back(text.key);
  return keys;
}

// The groupable fields among those the grouped pane groups by, in the order of the groupable fields.
std::vector<Field> grouped_fields(const AppModel& model) {
  const auto pane = grouped_pane(model);
  if (!pane) return {};
  std::vector<Field> fields;
  for (const Field& field : groupable_fields(model))
    if (std::ranges::find(pane->group, field.id) != pane->group.end()) fields.push_back(field);
  return fields;
}

using GroupLists = std::vector<std::vector<Grouping::Group>>;

struct Grouped {
  GroupLists groups;
  Groups::CardGroups card_groups;
};

// What one pane groups: nothing, the groups already made while ordering the rows, or its texts to group.
struct PaneWork {
  Groups::CardTexts texts;
  std::optional<std::vector<Grouping::Group>> made;
};

Grouped group_panes(const std::vector<std::string>& order, std::vector<PaneWork> panes,
                    const std::map<std::string, std::string>& images, const std::string& no_value) {
  Grouped out;
  std::optional<Grouping::CardImages> shown_images;
  for (auto& pane : panes) {
    std::vector<Grouping::Group> groups;
    std::map<std::string, std::vector<std::int64_t>> cards;
    if (pane.made) {
      groups = std::move(*pane.made);
    } else if (pane.texts) {
      if (!shown_images) {
        shown_images.emplace();
        for (const auto& [card, image] : images) shown_images->insert(card, image);
      }
      groups = Grouping::groups(order, *pane.texts, *shown_images, no_value);
    }
    for (std::size_t i = 0; i < groups.size(); ++i)
      for (const std::string& card : groups[i].cards) cards[card].push_back(static_cast<std::int64_t>(i));
    out.groups.push_back(std::move(groups));
    out.card_groups.push_back(std::move(cards));
  }
  return out;
}

// The card's tags of the field with the group's texts replaced by the name, repeats dropped; none when the
// card holds no tag of the group.
std::optional<std::vector<std::string>> renamed_tags(const std::vector<std::string>& tags,
                                                     const std::string& group_key, const std::string& name) {
  const std::string new_key = Grouping::Text(name).key;
  if (std::ranges::none_of(tags,
                           [&](const std::string& tag) { return Grouping::Text(tag).key == group_key; }))
    return std::nullopt;
  std::vector<std::string> out;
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

std::vector<std::string> family_cards(CollectionStore& store, const Field& field,
                                      const std::set<std::string>& cards,
                                      const std::vector<std::optional<Field>>& columns) {
  std::vector<std::string> ids;
  const auto rows = attempt([&] {
    return store.rows(field.family_id, columns, cards, false, std::nullopt, std::nullopt,
                      [](double) { return std::string(); });
  });
  if (!rows) return ids;
  for (const auto& row : *rows) ids.push_back(row.id);
  return ids;
}

}  // namespace

std::vector<Field> groupable_fields(const AppModel& model) {
  std::vector<Field> fields;
  for (const Field& field : model.rows().source_fields())
    if (groupable(field)) fields.push_back(field);
  return fields;
}

std::optional<Pane> grouped_pane(const AppModel& model) {
  for (const Pane& pane : model.rows().panes())
    if (core_services::ViewValues::shows_groups(pane)) return pane;
  return std::nullopt;
}

std::string key_of(const std::vector<std::string>& fields) {
  std::string key;
  for (const std::string& field : fields) key += (key.empty() ? "" : ",") + field;
  return key;
}

std::string group_text(const AppModel& model, const std::string& card) {
  const auto pane = grouped_pane(model);
  if (!pane) return {};
  const auto texts = model.groups().texts_of(pane->group);
  const auto* found = texts ? texts->get(card) : nullptr;
  if (!found) return {};
  std::string joined;
  for (const auto& text : *found) joined += (joined.empty() ? "" : ", ") + text.shown;
  return joined;
}

void load_group_texts(AppModel& model) {
  const auto collection = model.collection().id();
  if (!collection) return;
  std::vector<std::string> keys;
  for (const Pane& pane : model.rows().panes()) {
    if (!core_services::ViewValues::shows_groups(pane)) continue;
    const std::string key = key_of(pane.group);
    if (!model.groups().texts().contains(key) && std::ranges::find(keys, key) == keys.end())
      keys.push_back(key);
  }
  if (keys.empty()) return;
  std::map<std::string, Field> fields;
  for (const Field& field : groupable_fields(model)) fields.emplace(field.id, field);
  const std::string path = model.collection_file(*collection);
  const bool trashed = shows_trash(model);
  const auto work = [=] {
    return attempt([&] {
      CollectionStore store(path, false);
      Groups::Texts read;
      for (const std::string& key : keys) {
        auto cards = std::make_shared<Grouping::CardTexts>();
        for (const std::string& id : split_key(key)) {
          const auto found = fields.find(id);
          if (found == fields.end()) continue;
          auto rows = store.group_texts(found->second, trashed);
          cards->reserve(rows.size());
          // A card read twice (under a later field of the key) takes the later texts.
          for (auto& row : rows) {
            std::vector<Grouping::Text> texts;
            texts.reserve(row.cells.size());
            for (const std::string& cell : row.cells) texts.emplace_back(cell);
            cards->append(row.id, std::move(texts));
          }
        }
        cards->settle();  // indexed here, never by a reader on another thread
        read[key] = std::move(cards);
      }
      return read;
    });
  };
  const std::weak_ptr<AppModel> weak = model.weak_from_this();
  hand_off(model.scheduling(), weak, new_task(), work, [weak, collection](Outcome<Groups::Texts> read) {
    const auto model = weak.lock();
    if (!model || !read || model->collection().id() != collection) return;
    model->groups().merge_texts(std::move(*read));
    model->show_rows(Milliseconds(0));
  });
}

void compute_groups(AppModel& model) {
  // The groups made while the rows shown were ordered serve a pane grouped by the same texts and images,
  // when no card stood in two groups: they are what grouping the rows shown would give.
  auto ordered = model.groups().take_ordered();
  bool reusable = ordered && ordered->one_group_per_card && ordered->images == model.rows().images();
  std::vector<PaneWork> panes;
  bool any = false;
  for (const Pane& pane : model.rows().panes()) {
    PaneWork work;
    if (core_services::ViewValues::shows_groups(pane)) work.texts = model.groups().texts_of(pane.group);
    if (work.texts && reusable && ordered->texts == work.texts) {
      work.made = std::move(ordered->groups);
      reusable = false;
    }
    any = any || work.texts;
    panes.push_back(std::move(work));
  }
  if (!any) {
    model.groups().start_grouping(Delayed());
    const auto held = model.hold_parts();
    const auto& groups = model.groups().groups();
    if (std::ranges::any_of(groups, [](const auto& pane) { return !pane.empty(); })) {
      model.groups().set_groups(GroupLists(model.rows().panes().size()));
      model.groups().set_card_groups(Groups::CardGroups(model.rows().panes().size()),
                                     model.chosen().selected());
    }
    model.groups().set_status({});
    return;
  }
  std::vector<std::string> order;
  if (std::ranges::any_of(panes, [](const PaneWork& pane) { return pane.texts && !pane.made; })) {
    order.reserve(model.rows().shown().size());
    for (const auto& row : model.rows().shown()) order.push_back(row.id);
  }
  const Delayed task = new_task();
  model.groups().start_grouping(task);
  const std::int64_t started = model.scheduling().clock->now();
  const std::string no_value = phrases::text("group.noValue");
  const std::weak_ptr<AppModel> weak = model.weak_from_this();
  auto images = std::ranges::any_of(panes, [](const PaneWork& pane) { return pane.texts && !pane.made; })
                    ? model.rows().images()
                    : std::map<std::string, std::string>();
  hand_off(
      model.scheduling(), weak, task,
      [order = std::move(order), panes = std::move(panes), images = std::move(images), no_value]() mutable {
        return group_panes(order, std::move(panes), images, no_value);
      },
      [weak, started](Grouped grouped) {
        const auto model = weak.lock();
        if (!model) return;
        const auto held = model->hold_parts();
        std::int64_t most = 0;
        for (const auto& pane : grouped.groups) most = std::max(most, static_cast<std::int64_t>(pane.size()));
        model->groups().set_groups(std::move(grouped.groups));
        model->groups().set_card_groups(std::move(grouped.card_groups), model->chosen().selected());
        const std::int64_t elapsed = model->scheduling().clock->now() - started;
        model->groups().set_status(phrases::status_groups(most, std::to_string(elapsed)));
      });
}

bool update_group_texts(AppModel& model, const std::string& card,
                        const std::map<std::string, JSONValue>& values,
                        const std::map<std::string, std::vector<std::string>>& items) {
  bool changed = false;
  const auto held = model.hold_parts();
  std::vector<std::string> keys;
  for (const auto& [key, cards] : model.groups().texts()) keys.push_back(key);
  for (const std::string& key : keys) {
    std::vector<Grouping::Text> texts;
    for (const std::string& id : split_key(key)) {
      if (const auto found = items.find(id); found != items.end()) {
        for (const std::string& item : found->second) texts.emplace_back(item);
        break;
      }
      if (const auto found = values.find(id); found != values.end()) {
        texts.emplace_back(core_services::Display::text(found->second));
        break;
      }
    }
    const auto& cards = model.groups().texts().at(key);
    const auto* old = cards ? cards->get(card) : nullptr;
    if ((old ? keys_of(*old) : std::vector<std::string>()) != keys_of(texts)) changed = true;
    model.groups().set_card_texts(key, card, std::move(texts));
  }
  return changed;
}

std::optional<Grouping::Group> group_with_id(const AppModel& model, const std::string& id) {
  const auto& groups = model.groups().groups();
  if (groups.empty()) return std::nullopt;
  const auto found = std::ranges::find(groups.front(), id, &Grouping::Group::id);
  if (found == groups.front().end()) return std::nullopt;
  return *found;
}

std::map<std::string, std::string> row_titles(const AppModel& model, const std::vector<std::string>& cards) {
  std::map<std::string, std::string> titles;
  const std::set<std::string> asked(cards.begin(), cards.end());
  for (const auto& row : model.rows().shown())
    if (asked.contains(row.id))
      titles[row.id] = row.cells.empty() ? std::string() : std::string(row.cells[0]);
  return titles;
}

std::optional<std::int64_t> group_index(const AppModel& model, const std::string& card, std::size_t pane) {
  const auto& card_groups = model.groups().card_groups();
  if (pane >= card_groups.size()) return std::nullopt;
  const auto found = card_groups[pane].find(card);
  if (found == card_groups[pane].end() || found->second.empty()) return std::nullopt;
  const auto& positions = found->second;
  const auto& all_groups = model.groups().groups();
  if (positions.size() == 1 || pane >= all_groups.size()) return positions.front();
  const auto& groups = all_groups[pane];
  const auto& chosen = model.chosen().selected();
  for (const std::int64_t at : positions) {
    if (at < 0 || at >= static_cast<std::int64_t>(groups.size())) continue;
    const auto& cards = groups[static_cast<std::size_t>(at)].cards;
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
  std::size_t target = 0;
  const auto& chosen = model.chosen().selected();
  if (chosen.size() == 1) {
    const auto at = std::ranges::find(group->cards, *chosen.begin());
    if (at != group->cards.end()) {
      const auto last = static_cast<std::int64_t>(group->cards.size()) - 1;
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
  for (const auto& group : groups.front())
    if (group.id == key && group.id != excluding) return group;
  return std::nullopt;
}

void rename_group(AppModel& model, const Grouping::Group& group, const std::string& typed) {
  const std::string name(platform_text::trim_whitespace(typed));
  if (name.empty() || name == group.name || group.id == Grouping::none) return;
  const auto& store = model.collection().store();
  if (!store || !grouped_pane(model)) return;
  const std::set<std::string> cards(group.cards.begin(), group.cards.end());
  const std::string at = model.scheduling().clock->now_text();
  LineState change;
  const std::vector<Field> fields = grouped_fields(model);
  for (const Field& field : fields) {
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
    for (const std::string& card : family_cards(*store, field, cards, {field}))
      card_lines::merge(change, card_lines::value_change(model, JSONValue(name), card, field, at));
  }
  if (change.tables.empty()) return;
  const auto held = model.hold_parts();
  model.writing().write_undoable(change, {}, at, phrases::filled("undo.rename", {{"name", group.name}}));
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
  list.families = std::vector<std::string>();
  list.match = model::lists::ListMatch::Any;
  list.conditions.clear();
  for (const Field& field : fields) {
    list.families->push_back(field.family_id);
    list.conditions.push_back(
        {field.id, field.type_name == "tags" ? "has" : "is", json::Value(group.name), {}});
  }
  const auto held = model.hold_parts();
  model.save_list(list, std::nullopt, false);
  model.writing().set_status(phrases::filled("status.listCreated", {{"name", group.name}}));
}

}  // namespace quillex::app::pane_groups
