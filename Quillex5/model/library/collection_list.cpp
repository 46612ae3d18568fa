// Reading the list of collections and counting their cards; creating, adopting, renaming and illustrating
// collections.
#include "Quillex5/model/library/collection_list.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/library/adoption.hpp"
#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/window/window_work.hpp"
#include "model/ordering.hpp"
#include "platform_text/case_and_search.hpp"
#include "uuid/uuid.hpp"

namespace quillex::app {

namespace fs = std::filesystem;
using core_services::CollectionStore;
using core_services::ImageFolder;
using core_services::JSONObject;
using core_services::JSONValue;
using core_services::LineState;

namespace {

// A change that holds a single line of the "collections" table under its id, in the form the
// list's base takes for a write. The line is moved in, so a caller that still needs it keeps a
// copy.
LineState meta_change(const std::string& id, JSONObject line) {
  LineState change;
  change.tables["collections"].emplace(id, JSONValue(std::move(line)));
  return change;
}

// The text under the key, or null when the line is no object, lacks the key or holds something
// other than text there. The pointer reaches into `line`, so it must not outlive it.
const std::string* line_text(const JSONValue& line, std::string_view key) {
  const core_services::JSONObject* object = line.as_object();
  const JSONValue* value = object ? object->find(key) : nullptr;
  return value ? value->as_string() : nullptr;
}

// The name unless a collection of the list or its trash already bears it (whatever its case), else the first
// of "name 2", "name 3"… that none bears, as a copy is numbered: the picker then tells the two apart.
std::string distinct_name(const std::string& name,
                          const std::vector<const std::vector<CollectionEntry>*>& lists) {
  // Names are compared lowercased but returned in their own case. With "books" and "Books 2"
  // taken, "Books" is refused, then "Books 2", and "Books 3" is returned.
  std::set<std::string> taken;
  for (const auto* list : lists)
    for (const CollectionEntry& entry : *list) taken.insert(platform_text::lowercased(entry.name));
  if (!taken.contains(platform_text::lowercased(name))) return name;
  for (std::size_t n = 2;; ++n) {
    std::string numbered = name + " " + std::to_string(n);
    if (!taken.contains(platform_text::lowercased(numbered))) return numbered;
  }
}

}  // namespace

// A failure handed in as `refused` skips the opening altogether. On any failure `meta_` stays
// empty, which the other methods test before they read or write, and the status tells the user why
// the list is missing.
bool CollectionList::open(const std::optional<std::string>& refused) {
  std::optional<std::string> failure = refused;
  if (!failure) {
    const std::string path = (fs::path(library_.data_folder()) / "meta.sqlite").string();
    try {
      bridge::CollectionBase::open(path, false);
      meta_.emplace(path, false);
    } catch (...) {
      failure = reading_phrase(failure_of(std::current_exception()));
    }
  }
  if (failure) {
    // The folder is named: a launch on another data folder (-dataRoot) is otherwise told apart by nothing.
    const std::string cause = phrases::filled("collection.causeInFolder",
                                              {{"error", *failure}, {"folder", library_.data_folder()}});
    status_.set(phrases::filled("collection.listFailed", {{"error", cause}}));
    return false;
  }
  refresh();
  return true;
}

// Rebuilds both lists from the base's lines. With the base closed or unreadable it returns before
// touching them, so the screens keep what they last showed.
void CollectionList::refresh() {
  if (!meta_) return;
  std::map<std::string, JSONValue> lines;
  try {
    lines = meta_->lines("collections");
  } catch (const std::exception&) {
    return;
  }
  // The lines hold no card count, so the known ones are carried over by id. Without this, every
  // refresh would blank the counts until the background count answers.
  std::map<std::string, std::optional<std::int64_t>> counted;
  for (const auto* list : {&listed_.get(), &trashed_.get()})
    for (const CollectionEntry& old : *list) counted.emplace(old.id, old.cards);

  std::vector<CollectionEntry> in_use;
  std::vector<CollectionEntry> trashed;
  for (const auto& [id, line] : lines) {
    const std::string* name = line_text(line, "name");
    // An id that is not one of ours never becomes a path: the line is not listed.
    if (!name || !is_collection_id(id)) continue;
    CollectionEntry entry;
    entry.id = id;
    entry.name = *name;
    if (const auto old = counted.find(id); old != counted.end()) entry.cards = old->second;
    if (const std::string* illustration = line_text(line, "illustration")) entry.illustration = *illustration;
    const std::string* frame = line_text(line, "frame");
    entry.frame =
        IllustrationFrame::from_line(frame ? std::optional<std::string_view>(*frame) : std::nullopt);
    // Read before the push below, which chooses the list by it: the mere presence of "trashedAt"
    // puts a collection in the trash.
    if (const std::string* trashed_at = line_text(line, "trashedAt")) entry.trashed_at = *trashed_at;
    (entry.trashed_at ? trashed : in_use).push_back(std::move(entry));
  }
  // The lines come ordered by id bytes; a stable sort by the name's key keeps that order among equals.
  in_use = quillex::model::ordering::sorted(std::move(in_use), true,
                                            [](const CollectionEntry& entry) { return entry.name; });
  // Descending by the text of the trashing instant, with the id to separate equal instants so that
  // the order is the same at each reading. The dereferences rely on this list receiving only
  // entries whose `trashed_at` is set.
  std::ranges::sort(trashed, [](const CollectionEntry& a, const CollectionEntry& b) {
    return std::tie(*a.trashed_at, a.id) > std::tie(*b.trashed_at, b.id);
  });
  // Both lists are replaced before any window is closed, so whatever a closing window reads here
  // is already the new state. A collection trashed by any route, another device's change included,
  // loses its window this way.
  listed_.set(std::move(in_use));
  trashed_.set(std::move(trashed));
  for (const CollectionEntry& entry : trashed_.get())
    if (const std::shared_ptr<LibraryWindow> window = library_.windows().model_showing(entry.id))
      window->close_collection();
  count_cards();
}

// The ids and paths are copied into the task, so the background work opens the bases without
// touching the lists, which may change meanwhile. Trashed collections are counted too.
void CollectionList::count_cards() {
  std::vector<std::pair<std::string, std::string>> bases;
  for (const auto* list : {&listed_.get(), &trashed_.get()})
    for (const CollectionEntry& entry : *list)
      bases.emplace_back(entry.id, library_.collection_path(entry.id));
  // Cancelled before the handle is replaced, as nothing here could reach the earlier count
  // afterwards; its answer would come from an older set of bases.
  counting_.cancel();
  counting_ = new_task();
  hand_off(
      library_.scheduling(), lifetime_.guard(), counting_,
      [bases = std::move(bases)] {
        std::map<std::string, std::int64_t> counts;
        for (const auto& [id, path] : bases) {
          try {
            // The store is a temporary, closed at the end of this statement, so one base at most
            // is held open by the count.
            counts.emplace(id, CollectionStore(path, false).card_count());
          } catch (const std::exception&) {
            // A base that does not open or answer keeps its previous count.
          }
        }
        return counts;
      },
      [this](std::map<std::string, std::int64_t> counts) {
        // The counts are merged by id into the lists as they are now, not as they were at the
        // start: a collection added meanwhile keeps its own count, and one that has gone is passed
        // over.
        for (auto* list : {&listed_, &trashed_}) {
          std::vector<CollectionEntry> entries = list->get();
          for (CollectionEntry& entry : entries)
            if (const auto found = counts.find(entry.id); found != counts.end()) entry.cards = found->second;
          list->set(std::move(entries));
        }
      });
}

// The list is read again first, so that it already shows the change when the services are told of
// it.
void CollectionList::changed() {
  refresh();
  library_.services().note_change();
}

// Looks only among the collections in use. An unknown id or an unchanged count sets nothing; a
// count not known yet differs from any number, so the first one is always taken.
void CollectionList::note_card_count(std::int64_t count, const std::string& id) {
  std::vector<CollectionEntry> entries = listed_.get();
  const auto entry = std::ranges::find(entries, id, &CollectionEntry::id);
  if (entry == entries.end() || entry->cards == count) return;
  entry->cards = count;
  listed_.set(std::move(entries));
}

// Wraps a filling that reports no progress into the counted form and passes an empty `Made`, which
// the other overload tests before calling.
void CollectionList::create(const std::string& name, const std::optional<std::string>& illustration,
                            Filling fill, Created done) {
  create(
      name, illustration,
      [fill = std::move(fill)](CollectionStore& store, ImageFolder& folder, const std::string& at,
                               const std::string& device,
                               const Progress<std::int64_t>&) { fill(store, folder, at, device); },
      {}, std::move(done));
}

// Mark, base, record, line, then the record and the mark removed: at each point a kill leaves
// enough for `settle` to either erase a half-made base or list a whole one. `done` receives the
// new id or a phrase to show, and is called at once when the mark cannot be written.
void CollectionList::create(const std::string& name, const std::optional<std::string>& illustration,
                            CountedFilling fill, Made made, Created done) {
  const std::string id = uuid::new_();
  const std::string at = library_.scheduling().clock->now_text();
  const fs::path collections = fs::path(library_.data_folder()) / "collections";
  // Marked before its base exists: a kill while it fills leaves what the next launch erases.
  if (!note_creation(collections, id)) return done(std::unexpected(phrases::text("collection.notNoted")));
  // While the base fills it has a mark and no line, which is just what `settle` erases.
  // `settle_unlisted` leaves the ids in this set alone.
  creating_.insert(id);
  // Three functions follow: the work, what hears its progress, and what ends the creation. The
  // work gets copies of the paths and the device id and never captures `this`.
  hand_off<std::int64_t>(
      library_.scheduling(), lifetime_.guard(), new_task(),
      [at, fill = std::move(fill), base = library_.collection_path(id), images = library_.images_path(id),
       device = library_.device_id(), collections,
       id](const Progress<std::int64_t>& progress) -> std::optional<std::string> {
        try {
          bridge::CollectionBase::open(base, false);
          CollectionStore store(base, false);
          ImageFolder folder(images);
          fill(store, folder, at, device, progress);
        } catch (...) {
          // The store and the image folder are already destroyed when this handler runs, so their
          // files are closed before they are erased. The mark goes last, and only if the rest
          // went.
          erase_creation(collections, id);
          return failure_phrase(failure_of(std::current_exception()));
        }
        return std::nullopt;
      },
      [made = std::move(made)](std::int64_t cards) {
        if (made) made(cards);
      },
      [id, at, done = std::move(done), name, illustration, collections,
       this](std::optional<std::string> failure) {
        // Taken out on success and failure alike; an id left here would be passed over by every
        // later settling.
        creating_.erase(id);
        if (failure) return done(std::unexpected(*failure));
        if (meta_) {
          JSONObject line;
          const std::string& device = library_.device_id();
          // Never before the instant of the filled lines, whatever the wall clock did meanwhile.
          const std::string written = std::max(at, library_.scheduling().clock->now_text());
          line.set("name", name);
          line.set("updatedAt", written);
          line.set("updatedBy", device);
          if (illustration) line.set("illustration", *illustration);
          // The base is whole: a launch after a kill from here on lists it with this line.
          note_record(collections, id, line);
          // `note_record` has taken the line by reference, so it can be moved away only now. An
          // unconfirmed write counts as not listed, like a refused one.
          const bool listed = write_line(id, std::move(line), written) == LineWrite::written;
          forget_record(collections, id);
          // With its mark left, the next launch erases the base unless the line landed after all.
          if (!listed) return done(std::unexpected(phrases::text("collection.notListed")));
          // The mark goes after the line is in. A kill just before this leaves a mark beside a
          // listed collection, and `settle` then removes the mark alone.
          forget_creation(collections, id);
        }
        changed();
        done(id);
      });
}

// The illustration is borrowed from one of the shipped models; when none has that id, the
// collection is created without one.
void CollectionList::create_demo(std::uint64_t cards, Made made, Created done) {
  const std::string name = phrases::collection_demo_name(static_cast<std::int64_t>(cards));
  std::optional<std::string> illustration;
  for (const AppLibrary::ModelEntry& model : library_.resources().models())
    if (model.id == "05_MODELE_books") {
      illustration = model.illustration;
      break;
    }
  create(
      name, illustration,
      [cards](CollectionStore& store, ImageFolder&, const std::string&, const std::string& device,
              const Progress<std::int64_t>& progress) {
        core_services::DemoCollection::write(store, cards, device, 1, {}, [&](std::uint64_t written) {
          progress(static_cast<std::int64_t>(written));
        });
      },
      std::move(made), std::move(done));
}

// Stamps the line, notes the record, moves the files in, then writes the line. Each failure
// returns a phrase to show, and nothing has moved before the record is on disk.
std::expected<std::string, std::string> CollectionList::adopt(const PreparedFiles& prepared,
                                                              JSONObject line) {
  if (!meta_) return std::unexpected(phrases::text("collection.listClosed"));
  // `move_in` renames the base file alone, without a "-wal" beside it, so a base that is not whole
  // in its own file has to be turned away before anything moves.
  if (core_services::CollectionStore::not_whole_in_file(prepared.base.string()))
    return std::unexpected(phrases::text("collection.notWhole"));
  const std::string id = uuid::new_();
  const fs::path collections = fs::path(library_.data_folder()) / "collections";
  // The error is not looked at here: if the folder is missing, the record below cannot be written
  // and the adoption stops there.
  std::error_code made;
  fs::create_directories(collections, made);
  const std::string at = library_.scheduling().clock->now_text();
  line.set("updatedAt", at);
  line.set("updatedBy", library_.device_id());
  if (const JSONValue* name = line.find("name"); name && name->as_string())
    line.set("name", distinct_name(std::string(*name->as_string()), {&listed_.get(), &trashed_.get()}));
  const Adoption adoption(collections, id, prepared);
  // The record keeps the line with its final name and stamp, so that a launch after a kill lists
  // the collection under the same name.
  if (auto noted = adoption.note(line); !noted) return std::unexpected(phrases::text(noted.error()));
  if (auto moved = adoption.move_in(); !moved) return std::unexpected(phrases::text(moved.error()));
  switch (write_line(id, std::move(line), at)) {
    case LineWrite::written:
      break;
    case LineWrite::refused:
      // The base goes back first, then the images, and the record only once both are back.
      adoption.put_back();
      return std::unexpected(phrases::text("collection.notListed"));
    case LineWrite::unconfirmed:
      // The line may lie in the list, to be found by its next reading: put back, its collection would be
      // listed without its files. They stay with their record, which the next launch lists either way.
      return std::unexpected(phrases::text("collection.listedAtNextLaunch"));
  }
  // Only after the line is written: this moves the other files to their place and removes the
  // record that a recovery would need.
  adoption.done();
  changed();
  return id;
}

// Tells three ends apart because `adopt` treats them differently: written, refused, or unconfirmed
// when both attempts ended without knowing whether the commit landed.
CollectionList::LineWrite CollectionList::write_line(const std::string& id, JSONObject line,
                                                     const std::string& at) {
  const LineState change = meta_change(id, std::move(line));
  // A commit whose end failed may have landed or not: written again, it is there once either way.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      meta_->write(change, at, library_.device_id());
      return LineWrite::written;
    } catch (const bridge::BaseProblem& problem) {
      // Only a commit that may have landed goes round again; any other problem ends the writing at
      // once.
      if (problem.kind != bridge::BaseProblem::Case::MaybeWritten) return LineWrite::refused;
    } catch (const std::exception&) {
      return LineWrite::refused;
    }
  }
  return LineWrite::unconfirmed;
}

// Carries out what `settle` decides: it moves and erases files itself, but hands back the lines to
// write, since only this class holds the list's base.
void CollectionList::settle_unlisted(const std::vector<std::string>& deleted,
                                     const std::set<std::string>& unfinished) {
  if (!meta_) return;
  if (!unfinished.empty()) status_.set(phrases::text("collection.adoptionUnfinished"));
  std::set<std::string> listed;
  try {
    // Read from the base and not from `listed_`, which leaves out lines without a name: their
    // files would otherwise pass for unlisted and be moved to the recovered folder.
    for (const auto& [id, line] : meta_->lines("collections")) listed.insert(id);
  } catch (const std::exception&) {
    // Without the list, nothing is known to be unlisted.
    return;
  }
  const fs::path collections = fs::path(library_.data_folder()) / "collections";
  std::set<std::string> left_alone = unfinished;
  left_alone.insert(creating_.begin(), creating_.end());
  const Unlisted found = settle(collections, listed, std::set<std::string>(deleted.begin(), deleted.end()),
                                left_alone, fs::path(library_.data_folder()) / "recovered");
  bool wrote = false;
  for (const auto& [id, line] : found.to_list) {
    const std::string at = library_.scheduling().clock->now_text();
    JSONObject written = line;
    written.set("updatedAt", at);
    written.set("updatedBy", library_.device_id());
    // A line that could not be written keeps its record, and the next launch tries again.
    if (write_line(id, std::move(written), at) != LineWrite::written) continue;
    forget_record(collections, id);
    wrote = true;
  }
  if (wrote) changed();
}

// Applies `change` to a copy of the stored line and writes only the difference between the two. A
// closed or unreadable list, an absent line or an empty difference returns without error and
// writes nothing.
std::expected<void, std::string> CollectionList::patch_line(const std::string& id,
                                                            const std::function<void(JSONObject&)>& change) {
  if (!meta_) return {};
  std::optional<JSONValue> current;
  try {
    current = meta_->line("collections", id);
  } catch (const std::exception&) {
    return {};
  }
  if (!current || !current->as_object()) return {};
  JSONObject changed_line = *current->as_object();
  change(changed_line);
  core_services::LinePatch patch;
  patch.set_from("collections", id, *current, JSONValue(changed_line));
  if (patch.is_empty()) return {};
  const std::string at = library_.scheduling().clock->now_text();
  // A commit whose end failed may have landed or not: written again, the patch is there once either way.
  for (int attempt = 0;; ++attempt) {
    try {
      meta_->write(LineState{}, patch, at, library_.device_id());
      break;
    } catch (const bridge::BaseProblem& problem) {
      if (problem.kind != bridge::BaseProblem::Case::MaybeWritten || attempt == 1)
        return std::unexpected(failure_phrase(failure_of(std::current_exception())));
    } catch (...) {
      return std::unexpected(failure_phrase(failure_of(std::current_exception())));
    }
  }
  changed();
  return {};
}

// The name is written as given: unlike `adopt`, it is not numbered when another collection bears
// it.
std::expected<void, std::string> CollectionList::rename(const std::string& id, const std::string& name) {
  return patch_line(id, [&](JSONObject& line) { line.set("name", name); });
}

// Without an illustration the key is erased rather than emptied, as `refresh` takes any text found
// there for an illustration. The frame is written in both cases.
std::expected<void, std::string> CollectionList::set_illustration(
    const std::optional<std::string>& illustration, IllustrationFrame frame, const std::string& id) {
  return patch_line(id, [&](JSONObject& line) {
    if (illustration)
      line.set("illustration", *illustration);
    else
      line.erase("illustration");
    line.set("frame", std::string(frame.name()));
  });
}

// Read straight from the base, so trashed collections are named too. A closed or unreadable list
// gives an empty map.
std::map<std::string, std::string> CollectionList::names() {
  std::map<std::string, std::string> names;
  if (!meta_) return names;
  try {
    for (const auto& [id, line] : meta_->lines("collections"))
      if (const std::string* name = line_text(line, "name")) names.emplace(id, *name);
  } catch (const std::exception&) {
    return {};
  }
  return names;
}

}  // namespace quillex::app
