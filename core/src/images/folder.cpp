/*
 * Keeps images as files of one folder, a large one and a thumbnail under each name, the name being
 * taken from the large one's bytes. An image comes in through `add`, which reduces it, names it,
 * leaves out the files already there and writes the rest. Writes go through `write_safely`, so a
 * final name appears once its bytes are complete. No list or lock is held in memory: each call
 * asks the disk again. `purge` removes partial files whatever their age, so it must not run beside
 * a write to the same folder.
 */
#include "images/folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "foundation/disk.hpp"
#include "images/names.hpp"
#include "platform_text/utf8.hpp"
#include "uuid/uuid.hpp"

namespace quillex::images::folder {

namespace {

constexpr std::string_view large_suffix = ".jpg";
constexpr std::string_view thumbnail_suffix = "-256.jpg";
constexpr std::string_view partial_suffix = ".partial";

// A file descriptor closed when it goes out of scope, unless it was closed already.
class Descriptor {
 public:
  // -1 stands for no file, so a failed open can be wrapped as it is and asked with `is_open`.
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  void reset() {
    // The number is forgotten as it is closed: the system may give it to another file at once, and
    // a second close would end that one.
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }
  // Closes and reports the system's answer.
  int close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

// To be called right after the failing call, before another one changes errno.
FileError last_error() { return FileError::of_errno(errno); }

bool is_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    // A scalar from kRawByteBase up marks a byte that decodes to no character.
    auto decoded = platform_text::utf8::decode(text, at);
    if (decoded.scalar >= platform_text::utf8::kRawByteBase) return false;
    at += decoded.length;
  }
  return true;
}

std::string upper_case_uuid() {
  std::string id = uuid::new_();
  for (char& c : id) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return id;
}

// The names of a folder's entries without "." and ".."; nothing for an unreadable folder.
std::vector<std::string> entry_names(const std::filesystem::path& directory, bool utf8_only = true) {
  std::vector<std::string> names;
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) return names;
  while (const dirent* entry = ::readdir(listing)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == ".." || (utf8_only && !is_utf8(name))) continue;
    // The name is copied because the listing's own entry may be overwritten by the next readdir.
    names.emplace_back(name);
  }
  ::closedir(listing);
  return names;
}

}  // namespace

FileResult<std::string> read_file(const std::filesystem::path& path) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.is_open()) return std::unexpected(last_error());
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return std::unexpected(last_error());
  std::string bytes;
  // The size serves to reserve memory and no more: reading goes on until the end is met, so a file
  // that grows meanwhile, or one that states a size of 0, is still read to its end.
  if (status.st_size > 0) bytes.reserve(static_cast<std::size_t>(status.st_size));
  char buffer[1 << 16];
  for (;;) {
    ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      // A signal came before any byte was read; nothing is lost by asking again.
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

// Each file is written beside its final name under a temporary name of its own, flushed, then renamed; the
// folder is flushed last. On Linux fsync already asks the drive to flush its cache, so it stands for the
// drive-level flush of other systems.
FileResult<void> write_safely(const std::filesystem::path& directory, std::span<const FileToWrite> files) {
  // Nothing to write makes no folder either, and the flush at the end needs a first file.
  if (files.empty()) return {};
  std::error_code created;
  std::filesystem::create_directories(directory, created);
  if (created) return std::unexpected(FileError::of_errno(created.value()));

  // A file on its way to its final name. `moved` tells that the temporary name is gone, so that a
  // later failure does not unlink it.
  struct Temporary {
    Descriptor file;
    std::string path;
    bool moved = false;
  };
  std::vector<Temporary> temporaries;
  temporaries.reserve(files.size());
  // Closes and removes what was not renamed yet; files already renamed stay in place. The error
  // comes as an argument, so errno is read before the close and unlink here can change it.
  auto fail = [&](FileError error) -> FileResult<void> {
    for (Temporary& temporary : temporaries) {
      temporary.file.reset();
      if (!temporary.moved) ::unlink(temporary.path.c_str());
    }
    return std::unexpected(std::move(error));
  };

  // All files are written and flushed before the first is renamed: when the disk fills up at the
  // second of two, neither final name has been touched.
  for (const FileToWrite& file : files) {
    // The temporary name lies in the final one's folder, as "N.jpg.<UUID>.partial", so the rename
    // stays within one file system and replaces the target in one step. The fresh UUID keeps two
    // writers of one name apart.
    std::string path = file.final_path.native() + "." + upper_case_uuid() + std::string(partial_suffix);
    Descriptor descriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!descriptor.is_open()) return fail(last_error());
    // Noted before the first byte is written, so that `fail` finds the file and removes it.
    temporaries.push_back({std::move(descriptor), std::move(path)});
    const int fd = temporaries.back().file.get();
    // Without the flush before the rename, a power cut could leave the final name on a file whose
    // bytes never reached the disk.
    if (!archive::disk::write_all(fd, file.bytes) || ::fsync(fd) != 0) return fail(last_error());
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    Temporary& temporary = temporaries[i];
    // An interrupted close is no failure here: the bytes were flushed above, and Linux has
    // released the descriptor by then.
    if (temporary.file.close() != 0 && errno != EINTR) return fail(last_error());
    if (::rename(temporary.path.c_str(), files[i].final_path.c_str()) != 0) return fail(last_error());
    temporary.moved = true;
  }
  // A failure is ignored here: the files themselves are already on the disk.
  archive::disk::sync_folder(files.front().final_path);
  return {};
}

FileError FileError::of_errno(int code) { return {archive::disk::error_text(code), code}; }

ImageFolder::ImageFolder(std::filesystem::path directory, std::shared_ptr<boundary::ImageCodec> codec)
    : directory_(std::move(directory)), codec_(std::move(codec)) {}

std::string ImageFolder::description() const {
  return "ImageFolder { directory: " + directory_.string() + " }";
}

// A name N gives "N.jpg" or "N-256.jpg" in the folder. A refused name gives an empty path, which
// callers must test for before they use it.
std::filesystem::path ImageFolder::path(std::string_view name, bool thumbnail) const {
  if (!is_name(name)) return {};
  std::string file(name);
  file += thumbnail ? thumbnail_suffix : large_suffix;
  return directory_ / file;
}

// A folder or other special entry under the name does not count; a link to a regular file does,
// since stat follows it.
bool ImageFolder::has(std::string_view name, bool thumbnail) const {
  auto file = path(name, thumbnail);
  struct stat status {};
  return !file.empty() && ::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::optional<Prepared> ImageFolder::prepared(std::string_view data) const {
  auto image = prepared_large(data);
  if (!image) return std::nullopt;
  // The thumbnail is made from the reduced large image, the same bytes `thumbnail` would later
  // read from the disk. When it cannot be made, the image goes on with its large file alone.
  if (auto thumbnail = thumbnail_of_large(image->files.front().bytes))
    image->files.push_back({std::move(*thumbnail), image->name, true});
  return image;
}

std::optional<Prepared> ImageFolder::prepared_large(std::string_view data) const {
  auto large = codec_->reduced(data, large_side, large_quality);
  if (!large) return std::nullopt;
  // The name is taken from the reduced bytes, not from `data`, and before the next line moves them
  // away.
  Prepared image{name_of(*large), {}};
  image.files.push_back({std::move(*large), image.name, false});
  return image;
}

std::optional<std::string> ImageFolder::thumbnail_of_large(std::string_view large) const {
  return codec_->reduced(large, thumbnail_side, thumbnail_quality);
}

// Gives no name when the codec makes nothing of the data, and an error when the writing fails.
FileResult<std::optional<std::string>> ImageFolder::add(std::string_view data) const {
  auto image = prepared(data);
  if (!image) return std::nullopt;
  // An image held whole leaves an empty list, for which the write returns at once; one that lacks
  // its thumbnail has just that written.
  std::erase_if(image->files, [&](const ImageFile& file) { return has(file.name, file.thumbnail); });
  if (auto written = write(image->files); !written) return std::unexpected(std::move(written.error()));
  return std::move(image->name);
}

FileResult<void> ImageFolder::write(std::span<const ImageFile> files) const {
  std::vector<FileToWrite> pending;
  pending.reserve(files.size());
  for (const ImageFile& file : files) {
    auto final_path = path(file.name, file.thumbnail);
    // Files under a refused name are passed over without an error.
    if (!final_path.empty()) pending.push_back({file.bytes, std::move(final_path)});
  }
  return write_safely(directory_, pending);
}

FileResult<void> ImageFolder::write_one(std::string_view bytes, std::string_view name, bool thumbnail) const {
  auto final_path = path(name, thumbnail);
  if (final_path.empty()) return {};
  const FileToWrite file{bytes, std::move(final_path)};
  return write_safely(directory_, std::span(&file, 1));
}

FileResult<void> ImageFolder::copy_from(std::string_view name, const ImageFolder& other) const {
  if (!is_name(name)) return {};
  std::vector<ImageFile> files;
  for (bool thumbnail : {false, true}) {
    // A size already here, or absent there, is skipped, so a name the other folder lacks ends as a
    // success with nothing written.
    if (has(name, thumbnail) || !other.has(name, thumbnail)) continue;
    auto bytes = read_file(other.path(name, thumbnail));
    // Both sizes are read before any is written: a failed read leaves this folder as it was.
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    files.push_back({std::move(*bytes), std::string(name), thumbnail});
  }
  return write(files);
}

FileResult<std::optional<std::string>> ImageFolder::thumbnail(std::string_view name) const {
  if (!is_name(name)) return std::nullopt;
  // Any failure to read the thumbnail, not just its absence, leads to making it from the large
  // image.
  if (auto present = read_file(path(name, true))) return std::move(*present);
  auto large = read_file(path(name, false));
  // An unreadable large image counts as no thumbnail rather than as an error; the error is kept
  // for a thumbnail that was made but could not be stored.
  if (!large) return std::nullopt;
  auto made = thumbnail_of_large(*large);
  if (!made) return std::nullopt;
  if (auto written = write_one(*made, name, true); !written)
    return std::unexpected(std::move(written.error()));
  return made;
}

// Sets the large file's modification time to now, which `held_large` reports as its time. A
// missing file or a refused change is passed over.
void ImageFolder::mark_used(std::string_view name) const {
  auto large = path(name, false);
  if (large.empty()) return;
  Descriptor file(::open(large.c_str(), O_WRONLY | O_CLOEXEC));
  if (!file.is_open()) return;
  // The first is the access time, left as it is; the second the modification time.
  const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  ::futimens(file.get(), times);
}

std::vector<Held> ImageFolder::held_large() const {
  std::vector<Held> held;
  for (const std::string& entry : entry_names(directory_)) {
    const auto dot = entry.rfind('.');
    // The stem ends at the last dot: "N.jpg" gives N, "N-256.jpg" gives "N-256" and a partial file
    // keeps "N.jpg.<UUID>", so `is_name` is what tells large images from the rest. An entry
    // without a dot is judged by its whole name.
    const std::string_view stem = std::string_view(entry).substr(0, dot);
    if (!is_name(stem)) continue;
    struct stat status {};
    // The entry may have gone since the folder was listed.
    if (::stat((directory_ / entry).c_str(), &status) != 0) continue;
    const auto since_epoch =
        std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec);
    held.push_back({std::string(stem),
                    std::chrono::system_clock::time_point(
                        std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch)),
                    static_cast<std::uint64_t>(status.st_size)});
  }
  return held;
}

// Removes the images that `names` does not hold and notes which sizes of the others were met, to
// tell which large ones lack a thumbnail.
ImagesPurged ImageFolder::purge(const std::set<std::string>& names) const {
  ImagesPurged purged;
  std::set<std::string> large;
  std::set<std::string> thumbnails;
  // unlink never removes a folder, whatever its name.
  auto remove = [&](const std::string& entry) {
    if (::unlink((directory_ / entry).c_str()) == 0) ++purged.removed;
  };
  for (const std::string& entry : entry_names(directory_)) {
    std::string_view file = entry;
    // Partial files go first, whether or not the image they were meant for is in `names`.
    if (file.size() >= partial_suffix.size() && file.ends_with(partial_suffix)) {
      remove(entry);
      continue;
    }
    // The thumbnail's suffix must be tested first, since it ends with the large one's too:
    // "N-256.jpg" would otherwise give the stem "N-256".
    bool thumbnail = file.ends_with(thumbnail_suffix);
    std::string_view stem;
    if (thumbnail) {
      stem = file.substr(0, file.size() - thumbnail_suffix.size());
    } else if (file.ends_with(large_suffix)) {
      stem = file.substr(0, file.size() - large_suffix.size());
    }
    // An entry whose stem is no image name is left where it is.
    if (!is_name(stem)) continue;
    if (names.contains(std::string(stem))) {
      (thumbnail ? thumbnails : large).emplace(stem);
    } else {
      remove(entry);
    }
  }
  // A thumbnail kept without its large image is not reported.
  for (const std::string& name : large) {
    if (!thumbnails.contains(name)) purged.lacking_thumbnail.push_back(name);
  }
  return purged;
}

// Moves the folder aside under a fresh name, which takes one rename however many files it holds,
// and leaves the slow deletion to `empty_discarded`.
void ImageFolder::discard(const std::filesystem::path& directory, const std::filesystem::path& discarded) {
  std::error_code ignored;
  // The status of the link itself is asked, so a link whose target is gone still counts as there.
  if (!std::filesystem::exists(std::filesystem::symlink_status(directory, ignored))) return;
  std::error_code failed;
  std::filesystem::create_directories(discarded, failed);
  if (!failed) std::filesystem::rename(directory, discarded / upper_case_uuid(), failed);
  // Reached when the folder for discarded ones cannot be made or the rename fails, as it does
  // across file systems: the files are then deleted on the spot.
  if (failed) std::filesystem::remove_all(directory, ignored);
}

void ImageFolder::empty_discarded(const std::filesystem::path& discarded) {
  // Names that are not UTF-8 are asked for too, or such entries would stay for good. A missing
  // folder lists nothing.
  for (const std::string& entry : entry_names(discarded, false)) {
    std::error_code ignored;
    const auto path = discarded / entry;
    // A link to a folder is not taken for one: the link is removed and its target left alone.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ignored))) {
      std::filesystem::remove_all(path, ignored);
    } else {
      std::filesystem::remove(path, ignored);
    }
  }
}

}  // namespace quillex::images::folder
