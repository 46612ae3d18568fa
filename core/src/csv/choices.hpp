#pragma once

// A choice column's choices, held compactly: a file that brings a new choice on every row holds about its
// bytes of them, not a std::string (32 bytes) and an allocation each.
//
//   ChoiceSet met;
//   met.insert("Roman");                      // false for a choice of the same canonical form
//   ChoiceList kept = std::move(met).list();  // once every line is read
//   for (std::string_view choice : kept) use(choice);

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform_text/keyed.hpp"

namespace quillex::csv::import {

// The choices in their order, their texts one after another in one buffer, each after its length.
class ChoiceList {
 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    const_iterator() = default;
    std::string_view operator*() const;
    const_iterator& operator++();
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator& other) const { return at_ == other.at_; }

   private:
    friend class ChoiceList;
    const_iterator(const std::string* bytes, std::size_t at) : bytes_(bytes), at_(at) {}
    // The length of the choice at `at_`, and where its text begins.
    std::pair<std::size_t, std::size_t> entry() const;

    const std::string* bytes_ = nullptr;
    std::size_t at_ = 0;
  };

  ChoiceList() = default;
  ChoiceList(std::initializer_list<std::string_view> choices) {
    for (std::string_view choice : choices) push_back(choice);
  }

  // Appended as it is, without a test against the others.
  void push_back(std::string_view choice);
  // Room for this many more bytes of choices.
  void reserve(std::size_t bytes) { bytes_.reserve(bytes_.size() + bytes); }

  const_iterator begin() const { return {&bytes_, 0}; }
  const_iterator end() const { return {&bytes_, bytes_.size()}; }
  bool empty() const { return bytes_.empty(); }
  std::size_t size() const { return static_cast<std::size_t>(std::distance(begin(), end())); }
  std::vector<std::string> texts() const { return {begin(), end()}; }
  // The buffer given back, the list left empty (a cleared string keeps its room).
  void let_go() { std::string().swap(bytes_); }

  bool operator==(const ChoiceList&) const = default;

 private:
  std::string bytes_;
};

// The choices met so far, each once by its canonical form (its NFC), in their first-arrival order, found
// again without a walk over them all.
class ChoiceSet {
 public:
  // Adds the choice unless one has the same form; whether it was added.
  bool insert(std::string_view choice);
  // Whether a choice has the same form.
  bool contains(std::string_view choice) const;
  std::size_t size() const { return ends_.size(); }

  // The choices as first given, taken out: the set is left empty.
  ChoiceList list() &&;

 private:
  std::string_view at(std::uint32_t position) const;
  auto form_at() const {
    return [this](std::uint32_t position) -> std::string_view {
      if (!forms_.empty())
        if (const auto form = forms_.find(position); form != forms_.end()) return form->second;
      return at(position);
    };
  }

  std::string texts_;
  // Where each choice ends in `texts_`: the texts of one file, which is far below 4 GiB.
  std::vector<std::uint32_t> ends_;
  // The form of a choice not in NFC, by its position: most choices are their own form.
  std::unordered_map<std::uint32_t, std::string> forms_;
  platform_text::detail::FormIndex index_;
};

}  // namespace quillex::csv::import
