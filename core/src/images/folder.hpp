#pragma once

// The image folder of a collection. Each image is stored at two sizes, "<name>.jpg" (the large size, at
// most 2048 pixels on its longer side) and "<name>-256.jpg" (its thumbnail), both JPEG made by the
// application's codec. Files appear under their final name in one rename, complete, so the folder needs no
// lock: concurrent writers of one image use different temporary names and rename the same bytes.
//
//   ImageFolder folder(directory, codec);
//   auto name = folder.add(bytes);  // the name a line may cite, nothing when the bytes are no image

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "services/services.hpp"

namespace quillex::images::folder {

// A failed file operation: the system's description followed by " (os error N)".
struct FileError {
  std::string message;
  // The system's error number.
  int code = 0;

  static FileError of_errno(int code);
};

template <class T>
using FileResult = std::expected<T, FileError>;

// One file to write safely: its bytes and the path it ends at.
struct FileToWrite {
  std::string_view bytes;
  std::filesystem::path final_path;
};

// The whole file.
FileResult<std::string> read_file(const std::filesystem::path& path);
// Creates the directory when missing, writes each file beside its final path under a temporary name of its
// own, flushes it, renames it, then flushes the folder of the first file. Every file stays open until all
// are written: callers pass a bounded number. On failure no temporary file stays, and files already
// renamed are complete.
FileResult<void> write_safely(const std::filesystem::path& directory, std::span<const FileToWrite> files);

// One file to write: its bytes, the image name and which size it is.
struct ImageFile {
  std::string bytes;
  std::string name;
  bool thumbnail = false;
};

// One image ready to be written: its name and its files, the large size first.
struct Prepared {
  std::string name;
  std::vector<ImageFile> files;
};

// A large size the folder holds.
struct Held {
  std::string name;
  // The UNIX epoch when the system gives no time.
  std::chrono::system_clock::time_point modified;
  std::uint64_t size = 0;
};

// What a purge of the folder did.
struct ImagesPurged {
  // Files that left the folder: image files of either size and leftover temporary files.
  std::uint64_t removed = 0;
  // The images kept with a large size and no thumbnail, in byte order.
  std::vector<std::string> lacking_thumbnail;

  bool operator==(const ImagesPurged&) const = default;
};

class ImageFolder {
 public:
  static constexpr std::uint32_t large_side = 2048;
  static constexpr double large_quality = 0.85;
  static constexpr std::uint32_t thumbnail_side = 256;
  static constexpr double thumbnail_quality = 0.75;

  ImageFolder(std::filesystem::path directory, std::shared_ptr<boundary::ImageCodec> codec);

  const std::filesystem::path& directory() const { return directory_; }
  // For diagnostics: names the directory only.
  std::string description() const;

  // Where a size of the image is or would be; the empty path for a text that is no image name, so that a
  // name read from outside can never point out of the folder.
  std::filesystem::path path(std::string_view name, bool thumbnail) const;
  // Whether that path is a regular file (links followed).
  bool has(std::string_view name, bool thumbnail) const;

  // Prepares the image and writes the sizes the folder lacks; the image's name, nothing for bytes that are
  // no image (nothing is written then, the folder not even created).
  FileResult<std::optional<std::string>> add(std::string_view data) const;
  // The large size reduced from the data, its name, and the thumbnail reduced from the large size.
  std::optional<Prepared> prepared(std::string_view data) const;
  // The large size and its name alone, for a caller that makes the thumbnail later from the large size.
  std::optional<Prepared> prepared_large(std::string_view data) const;
  std::optional<std::string> thumbnail_of_large(std::string_view large) const;

  // Writes the files safely, in one drive flush and one folder flush; files of a text that is no image name
  // are passed over. On failure no temporary file stays, and files already renamed are complete.
  FileResult<void> write(std::span<const ImageFile> files) const;
  FileResult<void> write_one(std::string_view bytes, std::string_view name, bool thumbnail) const;

  // Copies the sizes of the image that this folder lacks and the other has.
  FileResult<void> copy_from(std::string_view name, const ImageFolder& other) const;
  // The thumbnail's bytes, made from the large size and written when missing; nothing when neither the
  // thumbnail nor a large size the codec reads is there.
  FileResult<std::optional<std::string>> thumbnail(std::string_view name) const;
  // Sets the large size's modification time to now: it tells when the image was last shown. Never fails.
  void mark_used(std::string_view name) const;
  // The large sizes the folder holds, in the listing's order.
  std::vector<Held> held_large() const;

  // Removes the image files whose name is not in `names` and every leftover temporary file. Never fails: a
  // file that cannot be removed stays and is not counted.
  ImagesPurged purge(const std::set<std::string>& names) const;

  // Moves the folder of a deleted collection into `discarded` in one rename (erasing it in place when that
  // cannot be done). Never fails.
  static void discard(const std::filesystem::path& directory, const std::filesystem::path& discarded);
  // Erases everything inside `discarded`, which stays. Never fails.
  static void empty_discarded(const std::filesystem::path& discarded);

 private:
  std::filesystem::path directory_;
  std::shared_ptr<boundary::ImageCodec> codec_;
};

}  // namespace quillex::images::folder
