// Card images in the window model: the files of stored images, storing images and setting them on a card,
// removing and reordering them.

#include "Quillex5/model/images/card_images.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "Quillex5/model/card/card_changes.hpp"
#include "Quillex5/model/language/phrases.hpp"

namespace quillex::app::card_images {
namespace {

using core_services::ImageFolder;
namespace ImageName = core_services::ImageName;
namespace fs = std::filesystem;

// The card's items of the field as the store holds them; none without a store or when they cannot be read,
// so that a failed read never becomes a gallery written without its other images.
std::optional<std::vector<std::string>> stored_gallery(AppModel& model, const std::string& card,
                                                       const std::string& field) {
  const auto store = model.collection().store();
  // A missing store ends quietly, while a failed read below also puts its reason on the status
  // line. Callers take either as the sign to write nothing.
  if (!store) return std::nullopt;
  const auto content = attempt([&] { return store->content(card); });
  if (!content) {
    model.writing().set_status(
        phrases::filled("status.saveFailed", {{"error", failure_phrase(content.error())}}));
    return std::nullopt;
  }
  const auto found = content->items.find(field);
  // A card with nothing under the field gives an empty list, not nullopt, so a first image can
  // still be added to its gallery.
  return found == content->items.end() ? std::vector<std::string>{} : found->second;
}

// What storing one input gave: the name it is kept under, or none, and then whether it was an image refused
// for its size alone.
struct InputStored {
  std::optional<std::string> name;
  bool too_large = false;
};

// What storing the inputs gave: the names, in order, those that yield none left out, and how many inputs
// were images refused for their size.
struct Stored {
  std::vector<std::string> names;
  std::size_t too_large = 0;
};

// The name an image of outside bytes is kept under: the bytes' own name when the folder holds it at the
// large size, else the name of the reduced bytes it stores.
InputStored stored_bytes(ImageFolder& folder, const std::string& bytes) {
  // Looked up before `add`, which keeps an image under the name of its reduced bytes: a large file
  // from this folder put back could otherwise end up stored a second time under another name.
  if (auto known = known_name(folder, bytes)) return {known};
  if (auto added = folder.add(bytes)) return {added};
  // Asked only once `add` has given no name, so the flag is raised for refused inputs alone.
  return {std::nullopt, ImageFolder::too_large(bytes)};
}

InputStored stored_input(ImageFolder& folder, const ImageInput& input) {
  switch (input.kind) {
    case ImageInput::Kind::data:
      return stored_bytes(folder, input.bytes);
    case ImageInput::Kind::file: {
      const auto bytes = read_file(input.path);
      return bytes ? stored_bytes(folder, *bytes) : InputStored{};
    }
    case ImageInput::Kind::stored: {
      // When the folder already has the large size, the input's path is not read at all, so it may
      // point to a file that is gone.
      if (folder.has(input.name, Size::large)) return {input.name};
      // Copied from another folder only when the file there is the very large size named.
      const auto bytes = read_file(input.path);
      // The name is worked out from the bytes, so a thumbnail or a changed file at that path gives
      // a different name and is turned down. The empty result leaves `too_large` false, and
      // names_stored then counts the input as missing.
      if (!bytes || ImageName::of(*bytes) != input.name) return {};
      folder.write(*bytes, input.name, Size::large);
      (void)attempt([&] { return folder.thumbnail(input.name); });
      // The name counts even when the thumbnail could not be made, since the large file is written
      // by then.
      return {input.name};
    }
  }
  return {};
}

// Off the main thread: the inputs stored.
Stored store_inputs(const std::string& directory, const std::vector<ImageInput>& inputs) {
  Stored stored;
  const auto folder = attempt([&] { return ImageFolder(directory); });
  // A folder that cannot be opened gives an empty result rather than an error, so names_stored
  // still runs, ends the busy state and tells the user.
  if (!folder) return stored;
  // A copy that is not const, because stored_input writes through it.
  ImageFolder held = *folder;
  for (const ImageInput& input : inputs) {
    // Each input is attempted by itself, so one that fails is passed over and the rest go on: of
    // three inputs with the second failing, the first and third names come back in that order.
    const auto outcome = attempt([&] { return stored_input(held, input); });
    if (!outcome) continue;
    if (outcome->name) stored.names.push_back(*outcome->name);
    if (outcome->too_large) ++stored.too_large;
  }
  return stored;
}

void write_gallery(AppModel& model, const std::vector<std::string>& names, const Field& field,
                   const std::string& card) {
  // Read here, after the background storing, and not when the request was made, so that images the
  // stored gallery gained in the meantime are kept.
  const auto current = stored_gallery(model, card, field.id);
  if (!current) return;
  std::vector<std::string> updated = *current;
  // The search goes through `updated`, not `current`, so a name given twice is added once: [a]
  // with names b, a, b becomes [a, b].
  for (const std::string& name : names)
    if (std::ranges::find(updated, name) == updated.end()) updated.push_back(name);
  // A gallery that already had every image is left unwritten, so no change is made for it.
  if (updated != *current) card_changes::set_items(model, updated, field, card);
}

void names_stored(AppModel& model, const std::vector<ImageInput>& inputs, const Stored& stored,
                  const Field& field, const std::string& card, const std::string& collection,
                  const std::string& kept_status) {
  // Comes before every early return, so the busy state put_images began ends whatever the outcome.
  model.sheets().set_busy(false);
  Writing& writing = model.writing();
  // The window may have turned to another collection, or to none, during the storing. The files
  // stay in the folder they were stored in, but no card is written.
  if (model.collection().id() != collection) {
    writing.set_status(phrases::text("image.collectionChanged"));
    return;
  }
  // The check above leaves a collection open, so folder_path has a value to dereference.
  const ImageFolder folder(*folder_path(model));
  std::vector<std::string> kept;
  // A name whose large file is no longer in the folder is dropped here, so that the card is not
  // set to an image without its file.
  std::ranges::copy_if(stored.names, std::back_inserter(kept),
                       [&](const std::string& name) { return folder.has(name, Size::large); });
  // True when an image given by name did not make it into the folder, whether its copy failed or
  // its file went away. It takes precedence over the other messages below.
  const bool missing = std::ranges::any_of(inputs, [&](const ImageInput& input) {
    return input.kind == ImageInput::Kind::stored && std::ranges::find(kept, input.name) == kept.end();
  });
  if (kept.empty()) {
    // The cause is named only for a lone input. One file refused for its size says
    // "image.tooLarge", while two such files say "image.noneOfThem".
    const bool one = inputs.size() == 1;
    writing.say_of_chosen(phrases::text(missing                       ? "image.needsConnection"
                                        : one && stored.too_large > 0 ? "image.tooLarge"
                                        : one                         ? "image.notOne"
                                                                      : "image.noneOfThem"));
    return;
  }
  // An image field takes just the first name. Any further images stay stored in the folder without
  // being set, and are not counted as refused below.
  if (is_gallery(field))
    write_gallery(model, kept, field, card);
  else
    card_changes::set_value(model, JSONValue(kept.front()), field, card);
  // Each input yields at most one name, so this does not go below zero: three inputs with one
  // unreadable give 3 - 2 = 1.
  const auto refused = static_cast<std::int64_t>(inputs.size()) - static_cast<std::int64_t>(kept.size());
  if (missing)
    writing.say_of_chosen(phrases::text("image.needsConnection"));
  else if (refused > 0)
    writing.say_of_chosen(phrases::image_some_not(refused));
  else
    writing.set_status(kept_status);
}

// Off the main thread: each input whose bytes are a large size the folder holds becomes that stored image.
std::vector<ImageInput> resolved_inputs(const std::string& directory, std::vector<ImageInput> inputs) {
  const auto folder = attempt([&] { return ImageFolder(directory); });
  // The inputs go back unchanged, and the storing that follows deals with the folder itself.
  if (!folder) return inputs;
  for (ImageInput& input : inputs) {
    if (input.kind == ImageInput::Kind::stored) continue;
    const auto bytes =
        input.kind == ImageInput::Kind::file ? read_file(input.path) : std::optional(input.bytes);
    // An unreadable file is left as it was given, so that put_images counts it among the refused
    // ones instead of it vanishing here.
    if (!bytes) continue;
    // Two layers are tested: the outer one is empty when the lookup failed, the inner one when the
    // folder does not hold the bytes. Hence the double dereference.
    if (const auto name = attempt([&] { return known_name(*folder, *bytes); }); name && *name)
      input = ImageInput::stored(**name, folder->path(**name, Size::large));
  }
  return inputs;
}

// The one image of the gallery the inputs all are; none when they are several images or one from outside.
std::optional<std::string> same_gallery_image(const std::vector<ImageInput>& inputs,
                                              const std::vector<std::string>& names) {
  // With the gallery [a, b], inputs a, a give a, while a, b or a single outside file give none. No
  // inputs give none as well.
  std::optional<std::string> found;
  for (const ImageInput& input : inputs) {
    if (input.kind != ImageInput::Kind::stored || std::ranges::find(names, input.name) == names.end() ||
        (found && *found != input.name))
      return std::nullopt;
    found = input.name;
  }
  return found;
}

// A status a drag of a thumbnail out of the card left there ends with a drop that changed nothing.
void clear_leaving_status(AppModel& model) {
  // Compared by its text, so a different message set since the drag is left standing.
  if (model.writing().status() == phrases::text("image.leavesSmall")) model.writing().set_status("");
}

}  // namespace

std::optional<std::string> folder_path(const AppModel& model) {
  const auto& id = model.collection().id();
  if (!id) return std::nullopt;
  return model.context().images_folder(*id);
}

bool is_gallery(const Field& field) { return field.kind() == model::schema::FieldType::Gallery; }

std::optional<std::string> image_path(const AppModel& model, const std::string& name, Size size) {
  const auto directory = folder_path(model);
  if (!directory) return std::nullopt;
  const ImageFolder folder(*directory);
  // A thumbnail's path is given without looking whether the file exists. Only the large size is
  // checked, since only it can start a fetch.
  if (size == Size::thumbnail || folder.has(name, Size::large)) return folder.path(name, size);
  // The thumbnail stands in while the large size comes from the account; the window is told when it came.
  model.context().library->cloud_images().start_fetching_large(name, *model.collection().id());
  // With neither size in the folder this is the large size's path, where there may be no file yet.
  return folder.path(name, folder.has(name, Size::thumbnail) ? Size::thumbnail : Size::large);
}

void with_large_image(AppModel& model, const std::string& name, std::function<void()> missing,
                      std::function<void(const std::string& path)> action) {
  const auto& id = model.collection().id();
  const auto directory = folder_path(model);
  if (!id || !directory) return;
  const ImageFolder folder(*directory);
  // Runs the action before returning, with the status line untouched.
  if (folder.has(name, Size::large)) return action(folder.path(name, Size::large));
  // Taken before the reading message replaces it, to be put back when the answer comes.
  const std::string kept = model.writing().status();
  model.writing().set_status(phrases::text("image.reading"));
  model.context().library->cloud_images().large_image(
      name, *id,
      [weak = model.weak_from_this(), collection = *id, kept, missing = std::move(missing),
       action = std::move(action)](std::optional<std::string> path) {
        const auto alive = weak.lock();
        // The weak pointer keeps a pending request from holding the window open. The collection is
        // compared by the id copied at the start, since the model's own may have changed since.
        if (!alive || alive->collection().id() != collection) return;
        // Restored before either callback, so a status the callback sets is not overwritten.
        alive->writing().set_status(kept);
        if (path)
          action(*path);
        else
          missing();
      });
}

std::string image_copy_folder() { return (fs::temp_directory_path() / "Quillex5 images").string(); }

std::optional<std::string> named_image_copy(const std::string& name, const std::string& file_name,
                                            const std::string& source) {
  const fs::path leaf(file_name);
  // "a/b.png" fails because its filename() is only "b.png". "." and ".." are their own filename,
  // so they need tests of their own, or the copy's path would lead to a folder.
  if (!ImageName::is_name(name) || file_name.empty() || leaf.filename() != leaf || file_name == "." ||
      file_name == "..")
    return std::nullopt;
  const fs::path copy = fs::path(image_copy_folder()) / name / leaf;
  std::error_code failed;
  // A file that cannot be measured counts as zero bytes. A copy not made yet is therefore smaller
  // than any non-empty source and gets written, while a missing source starts no copying.
  const auto size_of = [&failed](const fs::path& path) {
    const std::uintmax_t size = fs::file_size(path, failed);
    return failed ? std::uintmax_t{0} : size;
  };
  // A 40 KB copy of a thumbnail is replaced once the source is a 2 MB large size. A 2 MB copy
  // stays when the source is only the thumbnail.
  if (size_of(copy) < size_of(source)) {
    fs::create_directories(copy.parent_path(), failed);
    // Written under another name and then renamed, so a copy that breaks off halfway does not take
    // the final name.
    const fs::path beside = copy.string() + ".partial";
    if (fs::copy_file(source, beside, fs::copy_options::overwrite_existing, failed))
      fs::rename(beside, copy, failed);
    // Clears what a failed copy or rename left behind; after a successful rename there is nothing
    // here to remove.
    fs::remove(beside, failed);
  }
  // Decided by the file itself and not by the errors above, so an earlier copy still serves when
  // replacing it failed.
  if (!fs::is_regular_file(copy, failed)) return std::nullopt;
  return copy.string();
}

ImageInput image_input_for(const std::string& path) {
  const fs::path file(path);
  std::error_code failed;
  // named_image_copy lays files out as folder/image name/file name, so the folder is two levels up
  // and the name one. Both sides are made canonical because the temporary folder may be reached
  // through a symbolic link.
  const fs::path held = fs::weakly_canonical(file.parent_path().parent_path(), failed);
  const fs::path copies = fs::weakly_canonical(image_copy_folder(), failed);
  const std::string name = file.parent_path().filename().string();
  if (!failed && held == copies && ImageName::is_name(name)) return ImageInput::stored(name, path);
  return ImageInput::file(path);
}

std::optional<std::string> outgoing_image_path(AppModel& model, const std::string& name) {
  // Without an open collection no status is set and image_path gives none. Otherwise image_path
  // also starts fetching the large size, though the path handed out now is the thumbnail's.
  const auto directory = folder_path(model);
  if (directory && !ImageFolder(*directory).has(name, Size::large))
    model.writing().set_status(phrases::text("image.leavesSmall"));
  return image_path(model, name, Size::large);
}

void put_images(AppModel& model, std::vector<ImageInput> inputs, const Field& field, const std::string& card,
                const std::optional<std::string>& collection) {
  if (inputs.empty()) return;
  const auto open = model.collection().id();
  // Without `collection` the request is for whatever is open now. With it, a request that outlived
  // its collection ends here, before anything is stored.
  if (collection && collection != open) {
    model.writing().set_status(phrases::text("image.collectionChanged"));
    return;
  }
  if (!open) return;
  const std::string directory = *folder_path(model);
  model.sheets().set_busy(true);
  // Read before the progress message replaces it; names_stored puts it back when every input was
  // set.
  std::string kept_status = model.writing().status();
  model.writing().set_status(phrases::image_reducing(static_cast<std::int64_t>(inputs.size())));
  // Shared because both the background work and names_stored need the inputs, and const because
  // nothing may change them while the work reads them.
  auto shared = std::make_shared<const std::vector<ImageInput>>(std::move(inputs));
  hand_off(
      model.context().scheduling, model.weak_from_this(), new_task(),
      [directory, shared] { return store_inputs(directory, *shared); },
      [&model, shared, field, card, collection = *open, kept_status](Stored stored) {
        names_stored(model, *shared, stored, field, card, collection, kept_status);
      });
}

void remove_image(AppModel& model, const std::string& name, const Field& field, const std::string& card) {
  // An image field is emptied whatever `name` says; the name matters only for a gallery.
  if (!is_gallery(field)) {
    card_changes::set_value(model, std::nullopt, field, card);
    return;
  }
  auto items = stored_gallery(model, card, field.id);
  if (!items) return;
  std::erase(*items, name);
  card_changes::set_items(model, *items, field, card);
}

void move_image(AppModel& model, const std::string& name, const std::optional<std::string>& before,
                const Field& field, const std::string& card) {
  const auto items = stored_gallery(model, card, field.id);
  // An image moved before itself has to stop here: once erased below it would no longer be found
  // as `before`, and would land at the end.
  if (!items || std::ranges::find(*items, name) == items->end() || before == name) return;
  std::vector<std::string> moved = *items;
  std::erase(moved, name);
  // Searched after the erase, so the position is right for the shortened list: [a, b, c] with c
  // moved before a becomes [a, b], then [c, a, b]. A `before` the gallery lacks also means the
  // end.
  const auto place = before ? std::ranges::find(moved, *before) : moved.end();
  moved.insert(place, name);
  // Moving b before c in [a, b, c] gives the same list back, and nothing is written.
  if (moved != *items) card_changes::set_items(model, moved, field, card);
}

std::optional<std::string> gallery_insertion_name(const std::string& target,
                                                  const std::vector<std::string>& items, bool after) {
  // In [a, b, c], landing on b's left half gives b and on its right half gives c, while c's right
  // half gives none, the end.
  if (!after) return target;
  const auto found = std::ranges::find(items, target);
  if (found == items.end()) return target;
  if (std::next(found) == items.end()) return std::nullopt;
  return *std::next(found);
}

std::optional<std::string> known_name(const core_services::ImageFolder& folder, const std::string& bytes) {
  std::string name = ImageName::of(bytes);
  if (folder.has(name, Size::large)) return name;
  return std::nullopt;
}

std::optional<std::string> read_file(const std::string& path) {
  std::error_code failed;
  const auto size = std::filesystem::file_size(path, failed);
  // Checked before opening, so an oversized file is never loaded into memory. A file of exactly
  // the limit passes, and an empty one gives an empty string, not nullopt.
  if (failed || size > max_file_bytes) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  // The parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return std::nullopt;
  return bytes;
}

}  // namespace quillex::app::card_images

namespace quillex::app {

using namespace card_images;

std::shared_ptr<StoredImages> CardImages::stored() const {
  return StoredImages::of(model_.shared_from_this());
}

const std::optional<std::string>& CardImages::collection() const { return model_.collection().id(); }

std::optional<std::string> CardImages::folder() const { return folder_path(model_); }

std::optional<std::string> CardImages::path(const std::string& name, Size size) const {
  return image_path(model_, name, size);
}

std::optional<std::string> CardImages::outgoing_path(const std::string& name) {
  return outgoing_image_path(model_, name);
}

void CardImages::put(std::vector<ImageInput> inputs, const Field& field, const std::string& card) {
  // No collection is passed, so put_images does not compare one and takes the open one.
  put_images(model_, std::move(inputs), field, card, std::nullopt);
}

void CardImages::remove(const std::string& name, const Field& field, const std::string& card) {
  remove_image(model_, name, field, card);
}

void CardImages::store_request(const Field& field, std::vector<ImageInput> inputs,
                               std::optional<GalleryMove> move) {
  const auto card = source_.shown_card();
  AppModel& model = model_;
  const auto collection = model.collection().id();
  if (!card || !collection || inputs.empty()) return;
  // The shown value is copied now, along with the card and collection, because the source may show
  // another card by the time the background step ends.
  const auto value = source_.card_values().find(field.id);
  const std::optional<JSONValue> shown =
      value == source_.card_values().end() ? std::nullopt : std::optional(value->second);
  hand_off(
      model.context().scheduling, model.weak_from_this(), new_task(),
      [directory = *folder_path(model), inputs = std::move(inputs)]() mutable {
        return resolved_inputs(directory, std::move(inputs));
      },
      [&model, field, card = *card, collection, shown, move](std::vector<ImageInput> resolved) {
        // If the collection changed meanwhile the move is skipped, and put_images below refuses
        // the request with its message.
        if (move && model.collection().id() == collection) {
          const auto items = stored_gallery(model, card, field.id);
          // Several different images, or one the gallery lacks, give no name here and go on to
          // put_images, which adds only what is missing.
          if (const auto name = items ? same_gallery_image(resolved, *items) : std::nullopt) {
            move_image(model, *name, move->before, field, card);
            clear_leaving_status(model);
            return;
          }
        }
        // Catches an image dropped back on its own field: its bytes were resolved to a stored
        // name, which equals the value the field showed at the drop.
        if (resolved.size() == 1 && resolved.front().kind == ImageInput::Kind::stored && shown &&
            *shown == JSONValue(resolved.front().name)) {
          clear_leaving_status(model);
          return;
        }
        put_images(model, std::move(resolved), field, card, collection);
      });
}

void CardImages::paste_request(const Field& field, std::vector<ImageInput> inputs) {
  if (inputs.empty()) return model_.writing().say_of_chosen(phrases::text("image.clipboardEmpty"));
  // With no move, pasting an image the gallery already holds neither reorders nor repeats it.
  store_request(field, std::move(inputs), std::nullopt);
}

void CardImages::with_large_image(const std::string& name, std::function<void()> missing,
                                  std::function<void(const std::string& path)> action) {
  card_images::with_large_image(model_, name, std::move(missing), std::move(action));
}

void CardImages::fetch_large(const std::string& name, const std::string& collection,
                             std::function<void(std::optional<std::string> path)> then) {
  // Unlike with_large_image, this sets no status and does not compare the open collection before
  // handing over `then`.
  model_.context().library->cloud_images().large_image(name, collection, std::move(then));
}

std::shared_ptr<FloatingCard> CardImages::viewed_card() const {
  const auto card = source_.shown_card();
  if (!model_.collection().id() || !card) return nullptr;
  auto viewed = FloatingCard::make(model_.shared_from_this());
  viewed->show(*card);
  return viewed;
}

std::vector<Observers::Token> CardImages::observe_cards(std::function<void()> changed) const {
  // Both subscriptions hold their own copy of `changed`, which is not told what changed, so it has
  // to read the state again.
  return {model_.chosen().observe([changed](ChosenChanges) { changed(); }),
          CardWindow(source_).observe_waiting(changed)};
}

}  // namespace quillex::app
