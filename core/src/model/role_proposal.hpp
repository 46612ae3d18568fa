#pragma once

// Roles proposed for a family's fields from their labels alone, by comparing each label, as words without
// case or accents, with the examples and counter-examples of the roles of the catalogue. At most one role
// per field and one field per role; what is ambiguous is left to the user or to a language model.

#include <string>
#include <string_view>
#include <vector>

#include "model/roles.hpp"
#include "model/schema.hpp"
#include "platform_text/keyed.hpp"

namespace quillex::model::role_proposal {

struct Proposal {
  std::string field;
  std::string role;
  bool by_model = false;
  bool operator==(const Proposal&) const = default;
};

using HeldRoles = platform_text::KeyedSet<platform_text::Canonical>;

// The proposals for the fields without a role, in the order of the fields.
std::vector<Proposal> by_labels(const std::vector<schema::Field>& fields, const HeldRoles& held,
                                const std::vector<roles::Role>& catalogue);

// The roles, in catalogue order, that a field of its type may take and that the family does not hold yet.
std::vector<const roles::Role*> free(const schema::Field& field, const HeldRoles& held,
                                     const std::vector<roles::Role>& catalogue);

// 2000 minus the example's index for a label equal to an example, 1000 minus it for a label holding one
// (the best such), 0 when none matches or a counter-example is in the label.
int score(std::string_view label, const roles::Role& role);
bool contradicts(std::string_view label, const roles::Role& role);

// The runs of letters and digits of the folded text.
std::vector<std::string> words(std::string_view text);
// Whether the phrase's words appear one after another in the list.
bool holds(const std::vector<std::string>& list, const std::vector<std::string>& phrase);

}  // namespace quillex::model::role_proposal
