/*
 * Works out where the data and the libraries lie from the folder of the running executable, joined
 * with the relative paths the build sets in the QUILLEX_ macros. The installed layout is
 * recognised by its folder existing; otherwise data falls back to the program's own folder and
 * libraries to none. Nothing is cached, so each call asks the file system again.
 */
#include "QuillexCore/platform/program_files.hpp"

#include <algorithm>
#include <system_error>

namespace quillex::core_services::program_files {

namespace fs = std::filesystem;

fs::path program_folder() {
  std::error_code unknown;
  // The overload with an error code does not throw: an unreadable link becomes the empty path,
  // which the functions below test for.
  const fs::path program = fs::read_symlink("/proc/self/exe", unknown);
  return unknown ? fs::path() : program.parent_path();
}

fs::path resources_of(const fs::path& program) {
  // A program whose place is unknown is not taken for one installed relative to the working folder.
  if (program.empty()) return program;
  std::error_code unknown;
  // Folds the ".." parts as text alone: "/opt/q/bin" joined with "../share" gives "/opt/q/share".
  const fs::path installed = (program / QUILLEX_RESOURCES_FROM_PROGRAM).lexically_normal();
  return fs::is_directory(installed, unknown) ? installed : program;
}

fs::path resources() { return resources_of(program_folder()); }

std::vector<std::string> shared_app_files() {
  std::vector<std::string> files;
  const std::string_view named = QUILLEX_PROGRAM_DATA;
  for (std::size_t at = 0; at <= named.size();) {
    // The last piece has no comma, so `find` gives npos and the minimum brings it back to the end.
    // For "a,,b" the pieces end at 1, 2 and 4; the empty middle one is skipped, and `at` becomes
    // 5, which ends the loop.
    const std::size_t end = std::min(named.find(',', at), named.size());
    if (end > at) files.emplace_back(named.substr(at, end - at));
    at = end + 1;
  }
  return files;
}

std::optional<fs::path> installed_library(const fs::path& program, std::string_view name) {
  if (program.empty()) return std::nullopt;
  std::error_code unknown;
  const fs::path libraries = (program / QUILLEX_LIBRARIES_FROM_PROGRAM).lexically_normal();
  if (!fs::is_directory(libraries, unknown)) return std::nullopt;
  return libraries / name;
}

}  // namespace quillex::core_services::program_files
