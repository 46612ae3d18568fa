// The card sources: the window model's chosen card and the floating card, with the reads they share.

#include "Quillex5/model/card/card_source.hpp"

#include <algorithm>
#include <cmath>

#include "Quillex5/model/card/card_window.hpp"
#include "Quillex5/model/window/card_display.hpp"
#include "QuillexCore/values/display.hpp"

namespace quillex::app {

std::optional<std::string> value_text(const CardSource& source, const Field& field) {
  const auto found = source.card_values().find(field.id);
  if (found == source.card_values().end()) return std::nullopt;
  return core_services::Display::text(found->second);
}

// The search ends at the first field with the title role, even when the card holds no value for
// it: the title is then empty and no later field is tried. It reads fields and values through the
// source, so both must already belong to the same card.
std::string card_title(const CardSource& source) {
  for (const Field& field : source.card_fields())
    if (field.role == std::optional<std::string>("title")) return value_text(source, field).value_or("");
  return "";
}

std::int64_t star_count(const CardSource& source, const Field& field) {
  const auto found = source.card_values().find(field.id);
  const double* number = found == source.card_values().end() ? nullptr : found->second.as_number();
  if (!number || !std::isfinite(*number)) return 0;
  // The clamp comes before the cast because converting a double outside the range of `int64_t` is
  // undefined behaviour. So 3.9 gives 3, -2.7 gives -2 and 1e300 gives 1e15; a negative count is
  // not raised to 0.
  return static_cast<std::int64_t>(std::trunc(std::clamp(*number, -1e15, 1e15)));
}

std::optional<Family> shown_family(const CardSource& source) {
  const auto id = source.card_family_id();
  if (!id) return std::nullopt;
  for (const Family& family : CardWindow(source).families())
    if (family.id == *id) return family;
  return std::nullopt;
}

std::optional<std::string> WindowCardSource::card_family_id() const {
  const auto& family = model_.collection().family();
  if (!family) return std::nullopt;
  return family->id;
}

// Both callbacks copy `notice`, since they outlive this call. When one set of changes of the
// chosen card includes a rereading, only `Reread` is told for it.
std::vector<Observers::Token> WindowCardSource::observe(const std::function<void(CardNotice)>& notice) const {
  return {model_.chosen().observe([notice](ChosenChanges changed) {
            notice(changed.has(ChosenChange::Reread) ? CardNotice::Reread : CardNotice::Changed);
          }),
          model_.collection().observe([notice](CollectionChanges changed) {
            if (changed.any({CollectionChange::Families, CollectionChange::Schema}))
              notice(CardNotice::Changed);
          })};
}

std::function<CardSource*()> WindowCardSource::later() {
  // A second source over the same model is made so that the returned function does not depend on
  // the lifetime of this object. It holds the model by reference, hence the lock before it is
  // handed out.
  auto again = std::make_shared<WindowCardSource>(model_);
  return [owner = model_.weak_from_this(), again]() -> CardSource* {
    return owner.lock() ? again.get() : nullptr;
  };
}

// Needs the card to be owned by a `shared_ptr`, as `make` does. The window is checked too, because
// `window_model` dereferences it unconditionally. The locks end with the call, so the pointer is
// for immediate use and must not be stored.
std::function<CardSource*()> FloatingCard::later() {
  return [kept = weak_from_this(), app = app_]() -> CardSource* {
    const auto floating = kept.lock();
    return floating && app.lock() ? floating.get() : nullptr;
  };
}

std::shared_ptr<FloatingCard> FloatingCard::make(const std::shared_ptr<AppModel>& app) {
  return std::make_shared<FloatingCard>(app);
}

// Balances the `note_editing(true, this)` of `set_editing_card`, so that the library does not keep
// a destroyed panel noted as editing.
FloatingCard::~FloatingCard() {
  if (editing_card_)
    if (const auto app = app_.lock()) app->context().library->note_editing(false, this);
}

std::vector<Observers::Token> FloatingCard::observe(const std::function<void(CardNotice)>& notice) const {
  return {notices_.observe([notice](Changes<CardNotice> changed) {
    notice(changed.has(CardNotice::Reread) ? CardNotice::Reread : CardNotice::Changed);
  })};
}

CardLayout FloatingCard::layout(bool compact) const {
  return card_display::drawn_layout(layout_, compact_layout_, card_fields_, compact);
}

void FloatingCard::set_edition_entry(std::optional<CardEdition> edition) {
  change(edition_entry_, std::move(edition));
}

void FloatingCard::set_edit_focus(std::optional<std::string> field) { change(edit_focus_, std::move(field)); }

// Neither `show` nor `clear` resets this choice, so it is still held when another card is shown.
void FloatingCard::set_chosen_tab(std::optional<CardTabChoice> choice) {
  change(chosen_tab_, std::move(choice));
}

// Empties what was read of the card but leaves `shown_card_`, the layouts and the edition alone,
// so a later `reload` can try the same card again.
void FloatingCard::clear() {
  change(card_family_id_, std::nullopt);
  change(card_fields_, {});
  change(card_values_, {});
  change(card_items_, {});
  change(title_, "");
}

void FloatingCard::reload(bool new_generation) {
  const NoticeHold held(notices_);
  if (new_generation) {
    // Counted before anything is read, so a reading that fails and clears the card is still told
    // as a new one.
    ++generation_;
    notices_.note(CardNotice::Reread);
  }
  const auto app = app_.lock();
  const auto store = app ? app->collection().store() : nullptr;
  if (!store || !shown_card_) return clear();
  const std::string card = *shown_card_;
  // There are two levels of absence here: an empty outer result means the read failed, an empty
  // inner one that the base has no such card. A failed read clears the content but leaves the
  // edition open.
  const auto family_id = attempt([&] { return store->family(card); });
  if (!family_id) return clear();
  if (!*family_id) {
    // The card is gone from the base: its edition ends, as nothing of it can be written any more.
    if (app->writing().unsaved().empty()) {
      // Reached only when no writing is left unsaved; otherwise the edition and its focus stay,
      // although the card's content is cleared below.
      set_editing_card(false);
      change(edit_focus_, std::nullopt);
    }
    return clear();
  }
  const Family* family = nullptr;
  for (const Family& known : app->collection().families())
    if (known.id == **family_id) family = &known;
  if (!family) return clear();
  struct Read {
    std::vector<Field> fields;
    std::optional<CardLayout> wide, compact;
    core_services::CardContent content;
  };
  // Everything is read into one local value before any member changes, so a failure in the last
  // read cannot leave the fields of one card beside the values of another.
  const auto read = attempt([&] {
    Read out;
    out.fields = store->fields(family->id, false);
    out.wide = store->layout(family->id, model::layout::Kind::Wide);
    out.compact = store->layout(family->id, model::layout::Kind::Compact);
    out.content = store->content(card);
    return out;
  });
  if (!read) return clear();
  change(card_family_id_, family->id);
  change(card_fields_, read->fields);
  change(layout_, read->wide);
  change(compact_layout_, read->compact);
  change(card_values_, read->content.values);
  change(card_items_, read->content.items);
  // Must follow the changes to the fields and values, which `card_title` reads back through this
  // object. A card without a title in a family named "Books" is titled "Books".
  const std::string title = card_title(*this);
  change(title_, title.empty() ? family->name : title);
}

void FloatingCard::show(const std::string& card) {
  const NoticeHold held(notices_);
  change(shown_card_, card);
  // The former card's edition ends before the reading, so it never stands beside the new card's
  // values.
  set_editing_card(false);
  change(edit_focus_, std::nullopt);
  reload(true);
}

// Choosing the card already shown changes nothing, not even its editing. Going from A to A and B
// ends the edition but keeps A as the shown card; going back to A alone then needs no new reading.
void FloatingCard::follow(const std::set<std::string>& selection) {
  if (selection.size() == 1) {
    if (shown_card_ != *selection.begin()) show(*selection.begin());
    return;
  }
  const NoticeHold held(notices_);
  set_editing_card(false);
  change(edit_focus_, std::nullopt);
}

void FloatingCard::start_editing_first_field(bool compact) {
  using model::schema::FieldType;
  const CardLayout drawn = layout(compact);
  if (!drawn.tabs.empty())
    for (const auto& item : drawn.tabs.front().items) {
      const auto id = item.field();
      if (!id) continue;
      const auto field = std::ranges::find(card_fields_, std::string(*id), &Field::id);
      if (field == card_fields_.end()) continue;
      const auto type = field->kind();
      if (type == FieldType::Text || type == FieldType::LongText || type == FieldType::Tags ||
          type == FieldType::Number || type == FieldType::Price || type == FieldType::Date ||
          type == FieldType::DateTime || type == FieldType::Url)
        return start_editing(field->id);
    }
  toggle_editing();
}

std::optional<std::int64_t> FloatingCard::selection_count() const {
  const auto app = app_.lock();
  if (!app) return std::nullopt;
  // Only an explicit `false` lets a count through; an unset preference behaves like `true`. With
  // `false`, no chosen card gives 0, one gives none and three give 3.
  if (app->rows().view_settings().card_shown != std::optional<bool>(false)) return std::nullopt;
  const auto chosen = static_cast<std::int64_t>(app->chosen().selected().size());
  if (chosen == 1) return std::nullopt;
  return chosen;
}

void FloatingCard::set_editing_card(bool editing) {
  // Returning early when nothing changes keeps the library's notes to real transitions, and keeps
  // a second start from replacing the open edition with a new snapshot.
  if (!replace_value(editing_card_, editing)) return;
  const NoticeHold held(notices_);
  notices_.note(CardNotice::Changed);
  // The edition starts from the values and items held at this moment; a later `reload` changes the
  // card's own, not these. With no card shown, editing is on but has no edition.
  change(edition_entry_, editing && shown_card_
                             ? std::optional(CardEdition{*shown_card_, card_values_, card_items_, false})
                             : std::nullopt);
  if (const auto app = app_.lock()) app->context().library->note_editing(editing, this);
}

void FloatingCard::toggle_editing() {
  const NoticeHold held(notices_);
  set_editing_card(!editing_card_);
  change(edit_focus_, std::nullopt);
}

// When editing is already on, only the focus moves and the open edition is kept.
void FloatingCard::start_editing(const std::optional<std::string>& focus) {
  const NoticeHold held(notices_);
  change(edit_focus_, focus);
  set_editing_card(true);
}

}  // namespace quillex::app
