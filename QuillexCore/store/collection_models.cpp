/*
 * Copies the model's bytes into a buffer for the core and parses the text it answers with into a
 * line state.
 */
#include "QuillexCore/store/collection_models.hpp"

#include <vector>

#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::core_services::CollectionModels {

LineState lines(std::string_view model, const std::string& at, const std::string& by, bool with_samples,
                const std::optional<std::set<std::string>>& families) {
  std::optional<std::vector<std::string>> listed;
  // No families given stays none, distinct from an empty set, which crosses as an empty list.
  if (families) listed.emplace(families->begin(), families->end());
  return LineState::parse(
      bridge::collectionModelLines(bridge::Bytes(model.begin(), model.end()), at, by, with_samples, listed));
}

}  // namespace quillex::core_services::CollectionModels
