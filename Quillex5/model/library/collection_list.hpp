#pragma once

// The list of collections: the meta base that lists them, their entries in use and in the trash with their
// card counts, and the operations that write their lines (creating, adopting, renaming, illustrating). Views
// read and follow the lists through the library (`library.collections`, `library.trashed_collections`,
// `library.status`); every write reads the list again and tells the account object.
//
//   library.list().create(name, illustration, Library::fill_from_model(file, true, images),
//                         [&](auto id) { if (id) library.windows().open_collection(*id, window, false); });
//   library.list().rename(id, "Comics");
//
// Main thread only; counting cards and filling a new base run in the background.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quillex5/model/library/adoption.hpp"
#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/scheduling.hpp"
#include "Quillex5/model/window/app_model_library.hpp"
#include "QuillexCore/store/collection_store.hpp"
#include "model/appearance.hpp"

namespace quillex::app {

class Library;

using IllustrationFrame = model::appearance::IllustrationFrame;

struct CollectionEntry {
  std::string id;
  std::string name;
  // Cards out of the card trash; none until counted.
  std::optional<std::int64_t> cards;
  std::optional<std::string> illustration;
  IllustrationFrame frame = IllustrationFrame::Thumbnail;
  // Present exactly for the collections in the trash.
  std::optional<std::string> trashed_at;

  bool operator==(const CollectionEntry&) const = default;
};

class CollectionList {
 public:
  // Errors are the failing part's description.
  using Created = AppLibrary::Created;
  using Made = AppLibrary::Made;
  using Filling = AppLibrary::Filling;

  explicit CollectionList(Library& library) : library_(library) {}

  // At launch: opens the meta base and reads the list, unless `refused` says why the collections folder could
  // not be made; a failure leaves its reason in the status. Whether the list was read.
  bool open(const std::optional<std::string>& refused);
  core_services::CollectionStore* meta() { return meta_ ? &*meta_ : nullptr; }
  // The collections' names as the list of collections holds them, by id; none when it cannot be read.
  std::map<std::string, std::string> names();

  // Reads the list of collections again, closes the windows of those now in the trash and starts a new card
  // count.
  void refresh();
  // The meta base changed: reads the list again and tells the account object.
  void changed();
  void note_card_count(std::int64_t count, const std::string& id);

  // A new base filled in the background, then its line in the meta base. A failed filling, or one a kill
  // cuts short, leaves nothing of it.
  void create(const std::string& name, const std::optional<std::string>& illustration, Filling fill,
              Created done);
  // The demo collection of that many cards, named and illustrated as the books model; `made` is told how
  // many cards it has made so far, on the main queue through the progress of its hand-off.
  void create_demo(std::uint64_t cards, Made made, Created done);
  // Moves a prepared base and image folder in under a new id and lists them with the given line, then moves
  // the other files an import keeps to their place, whole across a kill (`Adoption`); a base whose WAL still
  // lies beside it is refused before anything moves. A failure puts the prepared files back and is told in a
  // phrase.
  std::expected<std::string, std::string> adopt(const PreparedFiles& prepared,
                                                core_services::JSONObject line);
  // At launch, by the process that holds the data folder: what the collections folder holds that no line
  // names is listed when a killed adoption left its line beside it, and moved to "recovered" otherwise; the
  // files of `deleted` collections are left to their erasure. The `unfinished` adoptions, whose files could
  // not move in, are left for the next launch, and the status says so.
  void settle_unlisted(const std::vector<std::string>& deleted, const std::set<std::string>& unfinished);
  // Writes only what changes on the collection's line; a collection not listed changes nothing.
  std::expected<void, std::string> rename(const std::string& id, const std::string& name);
  std::expected<void, std::string> set_illustration(const std::optional<std::string>& illustration,
                                                    IllustrationFrame frame, const std::string& id);

 private:
  // The library's reads of the lists.
  friend Library;

  // A filling that tells how many cards it has made so far.
  using CountedFilling =
      std::function<void(core_services::CollectionStore&, core_services::ImageFolder&, const std::string& at,
                         const std::string& device, const Progress<std::int64_t>& made)>;
  void create(const std::string& name, const std::optional<std::string>& illustration, CountedFilling fill,
              Made made, Created done);
  // Counts the cards of every listed collection in the background; the last count started alone writes.
  void count_cards();
  // What writing a collection's line into the list came to: `unconfirmed` when its commit may have landed,
  // written a second time too, so that only the next reading of the list can tell.
  enum class LineWrite { written, refused, unconfirmed };
  // The collection's line written into the list; a write that may have landed is tried once more.
  LineWrite write_line(const std::string& id, core_services::JSONObject line, const std::string& at);
  std::expected<void, std::string> patch_line(const std::string& id,
                                              const std::function<void(core_services::JSONObject&)>& change);

  Library& library_;
  std::optional<core_services::CollectionStore> meta_;
  Observed<std::vector<CollectionEntry>> listed_;
  Observed<std::vector<CollectionEntry>> trashed_;
  // Why there is no list, or that an imported collection waits to be moved in; empty otherwise.
  Observed<std::string> status_;
  // The collections this process is making, whose marks the launch's settling leaves alone.
  std::set<std::string> creating_;
  // The count whose result may still be written: a new count cancels the one before.
  Delayed counting_;
  // Results handed back after the list has gone are dropped.
  Lifetime lifetime_;
};

}  // namespace quillex::app
