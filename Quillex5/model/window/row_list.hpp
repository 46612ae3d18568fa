#pragma once

// A window's rows held once and shared: the rows as read and the rows shown use the same storage, the rows
// shown as an order of positions in it, so that searching and sorting move positions, never rows. A list
// reads like a vector of rows; the storage is never changed while it is shared (`edit` copies it first).
//
//   RowList all(std::move(read));                            // the rows as read
//   RowList shown(all.storage(), {2, 0});                    // the third row, then the first
//   all.edit([](std::vector<CardRow>& rows) { rows.pop_back(); });  // `shown` still sees the old rows

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "QuillexCore/store/collection_store.hpp"

namespace quillex::app {

class RowList {
 public:
  using Row = core_services::CardRow;
  using Rows = std::vector<Row>;
  using Order = std::vector<std::uint32_t>;

  class const_iterator {
   public:
    using iterator_concept = std::random_access_iterator_tag;
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Row;
    using difference_type = std::ptrdiff_t;
    using pointer = const Row*;
    using reference = const Row&;

    const_iterator() = default;
    const_iterator(const RowList* list, std::size_t at) : list_(list), at_(at) {}

    reference operator*() const { return (*list_)[at_]; }
    pointer operator->() const { return &(*list_)[at_]; }
    reference operator[](difference_type n) const { return (*list_)[at_ + n]; }
    const_iterator& operator++() { return ++at_, *this; }
    const_iterator operator++(int) { return {list_, at_++}; }
    const_iterator& operator--() { return --at_, *this; }
    const_iterator operator--(int) { return {list_, at_--}; }
    const_iterator& operator+=(difference_type n) { return at_ += n, *this; }
    const_iterator& operator-=(difference_type n) { return at_ -= n, *this; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.at_ <=> b.at_; }

   private:
    const RowList* list_ = nullptr;
    std::size_t at_ = 0;
  };
  using iterator = const_iterator;
  using value_type = Row;
  using size_type = std::size_t;

  // Lists of at least this many rows, once no list holds them, are kept for the next long list read to fill
  // in place (quillex/bridge/kept_rows.hpp), and freed on the idle thread (`release_when_idle`) if none
  // does; fewer are freed where they are dropped, in a few milliseconds at most.
  static constexpr std::size_t freed_apart = 16'384;

  RowList() = default;
  // The rows in their own order; a plain vector converts, so callers may hand rows as they are.
  RowList(Rows rows) : storage_(held(std::move(rows))) {}
  // The rows of `storage` at the positions of `order`, in that order; every position lies in the storage.
  RowList(std::shared_ptr<const Rows> storage, Order order)
      : storage_(std::const_pointer_cast<Rows>(std::move(storage))),
        order_(std::make_shared<const Order>(std::move(order))) {}

  std::size_t size() const { return order_ ? order_->size() : storage_ ? storage_->size() : 0; }
  bool empty() const { return size() == 0; }
  const Row& operator[](std::size_t i) const { return (*storage_)[order_ ? (*order_)[i] : i]; }
  const Row& front() const { return (*this)[0]; }
  const Row& back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  // The storage the rows are taken from (none for an empty list made by default), and the position of
  // each row in it.
  std::shared_ptr<const Rows> storage() const { return storage_; }
  std::uint32_t position(std::size_t i) const {
    return order_ ? (*order_)[i] : static_cast<std::uint32_t>(i);
  }

  // The rows at these indexes of the list, in this order, over the same storage: nothing is copied.
  RowList picked(const Order& indexes) const {
    Order positions;
    positions.reserve(indexes.size());
    for (const std::uint32_t i : indexes) positions.push_back(position(i));
    return RowList(storage_, std::move(positions));
  }

  // The rows at the same positions of another storage, one made from this list's storage by changing rows
  // in place, so that every position still holds the same card.
  RowList over(std::shared_ptr<const Rows> storage) const {
    Order positions(size());
    for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = position(i);
    return RowList(std::move(storage), std::move(positions));
  }

  // Whether both lists are the same rows of the same storage in the same order, known without reading a row:
  // a list and its copies.
  bool same_list(const RowList& other) const { return storage_ == other.storage_ && order_ == other.order_; }

  // The rows as a vector of their own.
  Rows copied() const { return Rows(begin(), end()); }

  // Changes the rows in their own order; a storage shared with another list is copied first, so no other
  // list sees the change. Main thread only.
  template <class Change>
  void edit(Change&& change) {
    if (!storage_ || order_ || storage_.use_count() > 1) {
      storage_ = held(copied());
      order_.reset();
    }
    change(*storage_);
  }

  // Equal rows in the same order. Lists over one storage in one order are equal without reading a row.
  friend bool operator==(const RowList& a, const RowList& b) {
    if (a.size() != b.size()) return false;
    if (a.storage_ == b.storage_ && (a.order_ == b.order_ || a.same_order(b))) return true;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!(a[i] == b[i])) return false;
    return true;
  }
  friend bool operator==(const RowList& a, const Rows& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  // The storage of these rows. A collection read again drops the rows read before as the new reading starts:
  // freed there, 300,000 rows would take a processor from it, and the new rows would take fresh memory.
  static std::shared_ptr<Rows> held(Rows rows);

  bool same_order(const RowList& other) const {
    for (std::size_t i = 0; i < size(); ++i)
      if (position(i) != other.position(i)) return false;
    return true;
  }

  // Mutable only through `edit`, and only while this list alone holds it.
  std::shared_ptr<Rows> storage_;
  std::shared_ptr<const Order> order_;
};

// Runs `release`, which frees what it holds, on a thread of its own that the system runs only when a
// processor would otherwise stay idle, one release after another in the order given; what is still waiting
// when the program ends is not run.
void release_when_idle(std::function<void()> release);

}  // namespace quillex::app
