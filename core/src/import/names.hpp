#pragma once

// Small helpers that every import reader shares: times of files, names of collections, and the rule that a
// name met inside a source must pass before it becomes part of a path.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillex::import {

// Milliseconds since 1970 of a time, computed as the application's date type does: through the interval
// since 2001 in double precision, truncated toward zero (saturating; not a number gives 0).
std::int64_t foundation_ms(std::chrono::system_clock::time_point time);
std::int64_t foundation_ms(std::int64_t seconds, std::int64_t nanoseconds);

// The modification time of the file (links followed); nothing when it cannot be read.
std::optional<std::int64_t> modified_ms(const std::filesystem::path& path);

// The name cut before its last "." when what follows is one of the extensions (ASCII case ignored).
std::string name_without_extension(std::string_view name, const std::vector<std::string>& extensions);

// The byte offset of a trailing stamp "_YYYY-MM-DD-HHhMM" (any decimal digits), or nothing.
std::optional<std::size_t> dated_suffix(std::string_view name);

// Whether a text may stand as one component of a path: not empty, not "." or "..", no backslash, no NUL.
// Every name read from a source passes it before it is joined to a folder.
bool safe_component(std::string_view text);

// The stem of the last component of a path (a name that starts with its only "." is kept whole), as text.
std::string file_stem_text(std::string_view path);

// 32 upper-case hexadecimal digits of the system's randomness: scratch names.
std::string random_name();

// Renames for good: the rename, then the folder of `to` flushed. The result is the rename's.
std::expected<void, std::string> rename_durably(const std::filesystem::path& from,
                                                const std::filesystem::path& to);

}  // namespace quillex::import
