/*
 * Checks how the XML of a first-edition collection becomes the JSON project tree that the
 * fourth-edition conversion reads. Small helpers wrap XML snippets, pass them to project::items
 * and reduce the result to field codes. The tests climb from text parsing, through the objects of
 * one mask and the sidebar, to project::project, which joins masks and interface. The last test
 * hands that tree to quillex4::conversion::model, so a change in the tree's keys or codes shows up
 * there too.
 */
#include "editions/first_project.hpp"

#include <gtest/gtest.h>

#include "editions/conversion.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"
#include "support/json_text.hpp"

namespace quillex::import::quillex1 {
namespace {

namespace xml = quillex4::xml;
using quillex::testing::parsed;

// One object of a mask: its class, field code, geometry and tab, and what else it holds.
std::string object(std::string_view kind, std::string_view code, std::string_view pos = "0,0",
                   std::string_view size = "10,10", int tab = 0, std::string_view more = "") {
  // The arguments go into the XML unescaped, and the extra content lands as raw elements just
  // before the closing tag. A caller that needs a line break or a quote inside an attribute has to
  // write the character reference itself.
  return "<OBJECT class=\"" + std::string(kind) + "\"><field_code val=\"" + std::string(code) +
         "\"/><geometry><pos val=\"" + std::string(pos) + "\"/><size val=\"" + std::string(size) +
         "\"/></geometry><index_wysiwyg_view val=\"" + std::to_string(tab) + "\"/>" + std::string(more) +
         "</OBJECT>";
}

// An item without a db_name shows as "?" in the list, so a lost name appears in the failure text
// instead of raising an exception.
std::vector<std::string> codes_of(const json::Array& items) {
  std::vector<std::string> out;
  for (const json::Value& item : items) out.push_back(json::text_at(item, "db_name").value_or("?"));
  return out;
}

// The array keeps the order that project::items chose, which is what the ordering tests below
// compare.
json::Array items_of(const std::string& objects, std::string_view language = "fr") {
  const auto root = xml::parse("<mask><items>" + objects + "</items></mask>");
  EXPECT_TRUE(root);
  return project::items(*root, language);
}

// When neither the asked language nor French nor English is there, the first section is used:
// "de@Eins es@Uno" asked in French gives "Eins". A one-letter "a@" inside a text opens no section,
// so "Le a@b suite" stays whole. The nbsp entity turns into a plain space and the ends are
// trimmed, and a missing text reads as an empty one.
TEST(FirstEditionText, LocalisedStringsPickTheLanguageThenFrenchThenEnglish) {
  const struct {
    std::optional<std::string_view> text;
    std::string_view language;
    std::string_view shown;
  } cases[] = {
      {"fr@Titre en@Title", "en", "Title"},
      {"fr@Titre en@Title", "fr", "Titre"},
      {"fr@Titre en@Title", "de", "Titre"},
      {"en@Title only", "fr", "Title only"},
      {"de@Eins es@Uno", "fr", "Eins"},
      {"no sections here", "fr", "no sections here"},
      {"fr@Le a@b suite", "fr", "Le a@b suite"},
      {"fr@&nbsp;Le&nbsp;Livre&nbsp;", "fr", "Le Livre"},
      {"toolong@x fr@Court", "fr", "Court"},
      {"pt_BR@Olá", "fr", "Olá"},
      {"", "fr", ""},
      {std::nullopt, "fr", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(project::localized(c.text, c.language), c.shown) << c.text.value_or("(none)");
  }
}

// A run that does not read as a whole is skipped, not cut: "1-2 3 4" drops "1-2" and gives 3 and
// 4, and the twenty nines overflow 64 bits, so 1 and 2 follow. A lone "12" gives 0 and 0 rather
// than 12 and 0, because one number is no pair.
TEST(FirstEditionText, TwoNumbersAreTheFirstTwoRunsThatRead) {
  const struct {
    std::optional<std::string_view> text;
    std::pair<std::int64_t, std::int64_t> numbers;
  } cases[] = {
      {"12,40", {12, 40}}, {"(12; 40)", {12, 40}}, {"x=12 y=40", {12, 40}},
      {"-5 7 9", {-5, 7}}, {"12", {0, 0}},         {"1-2 3 4", {3, 4}},
      {"", {0, 0}},        {std::nullopt, {0, 0}}, {"99999999999999999999 1 2", {1, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(project::two_numbers(c.text), c.numbers) << c.text.value_or("(none)");
}

// Codes are trimmed before they are compared, so " A |Other" repeats "A" and is dropped. A line
// without a bar is its own label, a line with an empty code is left out, and "C|" keeps its code
// with an empty label.
TEST(FirstEditionText, PredefinedLabelsKeepTheFirstLineOfACode) {
  const std::string_view lines[] = {"A|Alpha", "B", " A |Other", "|Nothing", "C|"};
  EXPECT_EQ(project::predefined_labels(lines),
            (std::vector<std::pair<std::string, std::string>>{{"A", "Alpha"}, {"B", "B"}, {"C", ""}}));
}

TEST(FirstEditionMask, ObjectsBecomeItemsOfTheFourthEditionsKinds) {
  // The line breaks are written as character references because an XML parser turns a literal line
  // break in an attribute into a space, which would join the choices into one line. Five lines go
  // in and three choices come out: the second "a" and the line without a code drop out.
  const std::string choices =
      "<predefined_labels><loc_string val=\"a|Apple&#10;b|Banana&#10;a|Again&#10;|x&#10;c\"/>"
      "</predefined_labels>";
  // The objects sit 20 apart with a height of 10, so each is a row of its own and the result keeps
  // the written order. The second "genre" at 0,80 is dropped because its code is already taken,
  // the unknown class gives no item, and of the three tabs only the text one with a code survives.
  const json::Array items = items_of(
      object("MaskLayoutFieldStringData", "genre", "0,0", "10,10", 0,
             "<field_label><loc_string val=\"fr@Genre en@Kind\"/></field_label><string_field_type val=\"2\"/>"
             "<is_mandatory val=\"true\"/><auto_completion val=\"true\"/><default_string_value val=\"a\"/>" +
                 choices) +
          object("MaskLayoutFieldStringData", "plain", "0,20") +
          object("MaskLayoutFieldStringData", "empty", "0,40", "10,10", 0, "<string_field_type val=\"\"/>") +
          object("MaskLayoutFieldNumberData", "count", "0,60", "10,10", 0, "<default_value val=\"3\"/>") +
          object("MaskLayoutFieldStringData", "genre", "0,80") +
          object("MaskLayoutFieldCheckData", "wish", "0,100") +
          object("MaskLayoutLoanItemData", "ignored", "0,120") + object("MaskLayoutUnknown", "odd", "0,140") +
          object("MaskLayoutTabItemData", "", "0,160", "10,10", 0,
                 "<tabs><OBJECT><tab_type val=\"#textfield\"/><field_code val=\"notes\"/>"
                 "<tab_label><loc_string val=\"fr@Notes\"/></tab_label></OBJECT>"
                 "<OBJECT><tab_type val=\"#textfield\"/><field_code val=\"\"/></OBJECT>"
                 "<OBJECT><tab_type val=\"#other\"/><field_code val=\"x\"/></OBJECT></tabs>"),
      "en");
  // The string type tells three cases apart: a missing element gives "0", an empty value stays
  // empty, and a text tab gives "3". The check object's code "wish" becomes "wishlist", while the
  // loan object ignores its own code and is named reserved_loan, with a label key to be looked up
  // later.
  EXPECT_EQ(json::Value(items), parsed(R"([
    {"reserved_class":"MaskItem_String_Data","db_name":"genre","display_name":"Kind","mandatory":"true",
     "type_string_field":"2","default_text":"a","auto_complete":"true","list_values":"[a,b,c]",
     "list_values_map":[{"KEY":"a","VAL":"Apple"},{"KEY":"b","VAL":"Banana"},{"KEY":"c","VAL":"c"}]},
    {"reserved_class":"MaskItem_String_Data","db_name":"plain","display_name":"","type_string_field":"0"},
    {"reserved_class":"MaskItem_String_Data","db_name":"empty","display_name":"","type_string_field":""},
    {"reserved_class":"MaskItem_Number_Data","db_name":"count","display_name":"","default_text":"3"},
    {"reserved_class":"MaskItem_CheckBox_Data","db_name":"wishlist","display_name":""},
    {"reserved_class":"MaskItem_Loan_Data","db_name":"reserved_loan","display_name":"@loan label"},
    {"reserved_class":"MaskItem_String_Data","db_name":"reserved_text_tab_notes","type_string_field":"3",
     "display_name":"Notes"}])"));
}

// The sort goes by tab number, then images, then rows from the top, then left to right. That is
// why "cover" comes first in tab 0 although it lies at 500,500, and why "later_tab" comes after
// the whole of tab 0 although it is written first.
TEST(FirstEditionMask, ItemsReadTabByTabImagesFirstThenRowByRow) {
  // "huge" has the largest 64-bit value as its position and as its size, so adding the two would
  // overflow. The ordering has to cope with such numbers without signed overflow, which is
  // undefined in C++.
  const json::Array items = items_of(object("MaskLayoutFieldStringData", "later_tab", "0,0", "10,10", 1) +
                                     object("MaskLayoutFieldStringData", "left_low", "0,40", "100,20") +
                                     object("MaskLayoutFieldStringData", "right", "150,5", "100,20") +
                                     object("MaskLayoutFieldStringData", "left", "0,0", "100,20") +
                                     object("MaskLayoutFieldImageData", "cover", "500,500", "100,200") +
                                     object("MaskLayoutFieldStringData", "single", "(7)", "x") +
                                     object("MaskLayoutFieldStringData", "huge", "9223372036854775807,0",
                                            "9223372036854775807,9223372036854775807", 2));
  // "single" has no position: it sits at the top left with no height, a row of its own above "left".
  EXPECT_EQ(codes_of(items),
            (std::vector<std::string>{"cover", "single", "left", "right", "left_low", "later_tab", "huge"}));
}

// The vertical spans are 0 to 20 for "a", 5 to 25 for "b" and 12 to 32 for "c", with middles at
// 10, 15 and 22. The full spans of "a" and "c" do overlap, so a plain overlap test would make a
// single row and read "c", "b", "a".
TEST(FirstEditionMask, RowsJoinTheirSeedByOverlappingMiddles) {
  // "b" overlaps the seed "a" in their middles; "c" overlaps "b" only, so it opens a row of its own.
  const json::Array items = items_of(object("MaskLayoutFieldStringData", "a", "50,0", "10,20") +
                                     object("MaskLayoutFieldStringData", "c", "0,12", "10,20") +
                                     object("MaskLayoutFieldStringData", "b", "20,5", "10,20"));
  // Within the first row the horizontal position decides, so "b" at 20 comes before its seed "a"
  // at 50. "c" follows in the second row although it lies furthest left.
  EXPECT_EQ(codes_of(items), (std::vector<std::string>{"b", "a", "c"}));
}

// A container becomes a folder and is converted recursively, an action filter gets type "1", a tag
// list gets type "2", and the graphics view gives nothing. The double space in "films  books"
// yields two tables with no empty one between them. The loan condition changes both halves, from
// reserved_loan_enabled with 3 to "@loan" with 10, while "title" passes through and its missing
// value reads as empty.
TEST(FirstEditionInterface, SidebarObjectsBecomePanelItems) {
  const auto root = xml::parse(R"(<OBJECT class="GUI_activeItemContainer"><gui_id val="{F}"/>
    <label><loc_string val="fr@Dossier en@Folder"/></label><items>
     <OBJECT class="GUI_actionFilter"><gui_id val="{A}"/><label><loc_string val="Prêtés"/></label>
      <filter><tables val="films  books"/><conditions><condition val="1"/><list_cond>
       <OBJECT class="DBAtomicCondition"><field val="reserved_loan_enabled"/><comparator val="3"/><value val="v"/></OBJECT>
       <OBJECT class="Other"><field val="x"/></OBJECT>
       <OBJECT class="DBAtomicCondition"><field val="title"/><comparator val="0"/></OBJECT>
      </list_cond></conditions></filter></OBJECT>
     <OBJECT class="GUI_actionGraphicsView"/>
     <OBJECT class="GUI_tagList"><gui_id val="{T}"/><label><loc_string val="Tags"/></label></OBJECT>
     <OBJECT class="GUI_activeItemContainer"><gui_id val="{E}"/></OBJECT>
    </items></OBJECT>)");
  ASSERT_TRUE(root);
  project::TableLabels labels;
  const auto item = project::interface_item(*root, "en", labels);
  ASSERT_TRUE(item);
  // Builds the expected JSON of one filter, where the id and the name appear both outside and
  // inside filter_settings. An empty table list means that the filter applies to all tables, so
  // the flag is derived from it.
  const auto settings = [](std::string_view id, std::string_view name, std::string_view kind,
                           std::string_view op, std::string_view entries, std::string_view tables) {
    const std::string all = tables == "[]" ? "true" : "false";
    return R"({"reserved_class":"ItemFilterData","filter_item_unid":")" + std::string(id) +
           R"(","display_name":")" + std::string(name) + R"(","filter_settings":{"filter_item_unid":")" +
           std::string(id) + R"(","display_name":")" + std::string(name) + R"(","filter":{"type_filter":")" +
           std::string(kind) + R"(","global_op":")" + std::string(op) + R"(","entries":)" +
           std::string(entries) + R"(,"filter_tables":{"b_use_all_tables":")" + all + R"(","tables":)" +
           std::string(tables) + "}}}}";
  };
  EXPECT_EQ(
      *item,
      parsed(R"({"reserved_class":"ItemFolderData","item_unid":"{F}","display_name":"Folder","items":[)" +
             settings("{A}", "Prêtés", "1", "1",
                      R"([{"field":{"name":"@loan","val":"v"},"operator":"10"},
                                       {"field":{"name":"title","val":""},"operator":"0"}])",
                      R"(["films","books"])") +
             "," + settings("{T}", "Tags", "2", "0", "[]", "[]") +
             R"(,{"reserved_class":"ItemFolderData","item_unid":"{E}","display_name":"","items":[]}]})"));
  // The only filter with tables here names two of them and has conditions, so it offers no name
  // for a table.
  EXPECT_TRUE(labels.empty());

  // These filters carry no gui_id, yet each must still give an item.
  const auto filter = [&](std::string_view tables, std::string_view label, std::string_view conditions) {
    return *xml::parse("<OBJECT class=\"GUI_actionFilter\"><label><loc_string val=\"" + std::string(label) +
                       "\"/></label><filter><tables val=\"" + std::string(tables) + "\"/><conditions>" +
                       std::string(conditions) + "</conditions></filter></OBJECT>");
  };
  const std::string one_condition = R"(<list_cond><OBJECT class="DBAtomicCondition"/></list_cond>)";
  // The calls share one label map. Only the first case is a plain filter on one table with a
  // label; the others each change one thing: no label, a second table, or a condition. The tuples
  // hold plain character pointers, so one_condition has to outlive the loop.
  for (const auto& [tables, label, conditions] : {std::tuple{"cars", "Autos", ""},
                                                  {"cars", "", ""},
                                                  {"cars books", "Autos", ""},
                                                  {"cars", "Autos", one_condition.c_str()}}) {
    ASSERT_TRUE(project::interface_item(filter(tables, label, conditions), "fr", labels));
  }
  EXPECT_EQ(labels, (project::TableLabels{{"cars", "Autos"}}));
}

TEST(FirstEditionProject, MasksAndSidebarBecomeAFourthEditionProject) {
  const std::string mask = "<mask><items>" + object("MaskLayoutFieldStringData", "title") +
                           object("MaskLayoutFieldCotationData", "price", "0,20") +
                           object("MaskLayoutFieldCotationData", "value", "0,40") + "</items></mask>";
  // The "broken" mask is cut short. It has to drop out alone and leave the three others in place.
  const project::Mask masks[] = {
      {"book", mask}, {"broken", "<mask><items>"}, {"cars", mask}, {"dolls", mask}};
  // The filter has no conditions, so its label is a candidate for the display name of its table.
  const auto action = [](std::string_view table, std::string_view label) {
    return "<OBJECT class=\"GUI_actionFilter\"><gui_id val=\"{" + std::string(label) +
           "}\"/><label><loc_string val=\"" + std::string(label) + "\"/></label><filter><tables val=\"" +
           std::string(table) + "\"/></filter></OBJECT>";
  };
  const std::string interface =
      "<root><layout><central_panel><panels><OBJECT class=\"GUI_actionGraphicsView\"><actions>" +
      action("book", "Livres") + action("cars", "Autos") + action("dolls", "Poupées") +
      action("dolls", "Poupons") + "</actions></OBJECT></panels></central_panel></layout></root>";
  const json::Value tree = project::project(masks, interface, "fr");
  std::vector<std::string> shown;
  for (const json::Value& one : *json::field(*json::field(tree, "mask_data_set"), "masks")->as_array()) {
    shown.push_back(json::text_at(one, "name").value() + ":" +
                    json::text_at(one, "display_name").value_or("-"));
  }
  // "cars" takes its name from its single plain filter. "dolls" has two filters with different
  // labels and gets no name, and "book" gets none either, although one filter calls it "Livres".
  EXPECT_EQ(shown, (std::vector<std::string>{"book:-", "cars:Autos", "dolls:-"}));
  // Filters whose label names a table stay in the panel as well, so the four actions give four
  // entries.
  EXPECT_EQ(json::field(*json::field(tree, "panel_filters"), "filters")->as_array()->size(), 4u);
  // An interface that cannot be parsed leaves the key out, while a readable one without a sidebar
  // gives an empty list. The pointer from json::field points into a temporary tree, so it has to
  // be used within the same expression.
  EXPECT_FALSE(json::field(project::project(masks, "<root", "fr"), "panel_filters"));
  EXPECT_EQ(*json::field(project::project(masks, "<root/>", "fr"), "panel_filters"),
            parsed(R"({"filters":[]})"));

  // price_codes works on the finished tree, so the dropped "broken" mask has no entry. The codes
  // of a family follow the order of its items.
  const auto prices = project::price_codes(tree);
  EXPECT_EQ(prices.size(), 3u);
  EXPECT_EQ(*prices.get("cars"), (std::vector<std::string>{"price", "value"}));
}

TEST(FirstEditionProject, ConvertsIntoFamiliesFieldsAndSmartLists) {
  const std::string mask = "<mask><items>" + object("MaskLayoutFieldStringData", "title") +
                           object("MaskLayoutLoanItemData", "", "0,20") + "</items></mask>";
  const project::Mask masks[] = {{"cars", mask}};
  // Two filters name only "cars", but "Dune" carries conditions, so "Autos" alone can name the
  // family.
  const std::string interface =
      R"(<root><layout><central_panel><panels><OBJECT class="GUI_actionGraphicsView"><actions>
    <OBJECT class="GUI_actionFilter"><gui_id val="{A-1}"/><label><loc_string val="Dune"/></label><filter><tables val="cars"/>
     <conditions><list_cond><OBJECT class="DBAtomicCondition"><field val="title"/><comparator val="0"/><value val="Du"/></OBJECT>
      <OBJECT class="DBAtomicCondition"><field val="reserved_loan_enabled"/><comparator val="3"/></OBJECT></list_cond></conditions>
    </filter></OBJECT>
    <OBJECT class="GUI_tagList"><gui_id val="{T}"/><label><loc_string val="Favoris"/></label></OBJECT>
    <OBJECT class="GUI_actionFilter"><gui_id val="{C}"/><label><loc_string val="Autos"/></label><filter><tables val="cars"/></filter></OBJECT>
  </actions></OBJECT></panels></central_panel></layout></root>)";
  const json::Value tree = project::project(masks, interface, "fr");
  const auto lines = quillex4::conversion::model(tree, {}, "fr");
  EXPECT_EQ(json::text_at(*lines.get("families", "cars"), "name"), "Autos");
  EXPECT_EQ(json::text_at(*lines.get("fields", "cars.reserved_loan"), "type"), "loan");
  // The list id is the gui_id without its braces, after "list.".
  const json::Value* smart = lines.get("lists", "list.A-1");
  ASSERT_TRUE(smart);
  // This follows both translations: comparator 0 ends as "contains", and the loan condition ends
  // as "lent" on the family's loan field, without a value.
  EXPECT_EQ(
      *json::field(*smart, "conditions"),
      parsed(
          R"([{"field":"cars.title","op":"contains","value":"Du"},{"field":"cars.reserved_loan","op":"lent"}])"));
  EXPECT_EQ(json::text_at(*lines.get("lists", "list.T"), "kind"), "simple");
}

}  // namespace
}  // namespace quillex::import::quillex1
