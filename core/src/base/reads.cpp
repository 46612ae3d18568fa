// The reads of a collection base: its lines, schema, cards, lists and views.

#include <utility>

#include "base/collection_base.hpp"
#include "base/frame.hpp"
#include "journal/images_queries.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"
#include "model/layout.hpp"
#include "model/tables.hpp"
#include "store/lists_queries.hpp"
#include "store/schema_queries.hpp"
#include "store/views_queries.hpp"

namespace quillex::base {

namespace {

namespace schema = quillex::model::schema;
namespace lists = quillex::model::lists;
namespace table = quillex::model::table;
namespace tables = quillex::model::tables;
namespace views = quillex::model::views;
using model::BaseField;
using model::BaseLine;
using store::CollectionStore;
using store::sqlite::Result;

// The refused value comes first: "poster" with the tail ": no kind of layout" reads "poster: no
// kind of layout".
BaseProblem refused(std::string_view text, std::string_view format_tail) {
  return BaseProblem::refused(std::string(text) + std::string(format_tail));
}

std::vector<BaseField> base_fields(const std::vector<schema::Field>& fields) {
  std::vector<BaseField> out;
  out.reserve(fields.size());
  for (const schema::Field& field : fields) out.push_back(BaseField::from(field));
  return out;
}

// The family's fields out of the trash, then those in it.
Result<std::vector<schema::Field>> all_fields_of(CollectionStore& store, std::string_view family) {
  // Both sides are read so that a request naming a field in the trash still finds it. Should an id
  // occur on both, field_with_id meets the one out of the trash first.
  auto fields = schema::fields(store, family, false);
  if (!fields) return fields;
  auto trashed = schema::fields(store, family, true);
  if (!trashed) return trashed;
  // The trashed fields are moved, not copied: `trashed` is spent after this and must not be read
  // again.
  fields->insert(fields->end(), std::make_move_iterator(trashed->begin()),
                 std::make_move_iterator(trashed->end()));
  return fields;
}

// The pointer leads into `fields` and holds only while that vector lives unchanged. The callers
// keep the vector in the same lambda that uses the pointer; returning the pointer from there would
// leave it dangling.
const schema::Field* field_with_id(const std::vector<schema::Field>& fields, std::string_view id) {
  for (const schema::Field& field : fields) {
    if (field.id == id) return &field;
  }
  return nullptr;
}

// Serves lists and folders alike: an element needs only an `id` and a `line()`. The text made here
// is the form that cards_of and list_row_table decode again when the caller hands a list back.
template <class Lines>
std::vector<BaseLine> base_lines(const Lines& read) {
  std::vector<BaseLine> out;
  out.reserve(read.size());
  for (const auto& element : read)
    out.push_back(BaseLine{element.id, json::canonical(json::Value(element.line()))});
  return out;
}

constexpr std::string_view kNoDevice = ": no class of device";

}  // namespace

// Three outcomes: an error when the read failed, a success holding nothing when the table has no
// such line, and the line as canonical JSON. A caller must test the result first and the optional
// second.
BaseResult<std::optional<std::string>> CollectionBase::line(std::string_view table, std::string_view id) {
  auto read = reading([&](CollectionStore& store) { return store.line(table, id); });
  if (!read) return std::unexpected(std::move(read.error()));
  if (!*read) return std::nullopt;
  return json::canonical(**read);
}

BaseResult<std::optional<std::string>> CollectionBase::tombstone(std::string_view table,
                                                                 std::string_view id) {
  auto read = reading([&](CollectionStore& store) { return store.tombstone(table, id); });
  if (!read) return std::unexpected(std::move(read.error()));
  // As in line(), a missing tombstone is a success holding nothing and not a problem.
  if (!*read) return std::nullopt;
  return json::canonical((*read)->to_value());
}

BaseResult<std::string> CollectionBase::all_lines() {
  // Each line is written straight into the text, never every line held as a JSON value at once.
  return reading([](CollectionStore& store) -> Result<std::string> {
    std::string text;
    // A failure halfway leaves a partial text in `text`; returning the error drops it, so a caller
    // gets the whole text or none of it.
    if (auto written = store.write_all_lines(text); !written)
      return std::unexpected(std::move(written.error()));
    return text;
  });
}

BaseResult<std::string> CollectionBase::table_lines(std::string_view table) {
  // The check stands before the read, so these four tables are refused in the same way whatever
  // the state of the base. A new table kept in its own columns must be added here as well.
  if (table == tables::cards || table == tables::values || table == tables::items ||
      table == tables::list_members)
    return std::unexpected(refused(table, ": kept in columns of its own, read by line or all_lines"));
  auto read = reading([&](CollectionStore& store) { return store.table_lines(table); });
  if (!read) return std::unexpected(std::move(read.error()));
  json::Object::Members by_id;
  for (const auto& [id, line] : *read) {
    // An id may come without a line; it is left out of the object and not written as null. A table
    // with no lines at all gives an empty object, not an error.
    if (line) by_id.emplace_back(std::string(id), *line);
  }
  return json::canonical(json::Value(json::Object::from_members(std::move(by_id), json::Object::Keep::Last)));
}

BaseResult<std::map<std::string, std::int64_t>> CollectionBase::line_counts() {
  auto read = reading([](CollectionStore& store) { return store.line_counts(); });
  if (!read) return std::unexpected(std::move(read.error()));
  std::map<std::string, std::int64_t> counts;
  // The ordered map gives callers the tables sorted by name, whatever order the store counted them
  // in.
  for (const auto& [table, n] : *read) counts.emplace(table, n);
  return counts;
}

BaseResult<std::vector<model::BaseFamily>> CollectionBase::families() {
  // The few numbers of the families' lines alone: a window opening a collection reads the families, then the
  // rows that read the maps whole meanwhile.
  auto read = reading_on_demand([](CollectionStore& store) { return schema::families(store); });
  if (!read) return std::unexpected(std::move(read.error()));
  std::vector<model::BaseFamily> out;
  out.reserve(read->size());
  for (const schema::Family& family : *read) out.push_back(model::BaseFamily::from(family));
  return out;
}

// Gives one side only: the fields out of the trash when `trashed` is false, those in it when true.
// Callers that need both within this file go through all_fields_of.
BaseResult<std::vector<BaseField>> CollectionBase::fields(std::string_view family, bool trashed) {
  auto read =
      reading_on_demand([&](CollectionStore& store) { return schema::fields(store, family, trashed); });
  if (!read) return std::unexpected(std::move(read.error()));
  return base_fields(*read);
}

BaseResult<std::vector<BaseField>> CollectionBase::trashed_fields() {
  auto read = reading([](CollectionStore& store) { return schema::trashed_fields(store); });
  if (!read) return std::unexpected(std::move(read.error()));
  return base_fields(*read);
}

BaseResult<std::vector<table::ListRow>> CollectionBase::field_texts(std::string_view family,
                                                                    std::string_view field, bool trashed) {
  return reading([&](CollectionStore& store) -> Result<std::vector<table::ListRow>> {
    auto fields = all_fields_of(store, family);
    if (!fields) return std::unexpected(std::move(fields.error()));
    const schema::Field* found = field_with_id(*fields, field);
    // A field that the family does not have gives an empty list, not an error. The search covers
    // fields in and out of the trash whatever `trashed` says; that flag is only passed on to the
    // read of the texts.
    if (found == nullptr) return std::vector<table::ListRow>();
    return schema::field_texts(store, family, *found, trashed);
  });
}

BaseResult<bool> CollectionBase::elements_split_back(std::string_view field) {
  // The field's number alone: a base opened for this scan reads no other.
  return reading_on_demand([&](CollectionStore& store) { return schema::elements_split_back(store, field); });
}

BaseResult<std::int64_t> CollectionBase::filled_count(std::string_view field) {
  return reading([&](CollectionStore& store) { return schema::filled_count(store, field); });
}

BaseResult<std::vector<std::string>> CollectionBase::samples(std::string_view field, std::uint32_t count) {
  return reading([&](CollectionStore& store) -> Result<std::vector<std::string>> {
    auto read = model::field_of(store, field);
    if (!read) return std::unexpected(std::move(read.error()));
    // `read` is a result around an optional. The first test catches a failed read, this one an
    // unknown field, and only after both may it be dereferenced twice. An unknown field has no
    // samples, which is a success.
    if (!*read) return std::vector<std::string>();
    return schema::samples(store, **read, count);
  });
}

BaseResult<std::vector<std::string>> CollectionBase::examples(std::string_view field, std::uint32_t limit) {
  return reading([&](CollectionStore& store) -> Result<std::vector<std::string>> {
    // Takes the same path as samples(): a failed look-up is an error, an unknown field an empty
    // list, and only a field that was found reaches the store's examples.
    auto read = model::field_of(store, field);
    if (!read) return std::unexpected(std::move(read.error()));
    if (!*read) return std::vector<std::string>();
    return schema::examples(store, **read, limit);
  });
}

// The text is one object with the members "items" and "values", both present even when empty. A
// card whose field f1 holds the items a and b, and which has no values, gives f1 with the list [a,
// b] under "items" and an empty object under "values".
BaseResult<std::string> CollectionBase::content(std::string_view card) {
  auto read = reading([&](CollectionStore& store) { return schema::content(store, card); });
  if (!read) return std::unexpected(std::move(read.error()));
  json::Object items;
  for (const auto& [field, texts] : read->items) {
    json::Array list;
    for (const std::string& text : texts) list.emplace_back(text);
    // Should a field come twice, the later list replaces the earlier one; lists are not joined.
    items.insert_or_assign(std::string(field), json::Value(std::move(list)));
  }
  json::Object values;
  for (const auto& [field, value] : read->values) values.insert_or_assign(std::string(field), value);
  return json::canonical(
      json::object({{"items", json::Value(std::move(items))}, {"values", json::Value(std::move(values))}}));
}

BaseResult<std::int64_t> CollectionBase::card_count() {
  return reading([](CollectionStore& store) { return lists::card_count(store); });
}

BaseResult<std::int64_t> CollectionBase::card_count_of_family(std::string_view family) {
  return reading([&](CollectionStore& store) { return lists::card_count_of_family(store, family); });
}

BaseResult<std::vector<std::string>> CollectionBase::families_of(std::span<const std::string> cards) {
  auto read = reading([&](CollectionStore& store) { return lists::families_of(store, cards); });
  if (!read) return std::unexpected(std::move(read.error()));
  return read->members();
}

BaseResult<std::optional<std::string>> CollectionBase::family_of(std::string_view card) {
  return reading([&](CollectionStore& store) { return lists::family_of(store, card); });
}

BaseResult<std::vector<std::string>> CollectionBase::trashed_cards() {
  return reading([](CollectionStore& store) { return lists::trashed_cards(store); });
}

BaseResult<std::vector<table::ListRow>> CollectionBase::rows(
    std::string_view family, const std::vector<std::optional<std::string>>& columns,
    const std::optional<std::vector<std::string>>& cards, bool trashed) {
  // Shares the whole path of row_table, so its rules for columns, `cards` and the trash hold here
  // too. Only the rows leave; a caller that needs the rest of the table asks row_table itself.
  auto table = row_table(family, columns, cards, trashed);
  if (!table) return std::unexpected(std::move(table.error()));
  return table->rows();
}

namespace {

// The fields that show in the columns, none where a column shows a creation cell (put into the options) or
// a field the family lacks; `fields` is the family's.
std::vector<const schema::Field*> shown_fields(const std::vector<schema::Field>& fields,
                                               const std::vector<std::optional<std::string>>& columns,
                                               schema::RowOptions& options) {
  // `shown` gets exactly one entry for each column, in the same order, so a position in it is also
  // a position in `columns`. Null pointers hold the places of columns without a field; skipping
  // them would shift the later cells. The columns [f1, nothing, CREATED_COLUMN] give [f1's field,
  // null, null] and set created_column to 2.
  std::vector<const schema::Field*> shown;
  shown.reserve(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const schema::Field* field = nullptr;
    if (const auto& column = columns[i]) {
      if (*column == table::CREATED_COLUMN) {
        // Only the first column of this kind is noted. With CREATED_COLUMN at 1 and at 3,
        // created_column stays 1, and the column at 3 is a null entry like one without a field.
        // The creation instant below follows the same rule on its own.
        if (!options.created_column) options.created_column = i;
      } else if (*column == table::CREATED_INSTANT_COLUMN) {
        if (!options.created_at_column) options.created_at_column = i;
      } else {
        field = field_with_id(fields, *column);
      }
    }
    shown.push_back(field);
  }
  return shown;
}

}  // namespace

BaseResult<table::RowTable> CollectionBase::row_table(std::string_view family,
                                                      const std::vector<std::optional<std::string>>& columns,
                                                      const std::optional<std::vector<std::string>>& cards,
                                                      bool trashed) {
  const auto read = [&](CollectionStore& store) -> Result<table::RowTable> {
    auto fields = all_fields_of(store, family);
    if (!fields) return std::unexpected(std::move(fields.error()));
    schema::RowOptions options;
    // Without `cards` the rows are those of the whole family. An empty list is a different request
    // and is passed on as it stands.
    options.cards = cards;
    options.trashed = trashed;
    // shown_fields also writes the creation columns into `options`, so it must run before the
    // options are handed to the store. Its pointers lead into `*fields`, which lives until the
    // lambda returns.
    const auto shown = shown_fields(*fields, columns, options);
    return schema::row_table_asked(store, family, shown, options);
  };
  // The rows of chosen cards need the numbers of those cards alone; those of a whole family take their ids
  // with the cards, and the store reads its maps whole while it reads them.
  return reading_on_demand(read);
}

BaseResult<table::RowTable> CollectionBase::list_row_table(
    std::string_view family, const std::vector<std::optional<std::string>>& columns, const BaseLine& list,
    std::string_view today) {
  // The list comes from the line the caller holds and is not looked up here by its id. It is
  // checked before the base is read, with one refusal for text that is not JSON and another for
  // JSON that is no list.
  auto value = json::decode(list.line);
  if (!value) return std::unexpected(BaseProblem::refused("a list's line: not JSON"));
  auto read_list = quillex::model::lists::CardList::from_line(list.id, *value);
  if (!read_list) return std::unexpected(BaseProblem::refused("not a list's line"));
  return reading_on_demand([&](CollectionStore& store) -> Result<table::RowTable> {
    auto fields = all_fields_of(store, family);
    if (!fields) return std::unexpected(std::move(fields.error()));
    // Neither `cards` nor `trashed` is set, unlike in row_table: the choice of cards is left to
    // the list and to `today`.
    schema::RowOptions options;
    const auto shown = shown_fields(*fields, columns, options);
    // The options are moved away only after shown_fields has filled them in; swapping these two
    // steps would lose the creation columns.
    return lists::list_row_table(store, *read_list, today, family, shown, std::move(options));
  });
}

BaseResult<std::vector<BaseLine>> CollectionBase::lists() {
  auto read = reading_on_demand([](CollectionStore& store) { return lists::lists(store); });
  if (!read) return std::unexpected(std::move(read.error()));
  return base_lines(*read);
}

BaseResult<std::vector<BaseLine>> CollectionBase::folders() {
  // Folders name no card: as the lists, they need no whole map.
  auto read = reading_on_demand([](CollectionStore& store) { return lists::folders(store); });
  if (!read) return std::unexpected(std::move(read.error()));
  return base_lines(*read);
}

// Decodes the list as list_row_table does, with the same two refusals, but answers the ids of its
// cards alone. `today` is given by the caller, and no clock is read here.
BaseResult<std::vector<std::string>> CollectionBase::cards_of(const BaseLine& list, std::string_view today) {
  auto value = json::decode(list.line);
  if (!value) return std::unexpected(BaseProblem::refused("a list's line: not JSON"));
  auto read = quillex::model::lists::CardList::from_line(list.id, *value);
  if (!read) return std::unexpected(BaseProblem::refused("not a list's line"));
  return reading_on_demand([&](CollectionStore& store) { return lists::cards_of(store, *read, today); });
}

BaseResult<std::optional<std::string>> CollectionBase::layout(std::string_view family,
                                                              std::string_view kind) {
  // An unknown kind is refused before the base is read, so it can't be mistaken for a layout that
  // was never set: that one is a success holding nothing.
  const auto read_kind = quillex::model::layout::Kind::from_raw(kind);
  if (!read_kind) return std::unexpected(refused(kind, ": no kind of layout"));
  auto read =
      reading_on_demand([&](CollectionStore& store) { return lists::layout(store, family, *read_kind); });
  if (!read) return std::unexpected(std::move(read.error()));
  if (!*read) return std::nullopt;
  return json::canonical((*read)->line(family));
}

BaseResult<std::optional<std::string>> CollectionBase::view_settings(std::string_view element,
                                                                     std::string_view device) {
  // The device must be one of the known classes. A wrong one is refused here, while an element
  // without settings for a known class gives a success holding nothing.
  const auto read_device = views::Device::from_raw(device);
  if (!read_device) return std::unexpected(refused(device, kNoDevice));
  auto read = reading_on_demand(
      [&](CollectionStore& store) { return views::view_settings(store, element, *read_device); });
  if (!read) return std::unexpected(std::move(read.error()));
  if (!*read) return std::nullopt;
  return json::canonical(json::Value((*read)->fields()));
}

BaseResult<std::string> CollectionBase::view_line(std::string_view settings, std::string_view element,
                                                  std::string_view device, std::string_view at,
                                                  std::string_view by) {
  // The settings are decoded before the device is looked at: when both are wrong, the caller hears
  // of the settings.
  auto value = json::decode(settings);
  if (!value) return std::unexpected(BaseProblem::refused("the settings of a view: not JSON"));
  // from_value answers settings and not a result, so text that is valid JSON passes this step
  // whatever its shape; only text that cannot be decoded is refused.
  const views::ViewSettings read_settings = views::ViewSettings::from_value(*value);
  const auto read_device = views::Device::from_raw(device);
  if (!read_device) return std::unexpected(refused(device, kNoDevice));
  // The line is made with the store at hand, while the moment and the author come from the caller
  // as `at` and `by`. The answer is the change as canonical text.
  auto change = reading([&](CollectionStore& store) {
    return views::view_line(store, read_settings, element, *read_device, at, by);
  });
  if (!change) return std::unexpected(std::move(change.error()));
  return change->canonical();
}

BaseResult<std::vector<table::TableColumn>> CollectionBase::table_columns(
    const std::vector<std::string>& families, const std::vector<std::vector<std::string>>& kept, bool single,
    const std::map<std::string, std::string>& role_labels) {
  platform_text::KeyedMap<std::string> labels;
  for (const auto& [role, label] : role_labels) labels.insert(role, label);
  auto read =
      reading_on_demand([&](CollectionStore& store) { return schema::fields_of_families(store, families); });
  if (!read) return std::unexpected(std::move(read.error()));
  // The families' ids are dropped here, so from now on only the order ties a set of fields to its
  // family. The loop must keep the order that the store gave. It also moves the fields out of
  // `*read`, which is spent afterwards.
  std::vector<std::vector<schema::Field>> fields;
  fields.reserve(read->size());
  for (auto& [family, own] : *read) fields.push_back(std::move(own));
  // The columns are worked out from values alone, after the read has ended and without the store.
  return table::table_columns(fields, kept, single, labels);
}

BaseResult<std::vector<std::string>> CollectionBase::recent_images(std::uint32_t limit) {
  return reading([&](CollectionStore& store) { return journal::images::recent_images(store, limit); });
}

BaseResult<model::BaseCardsSummary> CollectionBase::cards_summary(std::span<const std::string> cards) {
  return locked([&](CollectionStore& store) { return model::cards_summary(store, cards); });
}

BaseResult<writes::Undoable> CollectionBase::edit_cards(std::string_view edit,
                                                        std::span<const std::string> cards,
                                                        std::string_view at, std::string_view by) {
  // The edit is parsed before the base is locked: a malformed one is refused as a whole, before
  // any card is reached.
  auto read = model::parse_edit(edit);
  if (!read) return std::unexpected(std::move(read.error()));
  return locked([&](CollectionStore& store) { return model::edit_cards(store, *read, cards, at, by); });
}

BaseResult<model::BaseStatistics> CollectionBase::statistics(const model::FieldsByName& fields,
                                                             std::string_view period,
                                                             std::span<const std::string> cards,
                                                             std::span<const std::string> counted,
                                                             std::string_view today) {
  // The fields and the period are checked before the lock is taken. The cards serve this call
  // alone: `statistics_cards_` is neither read nor replaced, so what statistics_keeping kept stays
  // as it was.
  auto request = model::statistics_request(fields, period);
  if (!request) return std::unexpected(std::move(request.error()));
  return locked(
      [&](CollectionStore& store) { return model::statistics(store, *request, cards, counted, today); });
}

BaseResult<model::BaseStatistics> CollectionBase::statistics_keeping(const model::FieldsByName& fields,
                                                                     std::string_view period,
                                                                     std::vector<std::string> cards,
                                                                     std::span<const std::string> counted,
                                                                     std::string_view today) {
  // A refused request returns before the kept cards are touched, so statistics_again goes on
  // answering for the earlier ones.
  auto request = model::statistics_request(fields, period);
  if (!request) return std::unexpected(std::move(request.error()));
  return locked([&](CollectionStore& store) {
    // The new cards replace those kept before, within `locked`, as statistics_again reads them.
    // They are kept before the figures are computed, so they stay even when that fails, and the
    // next statistics_again is about them. `cards` is moved from and must not be used below.
    statistics_cards_ = model::KeptCards{std::move(cards), {}, 0};
    return model::statistics(store, *request, *statistics_cards_, counted, today);
  });
}

BaseResult<std::optional<model::BaseStatistics>> CollectionBase::statistics_again(
    const model::FieldsByName& fields, std::string_view period, std::span<const std::string> counted,
    std::string_view today) {
  // Answers for the cards of the last statistics_keeping, so that another period or other fields
  // can be asked without passing the cards again. The request is checked first: a bad one is
  // refused even when no cards are kept.
  auto request = model::statistics_request(fields, period);
  if (!request) return std::unexpected(std::move(request.error()));
  // The return type is written out because the returns below differ: nothing, an error and figures
  // could not be deduced as one type.
  return locked([&](CollectionStore& store) -> BaseResult<std::optional<model::BaseStatistics>> {
    // No cards kept is a success holding nothing, apart from any failure: the caller then has to
    // pass the cards through statistics_keeping. Figures about an empty set of kept cards are
    // still figures and do not end here.
    if (!statistics_cards_) return std::nullopt;
    auto figures = model::statistics(store, *request, *statistics_cards_, counted, today);
    // The kept cards are left in place on a failure, so the same question can be asked again.
    if (!figures) return std::unexpected(std::move(figures.error()));
    return std::optional(std::move(*figures));
  });
}

}  // namespace quillex::base
