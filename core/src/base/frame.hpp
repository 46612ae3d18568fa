#pragma once

// The frame every method of CollectionBase runs in; included by the files that define them.

#include <type_traits>
#include <utility>

#include "base/collection_base.hpp"

namespace quillex::base {

namespace frame {

template <class T>
BaseResult<T> mapped(store::sqlite::Result<T>&& answer) {
  if (!answer) return std::unexpected(BaseProblem::from_store_error(answer.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*answer);
  }
}

template <class T>
BaseResult<T> mapped(BaseResult<T>&& answer) {
  return std::move(answer);
}

}  // namespace frame

template <class Work>
auto CollectionBase::under_lock(Work&& work) {
  using Answer = decltype(frame::mapped(work(std::declval<store::CollectionStore&>())));
  // A call that failed abnormally released the lock as it unwound: the object stays usable.
  std::lock_guard lock(mutex_);
  if (!store_) return Answer(std::unexpect, BaseProblem::closed());
  return frame::mapped(work(*store_));
}

template <class Work>
auto CollectionBase::locked(Work&& work) {
  return under_lock([&](store::CollectionStore& store) {
    using Answer = decltype(frame::mapped(work(store)));
    if (!store.numbers_whole()) {
      if (auto read = store.read_numbers(); !read)
        return Answer(std::unexpect, BaseProblem::from_store_error(read.error()));
    }
    return frame::mapped(work(store));
  });
}

template <class Work>
auto CollectionBase::reading_on_demand(Work&& work) {
  return under_lock([&](store::CollectionStore& store) {
    using Answer = decltype(frame::mapped(work(store)));
    // Whole maps are brought up to date as `reading` does; the lookups of the others read the base itself.
    if (store.numbers_whole()) {
      if (auto read = store.read_numbers(); !read)
        return Answer(std::unexpect, BaseProblem::from_store_error(read.error()));
    }
    (void)store.take_lookup_failure();
    auto answer = frame::mapped(work(store));
    // A lookup that failed answered "no number": the work's answer may lack what it should hold.
    if (auto looked_up = store.take_lookup_failure(); !looked_up)
      return Answer(std::unexpect, BaseProblem::from_store_error(looked_up.error()));
    return answer;
  });
}

template <class Work>
auto CollectionBase::reading(Work&& work) {
  return locked([&](store::CollectionStore& store) {
    using Answer = decltype(frame::mapped(work(store)));
    if (auto read = store.read_numbers(); !read)
      return Answer(std::unexpect, BaseProblem::from_store_error(read.error()));
    return frame::mapped(work(store));
  });
}

}  // namespace quillex::base
