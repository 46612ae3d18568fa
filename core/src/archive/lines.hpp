#pragma once

#include <string>
#include <string_view>

#include "model/lines.hpp"

namespace quillex::archive::lines {

// The batch text of a part of lines of an archive: format "quillex5.collection", version 1.
std::string batch_json(const model::lines::LineState& state, std::string_view device_id,
                       std::string_view written_at);

}  // namespace quillex::archive::lines
