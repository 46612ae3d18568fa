#pragma once

// The icon codes of the older fourth edition that lists and families may carry: pictures in themes
// ("q4:<theme>/<picture>") and drawings ("q4:vector/<drawing>"), and the symbol name an icon text stands for.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app::list_icons {

struct Theme {
  std::string id;
  // The theme's name in the interface language.
  std::string name;
  std::vector<std::string> icons;
};

// The 14 themes of pictures, in their order; their names are looked up once, at the first call.
const std::vector<Theme>& themes();
// The 30 drawing codes, in their order.
const std::vector<std::string>& drawn();
// Every code: the pictures of each theme, then the drawings.
const std::set<std::string>& known();

// The icon shown for an icon text: a symbol name as it stands, a known code as it stands, else the default.
std::string symbol_name(const std::optional<std::string>& icon, const std::string& fallback);
std::string symbol_name(const CardList& list);
std::string symbol_name(const Family& family);

// Whether an icon picker opens on its page of pictures for this icon: a "q4:" code that is no drawing.
bool opens_on_pictures(const std::optional<std::string>& icon);

}  // namespace quillex::app::list_icons
