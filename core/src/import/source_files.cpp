/*
 * Lists a folder or a ZIP file into one kind of table and serves reads and copies from it by entry
 * number. SourceFiles::folder walks the tree and sorts what it finds, SourceFiles::zip takes over
 * the archive's entries, and both hand the constructor a list whose index equals its position and
 * the position in the storage behind it. read and copy rely on that match to get from a ListedFile
 * to its bytes, and fail when the byte count of a folder's file differs from the listing. Copies
 * go through through_scratch, which replaces the target only after the data is complete and
 * flushed. Failures are kept apart by source and target until problem_of turns them into an
 * ImportProblem.
 */
#include "import/source_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "foundation/disk.hpp"
#include "import/names.hpp"
#include "platform_text/normalization.hpp"
#include "platform_text/paths.hpp"

namespace quillex::import {

namespace {

// The buffer size, 1 MiB, for copying a file out of a folder.
constexpr std::size_t chunk = 1 << 20;

// `name` is lossy UTF-8 for lookup and display, while `path` keeps the raw bytes from the disk, so
// a file whose name is not valid UTF-8 can still be opened.
struct Found {
  std::string name;
  std::filesystem::path path;
  std::uint64_t size = 0;
};

// Puts no slash at the front: no parts and "c" give "c", while "a", "b" and "c" give "a/b/c".
std::string joined(const std::vector<std::string>& parts, std::string_view last = {}) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  if (!last.empty()) {
    if (!out.empty()) out += '/';
    out += last;
  }
  return out;
}

// Lists one folder into `found`; false when the folder itself cannot be listed.
bool walk(const std::filesystem::path& folder, std::vector<std::string>& parts,
          const std::optional<platform_text::KeyedSet<>>& top_names, std::vector<Found>& found,
          std::vector<std::string>& unread) {
  DIR* listing = ::opendir(folder.c_str());
  if (!listing) return false;
  for (;;) {
    // readdir returns null both at the end and on an error; errno tells them apart only if it is
    // cleared before the call.
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (!entry) {
      // A listing that fails midway keeps what was found and notes the folder as unread, with "/"
      // standing for the top.
      if (errno != 0) unread.push_back(parts.empty() ? "/" : joined(parts) + "/");
      break;
    }
    const std::string_view raw = entry->d_name;
    if (raw == "." || raw == "..") continue;
    const std::string name = platform_text::utf8_lossy_text(raw);
    // The filter holds at the top level alone, where `parts` is empty; whatever lies below an
    // accepted folder is taken.
    if (parts.empty() && top_names && !top_names->contains(name)) continue;
    const std::filesystem::path path = folder / std::string(raw);
    struct stat status {};
    // lstat does not follow links, so a link is neither folder nor regular file below and is
    // passed over. This also keeps the walk from circling through a link to a parent folder.
    if (::lstat(path.c_str(), &status) != 0) {
      unread.push_back(joined(parts, name));
      continue;
    }
    if (S_ISDIR(status.st_mode)) {
      // `parts` is one stack shared by the whole recursion. The name must stay on it until the
      // unread note is built, and come off before the next entry.
      parts.push_back(name);
      if (!walk(path, parts, std::nullopt, found, unread)) unread.push_back(joined(parts) + "/");
      parts.pop_back();
    } else if (S_ISREG(status.st_mode)) {
      found.push_back({joined(parts, name), path, static_cast<std::uint64_t>(status.st_size)});
    }
  }
  ::closedir(listing);
  return true;
}

// A scratch file beside the target, filled by `fill`, flushed and renamed over the target; removed on any
// failure.
std::expected<void, CopyError> through_scratch(
    const std::string& target, const std::function<std::expected<void, CopyError>(int fd)>& fill) {
  // The scratch file lies in the target's own folder because rename replaces a file in one step
  // only within a file system. The random part keeps two copies to the same target from sharing a
  // scratch file.
  const std::string scratch = target + "." + random_name() + ".partial";
  const int fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(CopyError{std::error_code(errno, std::generic_category())});
  auto filled = fill(fd);
  // The data is flushed before the rename, so that a crash cannot leave the target's name on
  // contents that never reached the disk. errno is taken before close can change it.
  if (filled && ::fsync(fd) != 0) {
    filled = std::unexpected(CopyError{std::error_code(errno, std::generic_category())});
  }
  ::close(fd);
  if (filled) {
    std::error_code error;
    std::filesystem::rename(scratch, target, error);
    if (error) {
      filled = std::unexpected(CopyError{error});
    } else {
      archive::disk::sync_folder(target);
      return {};
    }
  }
  ::unlink(scratch.c_str());
  return filled;
}

// Reads errno, so it must be called right after the failed write, before any other call can
// overwrite it.
std::unexpected<CopyError> target_error() {
  return std::unexpected(CopyError{std::error_code(errno, std::generic_category())});
}

std::unexpected<CopyError> source_damaged() { return std::unexpected(CopyError{FileFailure::Damaged}); }

}  // namespace

ImportProblem problem_of(FileFailure failure) {
  return ImportProblem::of(failure == FileFailure::TooLarge ? ImportProblem::Kind::TooLarge
                                                            : ImportProblem::Kind::Damaged);
}

// The variant tells which side failed: a FileFailure is the source's and becomes TooLarge or
// Damaged, an error code is the disk's and becomes an io problem with its text.
ImportProblem problem_of(const CopyError& error) {
  if (const auto* failure = std::get_if<FileFailure>(&error.cause)) return problem_of(*failure);
  const std::error_code& code = std::get<std::error_code>(error.cause);
  return ImportProblem::io(archive::disk::error_text(code.value()));
}

ImportProblem listing_problem(ListFailure failure, const std::filesystem::path& path) {
  if (failure == ListFailure::Unreadable) return ImportProblem::of(ImportProblem::Kind::DamagedStructure);
  if (failure == ListFailure::NotAZip) {
    char head[4] = {};
    // O_NONBLOCK keeps the open from waiting if the path is a FIFO. A file that does not open or
    // has fewer than 4 bytes fails the test and ends as NotAnArchive.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    const bool local_header =
        fd >= 0 && ::pread(fd, head, 4, 0) == 4 && std::string_view(head, 4) == "PK\x03\x04";
    if (fd >= 0) ::close(fd);
    if (local_header) return ImportProblem::of(ImportProblem::Kind::Incomplete);
  }
  return ImportProblem::of(ImportProblem::Kind::NotAnArchive);
}

SourceFiles::SourceFiles(std::vector<ListedFile> files, std::vector<std::string> unread, Storage storage)
    : files_(std::move(files)), unread_(std::move(unread)), storage_(std::move(storage)) {
  // Loops over the member, since the parameter `files` has been moved from. The map holds
  // positions in files_, which is why each file's index must equal its place in the list.
  for (const ListedFile& file : files_) by_name_.insert(file.name, file.index);
}

std::expected<SourceFiles, ListFailure> SourceFiles::folder(
    const std::filesystem::path& path, const std::optional<platform_text::KeyedSet<>>& top_names) {
  struct stat status {};
  // The top folder itself must not be a link: lstat reports the link, and the result is
  // NotAFolder.
  if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return std::unexpected(ListFailure::NotAFolder);
  }
  std::vector<Found> found;
  std::vector<std::string> unread;
  std::vector<std::string> parts;
  if (!walk(path, parts, top_names, found, unread)) return std::unexpected(ListFailure::Unreadable);
  std::vector<std::pair<std::string, std::size_t>> order;
  order.reserve(found.size());
  // Sorting by the NFC form makes the order independent of the directory's own order and of
  // whether an accent is stored composed or decomposed. The position travels along to find the
  // entry again.
  for (std::size_t i = 0; i < found.size(); ++i) order.emplace_back(platform_text::nfc(found[i].name), i);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ListedFile> files;
  FolderForm form;
  for (const auto& [key, at] : order) {
    // files.size() is read before the push, so it is the new file's own position. The path is
    // appended in the same step, which keeps paths[index] the right one for read and copy.
    files.push_back({std::move(found[at].name), found[at].size, files.size()});
    form.paths.push_back(std::move(found[at].path));
  }
  return SourceFiles(std::move(files), std::move(unread), std::move(form));
}

std::expected<SourceFiles, ListFailure> SourceFiles::zip(const std::filesystem::path& path,
                                                         std::string_view top) {
  auto opened = zip::ZipFile::open(path);
  if (!opened) {
    return std::unexpected(opened.error() == zip::OpenFailure::NotAZip ? ListFailure::NotAZip
                                                                       : ListFailure::Unreadable);
  }
  std::vector<ListedFile> files;
  files.reserve(opened->entries().size());
  const std::string below = top.empty() ? std::string() : std::string(top) + "/";
  for (const zip::ZipEntry& entry : opened->entries()) {
    // With `top` "x", "x/a.csv" is listed as "a.csv". The entry "x/" itself and names outside it
    // stay unchanged. No entry is left out, because the index must also be right for the archive's
    // own entry list.
    const bool inside = !below.empty() && entry.name.size() > below.size() && entry.name.starts_with(below);
    files.push_back(
        {inside ? entry.name.substr(below.size()) : entry.name, entry.uncompressed_size, files.size()});
  }
  return SourceFiles(std::move(files), {}, std::move(*opened));
}

// The pointer leads into files_, so it must not outlive this object; it is null when the name is
// not there.
const ListedFile* SourceFiles::by_name(std::string_view name) const {
  const std::uint64_t* index = by_name_.get(name);
  return index ? &files_[*index] : nullptr;
}

std::expected<std::string, FileFailure> SourceFiles::read(const ListedFile& file, std::uint64_t limit) const {
  if (file.size > limit) return std::unexpected(FileFailure::TooLarge);
  // Keeps a ListedFile that came from another, longer listing from reaching past the end.
  if (file.index >= files_.size()) return std::unexpected(FileFailure::Damaged);
  if (const auto* zip = std::get_if<zip::ZipFile>(&storage_)) {
    auto bytes = zip->read(zip->entries()[file.index], limit);
    if (!bytes) return std::unexpected(FileFailure::Damaged);
    return std::move(*bytes);
  }
  const auto& path = std::get<FolderForm>(storage_).paths[file.index];
  // The path may have become something else since the listing; with O_NONBLOCK the open does not
  // hang on a FIFO.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(FileFailure::Damaged);
  // One byte more than listed, to see a file that grew.
  std::string bytes(file.size + 1, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) got = bytes.size();  // a failed read: damaged below
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // With 10 bytes listed the buffer holds 11: 9 read means the file shrank, 11 that it grew or
  // that a read failed, and only 10 passes.
  if (got != file.size) return std::unexpected(FileFailure::Damaged);
  bytes.resize(got);
  return bytes;
}

std::expected<void, CopyError> SourceFiles::copy(const ListedFile& file, const std::string& target,
                                                 std::uint64_t limit) const {
  if (file.size > limit) return std::unexpected(CopyError{FileFailure::TooLarge});
  if (file.index >= files_.size()) return source_damaged();
  if (const auto* zip = std::get_if<zip::ZipFile>(&storage_)) {
    const zip::ZipEntry& entry = zip->entries()[file.index];
    return through_scratch(target, [&](int fd) -> std::expected<void, CopyError> {
      int write_error = 0;
      auto streamed = zip->stream(entry, [&](std::string_view piece) {
        if (archive::disk::write_all(fd, piece)) return true;
        // Saved at once, since later calls may change errno before the stream returns. Returning
        // false is what makes the stream end as Refused, which separates a failed write from a
        // damaged archive.
        write_error = errno;
        return false;
      });
      if (streamed) return {};
      if (streamed.error() == zip::StreamFailure::Refused) {
        return std::unexpected(CopyError{std::error_code(write_error, std::generic_category())});
      }
      return source_damaged();
    });
  }
  const auto& path = std::get<FolderForm>(storage_).paths[file.index];
  // Opened before the scratch file is made, so a source that cannot be opened leaves the target's
  // folder untouched.
  const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return source_damaged();
  auto copied = through_scratch(target, [&](int fd) -> std::expected<void, CopyError> {
    std::string buffer(chunk, '\0');
    std::uint64_t count = 0;
    for (;;) {
      const ssize_t n = ::read(in, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return source_damaged();
      if (n == 0) break;
      count += static_cast<std::uint64_t>(n);
      // Stops as soon as there is more than the listing promised, so a file that keeps growing
      // cannot go on filling the disk. A file that came up short is caught after the loop.
      if (count > file.size) return source_damaged();
      if (!archive::disk::write_all(fd, std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
        return target_error();
      }
    }
    if (count != file.size) return source_damaged();
    return {};
  });
  ::close(in);
  return copied;
}

// Cuts the name at each "/" and tests a part before joining it, so "x/y" lands at folder/x/y.
// Empty parts are tested too: "/a" begins with one, which is how an absolute name is refused. The
// disk is not touched.
std::expected<std::filesystem::path, ImportProblem> path_in(const std::filesystem::path& folder,
                                                            std::string_view name) {
  std::filesystem::path out = folder;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = name.find('/', start);
    const std::string_view part =
        name.substr(start, slash == std::string_view::npos ? name.npos : slash - start);
    if (!safe_component(part)) return std::unexpected(ImportProblem::of(ImportProblem::Kind::Damaged));
    out /= std::string(part);
    if (slash == std::string_view::npos) return out;
    start = slash + 1;
  }
}

// Opens the archive anew and compares the names as stored, so a name shortened by the `top` of
// SourceFiles::zip does not match here.
std::optional<DosTime> zip_entry_modified(const std::filesystem::path& path, std::string_view name) {
  auto zip = zip::ZipFile::open(path);
  if (!zip) return std::nullopt;
  const std::string wanted = platform_text::nfc(name);
  const zip::ZipEntry* found = nullptr;
  for (const zip::ZipEntry& entry : zip->entries()) {
    // Runs on after a match, so the last of several equal names wins.
    if (platform_text::nfc(entry.name) == wanted) found = &entry;
  }
  if (!found || found->dos_time == 0x00210000) return std::nullopt;
  // The upper 16 bits hold the date as 7 bits of years since 1980, 4 of month and 5 of day; the
  // lower 16 hold 5 bits of hour, 6 of minute and 5 of seconds halved. 0x58CF6BCA gives 2024-06-15
  // 13:30:20.
  const std::uint32_t v = found->dos_time;
  DosTime time{1980 + (v >> 25),   (v >> 21) & 15, (v >> 16) & 31,
               (v & 0xFFFF) >> 11, (v >> 5) & 63,  2 * (v & 31)};
  // The bit fields have room for values no clock shows, such as month 0 or 15, hour 31 or second
  // 62.
  if (time.day < 1 || time.month < 1 || time.month > 12 || time.hour >= 24 || time.minute >= 60 ||
      time.second >= 60) {
    return std::nullopt;
  }
  return time;
}

}  // namespace quillex::import
