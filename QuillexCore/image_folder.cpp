/*
 * Passes a collection's image work on to the core's folder object, turning strings into the byte
 * container the bindings take. The core decides where each size lies, while a thumbnail's bytes
 * are read from disk here. Apart from that, a sorted list of extensions, normalised once when
 * built, decides whether a file name looks readable.
 */
#include "image_folder.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "codec_service.hpp"
#include "images/names.hpp"

namespace quillex::core_services {

namespace {

// A file that cannot be opened gives nothing, while an empty one gives an empty string.
std::optional<std::string> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bridge::Bytes bytes_of(const std::string& text) { return bridge::Bytes(text.begin(), text.end()); }

}  // namespace

namespace ImageName {

std::string of(std::string_view bytes) { return images::name_of(bytes); }

bool is_name(std::string_view text) { return images::is_name(text); }

}  // namespace ImageName

// The parameter is moved from first, so the folder is opened with the member; this needs
// `directory_` declared before `images_`.
ImageFolder::ImageFolder(std::string directory)
    : directory_(std::move(directory)),
      images_(bridge::CollectionImages::open(directory_, std::make_shared<CodecService>())) {}

std::string ImageFolder::path(const std::string& name, Size size) const {
  return size == Size::large ? images_->largePath(name) : images_->thumbnailPath(name);
}

bool ImageFolder::has(const std::string& name, Size size) const {
  return size == Size::large ? images_->hasLarge(name) : images_->hasThumbnail(name);
}

std::optional<std::string> ImageFolder::add(const std::string& bytes) {
  return images_->add(bytes_of(bytes));
}

std::optional<std::string> ImageFolder::thumbnail(const std::string& name) {
  // Reading comes first, so a thumbnail already on disk is not made again; only a failed read
  // leads to making one and reading a second time.
  if (auto bytes = file_bytes(path(name, Size::thumbnail))) return bytes;
  if (!images_->makeThumbnail(name)) return std::nullopt;
  return file_bytes(path(name, Size::thumbnail));
}

void ImageFolder::copy(const std::string& name, const ImageFolder& from) {
  images_->copyFrom(name, *from.images_);
}

void ImageFolder::mark_used(const std::string& name) { images_->markUsed(name); }

ReadableImageFormats::ReadableImageFormats(const std::vector<std::string>& extensions) {
  // Taken by copy because it is edited: ".JPG", "jpg" and "" end up as the single entry "jpg".
  for (auto extension : extensions) {
    if (extension.starts_with('.')) extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!extension.empty()) extensions_.push_back(std::move(extension));
  }
  // Sorting comes first because `unique` drops only neighbouring repeats, and the binary search in
  // `accepts` relies on the order.
  std::sort(extensions_.begin(), extensions_.end());
  extensions_.erase(std::unique(extensions_.begin(), extensions_.end()), extensions_.end());
}

const ReadableImageFormats& ReadableImageFormats::system() {
  // The decoders the codec lets through: JPEG, PNG, WebP, GIF, TIFF and HEIF.
  static const ReadableImageFormats formats(
      {"jpg", "jpeg", "jpe", "png", "webp", "gif", "tif", "tiff", "heic", "heif", "avif"});
  return formats;
}

bool ReadableImageFormats::accepts(std::string_view file_name) const {
  const auto dot = file_name.rfind('.');
  // "Scan.v2.PNG" is looked up as "png", and ".png" is refused here; "scan." yields an empty
  // extension, which the list never holds.
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string extension(file_name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::binary_search(extensions_.begin(), extensions_.end(), extension);
}

}  // namespace quillex::core_services
