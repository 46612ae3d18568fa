#pragma once

// How views follow a window model: a model holds its state in `Observed` values and views subscribe to them.
// Assigning a value equal to the one held stores it and tells nobody. A subscription lasts as long as the
// token it returned is kept. Main thread only.
//
//   Observed<std::string> title;
//   auto token = title.observe([] { redraw(); });
//   title.set("Books");  // redraw runs
//   title.set("Books");  // nothing runs

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quillex::app {

class Observers {
 public:
  using Token = std::shared_ptr<void>;

  // Calls `notice` at each notification until the returned token is dropped.
  [[nodiscard]] Token observe(std::function<void()> notice) {
    auto held = std::make_shared<std::function<void()>>(std::move(notice));
    notices_.push_back(held);
    return held;
  }

  // Tells every living subscriber, in the order they subscribed. A subscriber may subscribe or drop tokens
  // while being told; those changes count from the next notification.
  void notify() {
    std::erase_if(notices_, [](const auto& weak) { return weak.expired(); });
    const auto living = notices_;
    for (const auto& weak : living)
      if (const auto notice = weak.lock()) (*notice)();
  }

 private:
  std::vector<std::weak_ptr<std::function<void()>>> notices_;
};

template <class T>
class Observed {
 public:
  Observed() = default;
  explicit Observed(T value) : value_(std::move(value)) {}

  const T& get() const { return value_; }
  const T& operator()() const { return value_; }

  // Stores `value`; tells the observers only when it differs from the value held. Answers whether it did.
  bool set(T value) {
    const bool differs = !(value == value_);
    value_ = std::move(value);
    if (differs) observers_.notify();
    return differs;
  }

  // Stores `value` and tells the observers whatever it was: for values whose replacement is news in itself.
  void tell(T value) {
    value_ = std::move(value);
    observers_.notify();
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
