/*
 * Lets threads that need image names wait for the thread that gives them. An entry is settled by
 * leaving `waiting_`, with or without a name in `names_`; both change under one lock, so a waiter
 * that sees its entries gone also sees their names.
 */
#include "import/image_naming.hpp"

#include <chrono>
#include <utility>

namespace quillex::import {

namespace {

// How often a wait asks whether the import stopped: the stop is a question, not a signal.
constexpr auto stop_asked_every = std::chrono::milliseconds(10);

}  // namespace

ImageNaming::ImageNaming(std::unordered_set<std::uint64_t> expected) : waiting_(std::move(expected)) {}

ImageNaming::ImageNaming(ImageNames names) : names_(std::move(names)) {}

void ImageNaming::give(const ImageNames& names, std::span<const std::uint64_t> unnamed) {
  {
    const std::lock_guard held(lock_);
    // The first settlement stands: a name for an entry already named or given up is dropped, and
    // an entry in both lists of one call keeps its name.
    for (const auto& [entry, name] : names)
      if (waiting_.erase(entry) > 0) names_.insert_or_assign(entry, name);
    for (const std::uint64_t entry : unnamed) waiting_.erase(entry);
  }
  given_.notify_all();
}

bool ImageNaming::wait(std::unique_lock<std::mutex>& held, const std::function<bool()>& settled,
                       const std::function<bool()>& stopped) const {
  while (!settled()) {
    // The caller's question runs without the lock, so `give` can come in meanwhile. No wake-up is
    // lost by that: wait_for tests `settled` under the lock before it sleeps.
    held.unlock();
    const bool stop = stopped && stopped();
    held.lock();
    if (stop) return false;
    given_.wait_for(held, stop_asked_every, settled);
  }
  return true;
}

std::optional<ImageNames> ImageNaming::of(std::span<const std::uint64_t> entries,
                                          const std::function<bool()>& stopped) const {
  std::unique_lock held(lock_);
  const auto settled = [&] {
    for (const std::uint64_t entry : entries)
      if (waiting_.contains(entry)) return false;
    return true;
  };
  if (!wait(held, settled, stopped)) return std::nullopt;
  ImageNames found;
  for (const std::uint64_t entry : entries)
    if (const auto name = names_.find(entry); name != names_.end()) found.insert(*name);
  return found;
}

std::optional<ImageNames> ImageNaming::all(const std::function<bool()>& stopped) const {
  std::unique_lock held(lock_);
  const auto settled = [&] { return waiting_.empty(); };
  if (!wait(held, settled, stopped)) return std::nullopt;
  return names_;
}

Reader::PartNames part_names_of(const ImageNames& images) {
  // Holds a reference, so `images` must outlive the returned function.
  return [&images](std::span<const std::uint64_t> entries) {
    ImageNames found;
    for (const std::uint64_t entry : entries)
      if (const auto name = images.find(entry); name != images.end()) found.insert(*name);
    return std::optional(std::move(found));
  };
}

}  // namespace quillex::import
