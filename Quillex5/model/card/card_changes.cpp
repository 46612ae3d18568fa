// Value and item changes of one card, the write back of an edition's snapshot, and the trash.

#include "Quillex5/model/card/card_changes.hpp"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "Quillex5/model/card/card_rows.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/window/app_model_background.hpp"
#include "QuillexCore/store/image_folder.hpp"
#include "QuillexCore/values/model_values.hpp"
#include "platform_text/characters.hpp"

namespace quillex::app::card_changes {
namespace {

JSONValue marked(JSONValue::Object line, const AppModel& model, const std::string& at) {
  line.set("updatedAt", at);
  line.set("updatedBy", model.device_id());
  return JSONValue(std::move(line));
}

core_services::Tombstone tombstone(const AppModel& model, const std::string& at) {
  core_services::Tombstone gone;
  gone.deleted_at = at;
  gone.deleted_by = model.device_id();
  return gone;
}

// Spaces and tabs off both ends; line breaks stay.
std::string trimmed_item(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<std::string> single_card(const AppModel& model, const std::optional<std::string>& card) {
  if (card) return card;
  return model.shown_card();
}

}  // namespace

std::string typing_name(const Field& field) {
  return phrases::filled("undo.typing", {{"field", field.label}});
}

LineState value_change(const AppModel& model, const std::optional<JSONValue>& value, const std::string& card,
                       const Field& field, const std::string& at) {
  const std::string id = card + "." + field.id;
  LineState change;
  if (!value) {
    change.tombstones[LineState::key("values", id)] = tombstone(model, at);
    return change;
  }
  JSONValue::Object line;
  line.set("cardId", card);
  line.set("fieldId", field.id);
  line.set("value", *value);
  change.tables["values"][id] = marked(std::move(line), model, at);
  return change;
}

LineState items_change(const AppModel& model, const std::vector<std::string>& texts, const std::string& card,
                       const std::string& field, const std::string& at) {
  std::vector<std::string> old;
  if (const auto store = model.store())
    if (const auto content = attempt([&] { return store->content(card); }))
      if (const auto found = content->items.find(field); found != content->items.end()) old = found->second;

  std::vector<std::string> fresh;
  for (const std::string& text : texts)
    if (std::string kept = trimmed_item(text); !kept.empty()) fresh.push_back(std::move(kept));

  LineState change;
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    JSONValue::Object line;
    line.set("cardId", card);
    line.set("fieldId", field);
    line.set("text", fresh[i]);
    line.set("rank", static_cast<long long>(i + 1));
    change.tables["items"][card + "." + field + "." + core_services::Fingerprint::of(fresh[i])] =
        marked(std::move(line), model, at);
  }
  for (const std::string& text : old) {
    const bool kept =
        std::ranges::any_of(fresh, [&](const std::string& f) { return platform_text::equal(f, text); });
    if (!kept)
      change.tombstones[LineState::key(
          "items", card + "." + field + "." + core_services::Fingerprint::of(text))] = tombstone(model, at);
  }
  return change;
}

void merge(LineState& into, const LineState& more) {
  for (const auto& [table, lines] : more.tables)
    for (const auto& [id, line] : lines) into.tables[table].insert_or_assign(id, line);
  for (const auto& [key, gone] : more.tombstones) into.tombstones.insert_or_assign(key, gone);
}

void set_value(AppModel& model, const std::optional<JSONValue>& value, const Field& field,
               const std::optional<std::string>& card) {
  const auto target = single_card(model, card);
  if (!target) return;
  const std::string at = model.scheduling().clock->now_text();
  model.write_undoable(value_change(model, value, *target, field, at), {}, at, typing_name(field));
  card_rows::refresh_row(model, *target);
}

void set_items(AppModel& model, const std::vector<std::string>& texts, const Field& field,
               const std::optional<std::string>& card) {
  const auto target = single_card(model, card);
  if (!target || !model.store()) return;
  const std::string at = model.scheduling().clock->now_text();
  model.write_undoable(items_change(model, texts, *target, field.id, at), {}, at, typing_name(field));
  card_rows::refresh_row(model, *target);
}

bool save_edition(AppModel& model, const AppModel::CardEdition& edition,
                  const std::map<std::string, JSONValue>& values,
                  const std::map<std::string, std::vector<std::string>>& items,
                  const std::vector<Field>& fields) {
  std::map<std::string, std::optional<model::schema::FieldType>> types;
  for (const Field& field : fields) types.emplace(field.id, field.kind());
  const auto type_of = [&](const std::string& id) {
    const auto found = types.find(id);
    return found == types.end() ? std::nullopt : found->second;
  };
  const std::string at = model.scheduling().clock->now_text();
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
    merge(change,
          value_change(model, had ? std::optional(before->second) : std::nullopt, edition.card, field, at));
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
    merge(change, items_change(model, old_texts, edition.card, id, at));
    if (type_of(id) == model::schema::FieldType::Gallery)
      for (const std::string& text : old_texts)
        if (std::ranges::find(new_texts, text) == new_texts.end()) images.insert(text);
  }

  if (change.line_count() == 0) return true;
  if (const auto collection = model.open_collection_id(); collection && !images.empty()) {
    const core_services::ImageFolder folder(
        (std::filesystem::path(model.library().collections_folder()) / (*collection + ".images")).string());
    const bool missing = std::ranges::any_of(images, [&](const std::string& name) {
      return !folder.has(name, core_services::ImageFolder::Size::large);
    });
    if (missing) {
      model.set_status(phrases::text("card.imagesMissing"));
      return false;
    }
  }
  model.write_undoable(change, {}, at, phrases::text("undo.cancelChanges"));
  card_rows::refresh_row(model, edition.card);
  return true;
}

void trash(AppModel& model, const std::set<std::string>& cards) {
  const auto collection = model.open_collection_id();
  if (cards.empty() || !collection) return;
  const std::string path = model.collection_file(*collection);
  const std::string device = model.device_id();
  const std::string at = model.scheduling().clock->now_text();
  model.busy.set(true);
  auto main = model.scheduling().main;
  std::weak_ptr<AppModel> weak = model.weak_from_this();
  model.scheduling().background->run([=] {
    auto written = std::make_shared<Outcome<std::shared_ptr<UndoRecord>>>(attempt([&] {
      LinePatch patch;
      for (const std::string& card : cards) patch.set("cards", card, "trashedAt", JSONValue(at));
      core_services::CollectionStore store(path, true);
      return store.write_undoable(LineState{}, patch, at, device);
    }));
    main->post([weak, written, cards, collection] {
      const auto self = weak.lock();
      if (!self) return;
      AppModel& model = *self;
      if (!*written) {
        model.set_status(phrases::filled("status.trashFailed", {{"error", written->error().text}}));
        model.busy.set(false);
        return;
      }
      model.library().note_change();
      if (model.open_collection_id() == collection) {
        const std::string name = phrases::text("undo.trash");
        const auto record = **written;
        if (record) model.register_undo(name, [record, name](AppModel& m) { m.undo(record, name); });
        model.report_card_count();
        model.all_rows.change([&](RowList& rows) {
          rows.edit([&](std::vector<CardRow>& all) {
            std::erase_if(all, [&](const CardRow& row) { return cards.contains(row.id); });
          });
        });
        model.search_keys.change([&](auto& keys) {
          for (const std::string& card : cards) keys.erase(card);
        });
        std::set<std::string> chosen = model.selected_cards()();
        for (const std::string& card : cards) chosen.erase(card);
        model.set_selected_cards(std::move(chosen));
        model.show_rows(Milliseconds(0));
        model.set_status(phrases::status_trashed(static_cast<std::int64_t>(cards.size())));
      }
      model.busy.set(false);
    });
  });
}

}  // namespace quillex::app::card_changes
