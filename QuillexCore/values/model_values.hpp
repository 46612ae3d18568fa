#pragma once

// The value rules the window models share with the core, under the names the application uses. Each is the
// core's one implementation, linked from its portable model library: folding, sort keys and search texts,
// grouping, conversion between field types, field limits, statistics measures and periods, illustrations,
// collection models, the pseudo-language and instants. What the application alone adds lives in files of
// its own, included here (statistics, filters of smart lists, groups, view and illustration names, text
// limits); the JSON writer's non-finite numbers and the display of numbers live beside `JSONValue`.

#include <optional>
#include <string>
#include <vector>

#include "QuillexCore/values/field_limit_values.hpp"
#include "QuillexCore/values/filter_values.hpp"
#include "QuillexCore/values/grouping_values.hpp"
#include "QuillexCore/values/illustration_values.hpp"
#include "QuillexCore/values/ordering_values.hpp"
#include "QuillexCore/values/statistics_values.hpp"
#include "QuillexCore/values/view_values.hpp"
#include "fingerprint/fingerprint.hpp"
#include "instant/instant.hpp"
#include "model/appearance.hpp"
#include "model/collection_model.hpp"
#include "model/conversion.hpp"
#include "model/field_limits.hpp"
#include "model/folding.hpp"
#include "model/grouping.hpp"
#include "model/numbers.hpp"
#include "model/ordering.hpp"
#include "model/pseudo_language.hpp"
#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::core_services {

namespace Folding = model::folding;
namespace Conversion = model::conversion;
namespace FieldLimits = model::field_limits;
namespace PseudoLanguage = model::pseudo_language;
namespace Instant = instant;
// The key of an item line: the core's fingerprint of the item's text, whole, as every writer of items keys
// it.
namespace Fingerprint = fingerprint;
namespace Numbers = model::numbers;
using CollectionModel = model::collection_model::CollectionModel;
using IllustrationFrame = model::appearance::IllustrationFrame;
using SearchText = model::ordering::SearchText;

// A web address field's value: what it keeps when left, whether and where it opens, what it shows. The core
// decides each time, since a value may come from anywhere.
namespace WebAddressRule {
inline std::string completed(const std::string& typed) { return bridge::webAddressCompleted(typed); }
inline bool opens(const std::string& value) { return bridge::webAddress(value).link.has_value(); }
inline std::optional<std::string> link(const std::string& value) { return bridge::webAddress(value).link; }
inline std::string shown(const std::string& value) { return bridge::webAddress(value).shown; }
}  // namespace WebAddressRule

}  // namespace quillex::core_services
