#pragma once

// Making files durable, for every writer of the core: a file flushed to the disk, a rename made for good, the
// folder of a path flushed. (The namespace is the archive's, which first needed it.)

#include <cstdio>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace quillex::archive::disk {

// The system's description of an error number followed by " (os error N)".
std::string error_text(int code);

// Writes every byte to an open file, again after an interruption; false with errno set when a write fails.
bool write_all(int fd, std::string_view bytes);

// Flushes an open file to the disk. On Linux fsync asks the drive itself to flush, so the full flush and the
// plain one are the same call; the error text is the system's.
std::expected<void, std::string> push(int fd);
std::expected<void, std::string> push_to_system(int fd);

// Renames `from` to `to`, replacing a file there; when it succeeded, flushes the folder of `to`.
std::expected<void, std::string> move_for_good(const std::filesystem::path& from,
                                               const std::filesystem::path& to);

// 32 upper-case hexadecimal digits from 16 bytes of the system's randomness: the names of scratch files.
std::string random_name();

// Writes the bytes whole to `target` or not at all: a scratch file beside it ("<target>.<random>.partial"),
// flushed, closed and renamed over the target, then the folder flushed. A failure removes the scratch file.
std::expected<void, std::string> write_for_good(const std::filesystem::path& target, std::string_view bytes);

// True when the path names a folder itself, not a link to one.
bool is_real_folder(const std::filesystem::path& path);

// Flushes the folder that holds the path ("." when the path has no parent); every failure is ignored.
void sync_folder(const std::filesystem::path& path);

}  // namespace quillex::archive::disk
