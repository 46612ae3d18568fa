#pragma once

// A collection's store of one part's background writes, opened by the first and kept for the next, so that
// each finds the base's pages, statements and numbers at hand; one write at a time uses it. A write that
// throws lets the store go, and the next opens it anew.
//
//   auto kept = std::make_shared<KeptStore>(path);                      // main thread, per collection
//   hand_off(..., [kept] { return kept->with([](CollectionStore& store) { return store.edit_cards(...); });
//   }, ...);

#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "QuillexCore/store/collection_store.hpp"

namespace quillex::app {

class KeptStore {
 public:
  explicit KeptStore(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }

  // `use` with the store, opened patient when none is kept; throws what opening or `use` throws.
  template <class Use>
  auto with(Use&& use) {
    const std::lock_guard held(mutex_);
    try {
      if (!store_) store_.emplace(path_, true);
      return use(*store_);
    } catch (...) {
      store_.reset();
      throw;
    }
  }

 private:
  const std::string path_;
  std::mutex mutex_;
  std::optional<core_services::CollectionStore> store_;
};

}  // namespace quillex::app
