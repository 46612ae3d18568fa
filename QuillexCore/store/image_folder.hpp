#pragma once

// The image folder of a collection on the application's side: the core's folder, which writes the large
// JPEG "<name>.jpg" and the thumbnail "<name>-256.jpg" durably under the digest of the large file, reached
// through the bindings with the application's codec (transparency flattened onto white, a pixel limit,
// formats known by their content).
//
//   ImageFolder folder(images_directory);
//   if (auto name = folder.add(dropped_bytes)) cite(*name);

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::core_services {

// The one format images are kept in; the "internal" entry of the core's image-format document names the same.
namespace InternalImageFormat {
inline constexpr std::string_view id = "jpeg";
inline constexpr std::string_view file_extension = "jpg";
inline constexpr std::string_view media_type = "image/jpeg";
}  // namespace InternalImageFormat

namespace ImageName {
// The SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string of(std::string_view bytes);
// Exactly 64 digits from "0" to "9" and "a" to "f".
bool is_name(std::string_view text);
}  // namespace ImageName

// A file of the folder that could not be written or moved: the system's description of why.
struct ImageFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class ImageFolder {
 public:
  enum class Size { large, thumbnail };
  static constexpr std::array<Size, 2> all_sizes = {Size::large, Size::thumbnail};
  // "large" and "thumbnail".
  static std::string_view size_name(Size size);

  // One file to write: the bytes of an image at one size.
  struct WholeImage {
    std::string data;
    std::string name;
    Size size = Size::large;
    bool operator==(const WholeImage&) const = default;
  };
  // A picture made ready: its name and its sizes, the large one first (alone when no thumbnail came).
  struct Prepared {
    std::string name;
    std::vector<WholeImage> images;
  };

  explicit ImageFolder(std::string directory);
  // A folder private to an import, adopted only once the import is complete: `write` puts each file under
  // its final name with no flush of its own, and `make_durable` flushes them all at once before the folder
  // is adopted. A kill before then leaves only the import's own folder, which is never adopted.
  static ImageFolder staged(std::string directory);

  // The two sizes of a picture in any readable format, by the application's codec, written nowhere;
  // nothing when the bytes are no image.
  static std::optional<Prepared> prepared(std::string_view bytes);
  // The same in two steps, for a caller that makes the thumbnail later: the large size alone with its name,
  // then the thumbnail from the large size's bytes (nothing when the codec cannot read them).
  static std::optional<Prepared> prepared_large(std::string_view bytes);
  static std::optional<std::string> thumbnail_of_large(std::string_view large);
  // Renames a file over another and flushes the destination's folder; ImageFileError when the rename fails.
  static void move_into_place(const std::string& from, const std::string& to);

  const std::string& directory() const { return directory_; }
  std::string path(const std::string& name, Size size) const;
  bool has(const std::string& name, Size size) const;
  // A picture in any readable format stored at both sizes; its name, nothing when the bytes are no image.
  std::optional<std::string> add(const std::string& bytes);
  // Whether `add` refuses the bytes for their size alone: an image whose header claims more pixels than the
  // codec decodes, refused before any pixel is read so that memory stays bounded.
  static bool too_large(std::string_view bytes);
  // The thumbnail's bytes, made from the large size when missing; nothing without a large size.
  std::optional<std::string> thumbnail(const std::string& name);
  // The files written durably, in order: each beside its final name, flushed, then all renamed and the
  // folder flushed. A file whose name is no image name is passed over, so a name from outside never leaves
  // the folder. ImageFileError on failure, when no temporary file is left and files already renamed are
  // whole. An empty list makes nothing, not even the folder.
  void write(const std::vector<WholeImage>& images) const;
  void write(std::string data, const std::string& name, Size size) const;
  // Every file of the folder flushed to the disk in one batch, then the folder itself; ImageFileError when
  // the disk refuses any of it. A staged folder needs it before it is adopted.
  void make_durable() const;
  // Both sizes of a name copied from another folder, each only when missing here.
  void copy(const std::string& name, const ImageFolder& from);
  // The large size becomes the last to leave when large sizes are given up.
  void mark_used(const std::string& name);

  bridge::CollectionImages& images() const { return *images_; }

 private:
  std::string directory_;
  std::shared_ptr<bridge::CollectionImages> images_;
  bool staged_ = false;
};

// The file name extensions of the formats the application reads: lower-case, without a dot, each once,
// in ascending order.
class ReadableImageFormats {
 public:
  explicit ReadableImageFormats(const std::vector<std::string>& extensions);
  // The formats of the application's codec.
  static const ReadableImageFormats& system();

  const std::vector<std::string>& extensions() const { return extensions_; }
  // Judged by the text after the last dot; a name that starts with its only dot has no extension.
  bool accepts(std::string_view file_name) const;

 private:
  std::vector<std::string> extensions_;
};

}  // namespace quillex::core_services
