#include "QuillexCore/store/image_folder.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>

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

ImageFileError file_error(const std::string& path) {
  return ImageFileError(path + ": " + archive::disk::error_text(errno));
}

// Flushes in flight at once: enough for the journal to commit many files together, few enough to leave
// the disk to others.
constexpr std::size_t flushes_at_once = 16;

// A descriptor closed when it goes out of scope.
struct Opened {
  int fd;
  ~Opened() {
    if (fd >= 0) ::close(fd);
  }
};

// The file written whole under its name, left to the system to flush.
void write_plainly(const std::string& path, std::string_view bytes) {
  Opened file{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
  if (file.fd < 0 || !archive::disk::write_all(file.fd, bytes)) throw file_error(path);
  if (::close(std::exchange(file.fd, -1)) != 0 && errno != EINTR) throw file_error(path);
}

std::string text_of(const bridge::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::optional<ImageFolder::Prepared> prepared_of(std::optional<bridge::PreparedImage> made) {
  if (!made) return std::nullopt;
  ImageFolder::Prepared out{std::move(made->name), {}};
  for (auto& file : made->files) {
    out.images.push_back({text_of(file.data), std::move(file.name),
                          file.thumbnail ? ImageFolder::Size::thumbnail : ImageFolder::Size::large});
  }
  return out;
}

}  // namespace

namespace ImageName {

std::string of(std::string_view bytes) { return bridge::imageName(bytes_of(bytes)); }

bool is_name(std::string_view text) { return bridge::isImageName(std::string(text)); }

}  // namespace ImageName

ImageFolder::ImageFolder(std::string directory)
    : directory_(std::move(directory)),
      images_(bridge::CollectionImages::open(directory_, std::make_shared<CodecService>())) {}

ImageFolder ImageFolder::staged(std::string directory) {
  ImageFolder folder(std::move(directory));
  folder.staged_ = true;
  return folder;
}

std::string_view ImageFolder::size_name(Size size) { return size == Size::large ? "large" : "thumbnail"; }

// Prepared and written by the core's folder with the application's codec, as the core prepares and writes
// its own images.
std::optional<ImageFolder::Prepared> ImageFolder::prepared(std::string_view bytes) {
  return prepared_of(bridge::prepareImage(bytes_of(bytes), std::make_shared<CodecService>()));
}

std::optional<ImageFolder::Prepared> ImageFolder::prepared_large(std::string_view bytes) {
  return prepared_of(bridge::prepareImageLarge(bytes_of(bytes), std::make_shared<CodecService>()));
}

std::optional<std::string> ImageFolder::thumbnail_of_large(std::string_view large) {
  auto made = bridge::prepareImageThumbnail(bytes_of(large), std::make_shared<CodecService>());
  if (!made) return std::nullopt;
  return text_of(*made);
}

void ImageFolder::move_into_place(const std::string& from, const std::string& to) {
  if (auto moved = archive::disk::move_for_good(from, to); !moved) throw ImageFileError(moved.error());
}

void ImageFolder::write(const std::vector<WholeImage>& images) const {
  if (staged_) {
    if (images.empty()) return;
    std::error_code created;
    std::filesystem::create_directories(directory_, created);
    if (created) throw ImageFileError(directory_ + ": " + archive::disk::error_text(created.value()));
    for (const WholeImage& image : images) {
      if (ImageName::is_name(image.name)) write_plainly(path(image.name, image.size), image.data);
    }
    return;
  }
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

// Writeback of every file is started first, so that the flushes that follow wait for one batch of writes
// and one journal commit rather than one each.
void ImageFolder::make_durable() const {
  std::vector<std::string> files;
  std::error_code listed;
  for (const auto& entry : std::filesystem::directory_iterator(directory_, listed)) {
    std::error_code ignored;
    if (entry.is_regular_file(ignored)) files.push_back(entry.path().string());
  }
  if (listed) throw ImageFileError(directory_ + ": " + archive::disk::error_text(listed.value()));
  // Each file is opened once a pass, not held open: an import writes more files than a process may hold. A
  // write-back error not yet seen is still reported to a later opener's flush.
  for (const std::string& file : files) {
    Opened opened{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    if (opened.fd < 0 || ::sync_file_range(opened.fd, 0, 0, SYNC_FILE_RANGE_WRITE) != 0)
      throw file_error(file);
  }
  // Each flush mostly waits on the file system's journal: flushes in flight together share its commits.
  std::atomic<std::size_t> next = 0;
  std::atomic<bool> failed = false;
  std::optional<ImageFileError> refused;
  std::mutex lock;
  const auto flush = [&] {
    for (std::size_t at = next++; at < files.size() && !failed; at = next++) {
      Opened opened{::open(files[at].c_str(), O_RDONLY | O_CLOEXEC)};
      if (opened.fd >= 0 && ::fdatasync(opened.fd) == 0) continue;
      ImageFileError error = file_error(files[at]);
      const std::lock_guard held(lock);
      if (!failed.exchange(true)) refused = std::move(error);
    }
  };
  {
    std::vector<std::jthread> flushers;
    for (std::size_t thread = 1; thread < std::min(files.size(), flushes_at_once); ++thread)
      flushers.emplace_back(flush);
    flush();
  }
  if (refused) throw *refused;
  Opened folder{::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder.fd < 0 || ::fsync(folder.fd) != 0) throw file_error(directory_);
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
