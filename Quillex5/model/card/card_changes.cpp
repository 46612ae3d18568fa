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

namespace quillex::app::card_changes {
namespace {

std::optional<std::string> single_card(const AppModel& model, const std::optional<std::string>& card) {
  if (card) return card;
  return model.chosen().shown_card();
}

}  // namespace

std::string typing_name(const Field& field) {
  return phrases::filled("undo.typing", {{"field", field.label}});
}

void set_value(AppModel& model, const std::optional<JSONValue>& value, const Field& field,
               const std::optional<std::string>& card) {
  const auto target = single_card(model, card);
  if (!target) return;
  const std::string at = model.context().scheduling.clock->now_text();
  model.writing().write_undoable(card_lines::value_change(model, value, *target, field, at), {}, at,
                                 typing_name(field));
  card_rows::refresh_row(model, *target);
}

void set_items(AppModel& model, const std::vector<std::string>& texts, const Field& field,
               const std::optional<std::string>& card) {
  const auto target = single_card(model, card);
  if (!target || !model.collection().store()) return;
  const std::string at = model.context().scheduling.clock->now_text();
  model.writing().write_undoable(card_lines::items_change(model, texts, *target, field.id, at), {}, at,
                                 typing_name(field));
  card_rows::refresh_row(model, *target);
}

void choose_stars(CardSource& source, const Field& field, std::int64_t stars) {
  const bool same = stars == star_count(source, field);
  CardWindow(source).set_value(same ? std::nullopt : std::optional(JSONValue(static_cast<long long>(stars))),
                               field, source.shown_card());
}

bool save_edition(AppModel& model, const CardEdition& edition, const CardValues& values,
                  const CardItems& items, const std::vector<Field>& fields) {
  std::map<std::string, std::optional<model::schema::FieldType>> types;
  for (const Field& field : fields) types.emplace(field.id, field.kind());
  const auto type_of = [&](const std::string& id) {
    const auto found = types.find(id);
    return found == types.end() ? std::nullopt : found->second;
  };
  const std::string at = model.context().scheduling.clock->now_text();
  LineState change;
  std::set<std::string> images;

  std::set<std::string> value_ids;
  for (const auto& [id, value] : edition.values) value_ids.insert(id);
  for (const auto& [id, value] : values) value_ids.insert(id);
  for (const std::string& id : value_ids) {
    const auto before = edition.values.find(id);
    const auto now = values.find(id);
    const bool had = before != edition.values.end();
    if (had == (now != values.end()) && (!had || before->second == now->second)) continue;
    Field field;
    field.id = id;
    card_lines::merge(change,
                      card_lines::value_change(model, had ? std::optional(before->second) : std::nullopt,
                                               edition.card, field, at));
    if (had && type_of(id) == model::schema::FieldType::Image && before->second.as_string())
      images.insert(*before->second.as_string());
  }

  std::set<std::string> item_ids;
  for (const auto& [id, texts] : edition.items) item_ids.insert(id);
  for (const auto& [id, texts] : items) item_ids.insert(id);
  for (const std::string& id : item_ids) {
    const auto before = edition.items.find(id);
    const auto now = items.find(id);
    static const std::vector<std::string> none;
    const auto& old_texts = before == edition.items.end() ? none : before->second;
    const auto& new_texts = now == items.end() ? none : now->second;
    if ((before == edition.items.end()) == (now == items.end()) && old_texts == new_texts) continue;
    card_lines::merge(change, card_lines::items_change(model, old_texts, edition.card, id, at));
    if (type_of(id) == model::schema::FieldType::Gallery)
      for (const std::string& text : old_texts)
        if (std::ranges::find(new_texts, text) == new_texts.end()) images.insert(text);
  }

  if (change.line_count() == 0) return true;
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
  model.writing().write_undoable(change, {}, at, phrases::text("undo.cancelChanges"));
  card_rows::refresh_row(model, edition.card);
  return true;
}

void trash(AppModel& model, const std::set<std::string>& cards) {
  const auto collection = model.collection().id();
  if (cards.empty() || !collection) return;
  const std::string path = model.context().collection_file(*collection);
  const std::string device = model.context().device_id;
  const std::string at = model.context().scheduling.clock->now_text();
  model.sheets().set_busy(true);
  const auto work = [=] {
    return attempt([&] {
      LinePatch patch;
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
             if (model.collection().id() == collection) {
               model.writing().register_undo(record, phrases::text("undo.trash"));
               model.report_card_count();
               model.rows().remove_cards(cards);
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
