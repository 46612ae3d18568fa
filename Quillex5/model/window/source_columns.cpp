// The card table's columns as a source shows them: which fields each column shows, the column menu's
// choices, the sort's column, the stars of a star column and whether a card's family is named.

#include "Quillex5/model/window/source_columns.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include "Quillex5/model/window/source_rows.hpp"

namespace quillex::app {
// Derives column facts from the window's rows on each call, keeping no state but a constant
// creation column. The fields each column shows, from column_field_ids, feed both the menu's
// choices and the fields a sort is saved under, while the sort's column and direction come from
// the first comparator alone. A star cell's text must be a number from end to end, and is
// truncated and held between 0 and the scale: on a scale of 5, "3.9" fills 3 and "7" fills 5.
std::optional<StarRating> StarRating::of(std::string_view text, std::int64_t scale) {
  if (scale < 1 || text.empty()) return std::nullopt;
  double number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Truncated within the 32-bit range first, as a stored rating is; not a number counts as none filled.
  const double held = std::isnan(number) ? 0 : std::clamp(std::trunc(number), -2147483648.0, 2147483647.0);
  return StarRating{std::clamp(static_cast<std::int64_t>(held), std::int64_t{0}, scale), scale};
}

const std::vector<std::string>& creation_column() {
  static const std::vector<std::string> column{CollectionStore::created_column()};
  return column;
}

// One family showing a field of another type there means no stars for the column; families showing
// nothing there are passed over. With scales of 5 and 10 the answer is 10.
std::optional<std::int64_t> RowColumns::stars(std::int64_t column) const {
  std::optional<std::int64_t> most;
  bool any = false;
  for (const auto& [family, shown] : fields) {
    if (column < 0 || column >= static_cast<std::int64_t>(shown.size()) || !shown[column]) continue;
    const Field& field = *shown[column];
    if (field.type_name != "stars") return std::nullopt;
    any = true;
    most = std::max(most.value_or(field.stars), field.stars);
  }
  return any ? most : std::nullopt;
}

ColumnFields SourceColumns::column_field_ids() const {
  const RowColumns& columns = rows_.row_columns();
  const std::vector<Field>& fields = rows_.source_fields();
  std::int64_t count = static_cast<std::int64_t>(columns.labels.size());
  // The family column has the last label but shows no field, so 4 labels with it give 3 columns.
  if (!columns.family_names.empty()) --count;
  if (count < 1) return {};
  std::map<std::string, std::size_t> rank;
  for (std::size_t i = 0; i < fields.size(); ++i) rank.emplace(fields[i].id, i);
  // An id not among the source's fields ranks with the first one; the stable sort below keeps
  // equal ranks in the order they were gathered.
  const auto rank_of = [&](const std::string& id) {
    const auto found = rank.find(id);
    return found == rank.end() ? std::size_t{0} : found->second;
  };
  ColumnFields out;
  for (std::int64_t c = 0; c < count; ++c) {
    if (columns.created == c) {
      out.push_back(creation_column());
      continue;
    }
    std::vector<std::string> ids;
    for (const auto& [family, shown] : columns.fields)
      if (c < static_cast<std::int64_t>(shown.size()) && shown[c]) ids.push_back(shown[c]->id);
    std::ranges::stable_sort(ids, {}, rank_of);
    out.push_back(std::move(ids));
  }
  return out;
}

std::optional<std::int64_t> SourceColumns::sorted_column() const {
  const std::vector<SortComparator>& order = rows_.sort_order();
  if (order.empty()) return std::nullopt;
  const std::string& compared = order.front().column;
  for (const Column& column : rows_.table_columns())
    if (column.id == compared) return column.index;
  return std::nullopt;
}

std::optional<bool> SourceColumns::sort_ascending() const {
  const std::vector<SortComparator>& order = rows_.sort_order();
  if (order.empty()) return std::nullopt;
  return order.front().forward;
}

std::pair<std::vector<std::string>, bool> SourceColumns::list_sort(std::int64_t column) const {
  const ColumnFields columns = column_field_ids();
  const bool ascending = sort_ascending().value_or(false);
  // A column past the field columns, such as the family column, has no field ids but still gives
  // the direction.
  if (column < 0 || column >= static_cast<std::int64_t>(columns.size())) return {{}, ascending};
  return {columns[column], ascending};
}

std::vector<ColumnChoice> SourceColumns::column_choices() const {
  const std::vector<Field>& fields = rows_.source_fields();
  std::set<std::string> shown_ids;
  for (const auto& column : column_field_ids()) shown_ids.insert(column.begin(), column.end());
  // Choices go by label, not id: when two families each have a "Year" and only one is shown, the
  // menu has a single "Year", marked shown.
  std::set<std::string> shown_labels;
  for (const Field& field : fields)
    if (shown_ids.contains(field.id)) shown_labels.insert(field.label);
  std::vector<ColumnChoice> choices;
  std::set<std::string> taken;
  for (const Field& field : fields) {
    // Skipped before the label is taken, so another field of the same label still gets its choice.
    if (field.type_name == "image" || field.type_name == "gallery") continue;
    if (!taken.insert(field.label).second) continue;
    choices.push_back({field.label, shown_labels.contains(field.label)});
  }
  return choices;
}

bool SourceColumns::shows_family(const std::string& family) const {
  const RowColumns& columns = rows_.row_columns();
  if (rows_.always_shows_family() || columns.several_families) return true;
  if (columns.fields.empty()) return false;
  return !columns.fields.contains(family);
}

}  // namespace quillex::app
