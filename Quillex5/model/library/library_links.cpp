// The links between the library and the window models.
#include "Quillex5/model/library/library_links.hpp"

#include <algorithm>
#include <filesystem>

#include "Quillex5/model/images/stored_images.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/library/new_items.hpp"

namespace quillex::app {

std::string LibraryLink::collections_folder() const {
  return (std::filesystem::path(library_->data_folder()) / "collections").string();
}

// Null when the base is refused; `drafts_refusal` then gives the reason, and an empty text there
// means the drafts are open.
std::shared_ptr<bridge::FieldDrafts> LibraryLink::drafts() const {
  auto drafts = library_->drafts();
  return drafts ? *drafts : nullptr;
}

std::string LibraryLink::drafts_refusal() const {
  auto drafts = library_->drafts();
  return drafts ? std::string() : drafts.error().description;
}

std::shared_ptr<core_services::CollectionStore> LibraryLink::meta() const {
  core_services::CollectionStore* store = library_->list().meta();
  if (!store) return nullptr;
  // Shares ownership of the library while pointing at its store: the holder keeps the library
  // alive, and releasing the pointer never deletes the store by itself.
  return std::shared_ptr<core_services::CollectionStore>(library_, store);
}

// Looks through the collections in use before the trashed ones. A count not known yet is given as
// 0, so the caller cannot tell it from an empty collection.
std::optional<AppLibrary::Entry> LibraryLink::entry(const std::string& collection) const {
  for (const auto* list : {&library_->collections.get(), &library_->trashed_collections.get()})
    for (const Library::CollectionEntry& listed : *list)
      if (listed.id == collection)
        return Entry{listed.id,         listed.name,         listed.cards.value_or(0),
                     listed.trashed_at, listed.illustration, listed.frame};
  return std::nullopt;
}

// The link does not keep its window alive: here and in the methods below, a window already gone
// gives an empty answer or makes the call do nothing.
std::optional<std::string> WindowLink::open_collection_id() const {
  const auto model = model_.lock();
  return model ? model->collection().id() : std::nullopt;
}

void WindowLink::close_collection() {
  if (const auto model = model_.lock()) {
    model->close_collection();
    model->set_sidebar_selection(std::nullopt);
  }
}

void WindowLink::select_collection(const std::string& id) {
  if (const auto model = model_.lock())
    model->set_sidebar_selection(SidebarItem{SidebarKind::Collection, id});
}

void WindowLink::bring_to_front() {
  if (const auto model = model_.lock()) model->bring_to_front();
}

bool WindowLink::holds_unkept_changes() const {
  const auto model = model_.lock();
  return model && model->writing().holds_unkept_changes();
}

bool WindowLink::holds_unwritten_changes() const {
  const auto model = model_.lock();
  // Looks only at whether the unsaved set is empty, whereas `holds_unkept_changes` leaves the
  // answer to the writing part.
  return model && !model->writing().unsaved().empty();
}

void WindowLink::forget_unsaved(const std::string& collection) {
  if (const auto model = model_.lock()) model->writing().forget_unsaved(collection);
}

// The pointer carries no ownership and the window is held only during this call, so use it at once
// and do not store it.
core_services::CollectionStore* WindowLink::store() {
  const auto model = model_.lock();
  return model ? model->collection().store().get() : nullptr;
}

void WindowLink::reread_family() {
  if (const auto model = model_.lock()) model->reread_family();
}

void WindowLink::reopen_store() {
  if (const auto model = model_.lock()) model->reopen_store();
}

void WindowLink::images_arrived() {
  if (const auto model = model_.lock()) {
    // Both the rows and the window's stored images are told.
    model->rows().images_arrived();
    model->part<StoredImages>().images_arrived();
  }
}

void WindowLink::mark_fresh(const std::set<std::string>& cards) {
  if (const auto model = model_.lock()) model->writing().mark_fresh(cards);
}

// Tries in turn a requested demo, the collection asked for, and the library's first choice; the
// first that applies ends the search. Opening means selecting the collection in the sidebar.
void open_initial_collection(Library& library, const std::shared_ptr<AppModel>& model,
                             const std::optional<std::string>& collection) {
  const auto open = [&](const std::string& id) {
    model->set_sidebar_selection(SidebarItem{SidebarKind::Collection, id});
  };
  LibraryWindows& windows = library.windows();
  if (windows.demo_asked() > 0 && library.collections().empty()) {
    const std::int64_t cards = windows.demo_asked();
    // The request is cleared before the creation starts, so a second window opened meanwhile does
    // not make another demo. The count is copied first because clearing would lose it.
    windows.forget_demo_request();
    create_collection(*model, phrases::collection_demo_name(cards), cards, demo_work(*model, cards));
    return;
  }
  const auto& listed = library.collections();
  // The collection asked for must still be listed and not already shown by a window; otherwise the
  // choice falls to `first_collection`.
  if (collection && std::ranges::find(listed, *collection, &Library::CollectionEntry::id) != listed.end() &&
      !windows.model_showing(*collection))
    return open(*collection);
  if (const auto first = windows.first_collection()) return open(*first);
  // A window left with nothing to open says why when the list of collections did not open.
  if (!library.status().empty()) model->writing().set_status(library.status());
}

}  // namespace quillex::app
