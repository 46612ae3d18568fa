#pragma once

// The windows that show the library's collections, and the recent collections: each collection shows in one
// window at most, a new window opens the most recent collection no other window shows, and a window closed
// while its changes still wait to be written is kept until they are. The windows are held weakly: a window
// keeps its own link as long as it lives.
//
//   library.windows().register_window(link);
//   library.windows().open_collection(id, link, false);   // here, or the window showing it comes forward
//   if (const auto window = library.windows().model_showing(id)) window->reopen_store();
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Quillex5/model/library/collection_list.hpp"
#include "QuillexCore/store/collection_store.hpp"

namespace quillex::app {

class Library;

// What the library needs of a collection window's model; the window side implements it.
class LibraryWindow {
 public:
  virtual ~LibraryWindow() = default;
  // The collection the window shows, if any.
  virtual std::optional<std::string> open_collection_id() const = 0;
  // Closes the collection shown and sets the sidebar selection to none.
  virtual void close_collection() = 0;
  // Sets the sidebar selection to the whole collection; the window opens it in place of its own.
  virtual void select_collection(const std::string& id) = 0;
  virtual void bring_to_front() = 0;
  // Whether a change is kept neither in its base nor in the drafts base.
  virtual bool holds_unkept_changes() const = 0;
  // Whether changes still wait to be written, kept in the drafts base or not.
  virtual bool holds_unwritten_changes() const = 0;
  // Drops the unwritten changes of that collection with their drafts.
  virtual void forget_unsaved(const std::string& collection) = 0;
  // The window's own store on its collection, when open.
  virtual core_services::CollectionStore* store() = 0;
  virtual void reread_family() = 0;
  virtual void reopen_store() = 0;
  // Images arrived: the views read their images again.
  virtual void images_arrived() = 0;
  virtual void mark_fresh(const std::set<std::string>& cards) = 0;
};

class LibraryWindows {
 public:
  using Measurement = std::function<void(const std::shared_ptr<LibraryWindow>&)>;

  // Reads the demo collection asked for at launch (the "demo" preference, a number of cards).
  explicit LibraryWindows(Library& library);

  // How the application opens a new window on a collection; none opens no window.
  void set_open_window(std::function<void(const std::string&)> open) { open_window_ = std::move(open); }
  void register_window(const std::shared_ptr<LibraryWindow>& window);
  // A window closed while changes of its own wait to be written: its model is kept, and goes on writing
  // them, until none waits; quitting still asks about those kept nowhere else.
  void keep_while_writing(std::shared_ptr<LibraryWindow> window, std::shared_ptr<const void> model);

  std::shared_ptr<LibraryWindow> model_showing(const std::string& id) const;
  // Shows the collection: the window showing it comes to the front; else `from` opens it, or a new window
  // does when there is no `from` or `new_window` asks for one.
  void open_collection(const std::string& id, const std::shared_ptr<LibraryWindow>& from, bool new_window);
  // The listed collections no window shows, and the first to open of them: the most recent, else the first.
  std::vector<CollectionEntry> collections_to_open() const;
  std::optional<std::string> first_collection() const;
  // The listed collections some window shows.
  std::vector<CollectionEntry> collections_shown() const;
  bool has_unwritten_changes() const;
  // The windows showing these collections open their stores again and read what changed in the bases.
  void reopen_windows(const std::vector<std::string>& ids);
  // Every window, those kept while writing too, drops its unwritten changes of the collection.
  void forget_unsaved(const std::string& id);

  void note_recent(const std::string& id);
  std::vector<std::string> recent() const;

  // When the "measure" preference is true, runs the measurement with the first window shown, once per
  // launch, on the main queue.
  void start_measurement(const std::shared_ptr<LibraryWindow>& window, Measurement run);
  // The cards of the demo collection asked for on an empty library, asked once per launch; 0 for none.
  std::int64_t demo_asked() const { return demo_asked_; }
  // The demo collection asked for is being made, or could never be listed: no later window makes another.
  void forget_demo_request() { demo_asked_ = 0; }

 private:
  static constexpr std::string_view recent_key = "recentCollections";
  static constexpr std::size_t recent_most = 20;

  std::vector<std::shared_ptr<LibraryWindow>> live_windows() const;

  Library& library_;
  std::function<void(const std::string&)> open_window_;
  std::vector<std::weak_ptr<LibraryWindow>> windows_;
  struct ClosedWindow {
    std::shared_ptr<LibraryWindow> window;
    std::shared_ptr<const void> model;
  };
  // Let go once their changes are written; looked at whenever the windows are.
  mutable std::vector<ClosedWindow> closed_writing_;
  std::int64_t demo_asked_ = 0;
  bool measuring_ = false;
};

}  // namespace quillex::app
