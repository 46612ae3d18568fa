// The role catalogue of the interface language, read once.

#include "Quillex5/model/statistics/shipped_roles.hpp"

#include "Quillex5/model/language/app_language.hpp"
#include "foundation/embedded.hpp"

namespace quillex::app {

using model::roles::Role;

const std::vector<Role>& shipped_roles() {
  // The function-local static is filled on the first call, once even when threads race, and a
  // failed read is kept like a good one. The list then never changes, so references and pointers
  // into it stay valid.
  static const std::vector<Role> roles = [] {
    const auto document = embedded::document("app/roles.json");
    if (!document) return std::vector<Role>{};
    auto decoded = Role::decode(*document, std::nullopt, AppLanguage::current());
    return decoded ? std::move(*decoded) : std::vector<Role>{};
  }();
  return roles;
}

const std::vector<Role>& shipped_roles_with_import() {
  static const std::vector<Role> roles = [] {
    const auto document = embedded::document("app/roles.json");
    if (!document) return std::vector<Role>{};
    auto base = Role::decode(*document, std::nullopt, AppLanguage::current());
    auto imported = Role::decode_import(*document, AppLanguage::current());
    // Both halves must decode: if either fails the list is empty, so no reader gets base roles
    // without those of imports.
    if (!base || !imported) return std::vector<Role>{};
    base->insert(base->end(), std::make_move_iterator(imported->begin()),
                 std::make_move_iterator(imported->end()));
    return std::move(*base);
  }();
  return roles;
}

std::optional<std::string> role_label(const std::vector<Role>& catalogue, std::string_view id) {
  // The first match wins, so a base role comes before an import role of the same id.
  for (const Role& role : catalogue)
    if (role.id == id) return std::string(model::roles::label_in(AppLanguage::current(), role));
  return std::nullopt;
}

}  // namespace quillex::app
