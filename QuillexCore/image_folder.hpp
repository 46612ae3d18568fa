#pragma once

// The image folder of a collection on the application's side: the core's folder, which writes the large
// JPEG "<name>.jpg" and the thumbnail "<name>-256.jpg" durably under the digest of the large file, reached
// through the bindings with the application's codec (transparency flattened onto white, a pixel limit,
// formats known by their content).
//
//   ImageFolder folder(images_directory);
//   if (auto name = folder.add(dropped_bytes)) cite(*name);

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::core_services {

namespace ImageName {
// The SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string of(std::string_view bytes);
// Exactly 64 digits from "0" to "9" and "a" to "f".
bool is_name(std::string_view text);
}  // namespace ImageName

class ImageFolder {
 public:
  enum class Size { large, thumbnail };

  explicit ImageFolder(std::string directory);

  const std::string& directory() const { return directory_; }
  std::string path(const std::string& name, Size size) const;
  bool has(const std::string& name, Size size) const;
  // A picture in any readable format stored at both sizes; its name, nothing when the bytes are no image.
  std::optional<std::string> add(const std::string& bytes);
  // The thumbnail's bytes, made from the large size when missing; nothing without a large size.
  std::optional<std::string> thumbnail(const std::string& name);
  // Both sizes of a name copied from another folder, each only when missing here.
  void copy(const std::string& name, const ImageFolder& from);
  // The large size becomes the last to leave when large sizes are given up.
  void mark_used(const std::string& name);

  bridge::CollectionImages& images() const { return *images_; }

 private:
  std::string directory_;
  std::shared_ptr<bridge::CollectionImages> images_;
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
