/*
 * Forwards to the core's proposer after turning the plain set of taken role ids into the set type
 * it expects.
 */
#include "QuillexCore/values/role_proposal.hpp"

namespace quillex::core_services::RoleProposal {

namespace {

model::role_proposal::HeldRoles held(const std::set<std::string>& taken) {
  model::role_proposal::HeldRoles roles;
  for (const auto& role : taken) roles.insert(role);
  return roles;
}

}  // namespace

std::vector<Role> free(const model::schema::Field& field, const std::set<std::string>& taken,
                       const std::vector<Role>& roles) {
  std::vector<Role> out;
  // The core hands back pointers; copying each role frees the result from the lifetime of `roles`.
  for (const auto* role : model::role_proposal::free(field, held(taken), roles)) out.push_back(*role);
  return out;
}

std::vector<Proposal> by_labels(const std::vector<model::schema::Field>& fields,
                                const std::set<std::string>& taken, const std::vector<Role>& roles) {
  return model::role_proposal::by_labels(fields, held(taken), roles);
}

}  // namespace quillex::core_services::RoleProposal
