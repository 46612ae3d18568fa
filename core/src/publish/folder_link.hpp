#pragma once

// A folder of this device as a destination. No connection, no time limit: each operation works on the disk
// at once and returns when it has answered. A file that replaces another goes through its temporary name,
// flushed, then renamed over it, so the folder shows the old file or the new one, whole; several such files
// are staged under their temporary names, made durable by one `settle`, then shown together. A file sent
// under its own name is not flushed alone: `settle` flushes the files sent so far together, before anything
// counts on them being on the disk. The system is asked to start writing each such file but the smallest to
// the disk as soon as it is sent, so that the flush finds little left to do.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "publish/link.hpp"

namespace quillex::publish::link {

// A failed disk operation: the system's error number (0 when the failure is not the system's) and its text.
struct DiskError {
  int code = 0;
  std::string text;
  static DiskError of_errno(int code);
};

// `Refused` for a permission or a read-only disk, `Full` for no space or quota, else `Io` with
// "<path>: <text>". `path` is the one the operation was given, relative to the destination.
Failure disk_failure(const DiskError& error, std::string_view path);

struct FolderLink {
  std::filesystem::path root;

  // An existing folder (symbolic links followed); never created.
  static Result<FolderLink> open(std::string_view folder);
  Result<void> put(std::string_view path, std::string_view bytes, bool temporary, Signals& signals) const;
  // Sends every byte of the open file `source` under the path, copied by the system where it can: their
  // count, or none when the source could not be read (nothing is left under the path then).
  Result<std::optional<std::uint64_t>> copy(std::string_view path, int source, Signals& signals) const;
  // None when the file is absent from a folder that is still there.
  Result<std::optional<std::string>> read(std::string_view path) const;
  // A file already absent counts as removed.
  Result<void> remove(std::string_view path) const;
  // How files are made durable: each file and folder flushed on its own, or the whole file system at once,
  // which also writes whatever other programs left unwritten there.
  enum class Flush { each_file, file_system };
  // The cheaper way for `files` files while the system holds `unwritten` bytes not yet on its disks (none
  // when it does not tell). Each file's flush flushes the disk's cache; one flush of the file system does
  // that once but first writes every other program's bytes, which may take far longer than the files' own.
  static Flush cheaper_flush(std::size_t files, std::optional<std::uint64_t> unwritten);
  // Makes the files at the paths durable, with the folders that hold them up to the root, the cheaper way
  // for their count and what the system holds unwritten; either way one gone is the failure told.
  Result<void> settle(const std::vector<std::string>& paths) const;
  Result<void> settle(const std::vector<std::string>& paths, Flush flush) const;
  // Asks the file system holding `folder` to write what it holds unwritten, and waits for it, when one flush
  // of it is the cheaper way for `files` files sent (never behind other programs' many megabytes): only a
  // hint, that makes nothing durable a settling would not, and whose failure is left to the settling.
  static void flush_file_system(const std::filesystem::path& folder, std::size_t files);
  // Writes the bytes under the path's temporary name, unflushed: `show` renames them over the path once
  // `settle` has made them durable.
  Result<void> stage(std::string_view path, std::string_view bytes, Signals& signals) const;
  // Renames the staged paths over their own, in the order given, then flushes each folder holding them once.
  Result<void> show(const std::vector<std::string>& paths) const;

 private:
  // The file at `target` (the path's own place or its temporary one) opened for writing, emptied, and its
  // folders made.
  Result<int> create(std::string_view path, const std::filesystem::path& target, Signals& signals) const;
  // Every byte written at `target` and closed, flushed first when told to.
  Result<void> write(std::string_view path, const std::filesystem::path& target, std::string_view bytes,
                     bool flush, Signals& signals) const;
};

}  // namespace quillex::publish::link
