#pragma once

// The rows of one open list, answering which rows to show, in which order, for a search text, a sort
// column and a grouping. The application builds it from the rows it read, then keeps it in step one row
// at a time (`update`, `remove`); every answer is a list of positions into the rows as they stand.
//
//   ListRows rows(read_rows);
//   rows.set_grouping("genre", genre_by_card);
//   auto order = rows.shown("  \u00e9t\u00e9 ", ListSort{2, false}, "genre");
//
// The rows' cells are folded at the first search, not before the list is shown, and then kept in step
// with the rows, as the sort keys of a column are from the first sort by it. One lock guards everything: any
// thread may call.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/grouping.hpp"
#include "platform_text/keyed.hpp"

namespace quillex::model::table {

// A row of the table: its card and the texts of its columns, as the list shows them.
struct ListRow {
  std::string id;
  std::vector<std::string> cells;
};

// The column the rows are sorted by, and its direction.
struct ListSort {
  std::uint32_t column = 0;
  bool ascending = true;
};

class ListRows {
 public:
  // The rows in the order the list reads them.
  explicit ListRows(std::vector<ListRow> rows);
  ListRows(const ListRows&) = delete;
  ListRows& operator=(const ListRows&) = delete;

  std::uint32_t count() const;

  // The texts of a grouping under its key, by card id: what each card holds in the grouping field, as
  // the list shows it. Replaces a grouping set under the same key.
  void set_grouping(std::string_view key, const std::vector<std::pair<std::string, std::string>>& texts);

  // The positions of the rows to show, in order: those whose cells hold the trimmed, folded search (within
  // one cell), sorted stably by the column's sort keys, then grouped by the grouping set under that key
  // (groups in the order of their shown texts, cards without a value last, each card once).
  std::vector<std::uint32_t> shown(std::string_view search, std::optional<ListSort> sort,
                                   std::optional<std::string_view> grouping);

  // Takes out the rows of these cards (ids compared byte for byte); the others keep their order.
  void remove(const std::vector<std::string>& ids);

  // Replaces the row of the card in place, or appends it when the card is not held.
  void update(ListRow row);

 private:
  // The sort keys of one column, one per row, the positions ordered by (key, position), and for each place
  // of that order whether its key equals the key before it.
  struct SortColumn {
    std::vector<std::string> keys;
    std::vector<std::uint32_t> order;
    std::vector<std::uint8_t> tied;

    void retie(std::size_t at);
  };

  // A grouping's texts, one per card, each with the number of its group key (0: the group without value).
  struct Grouping {
    platform_text::KeyedMap<std::uint32_t> entry_of_card;  // card id to entry
    std::vector<grouping::Text> texts;                     // by entry
    std::vector<std::uint32_t> key_class;                  // by entry
    std::uint32_t classes = 1;
    std::vector<std::int32_t> entry_at;  // by position, -1 for none; made at the first use
  };

  // Who each row's card is: the number of its id under canonical equivalence, and the position that
  // `index_` gives for its id (rows with equal ids share it). Made at the first grouping.
  struct Cards {
    bool made = false;
    platform_text::KeyedMap<std::uint32_t> class_of_id;
    std::vector<std::uint32_t> canonical;
    std::vector<std::uint32_t> held_at;
  };

  // Card ids (byte for byte) to the position of the last row of each: the ids are read from the rows
  // themselves rather than copied into the index.
  class IdIndex {
   public:
    std::optional<std::uint32_t> find(std::string_view id, const std::vector<ListRow>& rows) const;
    void set(std::string_view id, std::uint32_t position, const std::vector<ListRow>& rows);

   private:
    platform_text::detail::FormIndex index_;
    std::vector<std::uint32_t> positions_;  // by entry of the index
  };

  SortColumn& sort_column(std::uint32_t column);
  std::string sort_key(std::uint32_t position, std::uint32_t column) const;
  void place(SortColumn& sort, std::uint32_t position);
  void unplace(SortColumn& sort, std::uint32_t position);
  void reindex();
  // Folds every row's cells for searching, once.
  void fold_all();
  std::vector<std::uint32_t> grouped(const std::vector<std::uint32_t>& positions, Grouping& grouping);
  void identify(std::uint32_t position);

  mutable std::mutex mutex_;
  std::vector<ListRow> rows_;
  std::vector<std::string> folded_;  // by position, once `folded_made_`
  bool folded_made_ = false;
  IdIndex index_;
  std::map<std::string, Grouping, std::less<>> groupings_;
  std::map<std::uint32_t, SortColumn> sort_columns_;
  Cards cards_;
};

}  // namespace quillex::model::table
