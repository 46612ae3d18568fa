// Value and item changes of one card, the write back of an edition's snapshot, and the trash.

#include "Quillex5/model/card/card_changes.hpp"

#include <algorithm>
#include <utility>

#include "Quillex5/model/card/card_lines.hpp"
#include "Quillex5/model/card/card_rows.hpp"
#include "Quillex5/model/card/card_window.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "QuillexCore/store/image_folder.hpp"
#include "QuillexCore/values/model_values.hpp"
#include "model/put_back.hpp"

namespace quillex::app::card_changes {
namespace {

// Turns changes to a card's fields into line changes, writes them as undoable steps and refreshes
// the card's row. A single value or item list goes straight from `card_lines` to the window's
// writing. Writing an edition back first settles, field by field, what each must end as by
// comparing four states of the card, then gathers two sets of lines: the change, and what the base
// must still hold for it to apply. Trashing works on copies in a task of its own and touches the
// window only when the result is back.
std::optional<std::string> single_card(const AppModel& model, const std::optional<std::string>& card) {
  if (card) return card;
  return model.chosen().shown_card();
}

// A field without an entry gives none, which the comparisons further down treat as a state of its
// own: no value.
std::optional<JSONValue> found_in(const CardValues& values, const std::string& id) {
  const auto found = values.find(id);
  return found == values.end() ? std::nullopt : std::optional(found->second);
}

// A field's items as one value, to be compared whole.
std::optional<JSONValue> texts_in(const CardItems& items, const std::string& id) {
  const auto found = items.find(id);
  // No entry gives none, while an entry without texts gives an empty array, so the two do not
  // compare equal.
  if (found == items.end()) return std::nullopt;
  JSONValue::Array texts;
  for (const std::string& text : found->second) texts.emplace_back(text);
  return JSONValue(std::move(texts));
}

// The rule of every write that puts an older state back, over a field's value or items.
model::lines::PutBack put_back(const std::optional<JSONValue>& before, const std::optional<JSONValue>& wrote,
                               const std::optional<JSONValue>& now) {
  const auto core = [](const std::optional<JSONValue>& value) {
    return value ? value->to_core() : std::nullopt;
  };
  // The converted values stay in locals because the core's rule takes pointers to them; a null
  // pointer stands for a field that had nothing.
  const std::optional<json::Value> old = core(before), written = core(wrote), held = core(now);
  return model::lines::put_back(old ? &*old : nullptr, written ? &*written : nullptr,
                                held ? &*held : nullptr);
}

}  // namespace

std::string typing_name(const Field& field) {
  return phrases::filled("undo.typing", {{"field", field.label}});
}

bool set_value(AppModel& model, const std::optional<JSONValue>& value, const Field& field,
               const std::optional<std::string>& card) {
  const auto target = single_card(model, card);
  if (!target) return false;
  // The time is read once, so the line change and the write that carries it have the same stamp.
  const std::string at = model.context().scheduling.clock->now_text();
  const bool kept = model.writing().write_undoable(card_lines::value_change(model, value, *target, field, at),
                                                   {}, at, typing_name(field));
  // The row is refreshed whatever the write answered; `kept` only goes back to the caller.
  card_rows::refresh_row(model, *target);
  return kept;
}

bool set_items(AppModel& model, const std::vector<std::string>& texts, const Field& field,
               const std::optional<std::string>& card) {
  const auto target = single_card(model, card);
  // Unlike a single value, an item list also needs an open store; without one nothing is written
  // and the answer is false.
  if (!target || !model.collection().store()) return false;
  const std::string at = model.context().scheduling.clock->now_text();
  const bool kept = model.writing().write_undoable(
      card_lines::items_change(model, texts, *target, field.id, at), {}, at, typing_name(field));
  card_rows::refresh_row(model, *target);
  return kept;
}

void set_stars(CardSource& source, const Field& field, std::int64_t stars) {
  // Zero or less becomes no value, so the field is erased rather than holding a 0; 3 is written as
  // the number 3.
  CardWindow(source).set_value(
      stars > 0 ? std::optional(JSONValue(static_cast<long long>(stars))) : std::nullopt, field,
      source.shown_card());
}

void choose_stars(CardSource& source, const Field& field, std::int64_t stars) {
  // Choosing 3 on a card that has 3 stars passes 0, which erases the rating; on a card that has 2
  // it passes 3.
  set_stars(source, field, stars == star_count(source, field) ? 0 : stars);
}

core_services::CardContent stored_content(const AppModel& model, const std::string& card) {
  const auto& store = model.collection().store();
  if (!store) return {};
  auto read = attempt([&] { return store->content(card); });
  return read ? std::move(*read) : core_services::CardContent{};
}

bool save_edition(AppModel& model, const CardEdition& edition, const core_services::CardContent& wrote,
                  const core_services::CardContent& arrived, const std::vector<Field>& fields) {
  std::map<std::string, std::optional<model::schema::FieldType>> types;
  // A field missing from `fields` gets no type here: it is still put back, but its images are not
  // looked for.
  for (const Field& field : fields) types.emplace(field.id, field.kind());
  const auto type_of = [&](const std::string& id) {
    const auto found = types.find(id);
    return found == types.end() ? std::nullopt : found->second;
  };
  // This one read serves both to leave out fields that need no write and to build `held`, so the
  // two agree with each other.
  const core_services::CardContent now = stored_content(model, edition.card);
  const std::string at = model.context().scheduling.clock->now_text();
  LineState change;
  // What the base held, as read in `now`, of each line the change writes: the change goes in only where it
  // still does when written, so that what another device wrote since stays.
  LineState held;
  std::set<std::string> images;
  bool kept = false;
  // What the field ends as: the snapshot's where the base still held what the edition wrote once what had
  // arrived was in, else what arrived, over typed text committed since too; none when the base holds it now.
  const auto wanted = [&](const std::optional<JSONValue>& before, const std::optional<JSONValue>& written,
                          const std::optional<JSONValue>& came,
                          const std::optional<JSONValue>& stored) -> std::optional<std::optional<JSONValue>> {
    // Say the snapshot had "Dune" and the edition wrote "Dune 2". If "Dune 2" is also what
    // arrived, the field ends as "Dune". If "Emma" arrived, it ends as "Emma", and is written only
    // when the base now holds something else, such as typed text.
    const model::lines::PutBack decided = put_back(before, written, came);
    // Gathered over all values and items, so a single field left as it arrived is enough for the
    // status line to say so.
    kept = kept || decided == model::lines::PutBack::kept;
    std::optional<JSONValue> ends = decided == model::lines::PutBack::write ? before : came;
    // The outer none means no write is needed; an engaged result with none inside means the field
    // must be erased. Callers test the outer one first.
    if (ends == stored) return std::nullopt;
    return ends;
  };

  std::set<std::string> value_ids;
  // All four states are needed: a field the edition added is absent from the snapshot, and is
  // found through `wrote` so that it can be erased again.
  for (const auto* values : {&edition.values, &wrote.values, &arrived.values, &now.values})
    for (const auto& [id, value] : *values) value_ids.insert(id);
  for (const std::string& id : value_ids) {
    const auto ends = wanted(found_in(edition.values, id), found_in(wrote.values, id),
                             found_in(arrived.values, id), found_in(now.values, id));
    if (!ends) continue;
    // Only the id is filled in; the type, where it matters, comes from `type_of`.
    Field field;
    field.id = id;
    card_lines::merge(change, card_lines::value_change(model, *ends, edition.card, field, at));
    // A value absent from the base adds nothing to `held`.
    if (const auto read = found_in(now.values, id))
      card_lines::merge(held, card_lines::value_change(model, read, edition.card, field, at));
    // An erased field names no image, so only a text put back into an image field is looked for.
    if (*ends && type_of(id) == model::schema::FieldType::Image && (*ends)->as_string())
      images.insert(*(*ends)->as_string());
  }

  std::set<std::string> item_ids;
  for (const auto* items : {&edition.items, &wrote.items, &arrived.items, &now.items})
    for (const auto& [id, texts] : *items) item_ids.insert(id);
  for (const std::string& id : item_ids) {
    const auto ends = wanted(texts_in(edition.items, id), texts_in(wrote.items, id),
                             texts_in(arrived.items, id), texts_in(now.items, id));
    if (!ends) continue;
    std::vector<std::string> texts;
    // `texts_in` only makes arrays, so the array is there to walk; none leaves `texts` empty,
    // which clears the list.
    if (*ends)
      for (const JSONValue& text : *(*ends)->as_array())
        if (text.as_string()) texts.push_back(*text.as_string());
    card_lines::merge(change, card_lines::items_change(model, texts, edition.card, id, at));
    // Static, so that `held_texts` can refer to an empty list as well as to the stored one without
    // a copy.
    static const std::vector<std::string> none;
    const auto read = now.items.find(id);
    const auto& held_texts = read == now.items.end() ? none : read->second;
    card_lines::merge(held, card_lines::item_lines(model, held_texts, edition.card, id, at));
    // Only images the base does not list now are looked for: with a.jpg and b.jpg held, putting
    // back a.jpg and c.jpg checks c.jpg alone.
    if (type_of(id) == model::schema::FieldType::Gallery)
      for (const std::string& text : texts)
        if (std::ranges::find(held_texts, text) == held_texts.end()) images.insert(text);
  }

  // The base already holds what every field should end as. The answer is true, so the caller can
  // end the edition.
  if (change.line_count() == 0) {
    if (kept) model.writing().say_of_write(phrases::text("status.keptChangedElsewhere"));
    return true;
  }
  // Checked before the write and for all fields together: one missing image stops the whole step,
  // not just its own field.
  if (const auto& collection = model.collection().id(); collection && !images.empty()) {
    const core_services::ImageFolder folder(model.context().images_folder(*collection));
    const bool missing = std::ranges::any_of(images, [&](const std::string& name) {
      return !folder.has(name, core_services::ImageFolder::Size::large);
    });
    if (missing) {
      model.writing().say_of_chosen(phrases::text("card.imagesMissing"));
      return false;
    }
  }
  const auto kept_since =
      model.writing().put_back_at_once(change, held, false, at, phrases::text("undo.cancelChanges"));
  card_rows::refresh_row(model, edition.card);
  // None means the change was not taken. A count of 0 means nothing was held back, and a higher
  // one that something changed elsewhere during the write.
  if (!kept_since) return false;
  if (kept || *kept_since > 0) model.writing().say_of_write(phrases::text("status.keptChangedElsewhere"));
  return true;
}

void trash(AppModel& model, const std::set<std::string>& cards) {
  const auto collection = model.collection().id();
  // Leaves before the sheets are marked busy, since no callback would clear the mark.
  if (cards.empty() || !collection) return;
  const std::string path = model.context().collection_file(*collection);
  const std::string device = model.context().device_id;
  const std::string at = model.context().scheduling.clock->now_text();
  model.sheets().set_busy(true);
  // Copies the cards, path, device and time, and does not touch the model, which belongs to the
  // main thread.
  const auto work = [=] {
    return attempt([&] {
      LinePatch patch;
      // A card in the trash keeps its line and gets a `trashedAt`; all the cards of one step share
      // the same time.
      for (const std::string& card : cards) patch.set("cards", card, "trashedAt", JSONValue(at));
      CollectionStore store(path, true);
      return Writing::write_once(store, LineState{}, std::move(patch), at, device, true);
    });
  };
  hand_off(model.context().scheduling, model.weak_from_this(), new_task(), work,
           [&model, cards, collection](Outcome<Writing::Attempt> attempt) {
             const auto held = model.hold_parts();
             auto record = std::make_shared<UndoRecord>();
             const Outcome<void> written =
                 attempt ? model.writing().take_attempt(*collection, std::move(*attempt), record)
                         : Outcome<void>(std::unexpect, attempt.error());
             if (!written) {
               model.writing().tell_status(
                   phrases::filled("status.trashFailed", {{"error", failure_phrase(written.error())}}));
               model.sheets().set_busy(false);
               return;
             }
             // The cards went to the trash of the collection the task started with; a different
             // one opened since keeps its rows, choice and undo steps.
             if (model.collection().id() == collection) {
               model.writing().register_undo(record, phrases::text("undo.trash"));
               model.report_card_count();
               model.rows().remove_cards(cards);
               // Starts from the choice as it is now, not as it was at the start: with c1, c2 and
               // c3 chosen and c1 and c2 trashed, c3 stays chosen.
               std::set<std::string> chosen = model.chosen().selected();
               for (const std::string& card : cards) chosen.erase(card);
               model.set_selected_cards(std::move(chosen));
               model.showing().show_rows(Milliseconds(0));
               model.writing().tell_status(phrases::status_trashed(static_cast<std::int64_t>(cards.size())));
             }
             model.sheets().set_busy(false);
           });
}

}  // namespace quillex::app::card_changes
