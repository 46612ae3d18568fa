/*
 * Walks the old panel of filters depth first and turns its folders and filters into the new
 * folders and lists. One Context travels through the whole walk and gathers the results, the
 * running counter and the field types, which grow when an old wishlist needs a "wished" field. A
 * smart filter names its fields without a family, so its entries are resolved against each family
 * it covers, and a filter that fits several families is split into one list per family. The
 * display settings are applied last, to each list that came out.
 */
#include <array>

#include "editions/conversion.hpp"
#include "json/json.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/numbers.hpp"

namespace quillex::import::quillex4::conversion {

namespace {

using model::lists::CardList;
using model::lists::Condition;
using model::lists::ListFolder;

// State shared by the whole walk. `fields` is an own copy because entries_of adds "wished"
// checkboxes to it, which later lookups must find. `families` and `labels` only refer to the
// caller's data, which has to outlive the walk.
struct Context {
  FieldTypes fields;
  Lists made;
  std::span<const FamilyName> families;
  const project::Labels& labels;
  double counter = 0;
};

// The old operator code is the index into this table, so the order must not change: 10 is "lent"
// and 13 is "checked", both written as bare numbers elsewhere. The comparisons stand twice, at 4
// to 8 and at 17 to 21. The empty entry at 16 marks a code that gives no condition.
constexpr std::array<std::string_view, 23> operators{
    "contains", "startsWith", "endsWith",  "is",    "eq", "gt", "lt", "ge", "le", "notLent", "lent", "onTime",
    "late",     "checked",    "unchecked", "isNot", "",   "eq", "gt", "lt", "ge", "le",      "has"};

bool takes_no_value(std::string_view op) {
  static constexpr std::array<std::string_view, 9> without{
      "isEmpty", "checked", "unchecked", "notLent", "lent", "onTime", "late", "hasImage", "noImage"};
  return std::find(without.begin(), without.end(), op) != without.end();
}

bool compares_numbers(std::string_view op) {
  return op == "eq" || op == "gt" || op == "lt" || op == "ge" || op == "le";
}

std::string text_or_empty(const json::Value* value) { return project::text(value).value_or(""); }

bool allowed(const CardList& list, std::string_view family) { return list.covers(family); }

// An entry that gives no condition for this family is left out; the others keep their order.
std::vector<Condition> conditions_for(const std::vector<FilterEntry>& entries, const FieldTypes& fields,
                                      std::string_view family) {
  std::vector<Condition> out;
  for (const FilterEntry& entry : entries) {
    if (auto condition = condition_of_entry(entry, fields, family)) out.push_back(std::move(*condition));
  }
  return out;
}

// The field ids of a table column: "table.field_name" of its entries that the model holds.
std::vector<std::string> column_fields(const json::Value& column, const FieldTypes& fields) {
  std::vector<std::string> out;
  for (const json::Value& entry : project::list(column.find("fields"))) {
    const auto table = project::text(entry.find("table"));
    const auto name = project::text(entry.find("field_name"));
    if (!entry.is_object() || !table || !name) continue;
    std::string id = *table + "." + *name;
    if (fields.contains(id)) out.push_back(std::move(id));
  }
  return out;
}

// Leaves the view as it was unless at least one column still has a field the model holds. The
// first surviving column also becomes the sort.
void apply_display(const json::Value& settings, const FieldTypes& fields, model::views::ViewSettings& view) {
  const json::Value* display = settings.find("display");
  if (!display || !display->is_object()) return;
  // A key inside "display" wins over the same key directly in the settings.
  const auto setting = [&](std::string_view key) {
    const json::Value* found = display->find(key);
    return project::text(found ? found : settings.find(key));
  };
  std::vector<std::vector<std::string>> columns;
  // Maps an old column index to its place in `columns`, since columns without known fields are
  // dropped. With three old columns of which the middle one is empty it holds 0, nothing, 1, so a
  // "grouped_column" of 2 means columns[1].
  std::vector<std::optional<std::size_t>> kept_at;
  for (const json::Value& column : project::list(project::field(display->find("table_fields"), "columns"))) {
    std::vector<std::string> ids =
        column.is_object() ? column_fields(column, fields) : std::vector<std::string>{};
    kept_at.push_back(ids.empty() ? std::nullopt : std::optional<std::size_t>(columns.size()));
    if (!ids.empty()) columns.push_back(std::move(ids));
  }
  if (columns.empty()) return;
  view.columns = columns;
  view.sort = columns.front();
  view.ascending = setting("first_column_sort_order_default") != "1";
  std::optional<std::size_t> grouped;
  if (auto number = platform_text::parse_i64(setting("grouped_column").value_or(""));
      number && *number >= 0) {
    // The sign was checked just before, so the cast cannot turn a negative number into a huge
    // index. An index past the end, or one of a dropped column, leaves the view ungrouped.
    if (static_cast<std::uint64_t>(*number) < kept_at.size())
      grouped = kept_at[static_cast<std::size_t>(*number)];
  }
  std::vector<model::views::Pane> panes;
  bool any_grouped = false;
  for (const json::Value& row : project::list(display->find("view_rows"))) {
    if (!row.is_object()) continue;
    // At most two panes are taken; rows that are no objects do not count towards them.
    if (panes.size() == 2) break;
    model::views::Pane pane;
    if (project::text(row.find("grouped")) == "true" && grouped) {
      pane.view = model::views::PaneView::Grid;
      pane.grouped = true;
      pane.group = columns[*grouped];
      any_grouped = true;
    }
    panes.push_back(std::move(pane));
  }
  // Panes without any grouping are not stored, so the view keeps the panes it came with.
  if (any_grouped) view.panes = std::move(panes);
}

// Reads the filter's entries, skipping those without a numeric operator or a field name. It must
// run after the list's families are set and before any field is resolved, because for a wishlist
// it registers "wished" fields in the context for the families the list covers.
std::vector<FilterEntry> entries_of(const json::Value& filter, const std::string& display_name,
                                    CardList& list, Context& context) {
  std::vector<FilterEntry> out;
  const bool wishlist = platform_text::lowercased(display_name) == "@wishlist";
  for (const json::Value& entry : project::list(filter.find("entries"))) {
    if (!entry.is_object()) continue;
    const auto code = platform_text::parse_i64(text_or_empty(entry.find("operator")));
    const auto name = project::text(project::field(entry.find("field"), "name"));
    if (!code || !name) continue;
    // The value stands beside the field, or inside it as the first edition's conditions keep it.
    const json::Value* value = entry.find("val");
    FilterEntry made{*name, *code, text_or_empty(value ? value : project::field(entry.find("field"), "val"))};
    // An empty field name means something only in the list named "@wishlist", where it becomes
    // "wished" with code 13, "checked". The `contains` test keeps a family from being asked for
    // the checkbox twice when several entries or lists need it.
    if (made.field.empty()) {
      if (!wishlist) continue;
      made.field = "wished";
      made.code = 13;
      for (const FamilyName& family : context.families) {
        const std::string id = family.id + ".wished";
        if (!allowed(list, family.id) || context.fields.contains(id)) continue;
        context.fields.insert(id, FieldType::Checkbox);
        context.made.wished.push_back(family.id);
      }
    }
    out.push_back(std::move(made));
  }
  return out;
}

// Makes no list when the settings, the id or the filter is missing. Otherwise a simple list passes
// through without conditions, while a smart one can become one list, several or none.
void list_of_item(const json::Value& item, const std::optional<std::string>& folder, Context& context) {
  const json::Value* settings = item.find("filter_settings");
  const json::Value* filter = project::field(settings, "filter");
  const std::string unid = text_or_empty(project::field(settings, "filter_item_unid"));
  if (!settings || !settings->is_object() || unid.empty() || !filter || !filter->is_object()) return;

  const std::string display_name = text_or_empty(settings->find("display_name"));
  std::string name = label(display_name, context.labels);
  if (name.empty()) name = "Liste";
  CardList list =
      CardList::make("list." + trim_braces(unid), std::move(name),
                     text_or_empty(filter->find("type_filter")) == "2" ? model::lists::ListKind::Simple
                                                                       : model::lists::ListKind::Smart,
                     std::nullopt,
                     text_or_empty(filter->find("global_op")) == "1" ? model::lists::ListMatch::Any
                                                                     : model::lists::ListMatch::All,
                     {}, context.counter);
  list.folder_id = folder;
  list.icon = list_icon(text_or_empty(project::field(settings->find("icon"), "source_icon")));
  std::vector<CardList> made;
  if (list.kind == model::lists::ListKind::Simple) {
    made.push_back(std::move(list));
  } else {
    const json::Value* tables = filter->find("filter_tables");
    if (text_or_empty(project::field(tables, "b_use_all_tables")) != "true") {
      std::vector<std::string> families;
      const std::vector<std::string> names = project::strings(project::field(tables, "tables"));
      // Looping over the families rather than the old tables keeps the new order and spelling, and
      // the break adds a family once even if its table is repeated. When no table matches,
      // `families` is left unset.
      for (const FamilyName& family : context.families) {
        for (const std::string& table : names) {
          if (platform_text::equal(family.id, table)) {
            families.push_back(family.id);
            break;
          }
        }
      }
      if (!families.empty()) list.families = std::move(families);
    }
    const std::vector<FilterEntry> entries = entries_of(*filter, display_name, list, context);
    // The families in which at least one entry finds its field. With none, the list is kept
    // without conditions; with one, it takes that family's conditions.
    std::vector<const FamilyName*> candidates;
    for (const FamilyName& family : context.families) {
      if (!allowed(list, family.id)) continue;
      for (const FilterEntry& entry : entries) {
        if (resolve_field(entry.field, family.id, context.fields)) {
          candidates.push_back(&family);
          break;
        }
      }
    }
    if (candidates.size() == 1)
      list.conditions = conditions_for(entries, context.fields, candidates.front()->id);
    if (candidates.size() <= 1) {
      made.push_back(std::move(list));
    } else {
      for (const FamilyName* family : candidates) {
        // With several candidates, only families that hold the fields of all entries get a list.
        // If books have title and author but films only title, a filter on both gives a single
        // list, "Name (Books)", with the family id added to its own id.
        const bool every = std::all_of(entries.begin(), entries.end(), [&](const FilterEntry& entry) {
          return resolve_field(entry.field, family->id, context.fields).has_value();
        });
        if (!every) continue;
        CardList one = list;
        one.id = list.id + "." + family->id;
        one.name = list.name + " (" + family->name + ")";
        one.families = std::vector<std::string>{family->id};
        one.conditions = conditions_for(entries, context.fields, family->id);
        made.push_back(std::move(one));
      }
    }
  }
  for (CardList& one : made) {
    apply_display(*settings, context.fields, one.display);
    context.made.lists.push_back(std::move(one));
  }
}

// The counter rises for each object before anything is made from it, so the numbers follow the
// panel from top to bottom, children after their folder. A folder without an id takes this number
// as its id, which is why the step comes first.
void list_tree(std::span<const json::Value> level, const std::optional<std::string>& parent,
               Context& context) {
  for (const json::Value& item : level) {
    if (!item.is_object()) continue;
    context.counter += 1;
    if (project::text(item.find("reserved_class")) != "ItemFolderData") {
      list_of_item(item, parent, context);
      continue;
    }
    const std::string unid =
        project::text(item.find("item_unid")).value_or(json::ecmascript_number(context.counter));
    std::string name = label(text_or_empty(item.find("display_name")), context.labels);
    if (name.empty()) name = "Dossier";
    ListFolder folder{"folder." + trim_braces(unid), std::move(name), parent, context.counter};
    // Copied before the folder is moved away, because the children need it as their parent.
    const std::string id = folder.id;
    context.made.folders.push_back(std::move(folder));
    list_tree(project::list(item.find("items")), id, context);
  }
}

}  // namespace

Lists lists(const json::Value* panel, std::span<const FamilyName> families, FieldTypes fields,
            const project::Labels& labels) {
  if (!panel || !panel->is_object()) return {};
  Context context{std::move(fields), {}, families, labels};
  list_tree(project::list(panel->find("filters")), std::nullopt, context);
  return std::move(context.made);
}

std::optional<std::string> resolve_field(std::string_view name, std::string_view family,
                                         const FieldTypes& fields) {
  // The dot belongs to the prefix, so that family "Book" does not match the fields of "Books".
  const std::string prefix = std::string(family) + ".";
  if (platform_text::equal(name, "@loan")) {
    for (const auto& [id, type] : fields) {
      if (type == FieldType::Loan && id.starts_with(prefix)) return std::string(id);
    }
    return std::nullopt;
  }
  std::string id = prefix + std::string(name);
  if (!fields.contains(id)) return std::nullopt;
  return id;
}

std::optional<Condition> condition_of_entry(const FilterEntry& entry, const FieldTypes& fields,
                                            std::string_view family) {
  const auto field = resolve_field(entry.field, family, fields);
  if (!field || entry.code < 0 || entry.code >= static_cast<std::int64_t>(operators.size()))
    return std::nullopt;
  const std::string_view op = operators[static_cast<std::size_t>(entry.code)];
  const FieldType* type = fields.get(*field);
  if (op.empty() || !type || !model::lists::filter::allows(*type, op)) return std::nullopt;
  Condition condition{*field, std::string(op), std::nullopt, std::nullopt};
  if (takes_no_value(op)) return condition;
  if (compares_numbers(op)) {
    // A comparison keeps its value as a number when it can: "12" is stored as 12. Text that does
    // not parse, or a number that try_number refuses, falls through and is stored as text.
    if (auto number = platform_text::parse_double(entry.value)) {
      if (auto value = json::try_number(*number)) {
        condition.value = std::move(*value);
        return condition;
      }
    }
  }
  condition.value = json::Value(entry.value);
  return condition;
}

}  // namespace quillex::import::quillex4::conversion
