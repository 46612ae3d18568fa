/*
 * Adapts the image folder to what the application handles: paths leave as text, and the folder's
 * errors leave as ImagesProblem values carrying the error's message. A CollectionImages holds one
 * ImageFolder and no state of its own, so its methods are const even where they change files on
 * the disk. Most calls go straight through to that folder; take_large adds a decision, as it
 * compares names before it writes. The two free functions need no open folder and work from paths
 * alone.
 */
#include "base/images.hpp"

#include <filesystem>

#include "images/names.hpp"
#include "images/purge.hpp"
#include "platform_text/utf8.hpp"

namespace quillex::base::images {

namespace {

using quillex::images::folder::FileError;
using quillex::images::folder::ImageFolder;

ImagesProblem problem(FileError error) { return ImagesProblem::disk(std::move(error.message)); }

// A path as text: a byte that is not UTF-8 becomes the replacement character.
std::string path_text(const std::filesystem::path& path) {
  // Binding native() to a std::string works where paths are made of char, as on POSIX systems; the
  // bytes are read without conversion.
  const std::string& bytes = path.native();
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    auto decoded = platform_text::utf8::decode(bytes, at);
    // One such byte grows to three in the text, so the space reserved above is a first estimate
    // and not a limit.
    if (decoded.scalar >= platform_text::utf8::kRawByteBase) {
      text += "\xEF\xBF\xBD";
    } else {
      text.append(bytes, at, decoded.length);
    }
    at += decoded.length;
  }
  return text;
}

}  // namespace

CollectionImages CollectionImages::open(std::string_view directory,
                                        std::shared_ptr<boundary::ImageCodec> codec) {
  return CollectionImages(ImageFolder(std::filesystem::path(directory), std::move(codec)));
}

ImagesResult<std::optional<std::string>> CollectionImages::add(std::string_view data) const {
  auto added = folder_.add(data);
  if (!added) return std::unexpected(problem(std::move(added.error())));
  // An empty optional is a success here: callers have to test for the error first and then for the
  // name.
  return std::move(*added);
}

ImagesResult<void> CollectionImages::copy_from(std::string_view name, const CollectionImages& other) const {
  auto copied = folder_.copy_from(name, other.folder_);
  if (!copied) return std::unexpected(problem(std::move(copied.error())));
  return {};
}

// The flag in the folder's calls selects the size: false for the large one, true for the
// thumbnail.
bool CollectionImages::has_large(std::string_view name) const { return folder_.has(name, false); }

bool CollectionImages::has_thumbnail(std::string_view name) const { return folder_.has(name, true); }

std::string CollectionImages::large_path(std::string_view name) const {
  return path_text(folder_.path(name, false));
}

std::string CollectionImages::thumbnail_path(std::string_view name) const {
  return path_text(folder_.path(name, true));
}

ImagesResult<bool> CollectionImages::make_thumbnail(std::string_view name) const {
  auto thumbnail = folder_.thumbnail(name);
  if (!thumbnail) return std::unexpected(problem(std::move(thumbnail.error())));
  // False is the answer when nothing failed and there is still no thumbnail; a failure has already
  // left as an error.
  return thumbnail->has_value();
}

void CollectionImages::mark_used(std::string_view name) const { folder_.mark_used(name); }

std::optional<ImagesPurged> CollectionImages::purge(std::string_view base) const {
  return quillex::images::purge::run(base, folder_);
}

ImagesResult<bool> CollectionImages::take_large(std::string_view data, std::string_view name) const {
  // The name is worked out from the bytes themselves, so this comparison must stay ahead of the
  // writes: it keeps other bytes from being stored under this name.
  if (quillex::images::name_of(data) != name) return false;
  if (!folder_.has(name, false)) {
    if (auto written = folder_.write_one(data, name, false); !written) {
      return std::unexpected(problem(std::move(written.error())));
    }
  }
  if (!folder_.has(name, true)) {
    // An error here leaves the large size in place, so a second call skips that write and tries
    // the thumbnail alone. A success without a thumbnail still ends in true, which speaks for the
    // large size.
    if (auto made = folder_.thumbnail(name); !made) return std::unexpected(problem(std::move(made.error())));
  }
  return true;
}

void discard_images(std::string_view directory, std::string_view discarded) {
  ImageFolder::discard(std::filesystem::path(directory), std::filesystem::path(discarded));
}

void empty_discarded_images(std::string_view discarded) {
  ImageFolder::empty_discarded(std::filesystem::path(discarded));
}

}  // namespace quillex::base::images
