/*
 * Reads the XML masks and interface of the first edition and writes them as a JSON project in the
 * shape the fourth edition's conversion reads. The interface is handled first, because its filters
 * yield labels that may later name the masks. Each mask's layout objects become field items, which
 * are put in reading order by tab and position, since the new model needs a sequence where the old
 * one had coordinates. Filters and containers become the nested items of the panel, and
 * price_codes then reads the finished project back.
 */
#include "editions/first_project.hpp"

#include <algorithm>
#include <set>
#include <tuple>

#include "editions/conversion.hpp"
#include "editions/kinds.hpp"
#include "editions/project.hpp"
#include "import/older_editions.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/numbers.hpp"

namespace quillex::import::quillex1::project {

namespace {

namespace xml = quillex4::xml;
using model::schema::FieldType;

// A tab of more objects than this keeps their order in the file: grouping them into rows compares every
// pair, and no card of the first edition holds a fraction of that many fields.
constexpr std::size_t grouped_objects_limit = 4096;

// Positions and sizes are held within this bound, so that the centres computed from them never overflow;
// no card of the first edition comes near it.
constexpr std::int64_t coordinate_bound = std::int64_t{1} << 61;

// One layout object with its place on the card. It holds several items when it is a block of text
// tabs, which then move together through the sorting.
struct Placed {
  std::vector<json::Object> objects;
  std::int64_t tab = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t w = 0;
  std::int64_t h = 0;
  bool is_image = false;
};

// A missing text equals nothing, so an absent element or attribute reads as "no" in the tests that
// use this.
bool named(const std::optional<std::string>& text, std::string_view wanted) {
  return text && platform_text::equal(*text, wanted);
}

// The "val" of the element at `path` below `element`.
std::optional<std::string> value_at(const XmlElement& element, std::string_view path) {
  const XmlElement* found = element.path(path);
  return found ? found->value() : std::nullopt;
}

std::string class_of(const XmlElement& element) { return element.attribute("class").value_or(""); }

std::int64_t bounded(std::int64_t value) { return std::clamp(value, -coordinate_bound, coordinate_bound); }

// The classes of plain field objects and what they become.
constexpr std::pair<std::string_view, std::string_view> field_classes[] = {
    {"MaskLayoutFieldStringData", "MaskItem_String_Data"},
    {"MaskLayoutFieldNumberData", "MaskItem_Number_Data"},
    {"MaskLayoutFieldDateData", "MaskItem_Date_Data"},
    {"MaskLayoutFieldCheckData", "MaskItem_CheckBox_Data"},
    {"MaskLayoutFieldCotationData", "MaskItem_Price_Data"},
    {"MaskLayoutFieldImageData", "MaskItem_Image_Data"},
    {"MaskLayoutFieldRankData", "MaskItem_Star_Data"},
};

// Writes the choices twice, as the conversion expects: the ordered keys in "list_values" and the
// pairs in "list_values_map". The lines "1|New", "2|" and "3" give the keys "[1,3]", because the
// second has an empty label and the third serves as its own. Without any usable choice neither key
// is added, and the field stays plain text.
void add_choices(const XmlElement& object, std::string_view language, json::Object& item) {
  const std::string text = localized(value_at(object, "predefined_labels/loc_string"), language);
  const std::vector<std::string_view> lines = platform_text::ns_components(text, "\n");
  std::string keys;
  json::Array shown;
  for (auto& [code, label] : predefined_labels(lines)) {
    if (label.empty()) continue;
    keys += (shown.empty() ? "" : ",") + code;
    shown.push_back(json::object({{"KEY", code}, {"VAL", label}}));
  }
  if (shown.empty()) return;
  item.emplace("list_values", "[" + keys + "]");
  item.emplace("list_values_map", std::move(shown));
}

// Returns nothing for a class outside `field_classes`, which lets candidates go on to try the loan
// and tab objects. Optional keys are written only when the old object sets them, so their absence
// carries meaning.
std::optional<json::Object> field_item(const XmlElement& object, std::string_view kind,
                                       std::string_view language) {
  const auto found = std::find_if(std::begin(field_classes), std::end(field_classes),
                                  [&](const auto& entry) { return platform_text::equal(entry.first, kind); });
  if (found == std::end(field_classes)) return std::nullopt;
  std::string code = value_at(object, "field_code").value_or("");
  if (platform_text::equal(code, "wish")) code = "wishlist";
  json::Object item{{"reserved_class", std::string(found->second)},
                    {"db_name", std::move(code)},
                    {"display_name", localized(value_at(object, "field_label/loc_string"), language)}};
  if (named(value_at(object, "is_mandatory"), "true")) item.emplace("mandatory", "true");
  if (found->second == "MaskItem_String_Data") {
    item.emplace("type_string_field", value_at(object, "string_field_type").value_or("0"));
    if (auto fallback = value_at(object, "default_string_value"); fallback && !fallback->empty())
      item.emplace("default_text", *fallback);
    if (named(value_at(object, "auto_completion"), "true")) item.emplace("auto_complete", "true");
    add_choices(object, language, item);
  } else if (found->second == "MaskItem_Number_Data") {
    if (auto fallback = value_at(object, "default_value"); fallback && !fallback->empty())
      item.emplace("default_text", *fallback);
  }
  return item;
}

// The items one layout object stands for: one for a plain field or a loan, one per usable text tab
// for a tab block, none for any other class.
std::vector<json::Object> candidates(const XmlElement& object, std::string_view language) {
  const std::string kind = class_of(object);
  if (auto item = field_item(object, kind, language)) return {std::move(*item)};
  if (platform_text::equal(kind, "MaskLayoutLoanItemData")) {
    return {json::Object{{"reserved_class", "MaskItem_Loan_Data"},
                         {"db_name", "reserved_loan"},
                         {"display_name", "@loan label"}}};
  }
  if (platform_text::equal(kind, "MaskLayoutTabItemData")) {
    const XmlElement* tabs = object.child("tabs");
    if (!tabs) return {};
    std::vector<json::Object> out;
    for (json::Value& item : text_tab_items(tabs->children_named("OBJECT"), language)) {
      // The dereference holds because text_tab_items puts nothing but objects into its array.
      out.push_back(std::move(*item.as_object()));
    }
    return out;
  }
  return {};
}

// The last unit covered is at + size - 1, so a span at 10 of size 5 covers 10 to 14 and has its
// middle at 12. With both inputs held to 2^61, the sum stays below 3 * 2^61 and fits in 64 bits.
std::int64_t middle(std::int64_t at, std::int64_t size) { return (2 * at + size - 1) / 2; }

// Whether two objects' vertical spans overlap in their middles.
bool share_a_row(const Placed& seed, const Placed& other) {
  // Each middle must lie strictly inside the other span. Two objects of height 20 at y 0 and 5
  // have middles 9 and 14 and share a row; at y 0 and 12 they do not. A tall image beside a small
  // field fails too, as its middle lies below the field. Objects without a size never share a row.
  const std::int64_t seed_middle = middle(seed.y, seed.h), other_middle = middle(other.y, other.h);
  return other.y < seed_middle && seed_middle < other.y + other.h - 1 && seed.y < other_middle &&
         other_middle < seed.y + seed.h - 1;
}

// One tab's objects, row by row from the top, its images first.
std::vector<Placed> tab_order(std::vector<Placed> objects) {
  if (objects.size() > grouped_objects_limit) return objects;
  std::vector<std::vector<Placed>> rows;
  std::vector<bool> taken(objects.size(), false);
  // Each object not yet taken opens a row and draws in the later ones that overlap it. They are
  // compared with this first object alone, not with the row's other members, so a staircase of
  // overlapping objects does not collapse into one row.
  for (std::size_t seed = 0; seed < objects.size(); ++seed) {
    if (taken[seed]) continue;
    taken[seed] = true;
    std::vector<Placed> row{objects[seed]};
    for (std::size_t other = seed + 1; other < objects.size(); ++other) {
      if (!taken[other] && share_a_row(objects[seed], objects[other])) {
        taken[other] = true;
        row.push_back(objects[other]);
      }
    }
    rows.push_back(std::move(row));
  }
  // The middle of the row's whole extent, from its highest top to its lowest bottom, so that one
  // tall member counts in full.
  const auto centre = [](const std::vector<Placed>& row) {
    std::int64_t top = row.front().y, bottom = row.front().y + row.front().h - 1;
    for (const Placed& one : row) {
      top = std::min(top, one.y);
      bottom = std::max(bottom, one.y + one.h - 1);
    }
    return (top + bottom) / 2;
  };
  // The sort must be stable: rows with equal centres, such as those of objects without geometry,
  // keep their order in the file.
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const auto& a, const auto& b) { return centre(a) < centre(b); });
  std::vector<Placed> read = older_editions::reading_order(rows);
  // Stable as well, so that neither the images nor the other objects lose the reading order just
  // established.
  std::stable_partition(read.begin(), read.end(), [](const Placed& one) { return one.is_image; });
  return read;
}

std::optional<json::Value> filter_of(const XmlElement& object, const std::string& id,
                                     const std::string& label, TableLabels& table_labels) {
  std::vector<std::string> tables;
  const std::string written = value_at(object, "filter/tables").value_or("");
  for (std::string_view table : platform_text::split_omitting(written, U' ')) tables.emplace_back(table);
  json::Array conditions;
  if (const XmlElement* list = object.path("filter/conditions/list_cond")) {
    for (const XmlElement* condition : list->children_named("OBJECT")) {
      if (!named(condition->attribute("class"), "DBAtomicCondition")) continue;
      std::string field = value_at(*condition, "field").value_or("");
      std::string comparison = value_at(*condition, "comparator").value_or("");
      // The old loan flag becomes the name "@loan", which resolve_field maps to the family's loan
      // field, and the operator "10", which the conversion's table reads as "lent". Whatever
      // comparator was stored is replaced.
      if (platform_text::equal(field, "reserved_loan_enabled")) {
        field = "@loan";
        comparison = "10";
      }
      conditions.push_back(json::object(
          {{"field",
            json::object({{"name", std::move(field)}, {"val", value_at(*condition, "value").value_or("")}})},
           {"operator", std::move(comparison)}}));
    }
  }
  // A filter on exactly one table and without conditions simply shows that table, so its label is
  // a likely name for it. It is only collected here; project decides whether to use it.
  if (conditions.empty() && tables.size() == 1 && !label.empty())
    table_labels.emplace_back(tables.front(), label);
  const bool any = value_at(object, "filter/conditions/condition") == "1";
  return filter_item(id, label, false, tables, any, std::move(conditions));
}

}  // namespace

// Picks one language out of a text such as "fr@Titre du livre en@Book title": for "en" the result
// is "Book title". A language that is absent falls back to "fr", then "en", then the first
// section, so text without any mark is returned too. Only missing or blank text gives an empty
// result.
std::string localized(std::optional<std::string_view> text, std::string_view language) {
  if (!text) return {};
  struct Section {
    std::optional<std::string> language;
    std::string text;
  };
  std::vector<Section> sections;
  for (std::string_view word : platform_text::split_omitting(*text, U' ')) {
    const std::vector<std::string_view> characters = platform_text::characters(word);
    std::size_t at = 0;
    while (at < characters.size() && characters[at] != "@") ++at;
    // A word opens a section when two to five letters or underscores stand before its first "@",
    // as in "fr@" or "en_US@". Any other word continues the section before it.
    bool opens = at >= 2 && at <= 5 && at < characters.size();
    for (std::size_t i = 0; opens && i < at; ++i) {
      opens = characters[i] == "_" || platform_text::is_letter_character(characters[i]);
    }
    if (opens) {
      // `at` counts characters, but substr needs bytes, so the offset is taken from where the "@"
      // lies in the word.
      const std::size_t sign = static_cast<std::size_t>(characters[at].data() - word.data());
      sections.push_back({std::string(word.substr(0, sign)), std::string(word.substr(sign + 1))});
    } else if (!sections.empty()) {
      // Words are joined again by one space, so runs of spaces shrink to one.
      sections.back().text += " " + std::string(word);
    } else {
      sections.push_back({std::nullopt, std::string(word)});
    }
  }
  const auto in = [&](std::string_view wanted) -> const Section* {
    for (const Section& section : sections) {
      if (section.language && platform_text::equal(*section.language, wanted)) return &section;
    }
    return nullptr;
  };
  const Section* chosen = in(language);
  if (!chosen) chosen = in("fr");
  if (!chosen) chosen = in("en");
  if (!chosen && !sections.empty()) chosen = &sections.front();
  if (!chosen) return {};
  // "&nbsp;" is replaced only after the split, so spaces written that way are not shrunk; the trim
  // then removes them at the ends.
  return std::string(
      platform_text::trim_whitespace(platform_text::ns_replacing(chosen->text, "&nbsp;", " ")));
}

// Takes the first two whole numbers from text in any notation, so "{120, 45}" gives 120 and 45. A
// run of digits and minus signs that does not parse is skipped. With fewer than two numbers both
// become 0, never just one of them.
std::pair<std::int64_t, std::int64_t> two_numbers(std::optional<std::string_view> text) {
  std::vector<std::int64_t> numbers;
  std::string_view rest = text.value_or("");
  const auto in_run = [](char c) { return c == '-' || (c >= '0' && c <= '9'); };
  while (!rest.empty() && numbers.size() < 2) {
    std::size_t start = 0;
    while (start < rest.size() && !in_run(rest[start])) ++start;
    std::size_t end = start;
    while (end < rest.size() && in_run(rest[end])) ++end;
    if (end > start) {
      if (auto number = platform_text::parse_i64(rest.substr(start, end - start))) numbers.push_back(*number);
    }
    // Removes at least one character on each pass, which guarantees that the loop ends.
    rest.remove_prefix(end);
  }
  if (numbers.size() < 2) return {0, 0};
  return {numbers[0], numbers[1]};
}

// Splits each line at its first "|" only: "a|b|c" gives code "a" and label "b|c", and a line
// without a bar is both. Lines without a code are skipped, and the first line of a repeated code
// wins.
std::vector<std::pair<std::string, std::string>> predefined_labels(std::span<const std::string_view> lines) {
  std::vector<std::pair<std::string, std::string>> out;
  platform_text::KeyedSet<> seen;
  for (std::string_view line : lines) {
    const std::size_t bar = line.find('|');
    const std::string_view code = platform_text::trim_whitespace(line.substr(0, bar));
    if (code.empty()) continue;
    const std::string_view label =
        bar == std::string_view::npos ? code : platform_text::trim_whitespace(line.substr(bar + 1));
    if (seen.insert(code)) out.emplace_back(std::string(code), std::string(label));
  }
  return out;
}

// Builds a filter in the form list_of_item reads, with its flags as text: type "2" makes a simple
// list and "1" a smart one, and "global_op" "1" matches any condition instead of all. An empty
// `tables` means that all tables are used.
json::Value filter_item(std::string_view id, std::string_view label, bool tag_list,
                        std::span<const std::string> tables, bool any, json::Array conditions) {
  json::Array names(tables.begin(), tables.end());
  json::Object filter{{"type_filter", tag_list ? "2" : "1"},
                      {"global_op", any ? "1" : "0"},
                      {"entries", std::move(conditions)},
                      {"filter_tables", json::object({{"b_use_all_tables", tables.empty() ? "true" : "false"},
                                                      {"tables", std::move(names)}})}};
  // The fourth edition's panel keeps the identity and the name inside the settings, where its conversion
  // reads them; they stand on the item too, as the first edition's objects carry them.
  return json::object(
      {{"reserved_class", "ItemFilterData"},
       {"filter_item_unid", id},
       {"display_name", label},
       {"filter_settings",
        json::object({{"filter_item_unid", id}, {"display_name", label}, {"filter", std::move(filter)}})}});
}

// Handles the three classes that have a counterpart in the new panel; any other gives nothing,
// along with whatever it contains. Containers call this again for their children, so labels are
// collected from filters at any depth.
std::optional<json::Value> interface_item(const XmlElement& object, std::string_view language,
                                          TableLabels& table_labels) {
  const std::string id = value_at(object, "gui_id").value_or("");
  const std::string label = localized(value_at(object, "label/loc_string"), language);
  const std::string kind = class_of(object);
  if (platform_text::equal(kind, "GUI_actionFilter")) return filter_of(object, id, label, table_labels);
  if (platform_text::equal(kind, "GUI_tagList")) return filter_item(id, label, true, {}, false, {});
  if (!platform_text::equal(kind, "GUI_activeItemContainer")) return std::nullopt;
  json::Array items;
  if (const XmlElement* inside = object.child("items")) {
    for (const XmlElement* one : inside->children_named("OBJECT")) {
      if (auto item = interface_item(*one, language, table_labels)) items.push_back(std::move(*item));
    }
  }
  return json::object({{"reserved_class", "ItemFolderData"},
                       {"item_unid", id},
                       {"display_name", label},
                       {"items", std::move(items)}});
}

// Keeps the text tabs that have a field code. The prefix sets the new name apart from an ordinary
// field: a tab with code "notes" becomes "reserved_text_tab_notes" and can stand beside a field
// "notes".
json::Array text_tab_items(std::span<const XmlElement* const> tabs, std::string_view language) {
  json::Array out;
  for (const XmlElement* tab : tabs) {
    if (!named(value_at(*tab, "tab_type"), "#textfield")) continue;
    const std::string code = value_at(*tab, "field_code").value_or("");
    if (code.empty()) continue;
    out.push_back(
        json::object({{"reserved_class", "MaskItem_String_Data"},
                      {"db_name", "reserved_text_tab_" + code},
                      {"type_string_field", "3"},
                      {"display_name", localized(value_at(*tab, "tab_label/loc_string"), language)}}));
  }
  return out;
}

// The mask's items, tab by tab in ascending tab number and in reading order within each tab. A
// mask without an "items" element gives an empty array.
json::Array items(const XmlElement& root, std::string_view language) {
  const XmlElement* list = root.child("items");
  if (!list) return {};
  platform_text::KeyedSet<> codes;
  std::vector<Placed> placed;
  for (const XmlElement* object : list->children_named("OBJECT")) {
    Placed one;
    for (json::Object& item : candidates(*object, language)) {
      // One set of codes serves the whole mask, so a field placed on several tabs stays where the
      // file names it first. This happens before any sorting, so the file order decides and not
      // the position on the card.
      if (codes.insert(json::text_at(item, "db_name").value_or(""))) one.objects.push_back(std::move(item));
    }
    if (one.objects.empty()) continue;
    one.tab = platform_text::parse_i64(value_at(*object, "index_wysiwyg_view").value_or("")).value_or(0);
    std::tie(one.x, one.y) = two_numbers(value_at(*object, "geometry/pos"));
    std::tie(one.w, one.h) = two_numbers(value_at(*object, "geometry/size"));
    // Must come before tab_order, whose sums rely on these bounds.
    one.x = bounded(one.x), one.y = bounded(one.y), one.w = bounded(one.w), one.h = bounded(one.h);
    one.is_image = platform_text::equal(class_of(*object), "MaskLayoutFieldImageData");
    placed.push_back(std::move(one));
  }
  std::set<std::int64_t> tabs;
  for (const Placed& one : placed) tabs.insert(one.tab);
  json::Array out;
  for (std::int64_t tab : tabs) {
    std::vector<Placed> on_tab;
    for (const Placed& one : placed) {
      if (one.tab == tab) on_tab.push_back(one);
    }
    for (json::Object& item : older_editions::objects_of(tab_order(std::move(on_tab))))
      out.emplace_back(std::move(item));
  }
  return out;
}

// A mask or interface that does not parse is passed over, and the rest is still converted. Without
// a readable interface the key "panel_filters" is missing altogether; with one that has no
// suitable view, its list is empty.
json::Value project(std::span<const Mask> masks, std::optional<std::string_view> interface,
                    std::string_view language) {
  json::Object out;
  TableLabels table_labels;
  if (const auto root = interface ? xml::parse(*interface) : std::nullopt) {
    json::Array filters;
    if (const XmlElement* panels = root->path("layout/central_panel/panels")) {
      for (const XmlElement* view : panels->children_named("OBJECT")) {
        const XmlElement* actions = view->child("actions");
        if (!named(view->attribute("class"), "GUI_actionGraphicsView") || !actions) continue;
        for (const XmlElement* action : actions->children_named("OBJECT")) {
          if (auto item = interface_item(*action, language, table_labels))
            filters.push_back(std::move(*item));
        }
      }
    }
    out.emplace("panel_filters", json::object({{"filters", std::move(filters)}}));
  }
  platform_text::KeyedMap<std::vector<std::string>> labels_of;
  // Collects all labels per table, so that the loop below can tell a single label from competing
  // ones.
  for (auto& [table, label] : table_labels) labels_of.index_or_insert(table).push_back(std::move(label));
  json::Array mask_objects;
  for (const Mask& mask : masks) {
    const std::optional<XmlElement> root = xml::parse(mask.text);
    if (!root) continue;
    json::Object object{{"name", mask.name}, {"items", items(*root, language)}};
    const auto* labels = labels_of.get(mask.name);
    // A label names the mask only if mask_kind does not know the mask and exactly one filter
    // offered a label. Two filters on the same table, say "Comics" and "My shelf", leave no way to
    // choose, so no "display_name" is set.
    if (!mask_kind(mask.name) && labels && labels->size() == 1)
      object.emplace("display_name", labels->front());
    mask_objects.emplace_back(std::move(object));
  }
  out.emplace("mask_data_set", json::object({{"masks", std::move(mask_objects)}}));
  return out;
}

// Maps each mask name to the codes of its price fields, in item order; a mask without any has no
// entry. It asks the conversion's own field_type, so both agree on which items are prices.
platform_text::KeyedMap<std::vector<std::string>> price_codes(const json::Value& project) {
  namespace fourth = quillex4::project;
  platform_text::KeyedMap<std::vector<std::string>> out;
  for (const json::Value& mask : fourth::list(fourth::field(project.find("mask_data_set"), "masks"))) {
    const auto name = fourth::text(mask.find("name"));
    if (!mask.is_object() || !name) continue;
    for (const json::Value& item : fourth::list(mask.find("items"))) {
      if (!item.is_object() || quillex4::conversion::field_type(&item) != FieldType::Price) continue;
      if (auto code = fourth::text(item.find("db_name")))
        out.index_or_insert(*name).push_back(std::move(*code));
    }
  }
  return out;
}

}  // namespace quillex::import::quillex1::project
