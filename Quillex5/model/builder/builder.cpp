// The builder's mode: the layout it builds, entering and leaving it, the kind, the family, the tab and the
// selection.

#include "Quillex5/model/builder/builder.hpp"

#include <algorithm>
#include <array>

#include "Quillex5/model/card/card_typed_text.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/window/window_work.hpp"

namespace quillex::app {

namespace {
// Counted from the latest call of mark_created, which cancels the running delay and starts it
// anew.
constexpr Milliseconds created_mark_lasts{1500};
}  // namespace

// Built once, on the first call, by counting from 0 to kCount - 1, so the values of FieldType must
// run without gaps from 0. The reference stays valid for later callers.
const std::vector<FieldType>& type_choices() {
  static const std::vector<FieldType> types = [] {
    std::vector<FieldType> all;
    for (std::size_t n = 0; n < FieldType::kCount; ++n) all.emplace_back(static_cast<FieldType::Value>(n));
    return all;
  }();
  return types;
}

// A name that from_raw does not know is shown as it stands, so a field of an unknown type still
// has a label.
std::string type_label(const std::string& type_name) {
  const auto type = FieldType::from_raw(type_name);
  return type ? phrases::text("fieldType." + std::string(type->name())) : type_name;
}

std::string type_menu_item(FieldType type) {
  return phrases::text("build.typeItem." + std::string(type.name()));
}

std::string type_symbol(const std::string& type_name) {
  // Indexed by the numeric value of the type, so the order here must follow FieldType::Value. A
  // type added without a symbol would leave a null pointer at the end of the array, and a string
  // must not be made from one.
  static const std::array<const char*, FieldType::kCount> symbols = {
      "textformat",         "text.alignleft", "list.bullet",      "tag",  "number", "eurosign",
      "calendar",           "clock",          "checkmark.square", "star", "photo",  "photo.on.rectangle",
      "person.crop.circle", "globe"};
  const auto type = FieldType::from_raw(type_name);
  return type ? symbols[static_cast<std::size_t>(FieldType::Value(*type))] : "questionmark.square";
}

// The edits receive this builder before kind_, tab_ and selection_ are initialised, since those
// are declared after edits_. The constructor of BuildEdits must therefore not read the mode.
Builder::Builder(AppModel& model)
    : model_(model),
      steps_(model.part<BuildSteps>()),
      dragging_(model.part<BuildDragging>()),
      fields_(model.part<BuildFields>()),
      edits_(model, *this) {}

// Typed text is committed first, while the builder is still shown and its steps are still held;
// leave_building makes the steps forget.
void Builder::source_leaving() {
  if (!building()) return;
  typed_text::Fields::shared().commit_all();
  leave_building();
}

// While building, the family is read again, and the erased fields with it (`BuildFields::collection_read`).
void Builder::collection_reread() {
  if (!building()) return;
  reread_family();
  // The builder's views follow the collection read again.
  notices_.note(BuilderChange::Reread);
}

// A pending family that is not the source now shown stays pending for a later call. Once it
// matches, the request is cleared before the builder opens, so that showing the same family again
// does not open it a second time.
void Builder::source_shown() {
  const auto& pending = model_.sheets().pending_build();
  if (!pending || model_.rows().source() != Source{SourceKind::Family, *pending}) return;
  model_.sheets().build_when_shown(std::nullopt);
  begin_building(LayoutKind::Wide);
}

void Builder::collection_closed() { reset_building(); }

bool Builder::building() const { return model_.sheets().shown(Sheet::Building); }

// Works the layout out anew on each call, so it follows the collection without a copy to keep in
// step. Without a saved compact layout the compact kind is derived from the wide one, saved or
// plain, and so changes with it. Fields the collection lacks are filtered out last, whichever
// layout was taken.
CardLayout Builder::build_layout() const {
  const auto& collection = model_.collection();
  const auto& fields = collection.fields();
  CardLayout wide = collection.layout() ? *collection.layout() : CardLayout::plain(fields, 12);
  CardLayout built = kind_ == LayoutKind::Compact
                         ? (collection.compact_layout() ? *collection.compact_layout() : wide.vertical(4))
                         : std::move(wide);
  return built.known(fields);
}

// With tab_ at 5 and three tabs this gives 2, and tab_ itself stays 5. A layout without tabs also
// gives 0, so a caller must know that there is a tab before indexing with the result.
std::size_t Builder::current_tab() const {
  const std::size_t tabs = build_layout().tabs.size();
  return tabs == 0 ? 0 : std::min(tab_, tabs - 1);
}

// The layout can shrink under a selection, so indexes past the end are dropped here: {1, 4} on a
// tab of three items gives {1}. A selection that is not of items gives an empty set.
std::set<std::size_t> Builder::selected_items() const {
  std::set<std::size_t> out;
  if (!selection_ || !selection_->item_set()) return out;
  const CardLayout layout = build_layout();
  if (layout.tabs.empty()) return out;
  const std::size_t size = layout.tabs[current_tab()].items.size();
  for (const std::size_t index : *selection_->item_set())
    if (index < size) out.insert(index);
  return out;
}

std::vector<std::string> Builder::selected_fields() const {
  const CardLayout layout = build_layout();
  const auto& fields = model_.collection().fields();
  std::vector<std::string> out;
  for (const std::size_t index : selected_items()) {
    // Needs no bounds check: selected_items gives nothing without a tab, and keeps indexes below
    // the size of this same tab.
    const LayoutItem& item = layout.tabs[current_tab()].items[index];
    if (item.content.kind == LayoutItem::Content::Case::Field &&
        std::ranges::find(fields, item.content.text, &Field::id) != fields.end())
      out.push_back(item.content.text);
  }
  return out;
}

// Names follow the order of the items on the tab, joined by commas. An item that is neither a
// section nor a field of the collection keeps the question mark.
std::string Builder::selected_names() const {
  const CardLayout layout = build_layout();
  const auto& fields = model_.collection().fields();
  std::string names;
  for (const std::size_t index : selected_items()) {
    const LayoutItem& item = layout.tabs[current_tab()].items[index];
    std::string name = "?";
    if (item.content.kind == LayoutItem::Content::Case::Section)
      name = phrases::filled("common.quoted", {{"text", item.content.text}});
    else if (const auto field = std::ranges::find(fields, item.content.text, &Field::id);
             field != fields.end())
      name = field->label;
    names += (names.empty() ? "" : ", ") + name;
  }
  return names;
}

// Looks at the kind being built, so a field placed on the wide layout can still be unplaced in a
// saved compact one.
std::vector<Field> Builder::unplaced_fields() const {
  const auto placed = build_layout().placed();
  std::vector<Field> out;
  for (const Field& field : model_.collection().fields())
    if (!placed.contains(field.id)) out.push_back(field);
  return out;
}

// The first that applies wins: the family shown, the first family of the chosen cards, the first
// family in the collection's order that the shown list names, then the collection's first. A list
// that names no families falls through to the last case.
std::optional<Family> Builder::family_to_build() const {
  const auto& collection = model_.collection();
  if (collection.family()) return collection.family();
  if (const auto& chosen = model_.chosen().families(); chosen && !chosen->empty()) return chosen->front();
  const auto& source = model_.rows().source();
  if (source && source->kind == SourceKind::List)
    if (const auto list = collection.list(source->id); list && list->families)
      for (const Family& family : collection.families())
        if (std::ranges::find(*list->families, family.id) != list->families->end()) return family;
  if (collection.families().empty()) return std::nullopt;
  return collection.families().front();
}

std::string Builder::banner() const {
  const auto& collection = model_.collection();
  const auto& family = collection.family();
  std::int64_t cards = 0;
  // A count that cannot be read leaves 0 in the banner instead of failing it.
  if (family && collection.store())
    if (const auto count = attempt([&] { return collection.store()->card_count(family->id); }))
      cards = *count;
  const std::string name = family ? family->name : "";
  return kind_ == LayoutKind::Wide ? phrases::build_banner_wide(cards, name)
                                   : phrases::build_banner_compact(cards, name);
}

std::string Builder::caption() const {
  if (kind_ == LayoutKind::Wide) return phrases::build_wide_caption("12", "600");
  return phrases::build_compact_caption(
      "4", "600",
      phrases::text(model_.collection().compact_layout() ? "build.compactSet" : "build.compactDefault"));
}

// Without a saved compact layout the compact kind already follows the wide one, so there is
// nothing to go back to.
bool Builder::offers_vertical() const {
  return kind_ == LayoutKind::Compact && model_.collection().compact_layout().has_value();
}

void Builder::reread_family() { model_.reread_family(); }

void Builder::start_building(const std::optional<std::string>& family) {
  std::optional<std::string> id = family;
  if (!id) {
    const auto found = family_to_build();
    if (!found) return;
    id = found->id;
  }
  const auto held = model_.hold_parts();
  const auto& current = model_.collection().family();
  // begin_building takes the family from the collection, not from an argument, so the wanted
  // family must be shown there first.
  if (!current || current->id != *id) model_.collection().show_family(*id);
  begin_building(LayoutKind::Wide);
}

void Builder::begin_building(LayoutKind kind) {
  const auto& family = model_.collection().family();
  if (!family) return;
  const auto held = model_.hold_parts();
  reread_family();
  // Also commits typed text, which is thus written before the steps begin for this family.
  set_kind(kind);
  steps_.begin(family->id);
  // This sheet is what building() reads, so the builder counts as open from here on, with its
  // kind, tab and steps already set.
  model_.sheets().show(Sheet::Building, true);
  notices_.note(BuilderChange::Mode);
}

// Typed text is committed before the kind changes, while the layout it was typed into is still the
// one built. The tab and the selection are reset even when the kind stays the same, since both are
// indexes into one layout.
void Builder::set_kind(LayoutKind kind) {
  typed_text::Fields::shared().commit_all();
  const NoticeHold held(notices_);
  if (kind_ != kind) {
    kind_ = kind;
    notices_.note(BuilderChange::Mode);
  }
  set_tab(0);
  set_selection(std::nullopt);
}

// Does nothing for the family already shown or for an id the collection does not have.
void Builder::change_family(const std::string& id) {
  if (!building()) return;
  const auto& collection = model_.collection();
  if (collection.family() && collection.family()->id == id) return;
  if (std::ranges::none_of(collection.families(), [&](const Family& f) { return f.id == id; })) return;
  // Typed text and a running drag are settled while the old family is still the one shown; after
  // show_family they would meet another family's layout.
  typed_text::Fields::shared().commit_all();
  const auto held = model_.hold_parts();
  dragging_.cancel();
  set_selection(std::nullopt);
  set_tab(0);
  model_.collection().show_family(id);
  reread_family();
  steps_.show(id);
  notices_.note(BuilderChange::Mode);
}

void Builder::reset_building() {
  const auto held = model_.hold_parts();
  // Read before leaving, because leave_building hides the sheet that building() asks about. The
  // source is read again only if the builder was really open.
  const bool was = building();
  leave_building();
  if (was)
    if (const auto& source = model_.rows().source()) model_.read_source(*source);
}

// The kind and the tab keep their values; begin_building sets both again through set_kind.
void Builder::leave_building() {
  const auto held = model_.hold_parts();
  model_.sheets().show(Sheet::Building, false);
  set_selection(std::nullopt);
  steps_.forget();
  notices_.note(BuilderChange::Mode);
}

// Takes any number, even past the last tab, since current_tab lowers it on reading.
void Builder::set_tab(std::size_t tab) {
  if (tab_ == tab) return;
  tab_ = tab;
  notices_.note(BuilderChange::Tab);
}

void Builder::choose_tab(std::size_t tab) {
  const NoticeHold held(notices_);
  set_tab(tab);
  set_selection(BuildSelection::tab());
}

void Builder::set_selection(std::optional<BuildSelection> selection) {
  if (selection_ == selection) return;
  selection_ = std::move(selection);
  notices_.note(BuilderChange::Selection);
}

void Builder::select(std::optional<BuildSelection> selection) {
  const NoticeHold held(notices_);
  set_selection(std::move(selection));
}

// Without extending, or when no items are chosen yet, the item becomes the whole selection.
// Extending toggles it: 3 on {1, 3} leaves {1}, and then 1 leaves no selection at all, never an
// empty set.
void Builder::select_item(std::size_t item, bool extending) {
  const NoticeHold held(notices_);
  const auto* items = selection_ ? selection_->item_set() : nullptr;
  if (!extending || !items) {
    set_selection(BuildSelection::items({item}));
    return;
  }
  // A copy, because the set belongs to selection_, which set_selection compares with and then
  // replaces.
  std::set<std::size_t> toggled = *items;
  if (!toggled.erase(item)) toggled.insert(item);
  set_selection(toggled.empty() ? std::nullopt : std::optional(BuildSelection::items(std::move(toggled))));
}

// Marking the same item again prolongs the mark without a second notice: marked at 0 and at 1000
// ms, it ends at 2500 ms.
void Builder::mark_created(std::size_t item) {
  const NoticeHold held(notices_);
  created_end_.cancel();
  if (created_ != item) {
    created_ = item;
    notices_.note(BuilderChange::Created);
  }
  std::weak_ptr<AppModel> weak = model_.shared_from_this();
  created_end_ = model_.context().scheduling.main->after(created_mark_lasts, [weak, this, item] {
    const auto held_model = weak.lock();
    // The builder is a part of the model, so the model is locked before any member is touched. A
    // mark that has moved to another item is left alone.
    if (!held_model || created_ != item) return;
    const NoticeHold held(notices_);
    created_.reset();
    notices_.note(BuilderChange::Created);
  });
}

}  // namespace quillex::app
