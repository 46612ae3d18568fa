/*
 * Stores where a field stood in a layout as a JSON object, and puts the field back from such an
 * object. Reading accepts any shape: each number passes through one helper that always yields a
 * bounded integer, and put_back then fits the tab and the size to what a layout can take. The
 * layout is taken by value, so a refusal leaves the caller's own untouched.
 */
#include "Quillex5/model/builder/kept_place.hpp"

#include <algorithm>
#include <cmath>

namespace quillex::app::kept_place {

namespace {

using core_services::JSONValue;

// Within this bound an integer part is exact and far beyond any grid.
constexpr double largest_kept = 1e15;

std::int64_t kept_number(const JSONValue::Object& place, std::string_view key, std::int64_t absent) {
  const JSONValue* value = place.find(key);
  const double* number = value ? value->as_number() : nullptr;
  if (!number) return absent;
  // Checked before the cast, since converting a double outside the integer's range is undefined.
  if (!std::isfinite(*number) || std::fabs(*number) > largest_kept) return 0;
  return static_cast<std::int64_t>(std::trunc(*number));
}

}  // namespace

JSONValue of(std::size_t tab, const model::layout::Item& item) {
  JSONValue::Object place;
  place.set("tab", static_cast<long long>(tab));
  place.set("x", static_cast<long long>(item.x));
  place.set("y", static_cast<long long>(item.y));
  place.set("w", static_cast<long long>(item.w));
  place.set("h", static_cast<long long>(item.h));
  return place;
}

std::optional<model::layout::CardLayout> put_back(model::layout::CardLayout layout, const JSONValue& place,
                                                  const std::string& field) {
  const auto* where = place.as_object();
  if (!where || layout.tabs.empty() || layout.placed().contains(field)) return std::nullopt;
  const auto last = static_cast<std::int64_t>(layout.tabs.size()) - 1;
  // With two tabs, a kept tab of 5 becomes 1 and -3 becomes 0. The check for empty tabs above
  // keeps last from being -1.
  const auto tab = static_cast<std::size_t>(std::clamp<std::int64_t>(kept_number(*where, "tab", 0), 0, last));
  const auto index = layout.add(model::layout::Item::Content::field(field), tab, kept_number(*where, "x", 0),
                                kept_number(*where, "y", 0));
  if (!index) return std::nullopt;
  // The size comes second because add takes a position alone and returns the index that resize
  // needs.
  layout.resize(tab, *index, std::max<std::int64_t>(1, kept_number(*where, "w", 1)),
                std::max<std::int64_t>(1, kept_number(*where, "h", 1)));
  return layout;
}

}  // namespace quillex::app::kept_place
