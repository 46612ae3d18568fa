#pragma once

// The search keys of a window's rows, held beside the rows' storage: the key of the row at position p of the
// storage is at p, so that a search scans the keys in order and looks no card up. A key is the row's cells
// joined with a unit separator, folded, so that no typed text runs from one cell into the next. Copies share
// the keys; a change makes them the list's own first.
//
//   SearchKeys keys = SearchKeys::of(rows);               // folded off the main thread
//   if (keys.covers(rows) && keys[rows.position(i)].contains(typed)) ...

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Quillex5/model/window/row_list.hpp"
#include "QuillexCore/values/model_values.hpp"
#include "model/runs.hpp"

namespace quillex::app {

class SearchKeys {
 public:
  using SearchText = core_services::SearchText;

  SearchKeys() = default;
  // The key of every row of the list's storage (of a long list, on a few threads). Once `stopped` says so,
  // looked at every few thousand rows, the keys are left unmade and none come back: keys that nothing will
  // use (a collection closed, rows read again) are not folded to the end.
  static SearchKeys of(const RowList& rows, const std::function<bool()>& stopped = nullptr) {
    SearchKeys made;
    made.rows_ = rows.storage();
    made.keys_ = std::make_shared<std::vector<SearchText>>();
    if (!made.rows_) return made;
    const RowList::Rows& stored = *made.rows_;
    std::vector<SearchText>& keys = *made.keys_;
    keys.resize(stored.size(), SearchText(""));
    std::atomic<bool> left = false;
    quillex::model::in_runs(stored.size(), 16'384, [&](std::size_t first, std::size_t last) {
      for (std::size_t i = first; i < last; ++i) {
        if ((i - first) % 4'096 == 0 && stopped && (left || stopped())) {
          left = true;
          return;
        }
        keys[i] = key_of(stored[i].cells);
      }
    });
    if (left) {
      // Stopped as the next reading starts: the keys made so far are freed where they do not slow it.
      if (keys.size() >= RowList::freed_apart) release_when_idle([dropped = std::move(made.keys_)] {});
      return SearchKeys();
    }
    return made;
  }
  // The key of one row's cells.
  static SearchText key_of(const std::vector<std::string>& cells) {
    std::string joined;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (c > 0) joined.push_back('\x1f');
      joined += cells[c];
    }
    return SearchText(joined);
  }

  // Whether these are the keys of the list's storage.
  bool covers(const RowList& rows) const { return rows_ == rows.storage(); }
  std::size_t size() const { return keys_ ? keys_->size() : 0; }
  // The key of the row at that position of the storage.
  const SearchText& operator[](std::size_t position) const { return (*keys_)[position]; }
  // The key of a card's row, its last one when it has several, found by walking the rows; throws
  // std::out_of_range for a card that has none.
  const SearchText& at(std::string_view card) const {
    if (rows_ && keys_)
      for (std::size_t i = rows_->size(); i-- > 0;)
        if ((*rows_)[i].id == card) return (*keys_)[i];
    throw std::out_of_range("no search key for this card");
  }

  // Follows the rows into their edited storage, in which rows were changed, added or removed in place:
  // `change_keys` makes the same change to the keys, which it receives as these keys' own.
  template <class ChangeKeys>
  void follow(const RowList& rows, ChangeKeys&& change_keys) {
    if (!keys_ || keys_.use_count() > 1)
      keys_ = std::make_shared<std::vector<SearchText>>(keys_ ? *keys_ : std::vector<SearchText>{});
    change_keys(*keys_);
    rows_ = rows.storage();
  }

 private:
  std::shared_ptr<const RowList::Rows> rows_;
  std::shared_ptr<std::vector<SearchText>> keys_;
};

}  // namespace quillex::app
