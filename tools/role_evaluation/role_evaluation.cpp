// A developer's measure of the role proposer by labels against the collection model files of a folder: the
// roles of every family's fields are cleared, proposed again, and counted as found, wrong, missed or given in
// excess, each disagreement on a line of its own. Nothing on disk changes. There is no language model on
// this system, so only the proposer by labels is measured.
//
//   quillex_role_evaluation FOLDER [LANGUAGE]     # LANGUAGE of the role catalogue, "fr" by default
//
// Exits with 2 on a wrong call, 1 when the folder or a model file cannot be read.

#include <cstdio>
#include <string>

#include "QuillexCore/values/role_model.hpp"
#include "foundation/embedded.hpp"
#include "model/roles.hpp"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: quillex_role_evaluation FOLDER [LANGUAGE]\n");
    return 2;
  }
  const std::string language = argc == 3 ? argv[2] : "fr";
  const auto document = quillex::embedded::document("app/roles.json");
  const auto roles = document ? quillex::model::roles::Role::decode(*document, std::nullopt, language)
                              : std::unexpected(quillex::model::roles::RolesFailure{});
  if (!roles) {
    std::fprintf(stderr, "the role catalogue does not read\n");
    return 1;
  }
  quillex::core_services::RoleModel::NoLanguageModel none;
  const auto report = quillex::core_services::RoleModel::evaluate(argv[1], *roles, false, none);
  if (!report) {
    std::fprintf(stderr, "%s\n", report.error().c_str());
    return 1;
  }
  for (const std::string& line : *report) std::printf("%s\n", line.c_str());
  return 0;
}
