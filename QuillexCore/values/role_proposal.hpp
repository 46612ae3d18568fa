#pragma once

// Roles proposed for a family's fields from their labels: the core's proposer, called with the fields and
// the taken roles as the window holds them.
//
//   auto proposals = RoleProposal::by_labels(store.fields(family, false), taken, catalogue);

#include <set>
#include <string>
#include <vector>

#include "model/role_proposal.hpp"
#include "model/roles.hpp"
#include "model/schema.hpp"

namespace quillex::core_services::RoleProposal {

using Proposal = model::role_proposal::Proposal;
using Role = model::roles::Role;

// A field offered to a proposer with a few of its values, which only a language model reads.
struct Candidate {
  model::schema::Field field;
  std::vector<std::string> samples;
};

// The roles, in catalogue order, that fit the field's type and are not taken.
std::vector<Role> free(const model::schema::Field& field, const std::set<std::string>& taken,
                       const std::vector<Role>& roles);
// At most one role a field and one field a role, where a label says so unambiguously.
std::vector<Proposal> by_labels(const std::vector<model::schema::Field>& fields,
                                const std::set<std::string>& taken, const std::vector<Role>& roles);

}  // namespace quillex::core_services::RoleProposal
