// A window model's life: made over the library with nothing open, letting go of its collection, and the
// operations on whole collections that a window starts.

#include <filesystem>
#include <utility>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "Quillex5/model/window/app_model_background.hpp"

namespace quillex::app {

// Builds a window model that starts with no collection open, empties it again when its collection
// is let go, and runs the creation, trashing and restoring of whole collections through the
// library. Models have to be owned by a shared_ptr, as they are here, because create_collection
// reaches back to its model through weak_from_this. A creation is posted to the main queue and
// ends by selecting the new collection in the sidebar. Trashing and restoring share one helper,
// which writes to the list of collections and then has the library read that list again.
std::shared_ptr<AppModel> AppModel::make(std::shared_ptr<AppLibrary> library, Scheduling scheduling) {
  return std::make_shared<AppModel>(std::move(library), std::move(scheduling));
}

// The initialisers read library_ and scheduling_ rather than the parameters, which have been moved
// from. Members are initialised in declaration order, so those two must be declared before the
// members that read them.
AppModel::AppModel(std::shared_ptr<AppLibrary> library, Scheduling scheduling)
    : library_(std::move(library)),
      device_id_(library_->device_id()),
      scheduling_(std::move(scheduling)),
      undo_keeper_(core_services::UndoKeeper::make(
          [main = scheduling_.main](std::function<void()> task) { main->post(std::move(task)); })),
      panes_(std::vector<Pane>{Pane{}}) {
  row_columns_.tell(RowColumns{.currency = library_->currency()});
}

AppModel::~AppModel() {
  for (Delayed* task : {&reading_, &showing_, &saving_sort_, &choosing_, &toast_end_, &fresh_end_})
    task->cancel();
}

// Only builds the path, without checking that the file exists: folder "/data" and id "a1" give
// "/data/a1.sqlite".
std::string AppModel::collection_file(const std::string& id) const {
  return (std::filesystem::path(library_->collections_folder()) / (id + ".sqlite")).string();
}

std::optional<AppLibrary::Entry> AppModel::collection_entry() const {
  if (!open_collection_id()) return std::nullopt;
  return library_->entry(*open_collection_id());
}

void AppModel::close_collection() {
  // Comes first, while the store, the id and the view settings still belong to the collection
  // being left.
  save_pending_sort();
  showing_.cancel();
  reading_.cancel();
  loading.set(false);
  if (const auto manager = undo_manager.lock()) manager->remove_all_actions();
  undo_keeper_->forget();
  store.set(nullptr);
  open_collection_id.set(std::nullopt);
  families.set({});
  family.set(std::nullopt);
  fields.set({});
  layout.set(std::nullopt);
  compact_layout.set(std::nullopt);
  source.set(std::nullopt);
  lists.set({});
  folders.set({});
  set_view_settings(ViewSettings{});
  shows_statistics.set(false);
  // The currency comes from the library, not the collection, so it survives the reset, as in the
  // constructor.
  set_row_columns(RowColumns{.currency = library_->currency()});
  all_rows.set({});
  search_keys.tell({});
  set_rows({});
  set_groups({});
  group_texts.tell({});
  set_selected_cards({});
}

void AppModel::create_collection(const std::string& name, std::int64_t cards, CreationWork work) {
  busy.set(true);
  // With 500 cards the status gives the count; with 0 it gives the name instead.
  status.set(cards > 0 ? phrases::status_creating_cards(cards)
                       : phrases::filled("status.creating", {{"name", name}}));
  // The queued task holds the model weakly: if the window goes before its turn, the work never
  // starts, and if it goes later, the answer is dropped.
  std::weak_ptr<AppModel> weak = weak_from_this();
  scheduling_.main->post([weak, name, work = std::move(work)] {
    const auto self = weak.lock();
    if (!self) return;
    const std::int64_t started = self->scheduling_.clock->now();
    const auto answered = [weak, name, started](std::expected<std::string, std::string> made) {
      const auto self = weak.lock();
      if (!self) return;
      self->busy.set(false);
      if (!made) {
        self->status.set(phrases::filled("collection.createFailed", {{"error", made.error()}}));
        return;
      }
      self->status.set(phrases::status_created(name, self->elapsed_text(started)));
      // The new id differs from that of any open collection, so selecting it is what opens it.
      self->set_sidebar_selection(SidebarItem{SidebarKind::Collection, *made});
    };
    // A work that throws instead of answering fails the creation the same way.
    const Outcome<bool> asked = attempt([&] {
      work(*self->library_, answered);
      return true;
    });
    if (!asked) answered(std::unexpected(asked.error().text));
  });
}

// The arguments are copied into the closure, which runs later. Without a model, both the file and
// the illustration are none, and the fill is still made from that.
AppModel::CreationWork AppModel::create_from_model(const std::optional<AppLibrary::ModelEntry>& model,
                                                   const std::string& name, bool samples) {
  return [model, name, samples](AppLibrary& library, AppLibrary::Created done) {
    const std::optional<std::string> file = model ? library.model_path(model->id) : std::nullopt;
    library.create_collection(name, model ? model->illustration : std::nullopt,
                              Library::fill_from_model(file, samples, library.model_images_path()),
                              std::move(done));
  };
}

AppModel::CreationWork AppModel::demo_work(std::int64_t cards) {
  return [cards](AppLibrary& library, AppLibrary::Created done) {
    library.create_demo_collection(cards, std::move(done));
  };
}

void AppModel::set_creating_collection(bool shown) {
  const bool was = creating_collection_();
  creating_collection_.set(shown);
  // Showing is taken back while the model is busy, but only on the change from hidden to shown: a
  // repeated true leaves it shown.
  if (!was && shown && busy()) creating_collection_.set(false);
}

namespace {

// Marks the collection's line of the list of collections, or reports why it could not.
template <class Mark>
void mark_collection(AppModel& model, const std::string& id, Mark mark) {
  AppLibrary& library = model.library();
  if (const auto meta = library.meta()) {
    const auto at = model.scheduling().clock->now_text();
    const Outcome<bool> marked = attempt([&] { return mark(*meta, id, at, library.device_id()); });
    // Tests whether the call failed, not the bool it returned: a mark that answers false still
    // goes on to the refresh below.
    if (!marked) {
      model.save_trouble.set(marked.error().text);
      return;
    }
  }
  library.refresh_collections();
  library.note_change();
}

}  // namespace

void AppModel::trash_collection(const std::string& id) {
  mark_collection(*this, id,
                  [](CollectionStore& meta, const std::string& collection, const std::string& at,
                     const std::string& by) { return meta.trash_collection(collection, at, by); });
}

void AppModel::restore_collection(const std::string& id) {
  mark_collection(*this, id,
                  [](CollectionStore& meta, const std::string& collection, const std::string& at,
                     const std::string& by) { return meta.restore_collection(collection, at, by); });
}

}  // namespace quillex::app
