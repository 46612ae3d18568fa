#pragma once

// Where the program's own files are. Installed (cmake --install, the Debian package), they lie at fixed
// places relative to the program: the data it reads (collection models, illustrations, texts) in
// share/quillex5/ and its private libraries in lib/<arch>/quillex5/, wherever the tree was put. In a build
// folder, where neither place exists, the data lies beside the program.
//
//   const std::filesystem::path models = program_files::resources() / "models";

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillex::core_services::program_files {

// The folder of the running program's file, its links resolved; empty when the system does not tell it.
std::filesystem::path program_folder();

// The folder of the program's data: share/quillex5/ relative to an installed program, else the program's
// own folder.
std::filesystem::path resources_of(const std::filesystem::path& program);

// The running program's data folder: `resources_of(program_folder())`.
std::filesystem::path resources();

// The files of the data folder that come from the project's shared/app/ (the import's catalogue, labels and
// mapping), as paths relative to it: the one list the build copies, installs and looks for.
std::vector<std::string> shared_app_files();

// One of the private libraries of an installed program, lib/<arch>/quillex5/`name` relative to it, whether
// the file is there or not; none when the program is not installed (no such folder beside it).
std::optional<std::filesystem::path> installed_library(const std::filesystem::path& program,
                                                       std::string_view name);

}  // namespace quillex::core_services::program_files
