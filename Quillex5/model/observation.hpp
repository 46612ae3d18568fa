#pragma once

// How views follow the window models.
//
// A part of a window model (the open collection, the rows shown, the chosen cards, the writing …) keeps its
// state private and tells its views through one `Notices` list: once per operation, at its end, with the set
// of what changed. An operation that makes several changes, or spans several parts, holds their notices
// while it works (`NoticeHold`), so that no view sees half of it (new fields beside old rows) and each view
// of a part is told once, when every part it may read holds the new state.
//
//   enum class RowsChange { Columns, Shown };
//   Notices<RowsChange> notices;
//   auto token = notices.observe([](Changes<RowsChange> changed) {
//     if (changed.has(RowsChange::Shown)) redraw();
//   });
//   {
//     const NoticeHold held(notices);
//     notices.note(RowsChange::Columns);
//     notices.note(RowsChange::Shown);
//   }  // told once: {Columns, Shown}
//
// A value observed alone, outside the window's parts (the library's list of collections, the registry of
// typed text), stays an `Observed<T>`: assigning a value equal to the one held stores it and tells nobody.
//
// A subscription lasts as long as the token it returned is kept. Main thread only.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace quillex::app {

template <class... Told>
class Subscribers {
 public:
  using Token = std::shared_ptr<void>;

  // Calls `notice` at each notification until the returned token is dropped.
  [[nodiscard]] Token observe(std::function<void(Told...)> notice) {
    auto held = std::make_shared<std::function<void(Told...)>>(std::move(notice));
    notices_.push_back(held);
    return held;
  }

  // Tells every living subscriber, in the order they subscribed. A subscriber may subscribe or drop tokens
  // while being told; those changes count from the next notification.
  void notify(const Told&... told) {
    std::erase_if(notices_, [](const auto& weak) { return weak.expired(); });
    const auto living = notices_;
    for (const auto& weak : living)
      if (const auto notice = weak.lock()) (*notice)(told...);
  }

 private:
  std::vector<std::weak_ptr<std::function<void(Told...)>>> notices_;
};

using Observers = Subscribers<>;

// A set of kinds of change (an enum class of at most 64 kinds), as one notice carries them.
template <class Kind>
class Changes {
 public:
  constexpr Changes() = default;
  constexpr Changes(Kind kind) : bits_(bit(kind)) {}
  constexpr Changes(std::initializer_list<Kind> kinds) {
    for (const Kind kind : kinds) bits_ |= bit(kind);
  }

  constexpr bool has(Kind kind) const { return (bits_ & bit(kind)) != 0; }
  constexpr bool any(Changes other) const { return (bits_ & other.bits_) != 0; }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr Changes& operator|=(Changes other) {
    bits_ |= other.bits_;
    return *this;
  }
  friend constexpr Changes operator|(Changes a, Changes b) { return a |= b; }
  constexpr bool operator==(const Changes&) const = default;

 private:
  static constexpr std::uint64_t bit(Kind kind) { return std::uint64_t{1} << static_cast<unsigned>(kind); }
  std::uint64_t bits_ = 0;
};

// What holding needs of a notice list, whatever its kinds of change.
class NoticeBatch {
 public:
  virtual ~NoticeBatch() = default;

 protected:
  friend class NoticeHold;
  // Tells what was noted while held.
  virtual void release() = 0;
  int held_ = 0;
};

// Holds a notice list while it lives: what is noted meanwhile is told once, when the outermost hold goes.
class NoticeHold {
 public:
  explicit NoticeHold(NoticeBatch& batch) : batch_(&batch) { ++batch_->held_; }
  NoticeHold(NoticeHold&& other) noexcept : batch_(std::exchange(other.batch_, nullptr)) {}
  NoticeHold(const NoticeHold&) = delete;
  NoticeHold& operator=(const NoticeHold&) = delete;
  NoticeHold& operator=(NoticeHold&&) = delete;
  ~NoticeHold() {
    if (batch_ && --batch_->held_ == 0) batch_->release();
  }

 private:
  NoticeBatch* batch_;
};

// One part's notice list: its views subscribe with a callback taking what changed.
template <class Kind>
class Notices final : public NoticeBatch {
 public:
  [[nodiscard]] Observers::Token observe(std::function<void(Changes<Kind>)> notice) const {
    return subscribers_.observe(std::move(notice));
  }

  // Notes a change: told at once, or at the end of the outermost hold. An empty set tells nothing.
  void note(Changes<Kind> changed) {
    pending_ |= changed;
    if (held_ == 0) release();
  }

 private:
  void release() override {
    if (pending_.empty()) return;
    subscribers_.notify(std::exchange(pending_, Changes<Kind>{}));
  }

  Changes<Kind> pending_;
  mutable Subscribers<Changes<Kind>> subscribers_;
};

// An object whose views follow its one notice list of `Kind` changes, and whose notices an operation spanning
// it and other objects holds: a part of the account, of a window (`NoticedPart`) or of a sheet's state.
template <class Kind>
class Noticed {
 public:
  [[nodiscard]] Observers::Token observe(std::function<void(Changes<Kind>)> notice) const {
    return notices_.observe(std::move(notice));
  }
  [[nodiscard]] NoticeHold hold() { return NoticeHold(notices_); }

 protected:
  ~Noticed() = default;
  Notices<Kind> notices_;
};

// Stores `value` in `held`; answers whether it differed, so that an operation notes only what changed.
template <class T>
bool replace_value(T& held, std::type_identity_t<T> value) {
  const bool differs = !(held == value);
  held = std::move(value);
  return differs;
}

template <class T>
class Observed {
 public:
  Observed() = default;
  explicit Observed(T value) : value_(std::move(value)) {}

  const T& get() const { return value_; }
  const T& operator()() const { return value_; }

  // Stores `value`; tells the observers only when it differs from the value held. Answers whether it did.
  bool set(T value) {
    const bool differs = replace_value(value_, std::move(value));
    if (differs) observers_.notify();
    return differs;
  }

  // One in-place change of the value held (an entry added or removed), told as one change.
  template <class Change>
  void change(Change&& change) {
    change(value_);
    observers_.notify();
  }

  // Subscribing changes no value: views subscribe through the read-only access a model gives them.
  [[nodiscard]] Observers::Token observe(std::function<void()> notice) const {
    return observers_.observe(std::move(notice));
  }

 private:
  T value_{};
  mutable Observers observers_;
};

}  // namespace quillex::app
