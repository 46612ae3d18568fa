#pragma once

// The files of an import source, whether it is a folder or a ZIP file: listed once when the reader opens
// it, each with a name, a size and an entry number; found by name (canonical equivalence); read whole under
// a limit; or copied to disk through a scratch name, held to what the listing promised.
//
//   auto files = SourceFiles::zip(path);
//   if (const ListedFile* file = files->by_name("datas/db.sqlite3"))
//     auto copied = files->copy(*file, (scratch / "db.sqlite3").string(), SourceFiles::copy_limit);
//
// A reader built elsewhere (CSV) reads the tables of a folder or a ZIP through this same object. A name in
// a source is only a key until `path_in` proves it safe to join to a folder.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "json/import_problem.hpp"
#include "platform_text/keyed.hpp"
#include "zip/zip_file.hpp"

namespace quillex::import {

struct ListedFile {
  // Below a folder: the relative path joined with "/". In a ZIP: the name its directory stores.
  std::string name;
  std::uint64_t size = 0;
  std::uint64_t index = 0;

  bool operator==(const ListedFile&) const = default;
};

// Why `read` gave nothing, and the source side of a failed copy.
enum class FileFailure { TooLarge, Damaged };

// Why a copy failed: the source could not bring its bytes, or the disk refused the target.
struct CopyError {
  std::variant<FileFailure, std::error_code> cause;
};

ImportProblem problem_of(const CopyError& error);
ImportProblem problem_of(FileFailure failure);

enum class ListFailure { NotAZip, Unreadable, NotAFolder };

// What a reader reports when its source does not list: a ZIP cut short (it begins with a local header but
// has no directory) is `Incomplete`, one whose reading fails `DamagedStructure`, anything else
// `NotAnArchive`.
ImportProblem listing_problem(ListFailure failure, const std::filesystem::path& path);

class SourceFiles {
 public:
  static constexpr std::uint64_t image_limit = 256ULL << 20;
  static constexpr std::uint64_t copy_limit = 1ULL << 50;

  // A folder walked whole; at its top only the names of `top_names` when given. Links are passed over.
  static std::expected<SourceFiles, ListFailure> folder(
      const std::filesystem::path& path,
      const std::optional<platform_text::KeyedSet<>>& top_names = std::nullopt);
  // With a `top` folder, the entries below "<top>/" are named without it, as if the folder had been zipped
  // from inside.
  static std::expected<SourceFiles, ListFailure> zip(const std::filesystem::path& path,
                                                     std::string_view top = {});

  const std::vector<ListedFile>& files() const { return files_; }
  // The parts of a folder that could not be listed ("a/b/").
  const std::vector<std::string>& unread() const { return unread_; }
  // Of two equal names, the later.
  const ListedFile* by_name(std::string_view name) const;

  std::expected<std::string, FileFailure> read(const ListedFile& file, std::uint64_t limit) const;
  // Written beside the target, flushed and renamed over it: a failed copy leaves nothing new there.
  std::expected<void, CopyError> copy(const ListedFile& file, const std::string& target,
                                      std::uint64_t limit) const;

 private:
  struct FolderForm {
    std::vector<std::filesystem::path> paths;
  };
  using Storage = std::variant<FolderForm, zip::ZipFile>;

  SourceFiles(std::vector<ListedFile> files, std::vector<std::string> unread, Storage storage);

  std::vector<ListedFile> files_;
  platform_text::KeyedMap<std::uint64_t> by_name_;
  std::vector<std::string> unread_;
  Storage storage_;
};

// Where a name of a source lands under `folder`: every "/"-separated part must pass `safe_component`, so
// nothing can escape the folder (no "..", no absolute name, no backslash, no NUL); else `Damaged`.
std::expected<std::filesystem::path, ImportProblem> path_in(const std::filesystem::path& folder,
                                                            std::string_view name);

struct DosTime {
  std::uint64_t year, month, day, hour, minute, second;
  bool operator==(const DosTime&) const = default;
};

// The wall-clock time stored for the last entry of that name (canonical equivalence); nothing for the
// earliest MS-DOS time, an impossible date, or a ZIP that does not open.
std::optional<DosTime> zip_entry_modified(const std::filesystem::path& path, std::string_view name);

}  // namespace quillex::import
