/*
 * Directs the collection windows through live_windows(), which joins the closed windows still
 * writing to the registered ones still alive. Finding, opening and reopening a collection and the
 * question asked at quitting all go through that list, so a closed window counts until its changes
 * are written. The recent collections are kept as a JSON list in the preferences and read again at
 * each use; first_collection() matches them against the collections no window shows.
 */
#include "Quillex5/model/library/library_windows.hpp"

#include <algorithm>
#include <charconv>

#include "Quillex5/model/library/library.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"

namespace quillex::app {

LibraryWindows::LibraryWindows(Library& library) : library_(library) {
  if (const std::optional<std::string> demo = library_.defaults()->text("demo"))
    std::from_chars(demo->data(), demo->data() + demo->size(), demo_asked_);
}

void LibraryWindows::register_window(const std::shared_ptr<LibraryWindow>& window) {
  // Drops dead windows and any earlier registration of this one, so registering twice moves it to
  // the end instead of listing it twice.
  std::erase_if(windows_, [&](const std::weak_ptr<LibraryWindow>& held) {
    const std::shared_ptr<LibraryWindow> model = held.lock();
    return !model || model == window;
  });
  windows_.push_back(window);
}

void LibraryWindows::keep_while_writing(std::shared_ptr<LibraryWindow> window,
                                        std::shared_ptr<const void> model) {
  // The model is kept beside the window because a link may hold its model only weakly, as
  // WindowLink does; without it the writing would end with the model.
  if (window->holds_unwritten_changes()) closed_writing_.push_back({std::move(window), std::move(model)});
}

std::vector<std::shared_ptr<LibraryWindow>> LibraryWindows::live_windows() const {
  // A closed window is released here, at the first look after its last change is written, and not
  // by any notice from the window.
  std::erase_if(closed_writing_,
                [](const ClosedWindow& closed) { return !closed.window->holds_unwritten_changes(); });
  std::vector<std::shared_ptr<LibraryWindow>> live;
  for (const ClosedWindow& closed : closed_writing_) live.push_back(closed.window);
  for (const std::weak_ptr<LibraryWindow>& held : windows_)
    if (std::shared_ptr<LibraryWindow> model = held.lock()) live.push_back(std::move(model));
  return live;
}

std::shared_ptr<LibraryWindow> LibraryWindows::model_showing(const std::string& id) const {
  // A window with no collection open has no id to compare and never matches.
  for (std::shared_ptr<LibraryWindow>& model : live_windows())
    if (model->open_collection_id() == id) return model;
  return nullptr;
}

void LibraryWindows::open_collection(const std::string& id, const std::shared_ptr<LibraryWindow>& from,
                                     bool new_window) {
  if (const std::shared_ptr<LibraryWindow> showing = model_showing(id)) {
    // The window already shows the collection, but its selection may be narrower, so it is set
    // back to the whole.
    if (showing == from) showing->select_collection(id);
    showing->bring_to_front();
  } else if (!from || new_window) {
    if (open_window_) open_window_(id);
  } else {
    from->select_collection(id);
  }
}

std::vector<CollectionEntry> LibraryWindows::collections_to_open() const {
  std::vector<CollectionEntry> free;
  for (const CollectionEntry& entry : library_.collections.get())
    if (!model_showing(entry.id)) free.push_back(entry);
  return free;
}

std::vector<CollectionEntry> LibraryWindows::collections_shown() const {
  std::vector<CollectionEntry> shown;
  for (const CollectionEntry& entry : library_.collections.get())
    if (model_showing(entry.id)) shown.push_back(entry);
  return shown;
}

std::optional<std::string> LibraryWindows::first_collection() const {
  const std::vector<CollectionEntry> free = collections_to_open();
  // With A, B and C recent and A already shown, this gives B. Ids no longer listed are passed
  // over, as they are not among the free ones.
  for (const std::string& id : recent())
    if (std::ranges::find(free, id, &CollectionEntry::id) != free.end()) return id;
  if (free.empty()) return std::nullopt;
  return free.front().id;
}

void LibraryWindows::reopen_windows(const std::vector<std::string>& ids) {
  for (const std::string& id : ids)
    if (const auto window = model_showing(id)) window->reopen_store();
}

void LibraryWindows::forget_unsaved(const std::string& id) {
  for (const std::shared_ptr<LibraryWindow>& window : live_windows()) window->forget_unsaved(id);
}

bool LibraryWindows::has_unwritten_changes() const {
  // Asks about unkept changes, so those already in the drafts base do not hold up quitting.
  return std::ranges::any_of(live_windows(), [](const auto& model) { return model->holds_unkept_changes(); });
}

std::vector<std::string> LibraryWindows::recent() const {
  std::vector<std::string> ids;
  const std::optional<std::string> stored = library_.defaults()->text(recent_key);
  // Missing or unreadable text gives an empty list, and items that are not strings are skipped.
  const std::optional<json::Read> read = stored ? json::parse(*stored) : std::nullopt;
  if (const json::Read::Array* items = read ? read->as_array() : nullptr)
    for (const json::Read& item : *items)
      if (const std::string* id = item.as_string()) ids.push_back(*id);
  return ids;
}

void LibraryWindows::note_recent(const std::string& id) {
  std::vector<std::string> ids = recent();
  // Removing the id before putting it in front avoids duplicates: noting C in A, B, C gives C, A,
  // B. A 21st id falls off the end.
  std::erase(ids, id);
  ids.insert(ids.begin(), id);
  if (ids.size() > recent_most) ids.resize(recent_most);
  json::Array list;
  for (std::string& kept : ids) list.emplace_back(std::move(kept));
  library_.defaults()->set_text(recent_key, json::canonical(json::Value(std::move(list))));
}

void LibraryWindows::start_measurement(const std::shared_ptr<LibraryWindow>& window, Measurement run) {
  // A preference that is not set counts as false.
  if (library_.defaults()->boolean("measure") != true || measuring_) return;
  // Set before posting, so a second window shown before the run starts does not queue another.
  measuring_ = true;
  // The task holds the window strongly, which keeps it alive until the measurement has been
  // called.
  library_.scheduling().main->post([window, run = std::move(run)] { run(window); });
}

}  // namespace quillex::app
