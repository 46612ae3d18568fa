// The groups of the panes as the window reads them: the texts each card is grouped by, read once per
// grouping key and kept card by card, and the grouping of every pane worked out off the main thread by the
// core.

#include "Quillex5/model/window/group_texts.hpp"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <utility>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/window/card_display.hpp"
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
    if (pane.made) {
      groups = std::move(*pane.made);
    } else if (pane.texts) {
      if (!shown_images) {
        shown_images.emplace();
        for (const auto& [card, image] : images) shown_images->insert(card, image);
      }
      groups = Grouping::groups(order, *pane.texts, *shown_images, no_value);
    }
    out.card_groups.emplace_back(groups);
    out.groups.push_back(std::move(groups));
  }
  return out;
}

// Texts trimmed and folded; when they repeat (the elements of tags, the values of a choice), each distinct
// one once. The texts given must outlive the maker.
class TextMaker {
 public:
  explicit TextMaker(bool repeated) : repeated_(repeated) {}
  Grouping::Text operator()(std::string_view text) {
    if (!repeated_) return Grouping::Text(text);
    const auto found = made_.find(text);
    return found != made_.end() ? found->second : made_.emplace(text, Grouping::Text(text)).first->second;
  }

 private:
  bool repeated_;
  std::unordered_map<std::string_view, Grouping::Text> made_;
};

bool repeats(const Field& field) { return field.has_items() || field.type_name == "choice"; }

// A field of a grouping key and the column of the rows held that shows it.
struct HeldColumn {
  std::size_t column;
  Field field;
};

// The columns that show the fields of a grouping key, when the source is of one family and every field of
// the key is shown in a column: the cell of a field of one value is what a read of the field gives each
// card, and so are the elements a tags cell joins by ", ", when they split back (`elements_split_back`).
// None when a field of the key is not at hand that way.
std::optional<std::vector<HeldColumn>> held_columns(const AppModel& model, const std::string& key,
                                                    const std::map<std::string, Field>& fields) {
  const RowColumns& columns = model.rows().row_columns();
  if (columns.several_families || columns.fields.size() != 1) return std::nullopt;
  const auto& [family, shown] = *columns.fields.begin();
  std::vector<HeldColumn> at;
  for (const std::string& id : Groups::key_fields(key)) {
    const auto found = fields.find(id);
    if (found == fields.end()) continue;
    if (found->second.family_id != family) return std::nullopt;
    const auto column =
        std::ranges::find_if(shown, [&](const auto& field) { return field && field->id == id; });
    if (column == shown.end()) return std::nullopt;
    at.push_back({static_cast<std::size_t>(column - shown.begin()), found->second});
  }
  return at;
}

// Adds each card's texts in the columns, in order: a card of a later column takes that column's texts, as
// it takes a later field's texts when they are read.
void add_held_texts(const RowList& rows, const std::vector<HeldColumn>& columns, Grouping::CardTexts& cards) {
  static constexpr std::string_view joint = ", ";
  cards.reserve(rows.size());
  for (const HeldColumn& held : columns) {
    TextMaker text_of(repeats(held.field));
    const bool elements = held.field.has_items();
    for (const CardRow& row : rows) {
      const std::string_view cell =
          held.column < row.cells.size() ? std::string_view(row.cells[held.column]) : std::string_view();
      std::vector<Grouping::Text> texts;
      if (!elements) {
        texts.push_back(text_of(cell));
      } else {
        for (std::size_t start = 0; start < cell.size();) {
          const std::size_t end = std::min(cell.find(joint, start), cell.size());
          texts.push_back(text_of(cell.substr(start, end - start)));
          start = end + joint.size();
        }
      }
      cards.append(row.id, std::move(texts));
    }
  }
}

// Adds each card's texts in the rows read.
void add_read_texts(const std::vector<CardRow>& rows, bool repeated, Grouping::CardTexts& cards) {
  TextMaker text_of(repeated);
  cards.reserve(rows.size());
  // A card read twice (under a later field of the key) takes the later texts.
  for (const CardRow& row : rows) {
    std::vector<Grouping::Text> texts;
    texts.reserve(row.cells.size());
    for (const std::string& cell : row.cells) texts.push_back(text_of(cell));
    cards.append(row.id, std::move(texts));
  }
}

}  // namespace

// The groupable fields among those the grouped pane groups by, in the order of the groupable fields.
std::vector<Field> grouped_fields(const AppModel& model) {
  const auto pane = grouped_pane(model);
  if (!pane) return {};
  std::vector<Field> fields;
  for (const Field& field : groupable_fields(model))
    if (std::ranges::find(pane->group, field.id) != pane->group.end()) fields.push_back(field);
  return fields;
}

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
  // The keys whose texts the rows held give, by the columns that show their fields; the others are read.
  std::map<std::string, std::vector<HeldColumn>> held;
  for (const std::string& key : keys)
    if (auto columns = held_columns(model, key, fields)) held.emplace(key, std::move(*columns));
  const RowList rows = held.empty() ? RowList() : model.rows().all();
  const auto source = model.rows().source();
  const std::string path = model.context().collection_file(*collection);
  const bool trashed = shows_trash(model);
  const auto work = [=] {
    return attempt([&] {
      std::optional<CollectionStore> store;
      Groups::Texts read;
      for (const std::string& key : keys) {
        auto cards = std::make_shared<Grouping::CardTexts>();
        const auto columns = held.find(key);
        const bool from_held =
            columns != held.end() && std::ranges::all_of(columns->second, [&](const HeldColumn& column) {
              if (!column.field.has_items()) return true;
              if (!store) store.emplace(path, false);
              return store->elements_split_back(column.field);
            });
        if (from_held) {
          add_held_texts(rows, columns->second, *cards);
        } else {
          if (!store) store.emplace(path, false);
          for (const std::string& id : Groups::key_fields(key)) {
            const auto found = fields.find(id);
            if (found == fields.end()) continue;
            add_read_texts(store->group_texts(found->second, trashed), repeats(found->second), *cards);
          }
        }
        cards->settle();  // indexed here, never by a reader on another thread
        read[key] = std::move(cards);
      }
      return read;
    });
  };
  const std::weak_ptr<AppModel> weak = model.weak_from_this();
  hand_off(model.context().scheduling, weak, new_task(), work,
           [weak, collection, source, from_rows = !held.empty()](Outcome<Groups::Texts> read) {
             const auto model = weak.lock();
             if (!model || !read || model->collection().id() != collection) return;
             // Texts made of another source's rows lack the cards of this one, which reads its own.
             if (from_rows && model->rows().source() != source) return;
             model->groups().merge_texts(std::move(*read));
             model->showing().show_rows(Milliseconds(0));
           });
}

void compute_groups(AppModel& model) {
  // The groups made while the rows shown were ordered serve a pane grouped by the same texts and images:
  // they are what grouping the rows shown gives.
  auto ordered = model.groups().take_ordered();
  bool reusable = ordered && ordered->images == model.rows().images();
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
  const std::int64_t started = model.context().scheduling.clock->now();
  const std::string no_value = phrases::text("group.noValue");
  const std::weak_ptr<AppModel> weak = model.weak_from_this();
  auto images = std::ranges::any_of(panes, [](const PaneWork& pane) { return pane.texts && !pane.made; })
                    ? model.rows().images()
                    : std::map<std::string, std::string>();
  hand_off(
      model.context().scheduling, weak, task,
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
        const std::int64_t elapsed = model->context().scheduling.clock->now() - started;
        model->groups().set_status(phrases::status_groups(most, std::to_string(elapsed)));
      });
}

}  // namespace quillex::app::pane_groups
