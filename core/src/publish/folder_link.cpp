#include "publish/folder_link.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <set>

#include "foundation/disk.hpp"
#include "images/folder.hpp"
#include "model/runs.hpp"

namespace quillex::publish::link {

namespace {

bool is_folder(const std::filesystem::path& path) {
  std::error_code failed;
  return std::filesystem::is_directory(path, failed);
}

Failure folder_missing(const std::filesystem::path& root) {
  return Failure::of({PublishProblem::FolderMissing{root.string()}});
}

// Every byte, again after an interruption; a write that makes no progress is an error of its own.
std::optional<DiskError> write_whole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return DiskError::of_errno(errno);
    if (put == 0) return DiskError{0, "failed to write whole buffer"};
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return std::nullopt;
}

// Has the system start writing the file's bytes to the disk, without waiting: the settling that makes the
// sent files durable then finds most of them written, and their writing overlaps what the run does next.
// Only a hint: a system that declines it leaves the whole work to that settling.
void start_writing(int fd) { (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

// The smallest file whose writing is started as soon as it is written. A start costs its thread the same
// submission to the disk whatever the file's size (about a third of a millisecond a file at load, on the
// processors the program runs on), where the settling's flush of the file system writes the small files in
// batches on the system's own threads and adds little time for their few bytes: a site's rows files (about
// 20 KB each, 84 of the 222 files of 10,000 cards) went out with a tenth less processor time and no slower
// a publication.
constexpr std::size_t started_from = std::size_t{32} << 10;

}  // namespace

DiskError DiskError::of_errno(int code) { return {code, archive::disk::error_text(code)}; }

Failure disk_failure(const DiskError& error, std::string_view path) {
  switch (error.code) {
    case EPERM:
    case EACCES:
    case EROFS:
      return Failure::of({PublishProblem::Refused{std::string(path), error.text}});
    case ENOSPC:
    case EDQUOT:
      return Failure::of({PublishProblem::Full{}});
    default:
      return Failure::of({PublishProblem::Io{std::string(path) + ": " + error.text}});
  }
}

Result<FolderLink> FolderLink::open(std::string_view folder) {
  if (folder.empty() || !is_folder(folder)) {
    return std::unexpected(Failure::of({PublishProblem::FolderMissing{std::string(folder)}}));
  }
  return FolderLink{std::filesystem::path(folder)};
}

Result<int> FolderLink::create(std::string_view path, const std::filesystem::path& target,
                               Signals& signals) const {
  if (signals.is_cancelled()) return std::unexpected(Failure::cancelled());
  if (!is_folder(root)) return std::unexpected(folder_missing(root));
  if (target.has_parent_path()) {
    std::error_code made;
    std::filesystem::create_directories(target.parent_path(), made);
    if (made) return std::unexpected(disk_failure(DiskError::of_errno(made.value()), path));
  }
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(disk_failure(DiskError::of_errno(errno), path));
  return fd;
}

Result<void> FolderLink::write(std::string_view path, const std::filesystem::path& target,
                               std::string_view bytes, bool flush, Signals& signals) const {
  auto failed = [&](int code) { return std::unexpected(disk_failure(DiskError::of_errno(code), path)); };
  const Result<int> fd = create(path, target, signals);
  if (!fd) return std::unexpected(fd.error());
  if (const std::optional<DiskError> error = write_whole(*fd, bytes)) {
    ::close(*fd);
    return std::unexpected(disk_failure(*error, path));
  }
  if (flush && ::fsync(*fd) != 0) {
    const int code = errno;
    ::close(*fd);
    return failed(code);
  }
  if (!flush && bytes.size() >= started_from) start_writing(*fd);
  if (::close(*fd) != 0) return failed(errno);
  return {};
}

Result<void> FolderLink::put(std::string_view path, std::string_view bytes, bool temporary,
                             Signals& signals) const {
  const std::filesystem::path place = root / path;
  const std::filesystem::path target =
      temporary ? std::filesystem::path(beside(place.native(), partial_suffix)) : place;
  if (auto written = write(path, target, bytes, temporary, signals); !written) return written;
  if (temporary) {
    if (::rename(target.c_str(), place.c_str()) != 0) {
      return std::unexpected(disk_failure(DiskError::of_errno(errno), path));
    }
    archive::disk::sync_folder(place);
  }
  signals.bytes.fetch_add(bytes.size());
  return {};
}

Result<void> FolderLink::stage(std::string_view path, std::string_view bytes, Signals& signals) const {
  const std::filesystem::path target = beside((root / path).native(), partial_suffix);
  if (auto written = write(path, target, bytes, false, signals); !written) return written;
  signals.bytes.fetch_add(bytes.size());
  return {};
}

Result<void> FolderLink::show(const std::vector<std::string>& paths) const {
  std::vector<std::filesystem::path> folders;
  for (const std::string& path : paths) {
    const std::filesystem::path place = root / path;
    const std::string staged = beside(place.native(), partial_suffix);
    if (::rename(staged.c_str(), place.c_str()) != 0) {
      return std::unexpected(disk_failure(DiskError::of_errno(errno), path));
    }
    if (std::find(folders.begin(), folders.end(), place.parent_path()) == folders.end()) {
      folders.push_back(place.parent_path());
    }
  }
  // Each folder's renames reach the disk with one flush of the folder.
  for (const std::filesystem::path& folder : folders) archive::disk::sync_folder(folder / ".");
  return {};
}

Result<std::optional<std::uint64_t>> FolderLink::copy(std::string_view path, int source,
                                                      Signals& signals) const {
  const std::filesystem::path place = root / path;
  const Result<int> fd = create(path, place, signals);
  if (!fd) return std::unexpected(fd.error());
  std::uint64_t copied = 0;
  std::optional<DiskError> error;
  bool unreadable = false;
  // The system copies what it can; whatever it will not copy goes through a buffer, which also tells a
  // source that cannot be read from a destination that cannot be written.
  bool in_system = true;
  char buffer[1 << 16];
  for (;;) {
    ssize_t moved = -1;
    if (in_system) {
      loff_t from = static_cast<loff_t>(copied);
      moved = ::copy_file_range(source, &from, *fd, nullptr, std::size_t{1} << 30, 0);
      if (moved < 0 && errno == EINTR) continue;
      if (moved < 0) {
        in_system = false;
        continue;
      }
    } else {
      moved = ::pread(source, buffer, sizeof buffer, static_cast<off_t>(copied));
      if (moved < 0 && errno == EINTR) continue;
      if (moved < 0) {
        unreadable = true;
        break;
      }
      error = write_whole(*fd, std::string_view(buffer, static_cast<std::size_t>(moved)));
      if (error) break;
    }
    if (moved == 0) break;
    copied += static_cast<std::uint64_t>(moved);
  }
  if (!error && !unreadable) start_writing(*fd);
  if (::close(*fd) != 0 && !error && !unreadable) error = DiskError::of_errno(errno);
  if (unreadable) {
    ::unlink(place.c_str());
    return std::nullopt;
  }
  if (error) return std::unexpected(disk_failure(*error, path));
  signals.bytes.fetch_add(copied);
  return copied;
}

Result<std::optional<std::string>> FolderLink::read(std::string_view path) const {
  auto bytes = images::folder::read_file(root / path);
  if (bytes) return std::optional(std::move(*bytes));
  if (bytes.error().code != ENOENT) {
    return std::unexpected(disk_failure({bytes.error().code, bytes.error().message}, path));
  }
  if (!is_folder(root)) return std::unexpected(folder_missing(root));
  return std::optional<std::string>();
}

Result<void> FolderLink::remove(std::string_view path) const {
  const std::filesystem::path place = root / path;
  if (::unlink(place.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(disk_failure(DiskError::of_errno(errno), path));
  }
  return {};
}

namespace {

// Bytes the system holds that are not on their disks yet, those being written included; none when it does
// not tell.
std::optional<std::uint64_t> system_unwritten_bytes() {
  const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char text[8192];
  std::size_t held = 0;
  for (ssize_t got; held < sizeof text && (got = ::read(fd, text + held, sizeof text - held)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    held += static_cast<std::size_t>(got);
  }
  ::close(fd);
  const std::string_view lines(text, held);
  std::uint64_t kib = 0;
  for (std::string_view name : {"\nDirty:", "\nWriteback:"}) {
    const std::size_t at = lines.find(name);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t digits = lines.find_first_not_of(' ', at + name.size());
    if (digits == std::string_view::npos) return std::nullopt;
    std::uint64_t value = 0;
    if (std::from_chars(lines.data() + digits, lines.data() + lines.size(), value).ec != std::errc{}) {
      return std::nullopt;
    }
    kib += value;
  }
  return kib * 1024;
}

}  // namespace

FolderLink::Flush FolderLink::cheaper_flush(std::size_t files, std::optional<std::uint64_t> unwritten) {
  // Measured on an ext4 disk without a journal, sixteen files' flushes at once, while other programs wrote:
  // the files' own flushes cost 0.1 to 0.2 ms a file (3 files 8 to 27 ms, 222 files 15 to 160 ms, a median
  // of 50; 2,221 files 80 to 650 ms), one flush of the file system 9 to 23 ms with a few MB unwritten and
  // then 1 to 2 ms a MB (222 files: 50 to 70 ms behind 23 to 30 MB, 144 ms behind 164 MB; 3 files: 80 to
  // 450 ms behind 50 to 350 MB). The two meet near a tenth of a megabyte a file. A system that does not tell
  // keeps the flushes of a few hundred files to these files alone.
  constexpr std::uint64_t unwritten_per_file = std::uint64_t{128} << 10;
  constexpr std::size_t one_by_one = 512;
  if (!unwritten) return files > one_by_one ? Flush::file_system : Flush::each_file;
  return *unwritten <= files * unwritten_per_file ? Flush::file_system : Flush::each_file;
}

void FolderLink::flush_file_system(const std::filesystem::path& folder, std::size_t files) {
  if (cheaper_flush(files, system_unwritten_bytes()) != Flush::file_system) return;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::syncfs(fd);
  ::close(fd);
}

Result<void> FolderLink::settle(const std::vector<std::string>& paths) const {
  return settle(paths, cheaper_flush(paths.size(), system_unwritten_bytes()));
}

Result<void> FolderLink::settle(const std::vector<std::string>& paths, Flush how) const {
  if (how == Flush::file_system) {
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(disk_failure(DiskError::of_errno(errno), "."));
    const bool flushed = ::syncfs(fd) == 0;
    int code = errno;
    // A file gone since it was sent is told as its own flush would tell it.
    for (std::size_t i = 0; flushed && i < paths.size(); ++i) {
      if (::faccessat(fd, paths[i].c_str(), F_OK, 0) != 0) {
        code = errno;
        ::close(fd);
        return std::unexpected(disk_failure(DiskError::of_errno(code), paths[i]));
      }
    }
    ::close(fd);
    if (!flushed) return std::unexpected(disk_failure(DiskError::of_errno(code), "."));
    return {};
  }
  std::set<std::filesystem::path> folders{root};
  for (const std::string& path : paths) {
    for (std::filesystem::path folder = std::filesystem::path(path).parent_path(); !folder.empty();
         folder = folder.parent_path()) {
      folders.insert(root / folder);
    }
  }
  // The files' places are made here: a block a flushing thread took and gave back cost it a page of its own
  // and that page's return, which interrupts every processor the program runs on (more than half of a
  // site's publication's pages given back were these).
  std::vector<std::string> places;
  places.reserve(paths.size());
  for (const std::string& path : paths) places.push_back((root / path).native());
  std::mutex failed_lock;
  std::optional<Failure> failed;
  // The first failure is told; the other flushes still run.
  const auto flush = [&](const char* place, std::string_view path, bool folder) {
    const int fd = ::open(place, (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    const bool flushed = fd >= 0 && (folder ? ::fsync(fd) : ::fdatasync(fd)) == 0;
    const int code = errno;
    if (fd >= 0) ::close(fd);
    if (flushed) return;
    std::lock_guard held(failed_lock);
    if (!failed) failed = disk_failure(DiskError::of_errno(code), path);
  };
  // A flush waits for the disk rather than a processor: pinned to two processors, two flushes at once took
  // three to five times as long as sixteen.
  constexpr std::size_t flushes_at_once = 16;
  model::for_each_waiting(
      paths.size(), [&](std::size_t i) { flush(places[i].c_str(), paths[i], false); }, flushes_at_once);
  for (const std::filesystem::path& folder : folders) {
    flush(folder.c_str(), folder == root ? "." : folder.lexically_relative(root).string(), true);
  }
  if (failed) return std::unexpected(std::move(*failed));
  return {};
}

}  // namespace quillex::publish::link
