#pragma once

// The role catalogue of the interface language, process-wide: each list is read once, by its first reader,
// and kept for the run (the language changes only with a relaunch). A catalogue that does not read is the
// empty list: its readers then offer no role.
//
//   for (const Role& role : shipped_roles()) ...              // the statistics and the role review
//   label_of_role(shipped_roles_with_import(), "author");      // the add-from-the-web sheet

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/roles.hpp"

namespace quillex::app {

// The base roles.
const std::vector<model::roles::Role>& shipped_roles();
// The base roles followed by the roles of imports, in the catalogue's order.
const std::vector<model::roles::Role>& shipped_roles_with_import();
// The label of the role of that id in the catalogue; none when it holds no such role.
std::optional<std::string> role_label(const std::vector<model::roles::Role>& catalogue, std::string_view id);

}  // namespace quillex::app
