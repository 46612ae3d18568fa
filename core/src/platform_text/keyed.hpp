#pragma once

// Maps and sets keyed by text that keep the order in which keys first arrived and compare
// keys under a key form: `Canonical` (canonical equivalence) or `Bytes` (byte for byte).
//
//   KeyedMap<std::string> titles;                 // key form Canonical
//   titles.insert("\u00e9t\u00e9", "summer");
//   if (const std::string* t = titles.get("e\u0301te\u0301")) ...   // found: the same key
//   for (auto [key, value] : titles) ...          // first-arrival order, taken entries skipped
//
// A key taken out stays out for the map's life: `insert` of it changes nothing, `get` and `take` give
// nothing, and `index_or_insert` stops the core with "an indexed entry". One thread at a time.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/fatal.hpp"
#include "platform_text/normalization.hpp"

namespace quillex::platform_text {

// A key form: `of` gives the form of a key text, the key itself (borrowed) or a new text; two keys are the
// same key when their forms are equal byte for byte.
template <class F>
concept KeyForm = requires(std::string_view key) {
  { F::of(key) } -> std::same_as<FormText>;
};

// The form is the key itself.
struct Bytes {
  static FormText of(std::string_view key) { return FormText::borrowed(key); }
};

// The form is the key's NFC, borrowed whenever the key is already in NFC (the quick check of UAX #15).
struct Canonical {
  static FormText of(std::string_view key) { return canonical_form(key); }
};

namespace detail {

// A seed for the hasher of a new index: random per process, distinct per index.
std::uint64_t fresh_seed();

// A seeded 64-bit hash of the bytes of a text.
std::uint64_t hash_text(std::string_view text, std::uint64_t seed);

// The index of a map or set: an open-addressing table from the hash of a form to the position of its
// slot. The forms themselves are kept by the owner, which answers them by position.
class FormIndex {
 public:
  FormIndex() : seed_(fresh_seed()) {}

  std::uint64_t hash(std::string_view form) const { return hash_text(form, seed_); }

  // The position of the form, when it is indexed. `form_at(position)` gives the form of a position.
  template <class FormAt>
  std::optional<std::uint32_t> find(std::string_view form, std::uint64_t hash, const FormAt& form_at) const {
    if (buckets_.empty()) return std::nullopt;
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    const std::size_t mask = buckets_.size() - 1;
    for (std::size_t i = home(tag);; i = (i + 1) & mask) {
      const std::uint64_t bucket = buckets_[i];
      if (bucket == 0) return std::nullopt;
      if (static_cast<std::uint32_t>(bucket >> 32) == tag) {
        const auto position = static_cast<std::uint32_t>(bucket) - 1;
        if (form_at(position) == form) return position;
      }
    }
  }

  // Indexes a form that `find` did not find, at the given position.
  void insert(std::uint64_t hash, std::size_t position);
  // Brings the home bucket of the hash towards the cache, for a `find` or `insert` of it a little later.
  void prefetch(std::uint64_t hash) const {
    if (!buckets_.empty()) __builtin_prefetch(&buckets_[home(static_cast<std::uint32_t>(hash >> 32))]);
  }
  // Room for this many forms in all without growing again.
  void reserve(std::size_t count);

 private:
  void rehash(unsigned bits);
  std::size_t home(std::uint32_t tag) const {
    return static_cast<std::size_t>((tag * 0x9E3779B97F4A7C15ULL) >> (64 - bits_));
  }

  std::vector<std::uint64_t> buckets_;  // 0: empty; else (tag << 32) | (position + 1)
  unsigned bits_ = 0;
  std::size_t used_ = 0;
  std::uint64_t seed_;
};

}  // namespace detail

// Texts kept in a few large chunks, each text at a fixed place for the arena's life, moves included:
// a map's keys, without an allocation per key.
class TextArena {
 public:
  TextArena() = default;
  TextArena(TextArena&& other) noexcept
      : chunks_(std::move(other.chunks_)),
        free_(std::exchange(other.free_, nullptr)),
        left_(std::exchange(other.left_, 0)),
        chunk_size_(std::exchange(other.chunk_size_, 0)) {}
  TextArena& operator=(TextArena&& other) noexcept {
    if (this != &other) {
      chunks_ = std::move(other.chunks_);
      free_ = std::exchange(other.free_, nullptr);
      left_ = std::exchange(other.left_, 0);
      chunk_size_ = std::exchange(other.chunk_size_, 0);
    }
    return *this;
  }
  TextArena(const TextArena&) = delete;
  TextArena& operator=(const TextArena&) = delete;

  // The other arena's texts, kept here at their places until this arena goes.
  void adopt(TextArena&& other) {
    for (auto& chunk : other.chunks_) chunks_.push_back(std::move(chunk));
    other = TextArena();
  }

  // A copy of the text, kept until the arena goes.
  std::string_view keep(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() > left_) grow(text.size());
    char* at = free_;
    std::memcpy(at, text.data(), text.size());
    free_ += text.size();
    left_ -= text.size();
    return {at, text.size()};
  }

 private:
  void grow(std::size_t at_least);

  std::vector<std::unique_ptr<char[]>> chunks_;
  char* free_ = nullptr;
  std::size_t left_ = 0;
  std::size_t chunk_size_ = 0;
};

template <class V, KeyForm Form = Canonical>
class KeyedMap {
  // Under `Bytes` the form is always the key: a slot keeps no room for it (a line state holds millions).
  // Key and form texts live in the map's arena.
  static constexpr bool form_is_key = std::same_as<Form, Bytes>;
  struct SlotOfKey {
    std::string_view key;    // the key text of the first insertion, unchanged
    std::optional<V> value;  // nothing once taken out
  };
  struct SlotWithForm {
    std::string_view key;
    std::string_view form;  // the form when it differs from the key, else empty
    std::optional<V> value;
  };
  using Slot = std::conditional_t<form_is_key, SlotOfKey, SlotWithForm>;

 public:
  using mapped_type = V;
  using key_form = Form;

  // A present entry, as iteration gives it: `for (auto [key, value] : map)` or `entry.key`.
  struct Entry {
    std::string_view key;
    V& value;
  };
  struct ConstEntry {
    std::string_view key;
    const V& value;
  };

  template <bool kConst>
  class Iterator {
    using SlotPointer = std::conditional_t<kConst, const Slot*, Slot*>;

   public:
    using value_type = std::conditional_t<kConst, ConstEntry, Entry>;
    using reference = value_type;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::input_iterator_tag;

    Iterator() = default;
    Iterator(SlotPointer at, SlotPointer end) : at_(at), end_(end) { skip_taken(); }

    value_type operator*() const { return {at_->key, *at_->value}; }
    Iterator& operator++() {
      ++at_;
      skip_taken();
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

   private:
    void skip_taken() {
      while (at_ != end_ && !at_->value) ++at_;
    }
    SlotPointer at_ = nullptr;
    SlotPointer end_ = nullptr;
  };
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  // An empty map with a freshly seeded hasher.
  KeyedMap() = default;
  KeyedMap(const KeyedMap& other) : index_(other.index_), present_(other.present_), indexed_(other.indexed_) {
    slots_.reserve(other.slots_.size());
    for (const Slot& slot : other.slots_) {
      if constexpr (form_is_key) {
        slots_.push_back(Slot{keys_.keep(slot.key), slot.value});
      } else {
        slots_.push_back(Slot{keys_.keep(slot.key), keys_.keep(slot.form), slot.value});
      }
    }
  }
  KeyedMap(KeyedMap&& other) noexcept
      : slots_(std::move(other.slots_)),
        index_(std::move(other.index_)),
        keys_(std::move(other.keys_)),
        present_(std::exchange(other.present_, 0)),
        indexed_(std::exchange(other.indexed_, 0)) {}
  KeyedMap& operator=(const KeyedMap& other) {
    if (this != &other) *this = KeyedMap(other);
    return *this;
  }
  KeyedMap& operator=(KeyedMap&& other) noexcept {
    if (this != &other) {
      slots_ = std::move(other.slots_);
      index_ = std::move(other.index_);
      keys_ = std::move(other.keys_);
      present_ = std::exchange(other.present_, 0);
      indexed_ = std::exchange(other.indexed_, 0);
    }
    return *this;
  }

  // The number of present entries (taken ones not counted).
  std::size_t size() const {
    settle();
    return present_;
  }
  bool empty() const { return size() == 0; }

  // The value of the key, or nullptr when the key is not indexed or was taken out.
  V* get(std::string_view key) {
    Slot* slot = find_slot(key);
    return slot && slot->value ? &*slot->value : nullptr;
  }
  const V* get(std::string_view key) const { return const_cast<KeyedMap*>(this)->get(key); }

  bool contains(std::string_view key) const { return get(key) != nullptr; }

  // Room for this many entries in all (taken ones counted) without growing again.
  void reserve(std::size_t count) {
    slots_.reserve(count);
    index_.reserve(count);
  }

  // Sets the value of the key. A present key keeps its position and its first key text; a key taken out
  // stays out (the value is dropped); a new key is appended.
  void insert(std::string_view key, V value) {
    settle();
    FormText form = Form::of(key);
    const std::uint64_t hash = index_.hash(form.view());
    if (const auto position = index_.find(form.view(), hash, form_at())) {
      Slot& slot = slots_[*position];
      if (slot.value) *slot.value = std::move(value);
      return;
    }
    index_.insert(hash, slots_.size());
    append_slot(key, std::move(form), std::move(value));
    ++indexed_;
  }

  // As `insert`, for a key that the caller takes to be new, as when many keys come from one source: the
  // entry is appended without a look-up, and the keys appended since the map was last asked are indexed
  // together when it is next asked, walked or changed otherwise, or at `settle`. A key that was there after
  // all then ends as `insert` would have left it, and the map is the same as after `insert` throughout.
  void append(std::string_view key, V value) { append_slot(key, Form::of(key), std::move(value)); }

  // As `append` of each present entry of the other map in its order, the key texts taken over without a
  // copy; the other map is left empty.
  void append_all(KeyedMap&& other) {
    if (slots_.empty() && other.present_ == other.slots_.size()) {
      // Nothing here and nothing taken out there: the other map is this one's whole, its index too.
      *this = std::move(other);
      other = KeyedMap();
      return;
    }
    const std::size_t needed = slots_.size() + other.present_;
    if (needed > slots_.capacity()) slots_.reserve(std::max(needed, 2 * slots_.capacity()));
    for (Slot& slot : other.slots_) {
      if (!slot.value) continue;
      slots_.push_back(std::move(slot));
      ++present_;
    }
    keys_.adopt(std::move(other.keys_));
    other = KeyedMap();
  }

  // Indexes the keys appended since the map was last asked. A map that is handed to another thread is
  // settled first: until then a const call may index them.
  void settle() const {
    if (indexed_ != slots_.size()) index_appended();
  }

  // The value of the key, appended as V{} when the key is new. A key whose value was taken out stops the
  // core ("an indexed entry").
  V& index_or_insert(std::string_view key) {
    settle();
    FormText form = Form::of(key);
    const std::uint64_t hash = index_.hash(form.view());
    if (const auto position = index_.find(form.view(), hash, form_at())) {
      Slot& slot = slots_[*position];
      if (!slot.value) fatal("an indexed entry");
      return *slot.value;
    }
    index_.insert(hash, slots_.size());
    V& value = append_slot(key, std::move(form), V{});
    ++indexed_;
    return value;
  }

  // The key's value taken out, leaving its slot empty for good; nothing when the key is not indexed or
  // was taken out already.
  std::optional<V> take(std::string_view key) {
    Slot* slot = find_slot(key);
    if (!slot || !slot->value) return std::nullopt;
    std::optional<V> out = std::move(slot->value);
    slot->value.reset();
    --present_;
    return out;
  }

  iterator begin() {
    settle();
    return iterator(slots_.data(), slots_.data() + slots_.size());
  }
  iterator end() {
    settle();
    return iterator(slots_.data() + slots_.size(), slots_.data() + slots_.size());
  }
  const_iterator begin() const {
    settle();
    return const_iterator(slots_.data(), slots_.data() + slots_.size());
  }
  const_iterator end() const {
    settle();
    return const_iterator(slots_.data() + slots_.size(), slots_.data() + slots_.size());
  }

 private:
  static std::string_view form_of(const Slot& slot) {
    if constexpr (form_is_key) {
      return slot.key;
    } else {
      return slot.form.empty() ? slot.key : slot.form;
    }
  }

  auto form_at() const {
    return [this](std::uint32_t position) -> std::string_view { return form_of(slots_[position]); };
  }

  Slot* find_slot(std::string_view key) {
    settle();
    const FormText form = Form::of(key);
    const auto position = index_.find(form.view(), index_.hash(form.view()), form_at());
    return position ? &slots_[*position] : nullptr;
  }

  V& append_slot(std::string_view key, FormText&& form, V&& value) {
    const std::string_view kept = keys_.keep(key);
    if constexpr (form_is_key) {
      slots_.push_back(Slot{kept, std::optional<V>(std::move(value))});
    } else {
      const std::string_view own_form = form.view() == key ? std::string_view() : keys_.keep(form.view());
      slots_.push_back(Slot{kept, own_form, std::optional<V>(std::move(value))});
    }
    ++present_;
    return *slots_.back().value;
  }

  // Indexes the appended slots in arrival order, each as `insert` would have: a key met before gives its
  // value to the earlier slot (or drops it, when that was taken out) and its own slot goes. The home
  // buckets of the next few keys are fetched ahead, so that the misses of a large index overlap.
  void index_appended() const {
    constexpr std::size_t kAhead = 16;
    const std::size_t first = indexed_;
    const std::size_t count = slots_.size() - first;
    index_.reserve(slots_.size());
    std::uint64_t ahead[kAhead];
    const auto look_ahead = [&](std::size_t k) {
      const std::uint64_t hash = index_.hash(form_of(slots_[first + k]));
      index_.prefetch(hash);
      ahead[k % kAhead] = hash;
    };
    for (std::size_t k = 0; k < kAhead && k < count; ++k) look_ahead(k);
    std::size_t kept = first;
    for (std::size_t k = 0; k < count; ++k) {
      const std::uint64_t hash = ahead[k % kAhead];
      if (k + kAhead < count) look_ahead(k + kAhead);
      Slot& slot = slots_[first + k];
      if (const auto position = index_.find(form_of(slot), hash, form_at())) {
        Slot& earlier = slots_[*position];
        if (earlier.value) *earlier.value = std::move(*slot.value);
        --present_;
        continue;
      }
      index_.insert(hash, kept);
      if (kept != first + k) slots_[kept] = std::move(slot);
      ++kept;
    }
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(kept), slots_.end());
    indexed_ = kept;
  }

  // Slots past `indexed_` were appended and are not yet in the index: the const calls that index them
  // change no entry that a caller sees.
  mutable std::vector<Slot> slots_;
  mutable detail::FormIndex index_;
  TextArena keys_;
  mutable std::size_t present_ = 0;
  mutable std::size_t indexed_ = 0;
};

template <KeyForm Form = Canonical>
class KeyedSet {
 public:
  using key_form = Form;
  using const_iterator = std::vector<std::string>::const_iterator;

  // An empty set with a freshly seeded hasher.
  KeyedSet() = default;

  // Adds the text unless a member has the same form; whether it was added.
  bool insert(std::string_view text) {
    FormText form = Form::of(text);
    const std::uint64_t hash = index_.hash(form.view());
    if (index_.find(form.view(), hash, form_at())) return false;
    const auto position = static_cast<std::uint32_t>(members_.size());
    index_.insert(hash, position);
    if (form.view() != text) forms_.emplace(position, std::move(form).to_string());
    members_.emplace_back(text);
    return true;
  }

  // Whether a member has the same form.
  bool contains(std::string_view text) const {
    const FormText form = Form::of(text);
    return index_.find(form.view(), index_.hash(form.view()), form_at()).has_value();
  }

  std::size_t size() const { return members_.size(); }
  bool empty() const { return members_.empty(); }

  // The members in first-arrival order, each as first given.
  const std::vector<std::string>& members() const { return members_; }
  const_iterator begin() const { return members_.begin(); }
  const_iterator end() const { return members_.end(); }
  // The members in first-arrival order, taken out: the set is left empty.
  std::vector<std::string> take_members() && {
    std::vector<std::string> members = std::move(members_);
    *this = KeyedSet();
    return members;
  }

 private:
  auto form_at() const {
    return [this](std::uint32_t position) -> std::string_view {
      if (!forms_.empty())
        if (const auto form = forms_.find(position); form != forms_.end()) return form->second;
      return members_[position];
    };
  }

  std::vector<std::string> members_;
  // The form of each member that differs from the member (one not in NFC), by its position: most members
  // are their own form, and a text kept for each would take as much room again as the members.
  std::unordered_map<std::uint32_t, std::string> forms_;
  detail::FormIndex index_;
};

}  // namespace quillex::platform_text
