/*
 * Answers searches, sorts and groupings over a list's rows as positions into rows_, using tables
 * worked out once and then adjusted. A call to shown filters, then sorts, then groups, each step
 * working on the positions left by the one before. Folded texts, sort columns, card numbers and a
 * grouping's entries are made at first use; update and remove then patch them by position, except
 * that remove drops the card numbers for the next grouping to remake. The private helpers take no
 * lock themselves, and mutex_ is not recursive, so after construction they must run with it
 * already held.
 */
#include "model/table/list_rows.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "model/folding.hpp"
#include "model/ordering.hpp"
#include "model/runs.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"

namespace quillex::model::table {

namespace {

// Between the cells of a row's folded text, so that a search never matches across two cells.
constexpr char kCellSeparator = '\x1f';
// Marks a row taken out in the moved_to table of remove; a row that stays has its new position
// there instead.
constexpr std::uint32_t kGone = UINT32_MAX;

// The caller owns both buffers, so that a run over many rows can reuse joined instead of
// allocating it for each row.
void fold_cells(const ListRow& row, std::string& joined, std::string& out) {
  joined.clear();
  for (std::size_t i = 0; i < row.cells.size(); ++i) {
    if (i > 0) joined.push_back(kCellSeparator);
    joined.append(row.cells[i]);
  }
  out.clear();
  folding::fold_into(joined, out);
}

std::string folded_cells(const ListRow& row) {
  std::string joined, out;
  fold_cells(row, joined, out);
  return out;
}

// Whether the needle (two bytes or more) occurs in the text. Candidates are the places where both its
// first and its last byte match, sixteen places at a time, so that a common first letter costs little.
bool holds(std::string_view text, std::string_view needle) {
  const std::size_t n = needle.size();
  if (n > text.size()) return false;
  const char* h = text.data();
  const std::size_t last_start = text.size() - n;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(needle[0]);
  const __m128i last = _mm_set1_epi8(needle[n - 1]);
  // The second load ends at byte i + n + 14, so this bound keeps it inside the text. With 40 bytes
  // of text and a needle of 3, last_start is 37: blocks start at 0 and 16, and the loop below
  // tries 32 to 37 one by one.
  for (; i + 15 <= last_start; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + n - 1));
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
    while (mask != 0) {
      const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
      if (std::memcmp(h + i + bit + 1, needle.data() + 1, n - 2) == 0) return true;
      // Clears the lowest set bit to reach the next candidate: places 3 and 9 give the mask 0x208,
      // then 0x200, then 0.
      mask &= mask - 1;
    }
  }
#endif
  for (; i <= last_start; ++i) {
    if (h[i] == needle[0] && h[i + n - 1] == needle[n - 1] &&
        std::memcmp(h + i + 1, needle.data() + 1, n - 2) == 0) {
      return true;
    }
  }
  return false;
}

// A needle of one byte goes to memchr because n - 2 in holds would wrap round to a huge length. An
// empty needle must not come here; shown handles it beforehand.
bool contains(std::string_view text, std::string_view needle) {
  if (needle.size() == 1) return std::memchr(text.data(), needle[0], text.size()) != nullptr;
  return holds(text, needle);
}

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

ListRows::ListRows(std::vector<ListRow> rows) : rows_(std::move(rows)) { reindex(); }

void ListRows::fold_all() {
  if (folded_made_) return;
  folded_.resize(rows_.size());
  // Each row is folded on its own: a long list shares its rows out among a few threads.
  in_runs(rows_.size(), 16'384, [this](std::size_t first, std::size_t last) {
    std::string joined;
    for (std::size_t p = first; p < last; ++p) fold_cells(rows_[p], joined, folded_[p]);
  });
  folded_made_ = true;
}

// An entry of the index leads through positions_ to a row, whose id is compared with the one
// sought. The rows must therefore still hold, at each stored position, the id it was set for.
std::optional<std::uint32_t> ListRows::IdIndex::find(std::string_view id,
                                                     const std::vector<ListRow>& rows) const {
  const auto entry = index_.find(id, index_.hash(id),
                                 [&](std::uint32_t e) -> std::string_view { return rows[positions_[e]].id; });
  if (!entry) return std::nullopt;
  return positions_[*entry];
}

void ListRows::IdIndex::set(std::string_view id, std::uint32_t position, const std::vector<ListRow>& rows) {
  const std::uint64_t hash = index_.hash(id);
  // An id already held keeps its entry and takes the later position: the ids a, b, a leave
  // positions_ as 2, 1.
  if (const auto entry = index_.find(
          id, hash, [&](std::uint32_t e) -> std::string_view { return rows[positions_[e]].id; })) {
    positions_[*entry] = position;
    return;
  }
  // The entry's number is the size of positions_ before the push, so the insertion comes first.
  index_.insert(hash, positions_.size());
  positions_.push_back(position);
}

void ListRows::reindex() {
  // Starts from nothing, since after a removal the old positions may point at other rows or past
  // the end.
  index_ = {};
  for (std::uint32_t i = 0; i < rows_.size(); ++i) index_.set(rows_[i].id, i, rows_);
}

std::uint32_t ListRows::count() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::uint32_t>(rows_.size());
}

void ListRows::set_grouping(std::string_view key,
                            const std::vector<std::pair<std::string, std::string>>& texts) {
  // Built before the lock is taken, so that other calls wait only while it is stored. Its entry_at
  // stays empty until grouped fills it.
  Grouping made;
  platform_text::KeyedMap<std::uint32_t> class_of_key;
  for (const auto& [card, text] : texts) {
    grouping::Text grouped(text);
    std::uint32_t key_class = 0;
    if (!platform_text::equal(grouped.key, grouping::kNoValue)) {
      std::uint32_t& found = class_of_key.index_or_insert(grouped.key);
      // Zero means a key not met before, as classes starts at 1 and 0 is kept for cards without a
      // value. Keys x, none, y, x get the classes 1, 0, 2, 1.
      if (found == 0) found = made.classes++;
      key_class = found;
    }
    const auto entry = static_cast<std::uint32_t>(made.texts.size());
    made.texts.push_back(std::move(grouped));
    made.key_class.push_back(key_class);
    made.entry_of_card.insert(card, entry);
  }
  std::lock_guard lock(mutex_);
  groupings_.insert_or_assign(std::string(key), std::move(made));
}

std::string ListRows::sort_key(std::uint32_t position, std::uint32_t column) const {
  const std::vector<std::string>& cells = rows_[position].cells;
  // A row with too few cells for the column sorts as if that cell were empty.
  return ordering::key(column < cells.size() ? std::string_view(cells[column]) : std::string_view());
}

void ListRows::SortColumn::retie(std::size_t at) {
  // A place past the end is ignored, so callers may pass the one after the last; the first place
  // is never tied.
  if (at < order.size()) tied[at] = at > 0 && keys[order[at]] == keys[order[at - 1]];
}

void ListRows::place(SortColumn& sort, std::uint32_t position) {
  const auto at = static_cast<std::size_t>(bound(sort.order, sort.keys, position) - sort.order.begin());
  sort.order.insert(sort.order.begin() + static_cast<std::ptrdiff_t>(at), position);
  sort.tied.insert(sort.tied.begin() + static_cast<std::ptrdiff_t>(at), 0);
  sort.retie(at);
  // The row after the new one has a new predecessor, so its mark is worked out again too.
  sort.retie(at + 1);
}

void ListRows::unplace(SortColumn& sort, std::uint32_t position) {
  // The search goes by the key now in keys, so the old key must still be there when a row is taken
  // out.
  const auto found = bound(sort.order, sort.keys, position);
  if (found == sort.order.end() || *found != position) return;
  const auto at = static_cast<std::size_t>(found - sort.order.begin());
  sort.order.erase(found);
  sort.tied.erase(sort.tied.begin() + static_cast<std::ptrdiff_t>(at));
  sort.retie(at);
}

// Makes the column at the first sort by it. The order has to run by key and then position, as
// bound searches it that way. The reference stays valid when other columns are added, since a
// std::map does not move its elements.
ListRows::SortColumn& ListRows::sort_column(std::uint32_t column) {
  if (const auto found = sort_columns_.find(column); found != sort_columns_.end()) return found->second;
  SortColumn sort;
  sort.keys.reserve(rows_.size());
  for (std::uint32_t p = 0; p < rows_.size(); ++p) sort.keys.push_back(sort_key(p, column));
  sort.order = ordering::sorted_positions(sort.keys, true);
  sort.tied.resize(sort.order.size());
  for (std::size_t i = 1; i < sort.order.size(); ++i) sort.retie(i);
  return sort_columns_.emplace(column, std::move(sort)).first->second;
}

// Appends to both lists, so positions must come in turn from 0, and index_ must already know the
// row's id, as the result of find is used unchecked.
void ListRows::identify(std::uint32_t position) {
  std::uint32_t& found = cards_.class_of_id.index_or_insert(rows_[position].id);
  // The map's size already counts the new id, so the first one gets 1 here and 0 in canonical.
  if (found == 0) found = static_cast<std::uint32_t>(cards_.class_of_id.size());
  cards_.canonical.push_back(found - 1);
  cards_.held_at.push_back(*index_.find(rows_[position].id, rows_));
}

// The positions group by group, as grouping::groups then grouping::cards_once order the rows' ids, worked
// out on the numbers of the cards and of the group keys rather than on texts.
std::vector<std::uint32_t> ListRows::grouped(const std::vector<std::uint32_t>& positions,
                                             Grouping& grouping) {
  if (!cards_.made) {
    cards_ = Cards{};
    cards_.made = true;
    for (std::uint32_t p = 0; p < rows_.size(); ++p) identify(p);
  }
  // A size other than the row count means the entries were not made yet; update and remove keep
  // those already made in step.
  if (grouping.entry_at.size() != rows_.size()) {
    grouping.entry_at.resize(rows_.size());
    for (std::uint32_t p = 0; p < rows_.size(); ++p) {
      const std::uint32_t* entry = grouping.entry_of_card.get(rows_[p].id);
      grouping.entry_at[p] = entry ? static_cast<std::int32_t>(*entry) : -1;
    }
  }

  struct Group {
    std::uint32_t key_class;
    std::int32_t opened_by;  // the entry whose text the group shows
    std::vector<std::uint32_t> positions;
  };
  std::vector<Group> groups;
  std::vector<std::int32_t> group_of(grouping.classes, -1);
  for (const std::uint32_t p : positions) {
    const std::int32_t entry = grouping.entry_at[p];
    // A card the grouping does not list joins the cards without a value in class 0.
    const std::uint32_t key_class = entry >= 0 ? grouping.key_class[static_cast<std::size_t>(entry)] : 0;
    std::int32_t& slot = group_of[key_class];
    if (slot < 0) {
      slot = static_cast<std::int32_t>(groups.size());
      groups.push_back(Group{key_class, entry, {}});
    }
    Group& group = groups[static_cast<std::size_t>(slot)];
    // Compares with the last row added only, so neighbouring rows of one card collapse here; the
    // rest are caught by seen below.
    if (!group.positions.empty() && cards_.held_at[group.positions.back()] == cards_.held_at[p]) continue;
    group.positions.push_back(p);
  }

  std::vector<std::size_t> named;
  std::vector<std::string> keys;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    // The group without value is not sorted by text, and its opened_by may be -1, which must not
    // index texts.
    if (groups[g].key_class == 0) continue;
    named.push_back(g);
    keys.push_back(ordering::key(grouping.texts[static_cast<std::size_t>(groups[g].opened_by)].shown));
  }
  std::vector<std::size_t> order;
  for (const std::uint32_t i : ordering::sorted_positions(keys, true)) order.push_back(named[i]);
  if (group_of[0] >= 0) order.push_back(static_cast<std::size_t>(group_of[0]));

  std::vector<std::uint32_t> out;
  out.reserve(positions.size());
  std::vector<bool> seen(cards_.class_of_id.size());
  for (const std::size_t g : order) {
    for (const std::uint32_t p : groups[g].positions) {
      // Canonically equivalent ids count as one card, across groups too. The position given is the
      // one index_ holds: rows a, b, a without values have held_at 2, 1, 2 and come out as 2, 1.
      if (seen[cards_.canonical[p]]) continue;
      seen[cards_.canonical[p]] = true;
      out.push_back(cards_.held_at[p]);
    }
  }
  return out;
}

std::vector<std::uint32_t> ListRows::shown(std::string_view search, std::optional<ListSort> sort,
                                           std::optional<std::string_view> grouping) {
  const std::string needle = folding::fold(platform_text::trim_whitespace(search));
  std::lock_guard lock(mutex_);
  const auto n = static_cast<std::uint32_t>(rows_.size());

  // The rows that match, in list order. A search that holds the cell separator matches nothing, since it
  // could only match across cells.
  std::vector<std::uint32_t> positions;
  // Stays empty when there is no search, which keep reads as every row matching.
  std::vector<bool> matches;
  if (needle.empty()) {
    positions.resize(n);
    std::iota(positions.begin(), positions.end(), 0u);
  } else if (needle.find(kCellSeparator) == std::string::npos) {
    fold_all();
    matches.assign(n, false);
    for (std::uint32_t p = 0; p < n; ++p) {
      if (contains(folded_[p], needle)) {
        positions.push_back(p);
        matches[p] = true;
      }
    }
  }

  // A search holding the separator leaves both lists empty, and keep would then let every row
  // through; the test on positions prevents that.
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
        // Keys b, a, b give the order 1, 0, 2 with only the last place tied: the first block is 0,
        // 2, the next is 1, so the result is 0, 2, 1. The walk back stops at place 0 at the
        // latest, as it is never tied.
        std::size_t begin = end - 1;
        while (column.tied[begin]) --begin;
        for (std::size_t i = begin; i < end; ++i) {
          if (keep(column.order[i])) ordered.push_back(column.order[i]);
        }
        end = begin;
      }
    }
    positions = std::move(ordered);
  }

  if (grouping) {
    // An unknown key leaves the positions as sorted.
    if (const auto found = groupings_.find(*grouping); found != groupings_.end()) {
      positions = grouped(positions, found->second);
    }
  }
  return positions;
}

void ListRows::remove(const std::vector<std::string>& ids) {
  platform_text::KeyedSet<platform_text::Bytes> gone;
  for (const std::string& id : ids) gone.insert(id);
  std::lock_guard lock(mutex_);
  std::vector<std::uint32_t> moved_to(rows_.size(), kGone);
  std::uint32_t kept = 0;
  // Closes the gaps in one pass: taking b out of a, b, c makes moved_to 0, kGone, 1. As kept never
  // exceeds p, no row is overwritten before it is read.
  for (std::uint32_t p = 0; p < rows_.size(); ++p) {
    if (gone.contains(rows_[p].id)) continue;
    if (kept != p) {
      rows_[kept] = std::move(rows_[p]);
      if (folded_made_) folded_[kept] = std::move(folded_[p]);
    }
    moved_to[p] = kept++;
  }
  if (kept == rows_.size()) return;
  rows_.resize(kept);
  if (folded_made_) folded_.resize(kept);
  reindex();
  // Both card numbers and held positions are out of date now; the next grouping makes them again.
  cards_ = Cards{};
  // What is kept by position moves with its rows; sort orders stay sorted since the kept rows keep their
  // relative order.
  for (auto& [key, grouping] : groupings_) {
    // Entries not made yet have nothing to move; moved_to still has the old row count.
    if (grouping.entry_at.size() != moved_to.size()) continue;
    for (std::uint32_t p = 0; p < moved_to.size(); ++p) {
      if (moved_to[p] != kGone) grouping.entry_at[moved_to[p]] = grouping.entry_at[p];
    }
    grouping.entry_at.resize(kept);
  }
  for (auto& [column, sort] : sort_columns_) {
    for (std::uint32_t p = 0; p < moved_to.size(); ++p) {
      if (moved_to[p] != kGone && moved_to[p] != p) sort.keys[moved_to[p]] = std::move(sort.keys[p]);
    }
    sort.keys.resize(kept);
    std::erase_if(sort.order, [&](std::uint32_t& p) {
      p = moved_to[p];
      return p == kGone;
    });
    sort.tied.resize(kept);
    // A removal changes who precedes whom: when the first of two equal keys goes, the second must
    // lose its mark.
    for (std::size_t i = 0; i < kept; ++i) sort.retie(i);
  }
}

void ListRows::update(ListRow row) {
  std::lock_guard lock(mutex_);
  const auto held = index_.find(row.id, rows_);
  const auto position = held ? *held : static_cast<std::uint32_t>(rows_.size());
  if (held) {
    // Folded before the row is moved from, as its cells are gone afterwards.
    if (folded_made_) folded_[position] = folded_cells(row);
    rows_[position] = std::move(row);
  } else {
    if (folded_made_) folded_.push_back(folded_cells(row));
    rows_.push_back(std::move(row));
    // The index reads ids from rows_, so the row is appended first.
    index_.set(rows_.back().id, position, rows_);
    // A new card: its id is new byte for byte, so the other rows keep who they are.
    if (cards_.made) identify(position);
    for (auto& [key, grouping] : groupings_) {
      if (grouping.entry_at.size() != position) continue;
      const std::uint32_t* entry = grouping.entry_of_card.get(rows_[position].id);
      grouping.entry_at.push_back(entry ? static_cast<std::int32_t>(*entry) : -1);
    }
  }
  for (auto& [column, sort] : sort_columns_) {
    std::string key = sort_key(position, column);
    if (held) {
      if (sort.keys[position] == key) continue;
      // The order matters: unplace needs the old key, place the new one.
      unplace(sort, position);
      sort.keys[position] = std::move(key);
    } else {
      sort.keys.push_back(std::move(key));
    }
    place(sort, position);
  }
}

}  // namespace quillex::model::table
