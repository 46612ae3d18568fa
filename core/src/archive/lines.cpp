#include "archive/lines.hpp"

#include "sync/batch.hpp"

namespace quillex::archive::lines {

std::string batch_json(const model::lines::LineState& state, std::string_view device_id,
                       std::string_view written_at) {
  return sync::batch::json(state, sync::batch::kCollectionFormat, device_id, written_at, 1);
}

}  // namespace quillex::archive::lines
