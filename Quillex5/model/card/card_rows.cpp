// The new-card command and the refresh of one card's row.

#include "Quillex5/model/card/card_rows.hpp"

#include <algorithm>

#include "Quillex5/model/card/card_changes.hpp"
#include "Quillex5/model/card/card_display.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/window/app_model_background.hpp"
#include "QuillexCore/values/display.hpp"
#include "QuillexCore/values/model_values.hpp"
#include "uuid/uuid.hpp"

namespace quillex::app::card_rows {
namespace {

std::string joined(const std::vector<std::string>& texts, const std::string& separator) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += separator;
    out += texts[i];
  }
  return out;
}

std::optional<std::string> focus_of(const std::vector<Field>& fields) {
  for (const Field& field : fields)
    if (field.role == std::optional<std::string>("title")) return field.id;
  for (const Field& field : fields)
    if (field.type_name == "text") return field.id;
  return std::nullopt;
}

// The default values of the fields, converted from their texts; fields whose text does not convert get
// nothing.
void add_defaults(LineState& change, const AppModel& model, const std::string& card,
                  const std::vector<Field>& fields, const std::string& at) {
  using model::conversion::FieldContent;
  for (const Field& field : fields) {
    if (!field.default_text) continue;
    const auto type = field.kind();
    if (!type) continue;
    const auto converted = core_services::Conversion::convert(
        FieldContent::value(json::Value(*field.default_text)), model::schema::FieldType::Text, *type);
    if (!converted) continue;
    if (const auto* texts = converted->as_items()) {
      card_changes::merge(change, [&] {
        LineState lines;
        for (std::size_t i = 0; i < texts->size(); ++i) {
          JSONValue::Object line;
          line.set("cardId", card);
          line.set("fieldId", field.id);
          line.set("text", (*texts)[i]);
          line.set("rank", static_cast<long long>(i + 1));
          line.set("updatedAt", at);
          line.set("updatedBy", model.device_id());
          lines.tables["items"][card + "." + field.id + "." + core_services::Fingerprint::of((*texts)[i])] =
              JSONValue(std::move(line));
        }
        return lines;
      }());
    } else if (const auto* value = converted->as_value(); value && !value->is_null()) {
      card_changes::merge(change,
                          card_changes::value_change(model, JSONValue::from(*value), card, field, at));
    }
  }
}

}  // namespace

std::vector<Family> new_card_families(const AppModel& model) {
  const auto& source = model.source();
  if (!source) return {};
  std::vector<Family> offered;
  switch (source->kind) {
    case AppModel::SourceKind::Family:
      for (const Family& family : model.families())
        if (family.id == source->id) offered.push_back(family);
      break;
    case AppModel::SourceKind::List: {
      const auto list = std::ranges::find(model.lists(), source->id, &CardList::id);
      if (list == model.lists().end()) break;
      for (const Family& family : model.families())
        if (list->covers(family.id)) offered.push_back(family);
      break;
    }
    case AppModel::SourceKind::All:
      offered = model.families();
      break;
    case AppModel::SourceKind::Trash:
      break;
  }
  return offered;
}

std::optional<std::string> new_card_family(const AppModel& model) {
  const std::vector<Family> offered = new_card_families(model);
  if (offered.empty()) return std::nullopt;
  if (offered.size() > 1 && model.family() && std::ranges::find(offered, *model.family()) != offered.end())
    return model.family()->id;
  return offered.front().id;
}

void new_card(AppModel& model) {
  const std::vector<Family> offered = new_card_families(model);
  if (offered.empty()) return;
  if (offered.size() == 1)
    new_card(model, *new_card_family(model));
  else
    model.choosing_new_card_family.set(true);
}

void new_card(AppModel& model, const std::string& family) {
  if (!model.store()) return;
  if (std::ranges::none_of(new_card_families(model), [&](const Family& f) { return f.id == family; })) return;
  model.choosing_new_card_family.set(false);
  if (!model.family() || model.family()->id != family) model.show_family(family);
  if (!model.family()) return;

  const std::string card = uuid::new_();
  const std::string at = model.scheduling().clock->now_text();
  LineState change;
  JSONValue::Object line;
  line.set("familyId", model.family()->id);
  line.set("createdAt", at);
  line.set("updatedAt", at);
  line.set("updatedBy", model.device_id());
  change.tables["cards"][card] = JSONValue(std::move(line));
  add_defaults(change, model, card, model.fields(), at);
  if (const auto& source = model.source(); source && source->kind == AppModel::SourceKind::List) {
    const auto list = std::ranges::find(model.lists(), source->id, &CardList::id);
    if (list != model.lists().end() && list->kind == model::lists::ListKind::Simple) {
      JSONValue::Object member;
      member.set("listId", list->id);
      member.set("cardId", card);
      member.set("rank", static_cast<double>(core_services::Instant::milliseconds(at).value_or(0)));
      member.set("updatedAt", at);
      member.set("updatedBy", model.device_id());
      change.tables["listMembers"][list->id + "." + card] = JSONValue(std::move(member));
    }
  }
  model.write_undoable(change, {}, at, phrases::text("undo.newCard"));
  model.report_card_count();

  CardRow row;
  row.id = card;
  row.cells.assign(model.row_columns()().labels.size(), "");
  if (const auto created = model.row_columns()().created;
      created && *created >= 0 && *created < static_cast<std::int64_t>(row.cells.size())) {
    row.cells[*created] = core_services::CollectionStore::created_cell(at);
    model.created_instants.change([&](auto& instants) { instants[card] = at; });
  }
  model.all_rows.change(
      [&](RowList& rows) { rows.edit([&](std::vector<CardRow>& all) { all.push_back(row); }); });
  model.search_keys.change([&](auto& keys) { keys.insert_or_assign(card, SearchText("")); });
  refresh_row(model, card);
  model.show_rows(Milliseconds(0));
  model.set_selected_cards({card});
  model.edit_focus.set(focus_of(model.fields()));
  model.set_editing_card(true);
  if (auto edition = model.edition_entry()) {
    edition->is_new = true;
    model.edition_entry.set(std::move(edition));
  }
}

std::vector<std::string> cells(const AppModel::RowColumns& columns, const std::string& family,
                               const std::map<std::string, JSONValue>& values,
                               const std::map<std::string, std::vector<std::string>>& items,
                               const std::string& created) {
  std::vector<std::string> out;
  if (const auto shown = columns.fields.find(family); shown != columns.fields.end()) {
    for (std::size_t c = 0; c < shown->second.size(); ++c) {
      const auto& field = shown->second[c];
      if (!field) {
        out.push_back(columns.created == std::optional<std::int64_t>(c) ? created : "");
        continue;
      }
      if (field->has_items()) {
        const auto found = items.find(field->id);
        out.push_back(found == items.end() ? "" : joined(found->second, ", "));
        continue;
      }
      const auto found = values.find(field->id);
      if (found == values.end()) {
        out.emplace_back();
      } else if (field->type_name == "price" && found->second.as_number()) {
        out.push_back(card_display::format_price(*found->second.as_number(), columns.currency, false));
      } else if (field->type_name == "url" && found->second.as_string()) {
        out.push_back(core_services::WebAddressRule::shown(*found->second.as_string()));
      } else {
        out.push_back(core_services::Display::text(found->second));
      }
    }
  }
  if (!columns.family_names.empty()) {
    const auto name = columns.family_names.find(family);
    out.push_back(name == columns.family_names.end() ? "" : name->second);
  }
  return out;
}

void refresh_row(AppModel& model, const std::string& card) {
  if (model.shown_card() == card) model.read_chosen_card();
  const auto store = model.store();
  if (!store) return;
  const auto content = attempt([&] { return store->content(card); });
  const auto family = attempt([&] { return store->family(card); });
  if (!content || !family || !*family) return;
  const AppModel::RowColumns& columns = model.row_columns()();

  std::string created;
  const auto in_all = std::ranges::find(model.all_rows(), card, &CardRow::id);
  if (columns.created && in_all != model.all_rows().end() && *columns.created >= 0 &&
      *columns.created < static_cast<std::int64_t>(in_all->cells.size()))
    created = in_all->cells[*columns.created];
  std::vector<std::string> shown = cells(columns, **family, content->values, content->items, created);

  if (const auto image = columns.images.find(**family); image != columns.images.end()) {
    const auto value = content->values.find(image->second.id);
    model.row_images.change([&](auto& images) {
      if (value != content->values.end() && value->second.as_string())
        images[card] = *value->second.as_string();
      else
        images.erase(card);
    });
  }
  // Compared by address only: holding the storage here would make the edit below copy it needlessly.
  const void* read_before = model.all_rows().storage().get();
  const bool in_read = in_all != model.all_rows().end();
  if (in_read) {
    std::string joined_cells;
    for (std::size_t c = 0; c < shown.size(); ++c) {
      if (c > 0) joined_cells.push_back('\x1f');
      joined_cells += shown[c];
    }
    model.all_rows.change([&](RowList& rows) {
      rows.edit(
          [&](std::vector<CardRow>& all) { std::ranges::find(all, card, &CardRow::id)->cells = shown; });
    });
    model.search_keys.change([&](auto& keys) { keys.insert_or_assign(card, SearchText(joined_cells)); });
  }
  const RowList& shown_rows = model.rows()();
  const auto at = std::ranges::find(shown_rows, card, &CardRow::id);
  if (at == shown_rows.end() || at->cells == shown) return;
  // Rows shown from the rows as read keep their positions in the edited rows, which hold the new cells:
  // nothing to copy. The edit copied the storage, since the rows shown shared it.
  if (in_read && shown_rows.storage().get() == read_before) {
    model.set_rows(shown_rows.over(model.all_rows().storage()));
    return;
  }
  std::vector<CardRow> rows = shown_rows.copied();
  rows[static_cast<std::size_t>(at - shown_rows.begin())].cells = std::move(shown);
  model.set_rows(std::move(rows));
}

}  // namespace quillex::app::card_rows
