/*
 * Picks the columns of a table over one or several families of fields, and writes an instant as
 * local date and time. `table_columns` chooses between three ways: saved id lists through
 * `kept_column`, the default fields of a single family, or columns shared across families from
 * `common_columns`. A column built across families has one slot per family, in their order,
 * holding a field id or nothing, so a family without a match still takes its slot.
 */
#include "model/table.hpp"

#include <array>
#include <cstdint>

#include "instant/instant.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/numbers.hpp"

namespace quillex::model::table {

namespace {

using schema::Field;
using schema::FieldType;

constexpr std::array<std::string_view, 4> kRoleColumns = {"title", "series", "year", "people"};

bool has_role(const Field& field, std::string_view role) {
  return field.role && platform_text::equal(*field.role, role);
}

// The column made of a saved list of field ids, or nothing when no family has one of them.
std::optional<TableColumn> kept_column(std::span<const std::vector<Field>> families,
                                       const std::vector<std::string>& ids,
                                       const platform_text::KeyedMap<std::string>& role_labels) {
  for (const std::string& id : ids) {
    // This id claims the whole column: other ids in the same list are ignored and each family gets
    // the slot, without a look at its fields. With no label for it the column is dropped.
    if (id != CREATED_COLUMN) continue;
    const std::string* label = role_labels.get(CREATED_COLUMN);
    if (!label) return std::nullopt;
    return TableColumn{*label,
                       std::vector<std::optional<std::string>>(families.size(), std::string(CREATED_COLUMN))};
  }

  platform_text::KeyedSet<> wanted;
  for (const std::string& id : ids) wanted.insert(id);
  std::vector<const Field*> found;
  bool any = false;
  for (const std::vector<Field>& fields : families) {
    const Field* match = nullptr;
    // The first match in the family's own field order wins, not the order saved: with ids {b, a}
    // and fields a, b the match is a.
    for (const Field& field : fields) {
      if (wanted.contains(field.id)) {
        match = &field;
        break;
      }
    }
    found.push_back(match);
    any = any || match;
  }
  if (!any) return std::nullopt;

  TableColumn column;
  // The label follows the saved order instead: with ids {a, b}, one family matched on b and
  // another on a, the column takes the label of a.
  for (const std::string& id : ids) {
    const Field* labelled = nullptr;
    for (const Field* field : found) {
      if (field && platform_text::equal(field->id, id)) {
        labelled = field;
        break;
      }
    }
    if (labelled) {
      column.label = labelled->label;
      break;
    }
  }
  for (const Field* field : found) {
    column.fields.push_back(field ? std::optional<std::string>(field->id) : std::nullopt);
  }
  return column;
}

bool stands_in(const std::vector<TableColumn>& columns, std::string_view id) {
  for (const TableColumn& column : columns) {
    for (const std::optional<std::string>& entry : column.fields) {
      if (entry && platform_text::equal(*entry, id)) return true;
    }
  }
  return false;
}

// Role columns, then the column-type fields of the first family whose label every family shares.
std::vector<TableColumn> common_columns(std::span<const std::vector<Field>> families,
                                        const platform_text::KeyedMap<std::string>& role_labels) {
  std::vector<TableColumn> columns;
  for (std::string_view role : kRoleColumns) {
    const std::string* label = role_labels.get(role);
    if (!label) continue;
    TableColumn column{*label, {}};
    bool any = false;
    for (const std::vector<Field>& fields : families) {
      std::optional<std::string> id;
      for (const Field& field : fields) {
        if (has_role(field, role)) {
          id = field.id;
          break;
        }
      }
      any = any || id;
      column.fields.push_back(std::move(id));
    }
    // One family with the role is enough for a role column, whereas a label column below needs a
    // match in each family.
    if (any) columns.push_back(std::move(column));
  }

  if (families.empty()) return columns;
  for (const Field& first : families.front()) {
    if (!is_column_type(first)) continue;
    // Role columns count towards this limit, though they are not held to it themselves.
    if (columns.size() >= kMostDefaultColumns) break;
    std::vector<const Field*> same;
    for (const std::vector<Field>& fields : families) {
      const Field* match = nullptr;
      for (const Field& field : fields) {
        if (is_column_type(field) && platform_text::equal(field.label, first.label)) {
          match = &field;
          break;
        }
      }
      if (!match) break;
      same.push_back(match);
    }
    if (same.size() != families.size()) continue;
    // A label is passed over as soon as one family's field already has a column, say through its
    // role. This also skips a second field of the same label in the first family, since the search
    // there finds the first one again.
    bool taken = false;
    for (const Field* field : same) taken = taken || stands_in(columns, field->id);
    if (taken) continue;
    TableColumn column{first.label, {}};
    for (const Field* field : same) column.fields.emplace_back(field->id);
    columns.push_back(std::move(column));
  }
  return columns;
}

}  // namespace

bool is_column_type(const Field& field) {
  const std::optional<FieldType> type = field.kind();
  if (!type) return false;
  switch (*type) {
    case FieldType::Text:
    case FieldType::Choice:
    case FieldType::Tags:
    case FieldType::Number:
    case FieldType::Price:
    case FieldType::Date:
    case FieldType::Stars:
      return true;
    default:
      return false;
  }
}

// Two passes put the title fields in front while the rest keep their order: year, title, price
// becomes title, year, price. Both passes share one limit.
std::vector<Field> default_columns(std::span<const Field> fields) {
  std::vector<Field> chosen;
  for (const Field& field : fields) {
    if (chosen.size() == kMostDefaultColumns) break;
    if (is_column_type(field) && has_role(field, "title")) chosen.push_back(field);
  }
  for (const Field& field : fields) {
    if (chosen.size() == kMostDefaultColumns) break;
    if (is_column_type(field) && !has_role(field, "title")) chosen.push_back(field);
  }
  return chosen;
}

std::vector<TableColumn> table_columns(std::span<const std::vector<Field>> families,
                                       const std::vector<std::vector<std::string>>& kept, bool single,
                                       const platform_text::KeyedMap<std::string>& role_labels) {
  // A saved choice is final: if none of its lists yields a column the table has none, with no fall
  // back to the defaults.
  if (!kept.empty()) {
    std::vector<TableColumn> columns;
    for (const std::vector<std::string>& ids : kept) {
      if (std::optional<TableColumn> column = kept_column(families, ids, role_labels)) {
        columns.push_back(std::move(*column));
      }
    }
    return columns;
  }
  if (single) {
    std::vector<TableColumn> columns;
    if (families.empty()) return columns;
    for (const Field& field : default_columns(families.front())) {
      columns.push_back(TableColumn{field.label, {field.id}});
    }
    return columns;
  }
  return common_columns(families, role_labels);
}

std::string created_text(std::string_view instant, const zone::Zone& zone) {
  const std::optional<std::int64_t> ms = instant::milliseconds(instant);
  if (!ms) return {};
  // Division cuts towards zero, so a time before 1970 needs the step down: -1 ms gives 0 with
  // remainder -1, which must become second -1.
  std::int64_t seconds = *ms / 1000;
  if (*ms % 1000 < 0) --seconds;
  const std::int64_t local = seconds + zone.offset(seconds);
  std::int64_t days = local / 86400;
  std::int64_t in_day = local % 86400;
  // The same correction for days: a local time of -3600 seconds gives day 0 and -3600, then day -1
  // and 82800, which reads 23:00 on the last day of 1969.
  if (in_day < 0) {
    --days;
    in_day += 86400;
  }
  const instant::Civil date = instant::civil_from_days(days);
  std::string out = instant::day_text(date.year, date.month, date.day);
  out += ' ';
  out += platform_text::padded(in_day / 3600, 2);
  out += ':';
  out += platform_text::padded(in_day % 3600 / 60, 2);
  return out;
}

std::string created_cell(std::string instant) { return created_text(instant, zone::Zone::system()); }

std::string created_cell_text(std::string_view instant) {
  return created_text(instant, zone::Zone::system());
}

std::string created_column() { return std::string(CREATED_COLUMN); }

std::string created_instant_column() { return std::string(CREATED_INSTANT_COLUMN); }

}  // namespace quillex::model::table
