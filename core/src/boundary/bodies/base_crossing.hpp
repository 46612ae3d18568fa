#pragma once

// How the collection base's answers cross: its values turned into the interface's records, its problems
// lowered. Shared by the bodies of the collection base and of its neighbours.

#include <expected>
#include <functional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/model.hpp"
#include "base/problem.hpp"
#include "boundary/generated/wire_types.hpp"
#include "boundary/problems.hpp"
#include "model/table/list_rows.hpp"

namespace quillex::boundary::bodies::crossing {

// The answer of a base operation with its value converted, or its problem lowered.
template <class T, class Convert = std::identity>
auto crossed(base::BaseResult<T>&& result, Convert convert = {}) {
  using Out = std::decay_t<decltype(convert(std::move(*result)))>;
  if (!result) return std::expected<Out, wire::BaseProblem>(std::unexpect, problems::lowered(result.error()));
  return std::expected<Out, wire::BaseProblem>(convert(std::move(*result)));
}

inline std::expected<void, wire::BaseProblem> crossed(base::BaseResult<void>&& result) {
  if (!result) return std::unexpected(problems::lowered(result.error()));
  return {};
}

// Each element converted, in order.
template <class Convert>
auto each(Convert convert) {
  return [convert](auto&& values) {
    std::vector<std::decay_t<decltype(convert(std::move(values.front())))>> out;
    out.reserve(values.size());
    for (auto& value : values) out.push_back(convert(std::move(value)));
    return out;
  };
}

// A map of the core (ordered or keyed), as the interface's map: entries cross in no defined order.
template <class Map>
auto unordered(Map&& map) {
  using Value = typename std::decay_t<Map>::mapped_type;
  std::unordered_map<std::string, Value> out;
  for (auto&& [key, value] : map) out.emplace(std::string(key), std::move(value));
  return out;
}

wire::BaseFamily family(base::model::BaseFamily family);
wire::BaseField field(base::model::BaseField field);
wire::BaseLine line(base::model::BaseLine line);
wire::ListRow row(model::table::ListRow row);

}  // namespace quillex::boundary::bodies::crossing
