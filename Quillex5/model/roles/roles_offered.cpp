/*
 * Filters a catalogue by type and category in a single pass, which keeps its order and adds no
 * role twice; the shorter overload supplies the shipped catalogue.
 */
#include "Quillex5/model/roles/roles_offered.hpp"

#include "Quillex5/model/statistics/shipped_roles.hpp"

namespace quillex::app {

using model::roles::Role;

std::vector<Role> roles_offered(const std::vector<Role>& catalogue, const std::optional<std::string>& category,
                                std::optional<model::schema::FieldType> type,
                                const std::optional<std::string>& current) {
  std::vector<Role> offered;
  for (const Role& role : catalogue) {
    const bool fitting = role.fits(type) && role.is_offered(category);
    // The current role skips both tests, so a field that carries "year" is still offered it after
    // its type changed to one that "year" does not fit.
    if (fitting || (current && role.id == *current)) offered.push_back(role);
  }
  return offered;
}

std::vector<Role> roles_offered(const std::optional<std::string>& category,
                                std::optional<model::schema::FieldType> type,
                                const std::optional<std::string>& current) {
  return roles_offered(shipped_roles_with_import(), category, type, current);
}

}  // namespace quillex::app
