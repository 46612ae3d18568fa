#pragma once

// The lines of a new collection made from a collection model file, stamped with the writer's instant and
// device. The core reads the file and makes the lines; this side hands the bytes over unread and reads the
// answer as a line state. Nothing is written: the caller puts the lines into a base.
//
//   LineState lines = CollectionModels::lines(model_bytes, at, device, true, std::nullopt);
//   store.put_lines(lines);

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "QuillexCore/values/line_state.hpp"

namespace quillex::core_services::CollectionModels {

// With samples, the model's sample cards too; given families, only the lines of those families. Throws the
// core's `bridge::BaseProblem` (Refused "not a model of collection" for bytes that are no model) and
// `JSONReadError` for an answer that is no line state.
LineState lines(std::string_view model, const std::string& at, const std::string& by, bool with_samples,
                const std::optional<std::set<std::string>>& families);

}  // namespace quillex::core_services::CollectionModels
