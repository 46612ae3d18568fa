#pragma once

// The names of an import's images as the application gives them while it writes them, so that the lines can
// be made beside the images rather than after them: each part of the lines asks for its own images' names
// and waits until every one of them is settled (named, or given up as no image), or the import stops.
//
//   ImageNaming naming(entries_of_the_contents);   // or ImageNaming(names) when every name is known
//   naming.give({{7, name}}, {9});                  // from the thread that wrote image 7 and gave up 9
//   auto names = naming.of(part_entries, cancelled); // in the part's maker: none once cancelled

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_set>

#include "import/reader.hpp"

namespace quillex::import {

class ImageNaming {
 public:
  // The images of these entries are to come; any other entry has none.
  explicit ImageNaming(std::unordered_set<std::uint64_t> expected);
  // Every image settled already, with these names.
  explicit ImageNaming(ImageNames names);

  // Names of images written, and entries settled without one; an entry not expected is passed over.
  // Safe from any thread, beside the waits.
  void give(const ImageNames& names, std::span<const std::uint64_t> unnamed);
  // The names of those of `entries` that have one, once each is settled; none when `stopped` answers true
  // first (asked again every few milliseconds while waiting).
  std::optional<ImageNames> of(std::span<const std::uint64_t> entries,
                               const std::function<bool()>& stopped) const;
  // Every name, once every image is settled; none when stopped first.
  std::optional<ImageNames> all(const std::function<bool()>& stopped) const;

 private:
  // Waits until `settled` holds with the lock held; false when stopped first.
  bool wait(std::unique_lock<std::mutex>& held, const std::function<bool()>& settled,
            const std::function<bool()>& stopped) const;

  mutable std::mutex lock_;
  mutable std::condition_variable given_;
  // The entries expected and not yet settled.
  std::unordered_set<std::uint64_t> waiting_;
  ImageNames names_;
};

// The names that `images` gives the entries asked, every name known already: a part's names for a reader
// whose parts may wait for theirs.
Reader::PartNames part_names_of(const ImageNames& images);

}  // namespace quillex::import
