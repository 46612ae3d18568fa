#pragma once

// The place an erased field keeps in each layout of its family ("trashedPlace" of its line: one member per
// layout kind, each {tab, x, y, w, h}), and putting the field back there. A kept place comes from a line of
// the base, which a damaged base or another device may have written in any shape.
//
//   line.set("trashedPlace", JSONValue::Object{{"wide", kept_place::of(0, item)}});
//   if (auto back = kept_place::put_back(layout, *line.find("trashedPlace")->find("wide"), id)) write(*back);

#include <optional>
#include <string>

#include "QuillexCore/values/json_value.hpp"
#include "model/layout.hpp"

namespace quillex::app::kept_place {

// The place of an item on that tab.
core_services::JSONValue of(std::size_t tab, const model::layout::Item& item);

// The layout with the field put back at the kept place: the tab bounded to the layout's tabs, a number that
// is absent, not finite or beyond the integer range read as 0, a size below 1 read as 1; the layout then
// settles what it is given. Nothing when the layout has no tab or already places the field, or when the
// place is no object.
std::optional<model::layout::CardLayout> put_back(model::layout::CardLayout layout,
                                                  const core_services::JSONValue& place,
                                                  const std::string& field);

}  // namespace quillex::app::kept_place
