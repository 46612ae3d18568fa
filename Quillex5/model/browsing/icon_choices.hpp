#pragma once

// What the icon picker offers: the themes of symbols, the named colours, the page it opens on, whether an
// icon takes a colour, and the default symbol of a list or a family. The older edition's pictures and
// drawings are the list icon catalogue's (list_icons.hpp).
//
//   for (const auto& theme : icon_choices::symbol_themes()) add_section(theme.name, theme.symbols);

#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app::icon_choices {

struct SymbolTheme {
  // The theme's name in the interface language.
  std::string name;
  std::vector<std::string> symbols;
};

// The five themes of symbols, in their order; their names are looked up at the first call.
const std::vector<SymbolTheme>& symbol_themes();
// The twelve colour names, in their order.
const std::vector<std::string>& colors();
// What a symbol and a colour are called in the interface language, for those who hear the picker.
std::string symbol_label(const std::string& symbol);
std::string color_label(const std::string& color);
// An older edition's picture keeps its own colours; any other icon, or none, takes the colour chosen.
bool takes_color(const std::optional<std::string>& icon);
// "bookmark" for a simple list, "gearshape" for a smart one.
std::string default_symbol(const CardList& list);
// "rectangle.portrait" for every family.
std::string default_symbol(const Family& family);

}  // namespace quillex::app::icon_choices
