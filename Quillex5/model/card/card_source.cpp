// The card sources: the window model's chosen card and the floating card, with the reads they share.

#include "Quillex5/model/card/card_source.hpp"

#include "Quillex5/model/window/app_model_background.hpp"
#include "QuillexCore/values/display.hpp"

namespace quillex::app {

std::optional<std::string> value_text(const CardSource& source, const Field& field) {
  const auto found = source.card_values().find(field.id);
  if (found == source.card_values().end()) return std::nullopt;
  return core_services::Display::text(found->second);
}

std::string card_title(const CardSource& source) {
  for (const Field& field : source.card_fields())
    if (field.role == std::optional<std::string>("title")) return value_text(source, field).value_or("");
  return "";
}

std::optional<Family> shown_family(const CardSource& source) {
  const auto id = source.card_family_id();
  if (!id) return std::nullopt;
  for (const Family& family : source.app().families())
    if (family.id == *id) return family;
  return std::nullopt;
}

CardLayout drawn_layout(const std::optional<CardLayout>& wide, const std::optional<CardLayout>& compact,
                        const std::vector<Field>& fields, bool compact_kind) {
  const CardLayout stored_wide = wide ? *wide : CardLayout::plain(fields, 12);
  if (!compact_kind) return stored_wide.shown(fields);
  return (compact ? *compact : stored_wide.vertical(4)).shown(fields);
}

std::optional<std::string> WindowCardSource::card_family_id() const {
  if (!model_->family()) return std::nullopt;
  return model_->family()->id;
}

std::vector<Observers::Token> WindowCardSource::observe(const std::function<void()>& notice) const {
  const AppModel& m = *model_;
  return {
      m.selected_cards().observe(notice), m.family.observe(notice),     m.families.observe(notice),
      m.fields.observe(notice),           m.layout.observe(notice),     m.compact_layout.observe(notice),
      m.card_values.observe(notice),      m.card_items.observe(notice), m.editing_card().observe(notice),
      m.edition_entry.observe(notice),    m.chosen_tab.observe(notice), m.card_generation.observe(notice)};
}

std::shared_ptr<FloatingCard> FloatingCard::make(const std::shared_ptr<AppModel>& app) {
  return std::make_shared<FloatingCard>(app);
}

FloatingCard::~FloatingCard() {
  if (editing_card_())
    if (const auto app = app_.lock()) app->library().note_editing(false, this);
}

std::vector<Observers::Token> FloatingCard::observe(const std::function<void()>& notice) const {
  return {shown_card_.observe(notice), card_family_id_.observe(notice), card_fields_.observe(notice),
          layout_.observe(notice),     compact_layout_.observe(notice), card_values_.observe(notice),
          card_items_.observe(notice), editing_card_.observe(notice),   edition_entry_.observe(notice),
          chosen_tab_.observe(notice), generation_.observe(notice),     title_.observe(notice)};
}

CardLayout FloatingCard::layout(bool compact) const {
  return drawn_layout(layout_(), compact_layout_(), card_fields_(), compact);
}

void FloatingCard::clear() {
  card_family_id_.set(std::nullopt);
  card_fields_.set({});
  card_values_.set({});
  card_items_.set({});
  title_.set("");
}

void FloatingCard::reload(bool new_generation) {
  if (new_generation) generation_.set(generation_() + 1);
  const auto app = app_.lock();
  const auto store = app ? app->store() : nullptr;
  if (!store || !shown_card_()) return clear();
  const std::string card = *shown_card_();
  const auto family_id = attempt([&] { return store->family(card); });
  if (!family_id || !*family_id) return clear();
  const Family* family = nullptr;
  for (const Family& known : app->families())
    if (known.id == **family_id) family = &known;
  if (!family) return clear();
  struct Read {
    std::vector<Field> fields;
    std::optional<CardLayout> wide, compact;
    core_services::CardContent content;
  };
  const auto read = attempt([&] {
    Read out;
    out.fields = store->fields(family->id, false);
    out.wide = store->layout(family->id, model::layout::Kind::Wide);
    out.compact = store->layout(family->id, model::layout::Kind::Compact);
    out.content = store->content(card);
    return out;
  });
  if (!read) return clear();
  card_family_id_.set(family->id);
  card_fields_.set(read->fields);
  layout_.set(read->wide);
  compact_layout_.set(read->compact);
  card_values_.set(read->content.values);
  card_items_.set(read->content.items);
  const std::string title = card_title(*this);
  title_.set(title.empty() ? family->name : title);
}

void FloatingCard::show(const std::string& card) {
  shown_card_.set(card);
  set_editing_card(false);
  edit_focus_.set(std::nullopt);
  generation_.set(generation_() + 1);
  reload(false);
}

void FloatingCard::follow(const std::set<std::string>& selection) {
  if (selection.size() == 1) {
    if (shown_card_() != *selection.begin()) show(*selection.begin());
    return;
  }
  set_editing_card(false);
  edit_focus_.set(std::nullopt);
}

std::optional<std::int64_t> FloatingCard::selection_count() const {
  const auto app = app_.lock();
  if (!app) return std::nullopt;
  if (app->view_settings()().card_shown != std::optional<bool>(false)) return std::nullopt;
  const auto chosen = static_cast<std::int64_t>(app->selected_cards()().size());
  if (chosen == 1) return std::nullopt;
  return chosen;
}

void FloatingCard::set_editing_card(bool editing) {
  if (!editing_card_.set(editing)) return;
  if (editing && shown_card_())
    edition_entry_.set(CardEdition{*shown_card_(), card_values_(), card_items_(), false});
  else
    edition_entry_.set(std::nullopt);
  if (const auto app = app_.lock()) app->library().note_editing(editing, this);
}

void FloatingCard::toggle_editing() {
  set_editing_card(!editing_card_());
  edit_focus_.set(std::nullopt);
}

void FloatingCard::start_editing(const std::optional<std::string>& focus) {
  edit_focus_.set(focus);
  set_editing_card(true);
}

}  // namespace quillex::app
