/*
 * Erases trashed fields and collections once their delay has passed, then removes the files the
 * erased collections leave. check() starts each pass that is due; a pass notes its time, works out
 * the limit date and writes only when something is old enough. Fields are erased in the base of
 * each listed collection, collections in the library's own store. erase_files() depends on its
 * order: the window closes the collection first and the base goes last.
 */
#include "Quillex5/model/library/library_trash.hpp"

#include <filesystem>

#include "Quillex5/model/keyring_queue.hpp"
#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/sync_timing.hpp"
#include "QuillexCore/platform/keychain.hpp"
#include "instant/instant.hpp"

namespace quillex::app {

namespace fs = std::filesystem;
using core_services::CollectionStore;

namespace {

// The instant text of the moment `delay_seconds` before now, in whole milliseconds.
std::string limit_before(const Clock& clock, std::int64_t delay_seconds) {
  // The clock counts milliseconds and the delay is in seconds: a delay of 60 gives the moment
  // 60,000 ms ago.
  return instant::text(clock.now() - delay_seconds * 1000);
}

// A trash not yet looked at since the launch is due at once.
bool is_due(const std::optional<std::int64_t>& last, std::int64_t now) {
  return !last || has_passed(*last, now, LibraryTrash::look_interval_ms);
}

}  // namespace

void LibraryTrash::check() {
  const SyncTiming& delays = sync_timing();
  const Clock& clock = *library_.scheduling().clock;
  if (is_due(last_field_check_, clock.now())) erase_old_fields(delays.field_trash_seconds);
  if (is_due(last_collection_check_, clock.now())) erase_old_collections(delays.collection_trash_seconds);
}

void LibraryTrash::erase_old_fields(std::int64_t delay_seconds) {
  const Clock& clock = *library_.scheduling().clock;
  // Noted before the work, so a pass that fails, or one called directly rather than by check(),
  // also counts for the hour.
  last_field_check_ = clock.now();
  const std::string at = clock.now_text();
  const std::string before = limit_before(clock, delay_seconds);
  for (const CollectionEntry& entry : library_.collections.get()) erase_fields_of(entry, before, at);
}

void LibraryTrash::erase_fields_of(const CollectionEntry& entry, const std::string& before,
                                   const std::string& at) {
  const std::shared_ptr<LibraryWindow> window = library_.windows().model_showing(entry.id);
  std::optional<CollectionStore> own;
  CollectionStore* store = window ? window->store() : nullptr;
  try {
    // Opened only when no window lends its store. own is declared outside the try block so that
    // the store pointer stays valid throughout it.
    if (!store) store = &own.emplace(library_.collection_path(entry.id), false);
    const std::vector<core_services::Field> trashed = store->trashed_fields();
    // The dates are compared as text, which needs trashed_at to be written in the same format as
    // the limit. A field trashed exactly at the limit is old enough.
    const bool any_old = std::ranges::any_of(
        trashed, [&](const core_services::Field& field) { return field.trashed_at.value_or("") <= before; });
    // Leaving here spares the base a write and the window a reread when nothing is due.
    if (!any_old) return;
    store->erase_trashed_fields(before, at, library_.device_id());
  } catch (const std::exception&) {
    // Looked at again at the next activation or launch.
    return;
  }
  if (window) window->reread_family();
}

void LibraryTrash::erase_old_collections(std::int64_t delay_seconds) {
  const Clock& clock = *library_.scheduling().clock;
  last_collection_check_ = clock.now();
  const std::string before = limit_before(clock, delay_seconds);
  CollectionStore* meta = library_.list().meta();
  if (!meta) return;
  const bool any_old = std::ranges::any_of(
      library_.trashed_collections.get(),
      [&](const CollectionEntry& entry) { return entry.trashed_at.value_or("") <= before; });
  // The list in memory answers first, so the store is written to only when some collection is due.
  if (!any_old) return;
  std::vector<std::string> gone;
  try {
    // Files are removed only for the ids the store reports as erased; if it throws, no file is
    // touched.
    gone = meta->erase_trashed_collections(before, clock.now_text(), library_.device_id());
  } catch (const std::exception&) {
    return;
  }
  if (gone.empty()) return;
  for (const std::string& id : gone) erase_files(id);
  library_.list().changed();
}

void LibraryTrash::erase_files(const std::string& id) {
  // The id becomes part of paths that are removed, one of them with all it contains, so anything
  // not shaped like a collection id stops here.
  if (!is_collection_id(id)) return;
  if (const std::shared_ptr<LibraryWindow> window = library_.windows().model_showing(id))
    window->close_collection();
  // Asked of every window, since one that no longer shows the collection may still hold changes to
  // it.
  library_.windows().forget_unsaved(id);
  bridge::discardImages(library_.images_path(id), discarded_folder());
  empty_discarded();
  const std::string base = library_.collection_path(id);
  std::error_code ignored;
  fs::remove_all(fs::path(library_.data_folder()) / "sites" / id, ignored);
  // These are the log and shared memory files SQLite keeps beside a base; a missing one is
  // ignored.
  for (const char* side : {"-wal", "-shm"}) fs::remove(base + side, ignored);
  // The base goes last, after the site's password: until then a launch finds it and erases the collection
  // again, so that a kill on the way leaves nothing for ever. Both go in the background, after the item's
  // calls asked before: a keyring that does not answer holds no window.
  const std::string account = "site." + id;
  in_order(library_.scheduling(), keyring_queue(Library::site_secret_service, account))
      .background->run([account, base] {
        core_services::Keychain::remove(Library::site_secret_service, account);
        std::error_code unknown;
        fs::remove(base, unknown);
      });
}

void LibraryTrash::empty_discarded() {
  library_.scheduling().background->run(
      [discarded = discarded_folder()] { bridge::emptyDiscardedImages(discarded); });
}

std::string LibraryTrash::discarded_folder() const {
  return (fs::path(library_.data_folder()) / "collections" / ".discarded").string();
}

}  // namespace quillex::app
