// The new-card command and the refresh of one card's row.

#include "Quillex5/model/card/card_rows.hpp"

#include <algorithm>

#include "Quillex5/model/card/card_commands.hpp"
#include "Quillex5/model/card/card_lines.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/window/card_display.hpp"
#include "Quillex5/model/window/group_texts.hpp"
#include "QuillexCore/values/display.hpp"
#include "QuillexCore/values/model_values.hpp"
#include "uuid/uuid.hpp"

namespace quillex::app::card_rows {
namespace {

// Creates a card with its default values, list membership and row, and rebuilds a card's row from
// the base. new_card writes everything as one undoable change, adds a nearly blank row and lets
// refresh_row fill it by reading the card back, so the write has to come first. Selection, focus
// and editing follow once the row is there. refresh_row passes the stored content through cells,
// then brings the row's image and the groups up to date.
std::string joined(const std::vector<std::string>& texts, const std::string& separator) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += separator;
    out += texts[i];
  }
  return out;
}

// Two passes, so that a title field wins even when a text field stands before it; with neither, no
// field gets the focus.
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
    // The shape of the converted content picks the table: a list becomes item lines, a single
    // value a value line, and a null value writes nothing.
    if (const auto* texts = converted->as_items()) {
      card_lines::merge(change, card_lines::item_lines(model, *texts, card, field.id, at));
    } else if (const auto* value = converted->as_value(); value && !value->is_null()) {
      card_lines::merge(change, card_lines::value_change(model, JSONValue::from(*value), card, field, at));
    }
  }
}

}  // namespace

// The source shown decides what can be created: its own family, the families a list covers, or all
// of them. No source, the trash, or an id that is not found offers nothing, and new_card then does
// nothing.
std::vector<Family> new_card_families(const AppModel& model) {
  const auto& source = model.rows().source();
  if (!source) return {};
  const auto& families = model.collection().families();
  std::vector<Family> offered;
  switch (source->kind) {
    case SourceKind::Family:
      for (const Family& family : families)
        if (family.id == source->id) offered.push_back(family);
      break;
    case SourceKind::List:
      if (const auto list = model.collection().list(source->id))
        for (const Family& family : families)
          if (list->covers(family.id)) offered.push_back(family);
      break;
    case SourceKind::All:
      offered = families;
      break;
    case SourceKind::Trash:
      break;
  }
  return offered;
}

std::optional<std::string> new_card_family(const AppModel& model) {
  const std::vector<Family> offered = new_card_families(model);
  if (offered.empty()) return std::nullopt;
  const auto& shown = model.collection().family();
  // Among several families the one on display is preferred, provided it is offered; otherwise the
  // first is taken. A single offer needs no such choice.
  if (offered.size() > 1 && shown && std::ranges::find(offered, *shown) != offered.end()) return shown->id;
  return offered.front().id;
}

void new_card(AppModel& model) {
  const std::vector<Family> offered = new_card_families(model);
  if (offered.empty()) return;
  // With exactly one family offered, new_card_family surely has a value, so it can be
  // dereferenced; with more, the sheet asks.
  if (offered.size() == 1)
    new_card(model, *new_card_family(model));
  else
    model.sheets().show(Sheet::ChoosingNewCardFamily, true);
}

void new_card(AppModel& model, const std::string& family) {
  OpenCollection& collection = model.collection();
  if (!collection.store()) return;
  // The family comes from the caller, so it is checked against the offer again before the sheet,
  // the shown family or the base is touched.
  if (std::ranges::none_of(new_card_families(model), [&](const Family& f) { return f.id == family; })) return;
  const auto held = model.hold_parts();
  model.sheets().show(Sheet::ChoosingNewCardFamily, false);
  // The family is shown before the line is built because the default values and the focus below
  // are taken from collection.fields().
  if (!collection.family() || collection.family()->id != family) collection.show_family(family);
  if (!collection.family()) return;

  const std::string card = uuid::new_();
  // One instant serves the card, its defaults, its list membership, the write and the created
  // cell, so they all agree.
  const std::string at = model.context().scheduling.clock->now_text();
  LineState change;
  JSONValue::Object line;
  line.set("familyId", collection.family()->id);
  line.set("createdAt", at);
  line.set("updatedAt", at);
  line.set("updatedBy", model.context().device_id);
  change.tables["cards"][card] = JSONValue(std::move(line));
  add_defaults(change, model, card, collection.fields(), at);
  // The membership joins the same change as the card, so both are written in one step. Lists of
  // other kinds get no member line.
  if (const auto list = model.current_list(); list && list->kind == model::lists::ListKind::Simple) {
    JSONValue::Object member;
    member.set("listId", list->id);
    member.set("cardId", card);
    // The rank is the creation instant in milliseconds, so a card made later ranks higher; an
    // instant that cannot be read gives 0.
    member.set("rank", static_cast<double>(core_services::Instant::milliseconds(at).value_or(0)));
    member.set("updatedAt", at);
    member.set("updatedBy", model.context().device_id);
    change.tables["listMembers"][list->id + "." + card] = JSONValue(std::move(member));
  }
  model.writing().write_undoable(change, {}, at, phrases::text("undo.newCard"));
  model.report_card_count();

  CardRow row;
  row.id = card;
  const RowColumns& columns = model.rows().row_columns();
  row.cells.assign(columns.labels.size(), "");
  std::optional<std::string> created;
  // The created cell has to be filled before refresh_row, which copies it from the row and does
  // not work it out again. The index is checked because it addresses the cells directly.
  if (columns.created && *columns.created >= 0 &&
      *columns.created < static_cast<std::int64_t>(row.cells.size())) {
    row.cells[*columns.created] = CollectionStore::created_cell(at);
    created = at;
  }
  model.rows().add_card(std::move(row), created);
  refresh_row(model, card);
  model.showing().show_rows(Milliseconds(0));
  model.set_selected_cards({card});
  ChosenCards& chosen = model.chosen();
  chosen.reveal(card);
  chosen.set_focus(focus_of(collection.fields()));
  chosen.set_editing(true);
  // The edition is looked up only after editing has been turned on. Marking it new makes
  // cancel_edition put the card in the trash instead of writing a snapshot back.
  if (auto edition = chosen.edition()) {
    edition->is_new = true;
    chosen.set_edition(std::move(edition));
  }
}

// Gives one text for each column of the family, in column order, then the family's name when the
// columns include names. A missing value or item list still gives an empty text, so later cells
// stay under their own columns. A family without columns gets at most the name.
std::vector<std::string> cells(const RowColumns& columns, const std::string& family,
                               const std::map<std::string, JSONValue>& values,
                               const std::map<std::string, std::vector<std::string>>& items,
                               const std::string& created) {
  std::vector<std::string> out;
  if (const auto shown = columns.fields.find(family); shown != columns.fields.end()) {
    for (std::size_t c = 0; c < shown->second.size(); ++c) {
      const auto& field = shown->second[c];
      // A column without a field for this family is either the created column or blank.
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
  const auto held = model.hold_parts();
  // The chosen card and the floating card are reread before the store is checked, so they are
  // refreshed even when the row cannot be.
  if (model.chosen().shown_card() == card) model.read_chosen_card();
  model.part<CardCommands>().reload_floating_card(card);
  const auto& store = model.collection().store();
  if (!store) return;
  const auto content = attempt([&] { return store->content(card); });
  const auto family = attempt([&] { return store->family(card); });
  // The family is optional twice over: the read may fail, or it may succeed and find none. Either
  // way the row stays as it was.
  if (!content || !family || !*family) return;
  SourceRows& rows = model.rows();
  const RowColumns& columns = rows.row_columns();

  // The cells are replaced as a whole, so the created text is carried over from the present row; a
  // card without a row gets an empty one.
  std::string created;
  const auto in_all = std::ranges::find(rows.all(), card, &CardRow::id);
  if (columns.created && in_all != rows.all().end() && *columns.created >= 0 &&
      *columns.created < static_cast<std::int64_t>(in_all->cells.size()))
    created = in_all->cells[*columns.created];
  bool image_changed = false;
  if (const auto image = columns.images.find(**family); image != columns.images.end()) {
    const auto value = content->values.find(image->second.id);
    const std::optional<std::string> shown = value != content->values.end() && value->second.as_string()
                                                 ? std::optional(*value->second.as_string())
                                                 : std::nullopt;
    // The earlier image has to be read before set_image replaces it. Comparing optionals makes
    // none before and none now count as unchanged, while gaining or losing an image counts as a
    // change.
    const auto before = rows.images().find(card);
    image_changed = (before == rows.images().end() ? std::nullopt : std::optional(before->second)) != shown;
    rows.set_image(card, shown);
  }
  rows.update_cells(card, cells(columns, **family, content->values, content->items, created));
  // The groups follow the write without reading the base again: a card that moved to other groups orders
  // the rows anew (which regroups), a new row image only redraws the groups.
  if (model.groups().update_card_texts(card, content->values, content->items) &&
      pane_groups::grouped_pane(model))
    model.showing().show_rows(Milliseconds(0));
  else if (image_changed)
    pane_groups::compute_groups(model);
}

}  // namespace quillex::app::card_rows
