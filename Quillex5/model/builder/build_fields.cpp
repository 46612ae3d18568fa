// The builder's field operations: new fields, field settings, erasing a field to the trash of fields with
// its place kept, giving it back, and the list of erased fields.

#include "Quillex5/model/builder/build_fields.hpp"

#include <algorithm>

#include "Quillex5/model/builder/builder.hpp"
#include "Quillex5/model/builder/kept_place.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/library/new_items.hpp"
#include "Quillex5/model/roles/roles_offered.hpp"
#include "Quillex5/model/statistics/shipped_roles.hpp"
#include "Quillex5/model/sync_timing.hpp"
#include "Quillex5/model/web/web_category.hpp"
#include "Quillex5/model/window/card_display.hpp"
#include "Quillex5/model/window/window_work.hpp"
#include "QuillexCore/values/field_limit_values.hpp"
#include "platform_text/characters.hpp"
#include "uuid/uuid.hpp"

namespace quillex::app {

// The first reading happens while the part is being made, so the model's collection, rows and
// writing must already be usable by then. No erase question stands at the start.
BuildFields::BuildFields(AppModel& model) : model_(model) { read_erased_fields(); }

void BuildFields::collection_reread() {
  // While the building sheet is shown the list stays as it is here, and the builder's own reading
  // of the family brings it up to date.
  if (!model_.sheets().shown(Sheet::Building)) read_erased_fields();
}

void BuildFields::collection_closed() {
  // The hold spans both changes below, the question withdrawn and the list emptied.
  const NoticeHold held(notices_);
  set_erasing(std::nullopt);
  if (!erased_fields_.empty()) {
    erased_fields_.clear();
    notices_.note(BuildFieldsChange::Erased);
  }
}

// Searches `fields()` alone, so a field in the trash gives null. The pointer leads into the
// collection's own list: use it at once and don't keep it across a write or a reread.
const Field* BuildFields::field(const std::string& id) const {
  const auto& fields = model_.collection().fields();
  const auto found = std::ranges::find(fields, id, &Field::id);
  return found == fields.end() ? nullptr : &*found;
}

// With no store, or when the count can't be read, the answer is 0, the same as for a field no card
// fills. The erase question then takes its wording for unfilled fields.
std::int64_t BuildFields::filled_count(const std::string& field) const {
  const auto& store = model_.collection().store();
  if (!store) return 0;
  const auto count = attempt([&] { return store->filled_count(field); });
  return count ? *count : 0;
}

// The field's line and the layout line that places it go into one change, so a single undo takes
// back both. Does nothing without a family.
void BuildFields::new_field(FieldType type, std::int64_t x, std::int64_t y) {
  const auto& collection = model_.collection();
  if (!collection.family()) return;
  Builder& builder = model_.part<Builder>();
  BuildSteps& steps = builder.steps();
  const std::string family = collection.family()->id;
  const std::string id = uuid::new_();
  // The new field ranks after all others, trashed ones included, so one given back later doesn't
  // meet its own rank on the new field. With ranks 1 and 2 in use and 5 in the trash, the new one
  // gets 6; with no fields at all it gets 1.
  std::optional<double> highest;
  for (const auto* list : {&collection.fields(), &collection.trashed_fields()})
    for (const Field& field : *list) highest = std::max(highest.value_or(field.rank), field.rank);
  // Taken before anything is written, since the step needs the state it leads away from.
  const BuildSnapshot before = steps.snapshot(family);
  const std::string at = steps.now();
  CardLayout layout = builder.build_layout();
  LineState change;
  JSONValue::Object line;
  line.set("familyId", family);
  line.set("label", phrases::text("build.newField"));
  line.set("type", std::string(type.name()));
  line.set("rank", highest ? *highest + 1 : 1.0);
  line.set("updatedAt", at);
  line.set("updatedBy", model_.context().device_id);
  change.tables["fields"][id] = std::move(line);
  const auto index = layout.add(LayoutItem::Content::field(id), builder.current_tab(), x, y);
  change.tables["layouts"][builder.kind().id(family)] = steps.layout_line(layout, family, at);
  // The hold lasts to the end of the method and so covers the write and the choice of the new item
  // together.
  const auto held = model_.hold_parts();
  steps.write(phrases::text("undo.layout"), before, change, {}, at);
  // The index counts in the layout just written, so the item is chosen only after the write. When
  // the layout gave no index, the field is still written, but nothing is chosen.
  if (index) {
    builder.select(BuildSelection::items({*index}));
    builder.mark_created(*index);
  }
}

void BuildFields::new_field_at_end(FieldType type) {
  const Builder& builder = model_.part<Builder>();
  const CardLayout layout = builder.build_layout();
  // The first free row is the lowest edge of any item, not that of the last one. Items at y 0 with
  // h 2 and at y 1 with h 3 end at 2 and 4, so the field goes to row 4. An empty tab, or a layout
  // without tabs, gives row 0.
  std::int64_t bottom = 0;
  if (!layout.tabs.empty())
    for (const LayoutItem& item : layout.tabs[builder.current_tab()].items)
      bottom = std::max(bottom, item.y + item.h);
  new_field(type, 0, bottom);
}

// Works in two passes over both layouts: the first notes where each field stands, the second takes
// the items out. The order matters, because a place can't be read once its item is gone. The trash
// marks, the places and the layouts are then written as one step.
void BuildFields::erase_fields(const std::vector<std::string>& ids) {
  const auto& collection = model_.collection();
  if (!collection.family() || !collection.store()) return;
  Builder& builder = model_.part<Builder>();
  BuildSteps& steps = builder.steps();
  const std::string family = collection.family()->id;
  const BuildSnapshot before = steps.snapshot(family);
  const std::string at = steps.now();
  const std::set<std::string> erased(ids.begin(), ids.end());
  // A family without a wide layout of its own gets a plain one made from its fields. If an erased
  // field stands in it, that plain layout is stored from then on. A missing compact layout stays
  // missing.
  std::optional<CardLayout> wide =
      collection.layout() ? *collection.layout() : CardLayout::plain(collection.fields(), 12);
  std::optional<CardLayout> compact = collection.compact_layout();
  // For each field id, one member per layout kind that shows it. A field on both layouts gets two
  // members, which `give_back_field` looks up by the same kind names.
  std::map<std::string, JSONValue::Object> places;
  // The pairs hold pointers to the two local layouts, so the second loop, built the same way,
  // changes the layouts themselves and not copies.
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
    // A field that stood in no layout has its place set to none explicitly, so that no place from
    // an earlier erase is left to mislead a later return.
    patch.set("fields", id, "trashedPlace",
              place == places.end() ? std::nullopt : std::optional<JSONValue>(place->second));
  }
  LineState change;
  for (auto [layout, kind] :
       {std::pair{&wide, LayoutKind(LayoutKind::Wide)}, {&compact, LayoutKind::Compact}}) {
    if (!*layout) continue;
    const auto placed = (*layout)->placed();
    // A layout that shows none of the erased fields is left out of the change and keeps its stored
    // line.
    if (std::ranges::none_of(erased, [&](const std::string& id) { return placed.contains(id); })) continue;
    for (std::size_t tab = 0; tab < (*layout)->tabs.size(); ++tab) {
      std::erase_if((*layout)->tabs[tab].items, [&](const LayoutItem& item) {
        const auto field = item.field();
        return field && erased.contains(std::string(*field));
      });
      (*layout)->settle(tab, std::nullopt);
    }
    change.tables["layouts"][kind.id(family)] = steps.layout_line(**layout, family, at);
  }
  const auto held = model_.hold_parts();
  // Items are chosen by index, and taking items out shifts the ones behind them: with item 1 of
  // three gone, index 2 names nothing. The choice is therefore dropped before the layout changes.
  builder.select(std::nullopt);
  steps.write(phrases::text("undo.eraseField"), before, change, patch, at);
}

// Reads the field's line and the layouts from the store, since the field is in the trash and its
// family is the one its own line names. Clearing the trash marks doesn't depend on the layouts: a
// field whose place can't be used comes back without being placed.
void BuildFields::give_back_field(const std::string& id) {
  const auto& store = model_.collection().store();
  if (!store) return;
  const auto read = attempt([&] { return store->line("fields", id); });
  // Three cases end here: the read failed, there is no such line, or the line isn't an object.
  // `line` below refers into `read`, which has to outlive it.
  if (!read || !*read || !(*read)->as_object()) return;
  const JSONValue::Object& line = *(*read)->as_object();
  const JSONValue* owner = line.find("familyId");
  if (!owner || !owner->as_string()) return;
  const std::string family = *owner->as_string();
  Builder& builder = model_.part<Builder>();
  const std::string at = builder.steps().now();
  const JSONValue* kept = line.find("trashedPlace");
  // With no usable place this is an empty object, so the loop below finds no member for either
  // kind and no layout is changed.
  const JSONValue::Object place = kept && kept->as_object() ? *kept->as_object() : JSONValue::Object{};
  LinePatch patch;
  patch.set("fields", id, "trashedAt", std::nullopt);
  patch.set("fields", id, "trashedPlace", std::nullopt);
  LineState change;
  // Each kind is handled on its own. If the wide layout has since lost all its tabs, for instance,
  // the compact one can still take the field back.
  for (const LayoutKind kind : {LayoutKind(LayoutKind::Wide), LayoutKind(LayoutKind::Compact)}) {
    const JSONValue* member = place.find(kind.name());
    if (!member) continue;
    const auto stored = attempt([&] { return store->layout(family, kind); });
    if (!stored || !*stored || (*stored)->tabs.empty()) continue;
    const auto back = kept_place::put_back(**stored, *member, id);
    if (!back) continue;
    change.tables["layouts"][kind.id(family)] = builder.steps().layout_line(*back, family, at);
  }
  const BuildSnapshot before = builder.steps().snapshot(family);
  const auto held = model_.hold_parts();
  // This change is written through the model's undoable writing and not through
  // `BuildSteps::write`. The steps are therefore told which keys it touched, against the snapshot
  // taken before it, and the model is reread here.
  model_.writing().write_undoable(change, patch, at, phrases::text("undo.giveBackField"));
  builder.steps().touch(before, touched_keys(change, patch));
  model_.reread();
  // Chosen only after the reread, when the field is among the family's fields again, and only
  // while the builder is building.
  if (builder.building()) builder.select(BuildSelection::field(id));
}

std::string erased_examples_line(const std::vector<std::string>& examples) {
  if (examples.empty()) return {};
  // Counted in characters as `platform_text` counts them. A value of exactly 40 is shown whole;
  // one of 41 is cut to 40 and gets the ellipsis.
  constexpr std::size_t longest = 40;
  std::string values;
  for (const std::string& example : examples) {
    if (!values.empty()) values += ", ";
    values += platform_text::prefix(example, longest);
    if (platform_text::count(example) > longest) values += "…";
  }
  return phrases::filled("erased.examples", {{"values", values}});
}

// When no days can be told from the date, the line is empty.
std::string erased_dates_line(const std::string& trashed_at) {
  const auto days = trash_stay_days(trashed_at, sync_timing().field_trash_seconds);
  return days ? phrases::erased_dates(days->first, days->second) : std::string();
}

std::string erased_explanation() {
  // Whole days, with any remainder dropped: 2,592,000 seconds give 30.
  const std::int64_t days = sync_timing().field_trash_seconds / 86'400;
  return phrases::filled("erased.explanation", {{"days", std::to_string(days)}});
}

// Builds a fresh list and replaces the old one only if it differs. A closed store gives an empty
// list, while a failed reading keeps the list already held and puts the error in the status.
void BuildFields::read_erased_fields() {
  const auto& collection = model_.collection();
  const auto& store = collection.store();
  const NoticeHold held(notices_);
  std::vector<ErasedField> list;
  bool failed = false;
  if (store) {
    std::map<std::string, std::string> names;
    for (const Family& family : collection.families()) names.emplace(family.id, family.name);
    // The whole list is built inside one attempt, so a failure at any field's count or examples
    // discards it all and no half-filled list is shown.
    const auto read = attempt([&] {
      std::vector<Field> trashed = store->trashed_fields();
      // The dates are compared as text in falling order. Fields without a date come last, and
      // equal dates keep the store's order.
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
      model_.writing().set_status(
          phrases::filled("family.readFailed", {{"error", reading_phrase(read.error())}}));
    }
  }
  if (!failed && list != erased_fields_) {
    erased_fields_ = std::move(list);
    notices_.note(BuildFieldsChange::Erased);
  }
  // Once no erased field is left, a sidebar still standing on them is moved to the collection.
  const auto& chosen = model_.rows().sidebar_selection();
  if (erased_fields_.empty() && chosen && chosen->kind == SidebarKind::ErasedFields && collection.id())
    model_.set_sidebar_selection(SidebarItem{SidebarKind::Collection, *collection.id()});
}

namespace {

// The fields of the family that the ids name, in the order of the ids.
std::vector<Field> fields_named(const std::vector<Field>& fields, const std::vector<std::string>& ids) {
  // An id the family no longer has is skipped, so the questions count only the fields found.
  std::vector<Field> out;
  for (const std::string& id : ids)
    if (const auto found = std::ranges::find(fields, id, &Field::id); found != fields.end())
      out.push_back(*found);
  return out;
}

}  // namespace

std::string BuildFields::erase_title() const {
  const auto asked =
      fields_named(model_.collection().fields(), erasing_.value_or(std::vector<std::string>{}));
  if (asked.empty()) return {};
  // Stops at the first filled field, since the title only needs to know whether there is one; the
  // message adds up all the counts.
  const bool filled =
      std::ranges::any_of(asked, [&](const Field& field) { return filled_count(field.id) > 0; });
  if (asked.size() == 1)
    return phrases::filled(filled ? "build.eraseOneFilledQuestion" : "build.eraseOneQuestion",
                           {{"field", asked.front().label}});
  const auto count = static_cast<std::int64_t>(asked.size());
  return filled ? phrases::build_erase_many_filled_question(count)
                : phrases::build_erase_many_question(count);
}

std::string BuildFields::erase_message() const {
  const auto asked =
      fields_named(model_.collection().fields(), erasing_.value_or(std::vector<std::string>{}));
  // A sum over fields, not over cards: a card that fills two of them counts twice. Fields filled
  // by 3 and 2 cards give 5.
  std::int64_t filled = 0;
  for (const Field& field : asked) filled += filled_count(field.id);
  return shared_texts::erase_fields_message(static_cast<std::int64_t>(asked.size()), filled);
}

std::vector<model::roles::Role> BuildFields::roles_offered(const Field& field) const {
  // The `app::` is needed: inside the class the bare name would find this method and not the free
  // function.
  return app::roles_offered(web_category(model_, field.family_id), field.kind(), field.role);
}

std::optional<std::string> BuildFields::role_definition(const Field& field) const {
  if (!field.role) return std::nullopt;
  // A role that the catalogue doesn't have gives no definition, just like a field without a role.
  const auto& catalogue = shipped_roles_with_import();
  const auto role = std::ranges::find(catalogue, *field.role, &model::roles::Role::id);
  if (role == catalogue.end()) return std::nullopt;
  return role->definition;
}

std::string BuildFields::preview(const Field& field) const {
  const auto& chosen = model_.chosen();
  // A type name that isn't known leaves `type` empty; the field is then read as a single value,
  // and the display gets no type.
  const auto type = FieldType::from_raw(field.type_name);
  if (type && type->holds_items()) {
    const auto items = chosen.items().find(field.id);
    if (items == chosen.items().end()) return {};
    std::string joined;
    for (const std::string& item : items->second) joined += (joined.empty() ? "" : ", ") + item;
    return joined;
  }
  const auto value = chosen.values().find(field.id);
  if (value == chosen.values().end()) return {};
  return card_display::display_text(value->second, type, field.role, model_.context().library->currency());
}

std::optional<std::string> BuildFields::category(const std::string& family) const {
  return web_category(model_, family);
}

void BuildFields::set_category(const std::string& family, const std::string& category) {
  // A family without a category compares as an empty text, so choosing none for it writes nothing.
  if (category == web_category(model_, family).value_or("")) return;
  set_web_category(model_, category.empty() ? std::nullopt : std::optional(category), family);
}

// A closed list: a field type added later takes no default until it is named here.
bool BuildFields::takes_default(FieldType type) {
  return type == FieldType::Text || type == FieldType::LongText || type == FieldType::Choice ||
         type == FieldType::Tags || type == FieldType::Number || type == FieldType::Price ||
         type == FieldType::Date;
}

namespace {

// Spaces and tabs at both ends cut, line ends kept.
std::string trimmed_blanks(const std::string& text) {
  // Only the ends are cut: " a b " becomes "a b". A text of nothing but blanks gives an empty one,
  // and the early return keeps `npos` out of the arithmetic below.
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

// Compared after trimming, so " Size " typed over "Size" writes nothing.
std::optional<std::string> BuildFields::typed_label(const std::string& id, const std::string& typed) const {
  const std::string label = trimmed_blanks(typed);
  const Field* found = field(id);
  if (label.empty() || !found || found->label == label) return std::nullopt;
  return label;
}

// Unlike a label, an emptied default is a real answer: it returns an empty text, which
// `set_fields_default` turns into removing the option. No value means that nothing is to be
// written.
std::optional<std::string> BuildFields::typed_default(const std::string& id, const std::string& typed) const {
  const Field* found = field(id);
  if (!found) return std::nullopt;
  const std::string text = trimmed_blanks(typed);
  // The comparison uses the stored default in its shown form, since that is what the typed text is
  // measured against.
  const std::string stored(core_services::TextLimits::shown(found->default_text.value_or("")));
  if (text == trimmed_blanks(stored)) return std::nullopt;
  return text;
}

std::vector<std::string> BuildFields::typed_choices(const std::string& typed) {
  std::vector<std::string> choices;
  std::size_t start = 0;
  // The `<=` lets the last line through when no line end follows it. For "a\nb" the start goes 0,
  // 2, 4 and stops past size 3. Blank lines are dropped, while repeated choices are kept in their
  // order.
  while (start <= typed.size()) {
    const std::size_t end = std::min(typed.find('\n', start), typed.size());
    if (const std::string choice = trimmed_blanks(typed.substr(start, end - start)); !choice.empty())
      choices.push_back(choice);
    start = end + 1;
  }
  return choices;
}

std::string BuildFields::choices_text(const Field& field) {
  std::string joined;
  for (const std::string& choice : field.choices) joined += (joined.empty() ? "" : "\n") + choice;
  return joined;
}

// An id that isn't among the family's fields makes the answer false.
bool BuildFields::all_mandatory(const std::vector<std::string>& ids) const {
  return !ids.empty() && std::ranges::all_of(ids, [&](const std::string& id) {
    const Field* found = field(id);
    return found && found->mandatory;
  });
}

void BuildFields::ask_erase(std::vector<std::string> ids) { set_erasing(std::move(ids)); }

// Turns the choice into field ids: either the one field chosen, or the fields of the chosen items
// in the current tab. Section titles carry no field and are passed over, and if no id remains, the
// question stays as it was.
void BuildFields::ask_erase_selection() {
  const Builder& builder = model_.part<Builder>();
  const auto& selection = builder.selection();
  if (!selection) return;
  std::vector<std::string> ids;
  if (const auto* field = selection->field_id()) {
    ids.push_back(*field);
  } else if (const auto* items = selection->item_set()) {
    const CardLayout layout = builder.build_layout();
    if (layout.tabs.empty()) return;
    const auto& tab = layout.tabs[builder.current_tab()];
    for (const std::size_t index : *items)
      if (index < tab.items.size())
        if (const auto field = tab.items[index].field()) ids.emplace_back(*field);
  }
  if (!ids.empty()) set_erasing(std::move(ids));
}

void BuildFields::set_erasing(std::optional<std::vector<std::string>> ids) {
  // Asking again for the same fields notes nothing.
  if (erasing_ == ids) return;
  erasing_ = std::move(ids);
  notices_.note(BuildFieldsChange::Erasing);
}

// The common path of the settings: each line is read from the store, `change` works on a copy, and
// only what differs enters the patch. All ids share one patch and so one undo step. A line that
// can't be read is skipped and the others still go ahead.
void BuildFields::edit_fields(const std::vector<std::string>& ids,
                              const std::function<void(JSONValue::Object&)>& change) {
  const auto& collection = model_.collection();
  const auto& store = collection.store();
  if (!store) return;
  BuildSteps& steps = model_.part<Builder>().steps();
  const BuildSnapshot before = steps.snapshot(std::nullopt);
  const std::string at = steps.now();
  LinePatch patch;
  for (const std::string& id : ids) {
    const auto read = attempt([&] { return store->line("fields", id); });
    if (!read || !*read || !(*read)->as_object()) continue;
    JSONValue changed = **read;
    change(*changed.as_object());
    patch.set_from("fields", id, **read, changed);
    // A role belongs to one field at a time. If field A carries a role and B is given it, A loses
    // it in the same patch, so one undo restores both. This check runs after any setting, not only
    // after a change of role.
    const JSONValue* role = changed.find("role");
    if (!role || !role->as_string()) continue;
    for (const Field& other : collection.fields())
      if (other.id != id && other.role == *role->as_string())
        patch.set("fields", other.id, "role", std::nullopt);
  }
  // Without this, confirming an unchanged setting would leave an empty step to undo.
  if (patch.is_empty()) return;
  steps.write(phrases::text("undo.fieldSettings"), before, {}, patch, at);
}

namespace {

// Changes one member of a line's "options", which is removed once it holds nothing.
void set_option(JSONValue::Object& line, const std::string& option, const std::optional<JSONValue>& value) {
  // Works on a copy of the options, and a missing or malformed member counts as empty. Turning off
  // the only option set removes "options" altogether, so the line equals one that never had any.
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

void BuildFields::set_fields_mandatory(const std::vector<std::string>& ids, bool mandatory) {
  // Off is stored as the option's absence and never as false, so `set_option` can drop it.
  set_fields_option(ids, "mandatory", mandatory ? std::optional<JSONValue>(true) : std::nullopt);
}

void BuildFields::set_fields_label(const std::vector<std::string>& ids, const std::string& label) {
  edit_fields(ids, [&](JSONValue::Object& line) { line.set("label", label); });
}

void BuildFields::set_fields_role(const std::vector<std::string>& ids, const std::string& role) {
  // An empty role takes the member away; a role given here is also taken from the other field that
  // carried it, by `edit_fields`.
  edit_fields(ids, [&](JSONValue::Object& line) {
    if (role.empty())
      line.erase("role");
    else
      line.set("role", role);
  });
}

void BuildFields::set_fields_choices(const std::vector<std::string>& ids,
                                     const std::vector<std::string>& choices) {
  edit_fields(ids, [&](JSONValue::Object& line) {
    // The list replaces the old choices whole. An empty one is stored as an empty array, not as a
    // missing member.
    JSONValue::Array array;
    for (const std::string& choice : choices) array.emplace_back(choice);
    line.set("choices", std::move(array));
  });
}

void BuildFields::set_fields_option(const std::vector<std::string>& ids, const std::string& option,
                                    const std::optional<JSONValue>& value) {
  edit_fields(ids, [&](JSONValue::Object& line) { set_option(line, option, value); });
}

void BuildFields::set_fields_default(const std::vector<std::string>& ids, const std::string& text) {
  // An empty text removes the default, which is how a cleared entry from `typed_default` arrives
  // here.
  set_fields_option(ids, "default", text.empty() ? std::nullopt : std::optional<JSONValue>(text));
}

void BuildFields::set_fields_stars(const std::vector<std::string>& ids, std::int64_t stars) {
  // Choosing 5 removes the option, while 3 is stored as 3. The number isn't checked against a
  // range here.
  set_fields_option(ids, "stars", stars == 5 ? std::nullopt : std::optional<JSONValue>(stars));
}

void BuildFields::set_fields_auto_complete(const std::vector<std::string>& ids, bool on) {
  set_fields_option(ids, "autoComplete", on ? std::optional<JSONValue>(true) : std::nullopt);
}

}  // namespace quillex::app
