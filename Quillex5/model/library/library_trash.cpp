// The trash of fields and collections: erasures past their delay, and the files of a collection gone for
// good.
#include <filesystem>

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
  return instant::text(clock.now() - delay_seconds * 1000);
}

bool is_due(const std::optional<std::int64_t>& last, std::int64_t now) {
  return !last || now - *last >= Library::trash_look_interval_ms;
}

}  // namespace

void Library::check_trashes() {
  const SyncTiming& delays = sync_timing();
  if (is_due(last_field_trash_check_, setup_.scheduling.clock->now()))
    erase_old_trashed_fields(delays.field_trash_seconds);
  if (is_due(last_collection_trash_check_, setup_.scheduling.clock->now()))
    erase_old_trashed_collections(delays.collection_trash_seconds);
}

void Library::erase_old_trashed_fields(std::int64_t delay_seconds) {
  last_field_trash_check_ = setup_.scheduling.clock->now();
  const std::string at = setup_.scheduling.clock->now_text();
  const std::string before = limit_before(*setup_.scheduling.clock, delay_seconds);
  for (const CollectionEntry& entry : collections.get()) erase_trashed_fields_of(entry, before, at);
}

void Library::erase_trashed_fields_of(const CollectionEntry& entry, const std::string& before,
                                      const std::string& at) {
  const std::shared_ptr<LibraryWindow> window = model_showing(entry.id);
  std::optional<CollectionStore> own;
  CollectionStore* store = window ? window->store() : nullptr;
  try {
    if (!store) store = &own.emplace(collection_path(entry.id), false);
    const std::vector<core_services::Field> trashed = store->trashed_fields();
    const bool any_old = std::ranges::any_of(
        trashed, [&](const core_services::Field& field) { return field.trashed_at.value_or("") <= before; });
    if (!any_old) return;
    store->erase_trashed_fields(before, at, device_id_);
  } catch (const std::exception&) {
    // Looked at again at the next activation or launch.
    return;
  }
  if (window) window->reread_family();
}

void Library::erase_old_trashed_collections(std::int64_t delay_seconds) {
  last_collection_trash_check_ = setup_.scheduling.clock->now();
  const std::string before = limit_before(*setup_.scheduling.clock, delay_seconds);
  if (!meta_) return;
  const bool any_old = std::ranges::any_of(trashed_collections.get(), [&](const CollectionEntry& entry) {
    return entry.trashed_at.value_or("") <= before;
  });
  if (!any_old) return;
  std::vector<std::string> gone;
  try {
    gone = meta_->erase_trashed_collections(before, setup_.scheduling.clock->now_text(), device_id_);
  } catch (const std::exception&) {
    return;
  }
  if (gone.empty()) return;
  for (const std::string& id : gone) erase_files(id);
  changed_meta();
}

void Library::erase_files(const std::string& id) {
  if (!is_collection_id(id)) return;
  if (const std::shared_ptr<LibraryWindow> window = model_showing(id)) window->close_collection();
  for (const std::shared_ptr<LibraryWindow>& window : live_windows()) window->forget_unsaved(id);
  const std::string discarded = place("collections/.discarded");
  bridge::discardImages(images_path(id), discarded);
  setup_.scheduling.background->run([discarded] { bridge::emptyDiscardedImages(discarded); });
  const std::string base = collection_path(id);
  std::error_code ignored;
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(base + suffix, ignored);
  fs::remove_all(place("sites/" + id), ignored);
  core_services::Keychain::remove(site_secret_service, "site." + id);
}

}  // namespace quillex::app
