#pragma once

// Scripted passes: simulated devices, each with a real collection base in a folder, pass their journals
// against one in-memory account service, while the script appends foreign batches and trims, damages,
// restores or closes journals, and reads the service's reference state to compare. A step that names a
// device and is not a pass is played as a store gesture on that device's base.
//
//   auto results = pass_script(folder, R"([{"device":"A","do":"write",…},{"device":"A","do":"pass"}])");

#include <expected>
#include <string>
#include <string_view>

#include "journal/errors.hpp"
#include "json/value.hpp"
#include "store/script.hpp"

namespace quillex::journal::script {

// The canonical JSON array of the steps' results.
std::expected<std::string, store::script::StoreProblem> pass_script(std::string_view folder,
                                                                    std::string_view steps);

// The canonical JSON array of the steps' results, or the first failing step's failure; nothing after it is
// played.
std::expected<std::string, PassError> run(std::string_view folder, const json::Value& steps);

}  // namespace quillex::journal::script
