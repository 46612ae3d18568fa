// The builder's field operations: new fields, field settings, erasing a field to the trash of fields with
// its place kept, giving it back, and the list of erased fields.

#include <algorithm>

#include "Quillex5/model/builder/builder.hpp"
#include "Quillex5/model/builder/kept_place.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/library/new_items.hpp"
#include "Quillex5/model/roles/roles_offered.hpp"
#include "Quillex5/model/statistics/source_statistics.hpp"
#include "Quillex5/model/sync_timing.hpp"
#include "Quillex5/model/web/web_category.hpp"
#include "Quillex5/model/window/window_work.hpp"
#include "platform_text/characters.hpp"
#include "uuid/uuid.hpp"

namespace quillex::app {

JSONValue Builder::layout_line(const CardLayout& layout, const std::string& family,
                               const std::string& at) const {
  JSONValue line = JSONValue::from(layout.line(family));
  line.as_object()->set("updatedAt", at);
  line.as_object()->set("updatedBy", model_.device_id());
  return line;
}

void Builder::new_field(FieldType type, std::int64_t x, std::int64_t y) {
  const auto& collection = model_.collection();
  if (!collection.family()) return;
  const std::string family = collection.family()->id;
  const std::string id = uuid::new_();
  std::optional<double> highest;
  for (const auto* list : {&collection.fields(), &collection.trashed_fields()})
    for (const Field& field : *list) highest = std::max(highest.value_or(field.rank), field.rank);
  const BuildSnapshot before = snapshot(family);
  const std::string at = now();
  CardLayout layout = build_layout();
  LineState change;
  JSONValue::Object line;
  line.set("familyId", family);
  line.set("label", phrases::text("build.newField"));
  line.set("type", std::string(type.name()));
  line.set("rank", highest ? *highest + 1 : 1.0);
  line.set("updatedAt", at);
  line.set("updatedBy", model_.device_id());
  change.tables["fields"][id] = std::move(line);
  const auto index = layout.add(LayoutItem::Content::field(id), current_tab(), x, y);
  change.tables["layouts"][kind_.id(family)] = layout_line(layout, family, at);
  const auto held = model_.hold_parts();
  write_step(phrases::text("undo.layout"), before, change, {}, at);
  if (index) {
    set_selection(BuildSelection::items({*index}));
    mark_created(*index);
  }
}

void Builder::new_field_at_end(FieldType type) {
  const CardLayout layout = build_layout();
  std::int64_t bottom = 0;
  if (!layout.tabs.empty())
    for (const LayoutItem& item : layout.tabs[current_tab()].items)
      bottom = std::max(bottom, item.y + item.h);
  new_field(type, 0, bottom);
}

void Builder::erase_fields(const std::vector<std::string>& ids) {
  const auto& collection = model_.collection();
  if (!collection.family() || !collection.store()) return;
  const std::string family = collection.family()->id;
  const BuildSnapshot before = snapshot(family);
  const std::string at = now();
  const std::set<std::string> erased(ids.begin(), ids.end());
  std::optional<CardLayout> wide =
      collection.layout() ? *collection.layout() : CardLayout::plain(collection.fields(), 12);
  std::optional<CardLayout> compact = collection.compact_layout();
  std::map<std::string, JSONValue::Object> places;
  for (auto [layout, kind] :
       {std::pair{&wide, LayoutKind(LayoutKind::Wide)}, {&compact, LayoutKind::Compact}}) {
    if (!*layout) continue;
    for (std::size_t tab = 0; tab < (*layout)->tabs.size(); ++tab)
      for (const LayoutItem& item : (*layout)->tabs[tab].items)
        if (const auto field = item.field(); field && erased.contains(std::string(*field)))
          places[std::string(*field)].set(kind.name(), kept_place::of(tab, item));
  }
  LinePatch patch;
  for (const std::string& id : ids) {
    patch.set("fields", id, "trashedAt", JSONValue(at));
    const auto place = places.find(id);
    patch.set("fields", id, "trashedPlace",
              place == places.end() ? std::nullopt : std::optional<JSONValue>(place->second));
  }
  LineState change;
  for (auto [layout, kind] :
       {std::pair{&wide, LayoutKind(LayoutKind::Wide)}, {&compact, LayoutKind::Compact}}) {
    if (!*layout) continue;
    const auto placed = (*layout)->placed();
    if (std::ranges::none_of(erased, [&](const std::string& id) { return placed.contains(id); })) continue;
    for (std::size_t tab = 0; tab < (*layout)->tabs.size(); ++tab) {
      std::erase_if((*layout)->tabs[tab].items, [&](const LayoutItem& item) {
        const auto field = item.field();
        return field && erased.contains(std::string(*field));
      });
      (*layout)->settle(tab, std::nullopt);
    }
    change.tables["layouts"][kind.id(family)] = layout_line(**layout, family, at);
  }
  const auto held = model_.hold_parts();
  set_selection(std::nullopt);
  write_step(phrases::text("undo.eraseField"), before, change, patch, at);
}

void Builder::give_back_field(const std::string& id) {
  const auto& store = model_.collection().store();
  if (!store) return;
  const auto read = attempt([&] { return store->line("fields", id); });
  if (!read || !*read || !(*read)->as_object()) return;
  const JSONValue::Object& line = *(*read)->as_object();
  const JSONValue* owner = line.find("familyId");
  if (!owner || !owner->as_string()) return;
  const std::string family = *owner->as_string();
  const std::string at = now();
  const JSONValue* kept = line.find("trashedPlace");
  const JSONValue::Object place = kept && kept->as_object() ? *kept->as_object() : JSONValue::Object{};
  LinePatch patch;
  patch.set("fields", id, "trashedAt", std::nullopt);
  patch.set("fields", id, "trashedPlace", std::nullopt);
  LineState change;
  for (const LayoutKind kind : {LayoutKind(LayoutKind::Wide), LayoutKind(LayoutKind::Compact)}) {
    const JSONValue* member = place.find(kind.name());
    if (!member) continue;
    const auto stored = attempt([&] { return store->layout(family, kind); });
    if (!stored || !*stored || (*stored)->tabs.empty()) continue;
    const auto back = kept_place::put_back(**stored, *member, id);
    if (!back) continue;
    change.tables["layouts"][kind.id(family)] = layout_line(*back, family, at);
  }
  const auto held = model_.hold_parts();
  model_.writing().write_undoable(change, patch, at, phrases::text("undo.giveBackField"));
  const auto keys = touched_keys(change, patch);
  touched_[family].insert(keys.begin(), keys.end());
  model_.reread();
  if (building()) set_selection(BuildSelection::field(id));
}

std::string erased_examples_line(const std::vector<std::string>& examples) {
  if (examples.empty()) return {};
  constexpr std::size_t longest = 40;
  std::string values;
  for (const std::string& example : examples) {
    if (!values.empty()) values += ", ";
    values += platform_text::prefix(example, longest);
    if (platform_text::count(example) > longest) values += "…";
  }
  return phrases::filled("erased.examples", {{"values", values}});
}

std::string erased_dates_line(const std::string& trashed_at) {
  const auto days = trash_stay_days(trashed_at, sync_timing().field_trash_seconds);
  return days ? phrases::erased_dates(days->first, days->second) : std::string();
}

std::string erased_explanation() {
  const std::int64_t days = sync_timing().field_trash_seconds / 86'400;
  return phrases::filled("erased.explanation", {{"days", std::to_string(days)}});
}

void Builder::read_erased_fields() {
  const auto& collection = model_.collection();
  const auto& store = collection.store();
  const NoticeHold held(notices_);
  std::vector<ErasedField> list;
  bool failed = false;
  if (store) {
    std::map<std::string, std::string> names;
    for (const Family& family : collection.families()) names.emplace(family.id, family.name);
    const auto read = attempt([&] {
      std::vector<Field> trashed = store->trashed_fields();
      std::ranges::stable_sort(trashed, [](const Field& a, const Field& b) {
        return a.trashed_at.value_or("") > b.trashed_at.value_or("");
      });
      std::vector<ErasedField> out;
      for (const Field& field : trashed) {
        const auto name = names.find(field.family_id);
        out.push_back({field.id, field.label, name == names.end() ? "" : name->second,
                       type_label(field.type_name), store->filled_count(field.id),
                       store->examples(field.id, 4), field.trashed_at.value_or("")});
      }
      return out;
    });
    if (read)
      list = *read;
    else {
      failed = true;
      model_.writing().set_status(phrases::filled("family.readFailed", {{"error", read.error().text}}));
    }
  }
  if (!failed && list != erased_fields_) {
    erased_fields_ = std::move(list);
    notices_.note(BuilderChange::Erased);
  }
  const auto& chosen = model_.rows().sidebar_selection();
  if (erased_fields_.empty() && chosen && chosen->kind == SidebarKind::ErasedFields && collection.id())
    model_.set_sidebar_selection(SidebarItem{SidebarKind::Collection, *collection.id()});
}

namespace {

// The fields of the family that the ids name, in the order of the ids.
std::vector<Field> fields_named(const std::vector<Field>& fields, const std::vector<std::string>& ids) {
  std::vector<Field> out;
  for (const std::string& id : ids)
    if (const auto found = std::ranges::find(fields, id, &Field::id); found != fields.end())
      out.push_back(*found);
  return out;
}

}  // namespace

std::string Builder::erase_title() const {
  const auto asked =
      fields_named(model_.collection().fields(), erasing_.value_or(std::vector<std::string>{}));
  if (asked.empty()) return {};
  const bool filled =
      std::ranges::any_of(asked, [&](const Field& field) { return filled_count(field.id) > 0; });
  if (asked.size() == 1)
    return phrases::filled(filled ? "build.eraseOneFilledQuestion" : "build.eraseOneQuestion",
                           {{"field", asked.front().label}});
  const auto count = static_cast<std::int64_t>(asked.size());
  return filled ? phrases::build_erase_many_filled_question(count)
                : phrases::build_erase_many_question(count);
}

std::string Builder::erase_message() const {
  const auto asked =
      fields_named(model_.collection().fields(), erasing_.value_or(std::vector<std::string>{}));
  std::int64_t filled = 0;
  for (const Field& field : asked) filled += filled_count(field.id);
  return shared_texts::erase_fields_message(static_cast<std::int64_t>(asked.size()), filled);
}

std::vector<model::roles::Role> Builder::roles_offered(const Field& field) const {
  return app::roles_offered(web_category(model_, field.family_id), field.kind(), field.role);
}

void Builder::edit_fields(const std::vector<std::string>& ids,
                          const std::function<void(JSONValue::Object&)>& change) {
  const auto& collection = model_.collection();
  const auto& store = collection.store();
  if (!store) return;
  const BuildSnapshot before = snapshot(std::nullopt);
  const std::string at = now();
  LinePatch patch;
  for (const std::string& id : ids) {
    const auto read = attempt([&] { return store->line("fields", id); });
    if (!read || !*read || !(*read)->as_object()) continue;
    JSONValue changed = **read;
    change(*changed.as_object());
    patch.set_from("fields", id, **read, changed);
    const JSONValue* role = changed.find("role");
    if (!role || !role->as_string()) continue;
    for (const Field& other : collection.fields())
      if (other.id != id && other.role == *role->as_string())
        patch.set("fields", other.id, "role", std::nullopt);
  }
  if (patch.is_empty()) return;
  write_step(phrases::text("undo.fieldSettings"), before, {}, patch, at);
}

namespace {

// Changes one member of a line's "options", which is removed once it holds nothing.
void set_option(JSONValue::Object& line, const std::string& option, const std::optional<JSONValue>& value) {
  const JSONValue* stored = line.find("options");
  JSONValue::Object options = stored && stored->as_object() ? *stored->as_object() : JSONValue::Object{};
  if (value)
    options.set(option, *value);
  else
    options.erase(option);
  if (options.empty())
    line.erase("options");
  else
    line.set("options", std::move(options));
}

}  // namespace

void Builder::set_fields_mandatory(const std::vector<std::string>& ids, bool mandatory) {
  set_fields_option(ids, "mandatory", mandatory ? std::optional<JSONValue>(true) : std::nullopt);
}

void Builder::set_fields_label(const std::vector<std::string>& ids, const std::string& label) {
  edit_fields(ids, [&](JSONValue::Object& line) { line.set("label", label); });
}

void Builder::set_fields_role(const std::vector<std::string>& ids, const std::string& role) {
  edit_fields(ids, [&](JSONValue::Object& line) {
    if (role.empty())
      line.erase("role");
    else
      line.set("role", role);
  });
}

void Builder::set_fields_choices(const std::vector<std::string>& ids,
                                 const std::vector<std::string>& choices) {
  edit_fields(ids, [&](JSONValue::Object& line) {
    JSONValue::Array array;
    for (const std::string& choice : choices) array.emplace_back(choice);
    line.set("choices", std::move(array));
  });
}

void Builder::set_fields_option(const std::vector<std::string>& ids, const std::string& option,
                                const std::optional<JSONValue>& value) {
  edit_fields(ids, [&](JSONValue::Object& line) { set_option(line, option, value); });
}

void Builder::set_fields_default(const std::vector<std::string>& ids, const std::string& text) {
  set_fields_option(ids, "default", text.empty() ? std::nullopt : std::optional<JSONValue>(text));
}

}  // namespace quillex::app
