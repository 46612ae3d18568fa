#pragma once

// The project of a first-edition collection, rebuilt in the shape of a fourth-edition project so that the
// fourth edition's conversions turn it into families, fields and lists. The first edition describes each
// family by a mask file (the fields as they stood on the card) and its sidebar by "interface.xml" (saved
// filters, tag lists and their folders). Nothing here fails: what does not read is left out.
//
//   const project::Mask masks[] = {{"book", book_xml}};
//   json::Value tree = project::project(masks, interface_xml, "fr");   // {"mask_data_set": {"masks": …}}

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editions/xml.hpp"
#include "json/value.hpp"
#include "platform_text/keyed.hpp"

namespace quillex::import::quillex1::project {

using quillex4::xml::XmlElement;

struct Mask {
  // The file name without its extension: the family's table in the base.
  std::string name;
  std::string text;
};

// (table, label) of the filters that show a whole table under a name: the family's display name.
using TableLabels = std::vector<std::pair<std::string, std::string>>;

// The project tree of the masks (in the order given) and of the interface file when there is one; the
// member "panel_filters" only when the interface file parses.
json::Value project(std::span<const Mask> masks, std::optional<std::string_view> interface,
                    std::string_view language);

// The field items of a mask, in the order their objects read on the card: tab by tab, each tab's images
// first, then row by row from the top, left to right within a row.
json::Array items(const XmlElement& root, std::string_view language);

// The text of a localised string ("fr@Titre en@Title") in `language`, else French, else English, else its
// first section; "&nbsp;" read as a space, white space trimmed.
std::string localized(std::optional<std::string_view> text, std::string_view language);

// The first two whole numbers written in a text ("12,40", "(12; 40)", "x=12 y=40"); (0, 0) with fewer.
std::pair<std::int64_t, std::int64_t> two_numbers(std::optional<std::string_view> text);

// (code, label) of lines "code|label" or "code": trimmed, the first line of a code kept, no empty code.
std::vector<std::pair<std::string, std::string>> predefined_labels(std::span<const std::string_view> lines);

// A saved filter or tag list as the fourth edition's panel item.
json::Value filter_item(std::string_view id, std::string_view label, bool tag_list,
                        std::span<const std::string> tables, bool any, json::Array conditions);

// An object of the interface's sidebar as a panel item: a filter, a tag list or a folder of them; nothing
// for any other class. A filter with no condition over one named table appends (table, label).
std::optional<json::Value> interface_item(const XmlElement& object, std::string_view language,
                                          TableLabels& table_labels);

// The long-text items of a tab container's text tabs, in order.
json::Array text_tab_items(std::span<const XmlElement* const> tabs, std::string_view language);

// Mask name → the "db_name" of its price items, in item order; masks without one are absent.
platform_text::KeyedMap<std::vector<std::string>> price_codes(const json::Value& project);

}  // namespace quillex::import::quillex1::project
