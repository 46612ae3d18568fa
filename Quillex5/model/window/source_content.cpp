// What a window shows of one source, read in one pass off the main thread through a store of the caller's:
// the title, the columns, the rows with their search keys, thumbnails and creation instants, the saved view
// settings and sort, and the schema when the source covers one family; and the first reading of a whole
// collection.

#include "Quillex5/model/window/source_content.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

#include "Quillex5/model/language/app_language.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/window/card_display.hpp"
#include "Quillex5/model/window/row_filter.hpp"
#include "foundation/embedded.hpp"
#include "model/appearance.hpp"
#include "model/roles.hpp"

namespace quillex::app {
namespace {

using Content = SourceContent;

// The shipped roles' labels in the language, made once per language; empty when the catalogue is unreadable.
const std::map<std::string, std::string>& role_labels(const std::string& language) {
  // The lock guards the map alone. The reference returned outlives it because entries are never
  // erased or changed and a std::map does not move them when it grows.
  static std::mutex mutex;
  static std::map<std::string, std::map<std::string, std::string>> made;
  std::lock_guard lock(mutex);
  if (const auto found = made.find(language); found != made.end()) return found->second;
  std::map<std::string, std::string> labels;
  if (const auto document = embedded::document("app/roles.json")) {
    if (const auto roles = model::roles::Role::decode(*document, std::nullopt, language)) {
      for (const auto& role : *roles) labels.emplace(role.id, role.label);
    }
  }
  // An empty set of labels is kept as well, so an unreadable catalogue is not tried again for that
  // language.
  return made.emplace(language, std::move(labels)).first->second;
}

// What a source reads: its families, the list whose cards it shows, whether from the trash, and its title.
struct Scope {
  std::vector<Family> families;
  // Read with the rows of each family, the day its conditions on dates compare with.
  const CardList* list = nullptr;
  std::string today;
  bool trashed = false;
  std::string title;
  // The key the view settings are read under: the source's id, or the fixed "all" or "trash".
  std::string element;
};

// The families are copied, but the list is only pointed to inside `lists`, so a Scope must not
// outlive the vector given here.
std::optional<Scope> scope_of(const Source& source, const std::vector<Family>& families,
                              const std::vector<CardList>& lists, const std::string& today) {
  Scope scope;
  switch (source.kind) {
    case SourceKind::Family:
      // An unknown family id still gives a scope, with no families and an empty title, whereas an
      // unknown list id below gives none.
      for (const Family& family : families)
        if (family.id == source.id) scope.families.push_back(family);
      if (!scope.families.empty()) scope.title = scope.families.front().name;
      scope.element = source.id;
      return scope;
    case SourceKind::List: {
      const CardList* list = nullptr;
      // The first list with the id wins; later duplicates are ignored.
      for (const CardList& candidate : lists)
        if (!list && candidate.id == source.id) list = &candidate;
      if (!list) return std::nullopt;
      for (const Family& family : families)
        if (list->covers(family.id)) scope.families.push_back(family);
      scope.list = list;
      scope.today = today;
      scope.title = list->name;
      scope.element = source.id;
      return scope;
    }
    case SourceKind::All:
      scope.families = families;
      scope.title = shared_texts::all_cards();
      scope.element = "all";
      return scope;
    case SourceKind::Trash:
      scope.families = families;
      scope.trashed = true;
      scope.title = shared_texts::trash();
      scope.element = "trash";
      return scope;
  }
  return std::nullopt;
}

std::optional<Field> field_with_id(const std::vector<Field>& fields, const std::optional<std::string>& id) {
  if (!id) return std::nullopt;
  for (const Field& field : fields)
    if (field.id == *id) return field;
  return std::nullopt;
}

// The saved sort as a column: the creation column when it is shown and sorted, else the first column before
// the family column at which some family shows a sorted field.
std::optional<Content::StoredSort> stored_sort(const std::optional<ViewSettings>& settings,
                                               const Content& content, std::size_t field_columns) {
  if (!settings || settings->sort.empty()) return std::nullopt;
  const std::set<std::string> sorted(settings->sort.begin(), settings->sort.end());
  // Creation wins over the other saved fields, whatever their order in the settings.
  if (content.columns.created && sorted.contains(CollectionStore::created_column()))
    return Content::StoredSort{*content.columns.created, settings->ascending};
  // Columns are tried from the left across all families: if "year" is saved and one family shows
  // it in column 2 and another in column 1, the sort lands on column 1.
  for (std::size_t column = 0; column < field_columns; ++column) {
    for (const auto& [family, fields] : content.columns.fields) {
      if (column < fields.size() && fields[column] && sorted.contains(fields[column]->id))
        return Content::StoredSort{static_cast<std::int64_t>(column), settings->ascending};
    }
  }
  return std::nullopt;
}

// The fields of each family of the scope, in the scope's order.
struct ScopeFields {
  // Both vectors run in step with the scope's families: index i means the same family in all
  // three, and the column layout and the reading of rows rely on it.
  std::vector<std::string> ids;
  std::vector<std::vector<Field>> fields;
};

// How the table's columns were laid out.
struct Layout {
  std::size_t field_columns = 0;
  bool family_column = false;
};

// Lays out the table's columns from the source's view settings: their labels, the field each family shows in
// each, the creation column and the family column.
Layout lay_out_columns(CollectionStore& store, const ScopeFields& families, bool single, Content& content) {
  // A copy, so that the creation column's label added next does not enter the labels shared per
  // language.
  auto labels = role_labels(AppLanguage::current());
  labels[CollectionStore::created_column()] = phrases::without_access_key(phrases::text("columns.created"));
  const auto columns = store.table_columns(
      families.ids, content.settings ? content.settings->columns : std::vector<std::vector<std::string>>{},
      single, labels);

  RowColumns& row_columns = content.columns;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    row_columns.labels.push_back(columns[c].label);
    for (const auto& id : columns[c].fields) {
      if (!row_columns.created && id == CollectionStore::created_column())
        row_columns.created = static_cast<std::int64_t>(c);
    }
  }
  for (std::size_t i = 0; i < families.ids.size(); ++i) {
    // Each table column lists its fields by family index. A column too short for this family gives
    // an empty slot, so every family ends with one slot per column and positions stay aligned.
    auto& shown = row_columns.fields[families.ids[i]];
    for (const auto& column : columns)
      shown.push_back(i < column.fields.size() ? field_with_id(families.fields[i], column.fields[i])
                                               : std::nullopt);
  }
  row_columns.several_families = !single;
  const bool family_column =
      !single && !(content.settings && content.settings->family_column_shown == std::optional<bool>(false));
  static const std::string family_label = phrases::without_access_key(phrases::text("family.column"));
  // Added after the field columns, so it is the last label; the count returned leaves it out,
  // which keeps stored_sort from looking for a field there.
  if (family_column) row_columns.labels.push_back(family_label);
  return {columns.size(), family_column};
}

// The rows of every family of the scope, one family after another, their thumbnails and creation instants
// moved into the content's maps and the family's name appended when the family column shows.
std::vector<CardRow> read_rows(CollectionStore& store, const Scope& scope, const ScopeFields& families,
                               bool family_column, const std::string& currency, Content& content) {
  RowColumns& row_columns = content.columns;
  const auto price = [&currency](double amount) {
    return card_display::format_price(amount, currency, false);
  };
  std::vector<CardRow> read;
  for (std::size_t i = 0; i < families.ids.size(); ++i) {
    const Family& family = scope.families[i];
    const Field* thumbnail = model::appearance::thumbnail(families.fields[i]);
    if (thumbnail) row_columns.images.emplace(family.id, *thumbnail);
    // A copy is extended, so the extra slots never count as columns. With 3 columns, one of them
    // the creation column, the instant is asked at position 3 and the thumbnail at 4, making 5
    // cells a row.
    std::vector<std::optional<Field>> asked = row_columns.fields[family.id];
    std::optional<std::int64_t> created_instant;
    if (row_columns.created) {
      created_instant = static_cast<std::int64_t>(asked.size());
      asked.emplace_back();
    }
    // Asked even without a thumbnail field, because split_rows takes the last cell off every row.
    asked.push_back(thumbnail ? std::optional<Field>(*thumbnail) : std::nullopt);
    auto rows =
        split_rows(scope.list ? store.list_rows(family.id, asked, *scope.list, scope.today,
                                                row_columns.created, created_instant, price)
                              : store.rows(family.id, asked, std::nullopt, scope.trashed, row_columns.created,
                                           created_instant, price),
                   created_instant.value_or(-1), !created_instant, content.images, content.created_instants);
    // The name goes on only after split_rows has run; added earlier, it would be the last cell and
    // be taken for the thumbnail.
    if (family_column) {
      row_columns.family_names[family.id] = family.name;
      for (CardRow& row : rows) row.cells.push_back(family.name);
    }
    // The first family's rows are taken over whole; later ones are moved in behind them, so rows
    // stay grouped by family in the scope's order.
    if (read.empty())
      read = std::move(rows);
    else
      read.insert(read.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  }
  return read;
}

}  // namespace

// Each step feeds the next: the settings lay out the columns, the columns decide which cells the
// rows ask for, and the finished row list is what the search keys and the sorted rows are made
// from. A list that is not found gives back only the source and the currency.
Content Content::read(CollectionStore& store, const Source& source, const std::vector<Family>& families,
                      const std::vector<CardList>& lists, const std::string& today,
                      const std::string& currency, Keys keys) {
  Content content;
  content.source = source;
  content.columns.currency = currency;
  const std::optional<Scope> scope = scope_of(source, families, lists, today);
  if (!scope) return content;
  content.title = scope->title;
  // The trash counts as mixed even when there is one family, so it gets no schema and may show the
  // family column.
  const bool single = scope->families.size() == 1 && source.kind != SourceKind::Trash;

  ScopeFields scope_fields;
  for (const Family& family : scope->families) {
    scope_fields.fields.push_back(store.fields(family.id, false));
    scope_fields.ids.push_back(family.id);
  }
  content.settings = store.view_settings(scope->element, model::views::Device::Desktop);
  const Layout layout = lay_out_columns(store, scope_fields, single, content);
  std::vector<CardRow> rows = read_rows(store, *scope, scope_fields, layout.family_column, currency, content);

  if (single) {
    const Family& family = scope->families.front();
    content.schema =
        Schema{family, store.fields(family.id, false), store.layout(family.id, model::layout::Kind::Wide),
               store.layout(family.id, model::layout::Kind::Compact)};
  }
  content.rows = RowList(std::move(rows));
  // Made from the content's own list, since SearchKeys::covers compares storage, not contents.
  // With Keys::Later they stay empty and do not cover these rows.
  if (keys == Keys::WithTheRows) content.search_keys = SearchKeys::of(content.rows);
  content.sort = stored_sort(content.settings, content, layout.field_columns);
  if (content.sort) {
    // False when there is no creation column, as an empty optional never equals a column number.
    const bool by_creation = content.columns.created == content.sort->column;
    content.sorted_rows = sorted_by(content.rows, *content.sort, by_creation, content.created_instants);
  }
  // Moved out last, because the layout and the rows above still read these fields.
  for (auto& fields : scope_fields.fields)
    content.fields.insert(content.fields.end(), std::make_move_iterator(fields.begin()),
                          std::make_move_iterator(fields.end()));
  return content;
}

// Gives a plan for rereading only the edited cells, or none when that would not be enough. The
// cards must be fixed, which leaves out the trash and every list that is not simple, and the table
// must show exactly one family.
std::optional<EditedCells> EditedCells::of(const Source& source, const std::optional<CardList>& list,
                                           const RowColumns& columns, const std::set<std::string>& fields,
                                           std::string currency, bool most) {
  const bool fixed_cards =
      source.kind == SourceKind::Family || source.kind == SourceKind::All ||
      (source.kind == SourceKind::List && list && list->kind == model::lists::ListKind::Simple);
  if (!fixed_cards || columns.several_families || columns.fields.size() != 1) return std::nullopt;
  const auto& [family, shown] = *columns.fields.begin();
  // The plan asks for table cells only, not the thumbnail, so an edit that touches the thumbnail's
  // field gives none.
  if (const auto image = columns.images.find(family);
      image != columns.images.end() && fields.contains(image->second.id))
    return std::nullopt;
  const bool family_cards = source.kind == SourceKind::Family || source.kind == SourceKind::All;
  // With `most`, the whole family is read instead of the named cards, but never for a list, whose
  // cards may be only some of the family's.
  EditedCells edited{source, columns, family, {}, {}, std::move(currency), family_cards && most};
  for (const auto& field : shown) {
    // The position is noted before the slot is added, so it equals the column's index. For title,
    // year and price with the year edited, `asked` is none, year, none and `changed` holds 1.
    if (field && fields.contains(field->id)) edited.changed.push_back(edited.asked.size());
    edited.asked.push_back(field && fields.contains(field->id) ? field : std::nullopt);
  }
  return edited;
}

std::vector<CardRow> EditedCells::read(CollectionStore& store, const std::set<std::string>& cards) const {
  // None of the edited fields is in the table, so the store is not asked at all.
  if (changed.empty()) return {};
  const auto price = [this](double amount) { return card_display::format_price(amount, currency, false); };
  // For a whole family the result can hold cards outside `cards`. No instant or thumbnail is asked
  // for, so the cells line up with the table's columns and need no split_rows.
  return store.rows(family, asked, whole_family ? std::nullopt : std::optional(cards), false, std::nullopt,
                    std::nullopt, price);
}

CollectionReading read_collection(const std::string& path, const std::string& today,
                                  const std::string& currency) {
  CollectionReading reading;
  reading.store = std::make_shared<CollectionStore>(path, false);
  reading.families = reading.store->families();
  reading.lists = reading.store->lists();
  // A collection without families leaves the content unset. Otherwise the source of all cards is
  // read without its search keys, so this first reading does not wait for them to be folded.
  if (!reading.families->empty()) {
    reading.content = SourceContent::read(*reading.store, {SourceKind::All, {}}, *reading.families,
                                          *reading.lists, today, currency, SourceContent::Keys::Later);
  }
  reading.folders = reading.store->folders();
  return reading;
}

// Takes the helper cells off each row, leaving the table's own. With cells title, date, instant,
// thumbnail and `created` at 2, the thumbnail goes to `images`, the instant to `created_instants`,
// and title and date remain.
std::vector<CardRow> split_rows(std::vector<CardRow> rows, std::int64_t created, bool skip_created,
                                std::map<std::string, std::string>& images,
                                std::map<std::string, std::string>& created_instants) {
  for (CardRow& row : rows) {
    if (!row.cells.empty()) {
      // An empty thumbnail adds no entry, but its cell is removed all the same to keep the rows
      // equally long.
      if (!row.cells.back().empty()) images[row.id] = std::move(row.cells.back());
      row.cells.pop_back();
    }
    // Tested after the last cell is gone, so a position that pointed at it is now out of range and
    // the row is left as it is.
    if (skip_created || created < 0 || created >= static_cast<std::int64_t>(row.cells.size())) continue;
    created_instants[row.id] = std::move(row.cells[created]);
    row.cells.erase(row.cells.begin() + created);
  }
  return rows;
}

}  // namespace quillex::app
