#pragma once

// The roles a field may be given: those of the catalogue (base roles, then the roles of imports) that fit
// the field's type and are offered to its family's category, and the role it already carries, kept even
// when it no longer fits so that the picker can still show it. The layout builder's field inspector and
// the add-from-the-web sheet ask it.
//
//   roles_offered(web_category(model, field.family_id), FieldType::from_raw(field.type_name), field.role);

#include <optional>
#include <string>
#include <vector>

#include "model/roles.hpp"

namespace quillex::app {

// Each role of `catalogue` at most once, in its order: a base role that fits `type`, an import role that
// fits `type` and whose categories hold `category`, and the role whose id is `current`. An empty catalogue
// gives an empty list.
std::vector<model::roles::Role> roles_offered(const std::vector<model::roles::Role>& catalogue,
                                              const std::optional<std::string>& category,
                                              std::optional<model::schema::FieldType> type,
                                              const std::optional<std::string>& current);
// The same over the shipped catalogue with its import roles, in the interface language.
std::vector<model::roles::Role> roles_offered(const std::optional<std::string>& category,
                                              std::optional<model::schema::FieldType> type,
                                              const std::optional<std::string>& current);

}  // namespace quillex::app
