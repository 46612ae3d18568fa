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
constexpr Milliseconds created_mark_lasts{1500};
}  // namespace

const std::vector<FieldType>& type_choices() {
  static const std::vector<FieldType> types = [] {
    std::vector<FieldType> all;
    for (std::size_t n = 0; n < FieldType::kCount; ++n) all.emplace_back(static_cast<FieldType::Value>(n));
    return all;
  }();
  return types;
}

std::string type_label(const std::string& type_name) {
  const auto type = FieldType::from_raw(type_name);
  return type ? phrases::text("fieldType." + std::string(type->name())) : type_name;
}

std::string type_symbol(const std::string& type_name) {
  static const std::array<const char*, FieldType::kCount> symbols = {
      "textformat",         "text.alignleft", "list.bullet",      "tag",  "number", "eurosign",
      "calendar",           "clock",          "checkmark.square", "star", "photo",  "photo.on.rectangle",
      "person.crop.circle", "globe"};
  const auto type = FieldType::from_raw(type_name);
  return type ? symbols[static_cast<std::size_t>(FieldType::Value(*type))] : "questionmark.square";
}

Builder::Builder(AppModel& model) : model_(model) { read_erased_fields(); }

void Builder::source_leaving() {
  if (!building()) return;
  typed_text::Fields::shared().commit_all();
  leave_building();
}

void Builder::collection_reread() {
  if (!building()) return read_erased_fields();
  reread_family();
  // The builder's views follow the collection read again.
  notices_.note(BuilderChange::Reread);
}

void Builder::collection_closed() {
  const NoticeHold held(notices_);
  reset_building();
  if (!erased_fields_.empty()) {
    erased_fields_.clear();
    notices_.note(BuilderChange::Erased);
  }
}

bool Builder::building() const { return model_.sheets().shown(Sheet::Building); }

std::string Builder::now() const { return model_.scheduling().clock->now_text(); }

CardLayout Builder::build_layout() const {
  const auto& collection = model_.collection();
  const auto& fields = collection.fields();
  CardLayout wide = collection.layout() ? *collection.layout() : CardLayout::plain(fields, 12);
  CardLayout built = kind_ == LayoutKind::Compact
                         ? (collection.compact_layout() ? *collection.compact_layout() : wide.vertical(4))
                         : std::move(wide);
  return built.known(fields);
}

std::size_t Builder::current_tab() const {
  const std::size_t tabs = build_layout().tabs.size();
  return tabs == 0 ? 0 : std::min(tab_, tabs - 1);
}

std::vector<Field> Builder::unplaced_fields() const {
  const auto placed = build_layout().placed();
  std::vector<Field> out;
  for (const Field& field : model_.collection().fields())
    if (!placed.contains(field.id)) out.push_back(field);
  return out;
}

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

std::int64_t Builder::filled_count(const std::string& field) const {
  const auto& store = model_.collection().store();
  if (!store) return 0;
  const auto count = attempt([&] { return store->filled_count(field); });
  return count ? *count : 0;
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
  if (!current || current->id != *id) model_.collection().show_family(*id);
  begin_building(LayoutKind::Wide);
}

void Builder::begin_building(LayoutKind kind) {
  const auto& family = model_.collection().family();
  if (!family) return;
  const auto held = model_.hold_parts();
  reread_family();
  set_kind(kind);
  entries_ = {{family->id, snapshot(family->id)}};
  touched_.clear();
  model_.sheets().show(Sheet::Building, true);
  notices_.note(BuilderChange::Mode);
}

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

void Builder::change_family(const std::string& id) {
  if (!building()) return;
  const auto& collection = model_.collection();
  if (collection.family() && collection.family()->id == id) return;
  if (std::ranges::none_of(collection.families(), [&](const Family& f) { return f.id == id; })) return;
  typed_text::Fields::shared().commit_all();
  const auto held = model_.hold_parts();
  if (drag_) {
    drag_.reset();
    pointer_.reset();
    notices_.note(BuilderChange::Drag);
  }
  set_selection(std::nullopt);
  set_tab(0);
  model_.collection().show_family(id);
  reread_family();
  if (!entries_.contains(id)) entries_.emplace(id, snapshot(id));
  notices_.note(BuilderChange::Mode);
}

void Builder::reset_building() {
  const auto held = model_.hold_parts();
  const bool was = building();
  leave_building();
  if (was)
    if (const auto& source = model_.rows().source()) model_.read_source(*source);
}

void Builder::leave_building() {
  const auto held = model_.hold_parts();
  model_.sheets().show(Sheet::Building, false);
  set_selection(std::nullopt);
  entries_.clear();
  touched_.clear();
  notices_.note(BuilderChange::Mode);
}

void Builder::set_tab(std::size_t tab) {
  if (tab_ == tab) return;
  tab_ = tab;
  notices_.note(BuilderChange::Tab);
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

void Builder::select_item(std::size_t item, bool extending) {
  const NoticeHold held(notices_);
  const auto* items = selection_ ? selection_->item_set() : nullptr;
  if (!extending || !items) {
    set_selection(BuildSelection::items({item}));
    return;
  }
  std::set<std::size_t> toggled = *items;
  if (!toggled.erase(item)) toggled.insert(item);
  set_selection(toggled.empty() ? std::nullopt : std::optional(BuildSelection::items(std::move(toggled))));
}

void Builder::ask_erase_selection() {
  if (!selection_) return;
  std::vector<std::string> ids;
  if (const auto* field = selection_->field_id()) {
    ids.push_back(*field);
  } else if (const auto* items = selection_->item_set()) {
    const CardLayout layout = build_layout();
    if (layout.tabs.empty()) return;
    const auto& tab = layout.tabs[current_tab()];
    for (const std::size_t index : *items)
      if (index < tab.items.size())
        if (const auto field = tab.items[index].field()) ids.emplace_back(*field);
  }
  if (!ids.empty()) set_erasing(std::move(ids));
}

void Builder::ask_erase(std::vector<std::string> ids) { set_erasing(std::move(ids)); }

void Builder::set_erasing(std::optional<std::vector<std::string>> ids) {
  if (erasing_ == ids) return;
  const NoticeHold held(notices_);
  erasing_ = std::move(ids);
  notices_.note(BuilderChange::Erasing);
}

void Builder::mark_created(std::size_t item) {
  const NoticeHold held(notices_);
  created_end_.cancel();
  if (created_ != item) {
    created_ = item;
    notices_.note(BuilderChange::Created);
  }
  std::weak_ptr<AppModel> weak = model_.shared_from_this();
  created_end_ = model_.scheduling().main->after(created_mark_lasts, [weak, this, item] {
    const auto held_model = weak.lock();
    if (!held_model || created_ != item) return;
    const NoticeHold held(notices_);
    created_.reset();
    notices_.note(BuilderChange::Created);
  });
}

}  // namespace quillex::app
