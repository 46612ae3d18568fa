#include "model/table/list_rows.hpp"

#include <algorithm>
#include <numeric>

#include "model/folding.hpp"
#include "model/ordering.hpp"
#include "platform_text/case_and_search.hpp"

namespace quillex::model::table {

namespace {

// Between the cells of a row's folded text, so that a search never matches across two cells.
constexpr char kCellSeparator = '\x1f';

std::string folded_cells(const ListRow& row) {
  std::string joined;
  for (std::size_t i = 0; i < row.cells.size(); ++i) {
    if (i > 0) joined.push_back(kCellSeparator);
    joined.append(row.cells[i]);
  }
  return folding::fold(joined);
}

}  // namespace

ListRows::ListRows(std::vector<ListRow> rows) : rows_(std::move(rows)) {
  folded_.reserve(rows_.size());
  for (const ListRow& row : rows_) folded_.push_back(folded_cells(row));
  reindex();
}

void ListRows::reindex() {
  index_ = {};
  for (std::uint32_t i = 0; i < rows_.size(); ++i) index_.insert(rows_[i].id, i);
}

std::uint32_t ListRows::count() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::uint32_t>(rows_.size());
}

void ListRows::set_grouping(std::string_view key,
                            const std::vector<std::pair<std::string, std::string>>& texts) {
  grouping::CardTexts by_card;
  for (const auto& [card, text] : texts) by_card.insert(card, {grouping::Text(text)});
  std::lock_guard lock(mutex_);
  groupings_.insert_or_assign(std::string(key), std::move(by_card));
}

std::string ListRows::sort_key(std::uint32_t position, std::uint32_t column) const {
  const std::vector<std::string>& cells = rows_[position].cells;
  return ordering::key(column < cells.size() ? std::string_view(cells[column]) : std::string_view());
}

namespace {

// Where (key, position) belongs in an order sorted by key, then position.
std::vector<std::uint32_t>::iterator bound(std::vector<std::uint32_t>& order,
                                           const std::vector<std::string>& keys, std::uint32_t position) {
  const std::string& key = keys[position];
  return std::lower_bound(order.begin(), order.end(), position, [&](std::uint32_t p, std::uint32_t) {
    const int c = keys[p].compare(key);
    return c < 0 || (c == 0 && p < position);
  });
}

}  // namespace

void ListRows::place(SortColumn& sort, std::uint32_t position) {
  sort.order.insert(bound(sort.order, sort.keys, position), position);
}

void ListRows::unplace(SortColumn& sort, std::uint32_t position) {
  const auto at = bound(sort.order, sort.keys, position);
  if (at != sort.order.end() && *at == position) sort.order.erase(at);
}

ListRows::SortColumn& ListRows::sort_column(std::uint32_t column) {
  if (const auto found = sort_columns_.find(column); found != sort_columns_.end()) return found->second;
  SortColumn sort;
  sort.keys.reserve(rows_.size());
  for (std::uint32_t p = 0; p < rows_.size(); ++p) sort.keys.push_back(sort_key(p, column));
  sort.order = ordering::sorted_positions(sort.keys, true);
  return sort_columns_.emplace(column, std::move(sort)).first->second;
}

std::vector<std::uint32_t> ListRows::shown(std::string_view search, std::optional<ListSort> sort,
                                           std::optional<std::string_view> grouping) {
  const std::string needle = folding::fold(platform_text::trim_whitespace(search));
  std::lock_guard lock(mutex_);
  const auto n = static_cast<std::uint32_t>(rows_.size());

  // The rows that match, in list order. A search that holds the cell separator matches nothing, since it
  // could only match across cells.
  std::vector<std::uint32_t> positions;
  std::vector<bool> matches;
  if (needle.empty()) {
    positions.resize(n);
    std::iota(positions.begin(), positions.end(), 0u);
  } else if (needle.find(kCellSeparator) == std::string::npos) {
    matches.assign(n, false);
    for (std::uint32_t p = 0; p < n; ++p) {
      if (folded_[p].find(needle) != std::string::npos) {
        positions.push_back(p);
        matches[p] = true;
      }
    }
  }

  if (sort && !positions.empty()) {
    const SortColumn& column = sort_column(sort->column);
    const auto keep = [&](std::uint32_t p) { return matches.empty() || matches[p]; };
    std::vector<std::uint32_t> ordered;
    ordered.reserve(positions.size());
    if (sort->ascending) {
      for (const std::uint32_t p : column.order) {
        if (keep(p)) ordered.push_back(p);
      }
    } else {
      // Blocks of equal keys from the greatest down, each block in list order.
      for (std::size_t end = column.order.size(); end > 0;) {
        const std::string& key = column.keys[column.order[end - 1]];
        std::size_t begin = end - 1;
        while (begin > 0 && column.keys[column.order[begin - 1]] == key) --begin;
        for (std::size_t i = begin; i < end; ++i) {
          if (keep(column.order[i])) ordered.push_back(column.order[i]);
        }
        end = begin;
      }
    }
    positions = std::move(ordered);
  }

  if (grouping) {
    const auto found = groupings_.find(*grouping);
    if (found != groupings_.end()) {
      std::vector<std::string> cards;
      cards.reserve(positions.size());
      for (const std::uint32_t p : positions) cards.push_back(rows_[p].id);
      std::vector<std::string> once =
          grouping::cards_once(grouping::groups(cards, found->second, grouping::CardSamples(), ""));
      positions.clear();
      for (const std::string& card : once) positions.push_back(*index_.get(card));
    }
  }
  return positions;
}

void ListRows::remove(const std::vector<std::string>& ids) {
  platform_text::KeyedSet<platform_text::Bytes> gone;
  for (const std::string& id : ids) gone.insert(id);
  std::lock_guard lock(mutex_);
  std::vector<std::uint32_t> moved_to(rows_.size(), UINT32_MAX);
  std::uint32_t kept = 0;
  for (std::uint32_t p = 0; p < rows_.size(); ++p) {
    if (gone.contains(rows_[p].id)) continue;
    if (kept != p) {
      rows_[kept] = std::move(rows_[p]);
      folded_[kept] = std::move(folded_[p]);
    }
    moved_to[p] = kept++;
  }
  if (kept == rows_.size()) return;
  rows_.resize(kept);
  folded_.resize(kept);
  reindex();
  // Sort keys move with their rows; the order stays sorted since kept rows keep their relative order.
  for (auto& [column, sort] : sort_columns_) {
    std::vector<std::string> keys(kept);
    for (std::uint32_t p = 0; p < moved_to.size(); ++p) {
      if (moved_to[p] != UINT32_MAX) keys[moved_to[p]] = std::move(sort.keys[p]);
    }
    std::vector<std::uint32_t> order;
    order.reserve(kept);
    for (const std::uint32_t p : sort.order) {
      if (moved_to[p] != UINT32_MAX) order.push_back(moved_to[p]);
    }
    sort.keys = std::move(keys);
    sort.order = std::move(order);
  }
}

void ListRows::update(ListRow row) {
  std::string folded = folded_cells(row);
  std::lock_guard lock(mutex_);
  const std::uint32_t* held = index_.get(row.id);
  const auto position = held ? *held : static_cast<std::uint32_t>(rows_.size());
  if (held) {
    rows_[position] = std::move(row);
    folded_[position] = std::move(folded);
  } else {
    index_.insert(row.id, position);
    rows_.push_back(std::move(row));
    folded_.push_back(std::move(folded));
  }
  for (auto& [column, sort] : sort_columns_) {
    std::string key = sort_key(position, column);
    if (held) {
      if (sort.keys[position] == key) continue;
      unplace(sort, position);
      sort.keys[position] = std::move(key);
    } else {
      sort.keys.push_back(std::move(key));
    }
    place(sort, position);
  }
}

}  // namespace quillex::model::table
