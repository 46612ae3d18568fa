/*
 * Connects the interface's calls on image folders, field drafts, held deletions, open lists and
 * the small model functions with the core's own classes. The usual path is the same: bytes become
 * text views, the core does the work, and its answer returns through crossed for the base's
 * problems or images_crossed for the image folder's. No state is kept here; what lasts lives in
 * the object passed as self. Arguments taken by value belong to the call, so views onto them hold
 * until it returns.
 */
#include <iterator>

#include "base/images.hpp"
#include "base/model.hpp"
#include "boundary/bodies/base_crossing.hpp"
#include "boundary/generated/bodies.hpp"
#include "images/names.hpp"
#include "model/table.hpp"
#include "model/web_address.hpp"
#include "store/script.hpp"

namespace quillex::boundary::bodies {

using crossing::crossed;

namespace {

// Reads the bytes in place, without a copy, so the view is good only while data is alive and
// unchanged. The length travels with it, so zero bytes inside an image do not cut it short.
std::string_view text_of(const Bytes& data) {
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// Does for image results what crossed does for base results, with another problem type. It takes
// an rvalue because the value is moved out on success.
template <class T>
std::expected<T, wire::ImagesProblem> images_crossed(base::images::ImagesResult<T>&& result) {
  if (!result) return std::unexpected(problems::lowered(result.error()));
  // A void result has no value to take, so this must be decided at compile time: the other branch
  // would not compile for void.
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

}  // namespace

// The image folder of a collection.

std::shared_ptr<objects::CollectionImages> collection_images_open(
    std::string directory, std::shared_ptr<services::ImageCodec> codec) {
  // The folder returned by open becomes an object under shared ownership, and the codec pointer is
  // handed on to it.
  return std::make_shared<objects::CollectionImages>(
      objects::CollectionImages::open(directory, std::move(codec)));
}

// Three answers can reach the caller: a problem, success with a string, and success with an empty
// optional. The last is not an error and passes through as it is.
std::expected<std::optional<std::string>, wire::ImagesProblem> collection_images_add(
    objects::CollectionImages& self, Bytes data) {
  return images_crossed(self.add(text_of(data)));
}

std::expected<void, wire::ImagesProblem> collection_images_copy_from(objects::CollectionImages& self,
                                                                     std::string name,
                                                                     objects::CollectionImages& other) {
  return images_crossed(self.copy_from(name, other));
}

bool collection_images_has_large(objects::CollectionImages& self, std::string name) {
  return self.has_large(name);
}

bool collection_images_has_thumbnail(objects::CollectionImages& self, std::string name) {
  return self.has_thumbnail(name);
}

std::string collection_images_large_path(objects::CollectionImages& self, std::string name) {
  return self.large_path(name);
}

std::expected<bool, wire::ImagesProblem> collection_images_make_thumbnail(objects::CollectionImages& self,
                                                                          std::string name) {
  return images_crossed(self.make_thumbnail(name));
}

void collection_images_mark_used(objects::CollectionImages& self, std::string name) { self.mark_used(name); }

// An empty answer differs from a purge that removed nothing: the first crosses as nullopt, the
// second as an ImagesPurged whose removed is zero.
std::optional<ImagesPurged> collection_images_purge(objects::CollectionImages& self, std::string base) {
  auto purged = self.purge(base);
  if (!purged) return std::nullopt;
  return ImagesPurged{purged->removed, std::move(purged->lacking_thumbnail)};
}

std::expected<bool, wire::ImagesProblem> collection_images_take_large(objects::CollectionImages& self,
                                                                      Bytes data, std::string name) {
  return images_crossed(self.take_large(text_of(data), name));
}

std::string collection_images_thumbnail_path(objects::CollectionImages& self, std::string name) {
  return self.thumbnail_path(name);
}

std::expected<void, wire::ImagesProblem> collection_images_write(objects::CollectionImages& self,
                                                                 std::vector<ImageFile> files) {
  // The folder takes bytes as std::string, so each file's data is copied once here while its name
  // is moved. The initializers are positional: bytes, name, thumbnail flag.
  std::vector<images::folder::ImageFile> written;
  written.reserve(files.size());
  for (ImageFile& file : files) {
    written.push_back({std::string(text_of(file.data)), std::move(file.name), file.thumbnail});
  }
  // The whole list goes down in one call on the underlying folder, not on self. Its error is not
  // of the kind images_crossed lowers, so the Disk problem is built by hand and carries over only
  // the message.
  if (auto done = self.folder().write(written); !done) {
    return std::unexpected(wire::ImagesProblem{wire::ImagesProblem::Disk{std::move(done.error().message)}});
  }
  return {};
}

std::string image_name(Bytes data) { return images::name_of(text_of(data)); }

bool is_image_name(std::string text) { return images::is_name(text); }

namespace {

// A folder of no directory: preparing touches no file.
images::folder::ImageFolder preparing_folder(std::shared_ptr<services::ImageCodec> codec) {
  return images::folder::ImageFolder({}, std::move(codec));
}

// Turns the core's prepared image into the interface's record, the reverse of the conversion in
// collection_images_write: the text bytes are copied into Bytes and the names moved. The files
// keep their order, and an image that could not be prepared stays nullopt.
std::optional<PreparedImage> crossed_prepared(std::optional<images::folder::Prepared> prepared) {
  if (!prepared) return std::nullopt;
  PreparedImage out{std::move(prepared->name), {}};
  for (auto& file : prepared->files) {
    out.files.push_back({Bytes(file.bytes.begin(), file.bytes.end()), std::move(file.name), file.thumbnail});
  }
  return out;
}

}  // namespace

// The folder is a temporary that lives until the whole expression ends, so it is still there while
// the prepared files are being converted.
std::optional<PreparedImage> prepare_image(Bytes data, std::shared_ptr<services::ImageCodec> codec) {
  return crossed_prepared(preparing_folder(std::move(codec)).prepared(text_of(data)));
}

std::optional<PreparedImage> prepare_image_large(Bytes data, std::shared_ptr<services::ImageCodec> codec) {
  return crossed_prepared(preparing_folder(std::move(codec)).prepared_large(text_of(data)));
}

std::optional<Bytes> prepare_image_thumbnail(Bytes large, std::shared_ptr<services::ImageCodec> codec) {
  // Here the temporary folder is gone once this statement ends, so the thumbnail read below must
  // own its bytes rather than refer to the folder.
  auto thumbnail = preparing_folder(std::move(codec)).thumbnail_of_large(text_of(large));
  if (!thumbnail) return std::nullopt;
  return Bytes(thumbnail->begin(), thumbnail->end());
}

// Nothing is returned, so a caller learns of no failure from this call; the same goes for
// empty_discarded_images.
void discard_images(std::string directory, std::string discarded) {
  base::images::discard_images(directory, discarded);
}

void empty_discarded_images(std::string discarded) { base::images::empty_discarded_images(discarded); }

// The drafts base.

std::expected<std::shared_ptr<objects::FieldDrafts>, wire::BaseProblem> field_drafts_open(std::string path) {
  // Without a converter, crossed uses std::identity: the opened value passes unchanged and only a
  // problem is lowered.
  return crossed(objects::FieldDrafts::open(path));
}

// A result without a value selects the plain void overload of crossed, not the template; keep and
// keep_patched work the same way.
std::expected<void, wire::BaseProblem> field_drafts_forget(objects::FieldDrafts& self, std::string collection,
                                                           std::string key) {
  return crossed(self.forget(collection, key));
}

std::expected<void, wire::BaseProblem> field_drafts_keep(objects::FieldDrafts& self, std::string change,
                                                         std::string at, std::string collection,
                                                         std::string key) {
  return crossed(self.keep(change, at, collection, key));
}

std::expected<void, wire::BaseProblem> field_drafts_keep_patched(objects::FieldDrafts& self,
                                                                 std::string change, std::string patch,
                                                                 std::string at, std::string collection,
                                                                 std::string key) {
  return crossed(self.keep_patched(change, patch, at, collection, key));
}

// The bases are passed on by reference, so the pointer must not be null. The parameter holds its
// share of them until recover has returned.
std::expected<std::uint64_t, wire::BaseProblem> field_drafts_recover(
    objects::FieldDrafts& self, std::string device, std::shared_ptr<services::DraftBases> bases) {
  return crossed(self.recover(device, *bases));
}

// Held deletions and the rows of an open list.

std::unordered_map<std::string, std::int64_t> held_deletions_counts_by_table(objects::HeldDeletions& self) {
  // The counts lose whatever order the core's map had: tables a and b with counts 2 and 1 may come
  // out either way round, so a caller that shows them must sort.
  return crossing::unordered(self.counts_by_table());
}

void list_rows_remove(objects::ListRows& self, std::vector<std::string> ids) { self.remove(ids); }

void list_rows_set_grouping(objects::ListRows& self, std::string key,
                            std::unordered_map<std::string, std::string> texts) {
  // Flattens the map into a list of pairs. The texts are moved, but the keys are copied because a
  // map's keys are const. The pairs come in hash order, so set_grouping must not depend on their
  // order; each key occurs once.
  const std::vector<std::pair<std::string, std::string>> by_card(std::make_move_iterator(texts.begin()),
                                                                 std::make_move_iterator(texts.end()));
  self.set_grouping(key, by_card);
}

std::vector<std::uint32_t> list_rows_shown(objects::ListRows& self, std::string search,
                                           std::optional<ListSort> sort,
                                           std::optional<std::string> grouping) {
  // No sort given leaves order empty, which the list receives as such and not as a default column.
  std::optional<model::table::ListSort> order;
  if (sort) order = model::table::ListSort{sort->column, sort->ascending};
  // The view points into the grouping parameter, which outlives the call. An empty string still
  // counts as a grouping given; only a missing one becomes nullopt.
  return self.shown(search, order, grouping ? std::optional<std::string_view>(*grouping) : std::nullopt);
}

// The row is rebuilt field by field, as in list_rows_new, since the interface and the model each
// have their own row type.
void list_rows_update(objects::ListRows& self, ListRow row) {
  self.update({std::move(row.id), std::move(row.cells)});
}

// Scripts over a store, and the small functions of the model.

std::expected<std::string, wire::StoreProblem> store_script(std::string path, std::string steps) {
  // A store problem has its own wire type, so this result is unpacked here instead of through
  // crossed.
  auto results = store::script::store_script(path, steps);
  if (!results) return std::unexpected(problems::lowered(results.error()));
  return std::move(*results);
}

// A missing family list and an empty one stay distinct on the way to the model.
std::expected<std::string, wire::BaseProblem> collection_model_lines(
    Bytes model, std::string at, std::string by, bool with_samples,
    std::optional<std::vector<std::string>> families) {
  return crossed(base::model::collection_model_lines(text_of(model), at, by, with_samples, families));
}

std::string created_cell(std::string instant) { return model::table::created_cell(std::move(instant)); }

std::string created_column() { return model::table::created_column(); }

std::string created_instant_column() { return model::table::created_instant_column(); }

WebAddress web_address(std::string value) {
  // The result is a local, so both of its strings can be moved into the record.
  auto address = model::web_address::web_address(value);
  return {std::move(address.link), std::move(address.shown)};
}

std::string web_address_completed(std::string typed) {
  return model::web_address::web_address_completed(typed);
}

}  // namespace quillex::boundary::bodies
