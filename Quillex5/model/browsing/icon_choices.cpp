// The symbols and colours the icon picker offers.

#include "Quillex5/model/browsing/icon_choices.hpp"

#include "Quillex5/model/language/phrases.hpp"

namespace quillex::app::icon_choices {

const std::vector<SymbolTheme>& symbol_themes() {
  // Built once, so the names keep the language of the first call even if the interface language
  // changes later.
  static const std::vector<SymbolTheme> themes = {
      {phrases::text("icons.themeCollections"),
       {"books.vertical", "book.closed", "book", "magazine", "newspaper", "film", "tv", "music.note",
        "guitars", "opticaldisc", "headphones", "gamecontroller", "puzzlepiece", "dice", "teddybear",
        "figure.stand", "car", "airplane"}},
      {phrases::text("icons.themeObjects"),
       {"camera", "photo", "paintpalette", "theatermasks", "trophy", "medal", "crown", "gift", "bag", "cart",
        "shippingbox", "tag", "ticket", "cup.and.saucer", "wineglass", "drop", "envelope", "megaphone"}},
      {phrases::text("icons.themeNature"),
       {"leaf", "tree", "fossil.shell", "fish", "pawprint", "globe.europe.africa", "map", "house",
        "building.columns", "suitcase"}},
      {phrases::text("icons.themePeople"),
       {"person", "person.2", "person.crop.rectangle", "graduationcap", "calendar", "clock",
        "birthday.cake"}},
      {phrases::text("icons.themeState"),
       {"star", "heart", "bookmark", "flag", "checkmark.seal", "eye", "sparkles", "bolt", "flame",
        "arrow.left.arrow.right", "eurosign.circle", "dollarsign.circle", "banknote", "chart.bar",
        "bubble.left", "gearshape", "folder", "archivebox"}},
  };
  return themes;
}

const std::vector<std::string>& colors() {
  static const std::vector<std::string> names = {"red",  "orange", "yellow", "green", "mint",  "teal",
                                                 "blue", "indigo", "purple", "pink",  "brown", "gray"};
  return names;
}

// The key is the symbol's whole name after the stem, dots included: "book.closed" asks for
// "icons.symbol.book.closed". A symbol added to a theme needs its phrase under such a key.
std::string symbol_label(const std::string& symbol) { return phrases::text("icons.symbol." + symbol); }

std::string color_label(const std::string& color) { return phrases::text("icons.color." + color); }

// The test for no icon comes first, since the others read the text. "star" and "q4:vector/loan"
// take a colour; "q4:cds/cd_date" does not.
bool takes_color(const std::optional<std::string>& icon) {
  return !icon || !icon->starts_with("q4:") || icon->starts_with("q4:vector/");
}

// list_icons::symbol_name makes the same choice for a list without an icon; the two must change
// together, or the picker's default would differ from the icon shown.
std::string default_symbol(const CardList& list) {
  return list.kind == model::lists::ListKind::Simple ? "bookmark" : "gearshape";
}

// The family is not read. The same text is the fallback in list_icons::symbol_name for a family.
std::string default_symbol(const Family&) { return "rectangle.portrait"; }

}  // namespace quillex::app::icon_choices
