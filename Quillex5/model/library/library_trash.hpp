#pragma once

// The trash of fields and collections: what was trashed longer ago than its delay is erased for good, at
// launch and on activation (at most once an hour each), with the files of a collection gone for good.
//
//   library.trash().check();                    // on activation: each trash past its hour looked at again
//   library.trash().erase_files(id);            // a collection deleted elsewhere
//
// Main thread only.

#include <cstdint>
#include <optional>
#include <string>

namespace quillex::app {

class Library;
struct CollectionEntry;

class LibraryTrash {
 public:
  static constexpr std::int64_t look_interval_ms = 3'600'000;

  explicit LibraryTrash(Library& library) : library_(library) {}

  // On activation: erasures past their delay, each trash at most once an hour.
  void check();
  // The fields trashed in the listed collections before `delay_seconds` ago, through the store of the window
  // that shows the collection when one does.
  void erase_old_fields(std::int64_t delay_seconds);
  // The collections trashed before `delay_seconds` ago, lines and files.
  void erase_old_collections(std::int64_t delay_seconds);
  // Closes the windows of the collection, then removes its images, site folder, site secret and, last, its
  // base (the last two in the background): what a launch finds of a deleted collection's base is erased
  // again.
  void erase_files(const std::string& id);
  // Empties, in the background, the image folders of collections gone for good.
  void empty_discarded();

  // When each trash was last looked at, in milliseconds of the clock.
  std::optional<std::int64_t> last_field_check() const { return last_field_check_; }
  std::optional<std::int64_t> last_collection_check() const { return last_collection_check_; }

 private:
  std::string discarded_folder() const;
  void erase_fields_of(const CollectionEntry& entry, const std::string& before, const std::string& at);

  Library& library_;
  std::optional<std::int64_t> last_field_check_;
  std::optional<std::int64_t> last_collection_check_;
};

}  // namespace quillex::app
