#pragma once

// The publication's own files in the site folder ("sent.json", "trusted.json"): written whole through the
// name followed by ".partial" and one rename.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace quillex::publish {

// Creates the folder when missing, writes "<name>.partial", flushes it to the disk when `flush` is set,
// renames it over `name`, and then flushes the folder too. The system's text on failure.
std::expected<void, std::string> replace_file(const std::filesystem::path& folder, std::string_view name,
                                              std::string_view bytes, bool flush);

}  // namespace quillex::publish
