#include "QuillexCore/store/image_folder.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "QuillexCore/services/codec_service.hpp"
#include "foundation/disk.hpp"

namespace quillex::core_services {

namespace {

std::optional<std::string> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bridge::Bytes bytes_of(std::string_view text) { return bridge::Bytes(text.begin(), text.end()); }

std::string text_of(const bridge::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

namespace ImageName {

std::string of(std::string_view bytes) { return bridge::imageName(bytes_of(bytes)); }

bool is_name(std::string_view text) { return bridge::isImageName(std::string(text)); }

}  // namespace ImageName

ImageFolder::ImageFolder(std::string directory)
    : directory_(std::move(directory)),
      images_(bridge::CollectionImages::open(directory_, std::make_shared<CodecService>())) {}

std::string_view ImageFolder::size_name(Size size) { return size == Size::large ? "large" : "thumbnail"; }

// Prepared and written by the core's folder with the application's codec, as the core prepares and writes
// its own images.
std::optional<ImageFolder::Prepared> ImageFolder::prepared(std::string_view bytes) {
  auto made = bridge::prepareImage(bytes_of(bytes), std::make_shared<CodecService>());
  if (!made) return std::nullopt;
  Prepared out{std::move(made->name), {}};
  for (auto& file : made->files) {
    out.images.push_back(
        {text_of(file.data), std::move(file.name), file.thumbnail ? Size::thumbnail : Size::large});
  }
  return out;
}

void ImageFolder::move_into_place(const std::string& from, const std::string& to) {
  if (auto moved = archive::disk::move_for_good(from, to); !moved) throw ImageFileError(moved.error());
}

void ImageFolder::write(const std::vector<WholeImage>& images) const {
  std::vector<bridge::ImageFile> files;
  files.reserve(images.size());
  for (const WholeImage& image : images)
    files.push_back({bytes_of(image.data), image.name, image.size == Size::thumbnail});
  try {
    images_->write(files);
  } catch (const bridge::ImagesProblem& problem) {
    throw ImageFileError(std::get<bridge::ImagesProblem::Disk>(problem.value).message);
  }
}

void ImageFolder::write(std::string data, const std::string& name, Size size) const {
  write({WholeImage{std::move(data), name, size}});
}

std::string ImageFolder::path(const std::string& name, Size size) const {
  return size == Size::large ? images_->largePath(name) : images_->thumbnailPath(name);
}

bool ImageFolder::has(const std::string& name, Size size) const {
  return size == Size::large ? images_->hasLarge(name) : images_->hasThumbnail(name);
}

std::optional<std::string> ImageFolder::add(const std::string& bytes) {
  return images_->add(bytes_of(bytes));
}

bool ImageFolder::too_large(std::string_view bytes) { return VipsImageCodec().too_large(bytes); }

std::optional<std::string> ImageFolder::thumbnail(const std::string& name) {
  if (auto bytes = file_bytes(path(name, Size::thumbnail))) return bytes;
  if (!images_->makeThumbnail(name)) return std::nullopt;
  return file_bytes(path(name, Size::thumbnail));
}

void ImageFolder::copy(const std::string& name, const ImageFolder& from) {
  images_->copyFrom(name, *from.images_);
}

void ImageFolder::mark_used(const std::string& name) { images_->markUsed(name); }

ReadableImageFormats::ReadableImageFormats(const std::vector<std::string>& extensions) {
  for (auto extension : extensions) {
    if (extension.starts_with('.')) extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!extension.empty()) extensions_.push_back(std::move(extension));
  }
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
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string extension(file_name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::binary_search(extensions_.begin(), extensions_.end(), extension);
}

}  // namespace quillex::core_services
