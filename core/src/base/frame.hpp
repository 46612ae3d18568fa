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
auto CollectionBase::locked(Work&& work) {
  using Answer = decltype(frame::mapped(work(std::declval<store::CollectionStore&>())));
  // A call that failed abnormally released the lock as it unwound: the object stays usable.
  std::lock_guard lock(mutex_);
  if (!store_) return Answer(std::unexpect, BaseProblem::closed());
  return frame::mapped(work(*store_));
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
