// The place an erased field keeps is read from its line, which a damaged base or another device may have
// written in any shape. Putting the field back must never crash, and a layout it gives places the field
// once, inside the grid, on one of the layout's tabs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Quillex5/model/builder/kept_place.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillex;
  const std::string text(reinterpret_cast<const char*>(data), size);
  core_services::JSONValue place;
  try {
    place = core_services::JSONValue::read(text);
  } catch (...) {
    return 0;
  }
  model::layout::CardLayout layout;
  layout.tabs = {{"",
                  {{model::layout::Item::Content::field("a"), 0, 0, 6, 1},
                   {model::layout::Item::Content::field("b"), 6, 0, 6, 2}}},
                 {"Notes", {{model::layout::Item::Content::section("Notes"), 0, 0, 12, 1}}}};
  const auto back = app::kept_place::put_back(layout, place, "erased");
  if (!back) return 0;
  int found = 0;
  for (const auto& tab : back->tabs)
    for (const auto& item : tab.items) {
      if (item.field() && *item.field() == "erased") ++found;
      if (item.x < 0 || item.w < 1 || item.h < 1 || item.x + item.w > back->columns) {
        std::fprintf(stderr, "kept place: an item outside the grid\n");
        std::abort();
      }
    }
  if (found != 1 || back->tabs.size() != layout.tabs.size()) {
    std::fprintf(stderr, "kept place: the field is not placed once\n");
    std::abort();
  }
  return 0;
}
