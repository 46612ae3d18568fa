/*
 * Checks how an older project's JSON becomes the current model: masks turn into families and
 * fields, sheets into tabs, and the filter panel into folders and lists. The small rules for
 * labels, types, choices and filter entries are tested alone, then the larger conversions that
 * build on such rules. What one step would hand to the next, such as field types by id or field
 * ids by code, is built by hand here, so each test stands alone.
 */
#include "editions/conversion.hpp"

#include <gtest/gtest.h>

#include "json/json.hpp"
#include "json/reader.hpp"
#include "support/json_text.hpp"

namespace quillex::import::quillex4 {
namespace {

using conversion::FieldType;
using quillex::testing::parsed;

// Works on a copy, so the line in the table keeps its marks. A missing line gives an empty value,
// which makes the comparison fail instead of reading through null. A line that is there must be an
// object.
json::Value without_marks(const json::Value* line) {
  if (!line) return json::Value();
  json::Value out = *line;
  out.as_object()->erase("updatedAt");
  out.as_object()->erase("updatedBy");
  return out;
}

TEST(OlderModel, LabelsTranslateReferencesAndLiterals) {
  // A reference is stored under its lower-case text without the @, and a literal under its own
  // text after an equals sign.
  project::Labels labels;
  labels.insert("wished label", "Souhaité");
  labels.insert("=Général", "General");
  // "@Wished label" finds its entry despite the capital. A reference without an entry is made
  // readable: a final _label goes, underscores become spaces and the first letter is raised. A
  // literal without an entry stays as it is.
  const std::pair<const char*, const char*> cases[] = {
      {"@Wished label", "Souhaité"}, {"@Other_label", "Other"}, {"@field_year", "Field year"},
      {"Général", "General"},        {"Plain", "Plain"},        {"@", ""},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(conversion::label(text, labels), shown) << text;
}

TEST(OlderModel, FieldTypesFollowTheItemClass) {
  // type_string_field may be a string or a number, and an item without it is plain text. An
  // unhandled or absent class gives no type.
  const std::pair<const char*, std::optional<FieldType>> cases[] = {
      {R"({"reserved_class":"MaskItem_String_Data"})", FieldType::Text},
      {R"({"reserved_class":"MaskItem_String_Data","type_string_field":"1"})", FieldType::Tags},
      {R"({"reserved_class":"MaskItem_String_Data","type_string_field":2})", FieldType::Choice},
      {R"({"reserved_class":"MaskItem_String_Data","type_string_field":"3"})", FieldType::LongText},
      {R"({"reserved_class":"MaskItem_DateTime_Data"})", FieldType::DateTime},
      {R"({"reserved_class":"MaskItem_Star_Data"})", FieldType::Stars},
      {R"({"reserved_class":"MaskItem_CheckBox_Data"})", FieldType::Checkbox},
      {R"({"reserved_class":"MaskItem_Url_Data"})", std::nullopt},
      {R"({"db_name":"x"})", std::nullopt},
  };
  for (const auto& [item, type] : cases) {
    const json::Value value = parsed(item);
    EXPECT_EQ(conversion::field_type(&value), type) << item;
  }
}

TEST(OlderModel, ChoicesKeepTheirOrderElseTheLabelsOrder) {
  const project::Labels labels;
  using Choices = std::vector<std::pair<std::string, std::string>>;
  // list_values sets the order, with brackets and blanks removed. b has no label and shows its own
  // key.
  EXPECT_EQ(
      conversion::choice_labels(
          parsed(R"({"list_values":"[ b , a ]","list_values_map":[{"KEY":"a","VAL":"Alpha"}]})"), labels),
      (Choices{{"b", "b"}, {"a", "Alpha"}}));
  // Without list_values the order follows the labels. The later entry for z replaces the first,
  // and q is dropped because it has no VAL. The map may be a plain array or an object with items.
  EXPECT_EQ(conversion::choice_labels(
                parsed(R"({"list_values_map":{"items":[{"KEY":"z","VAL":"Z"},{"KEY":"m","VAL":"M"},
                                                         {"KEY":"z","VAL":"Zed"},{"KEY":"q"}]}})"),
                labels),
            (Choices{{"m", "M"}, {"z", "Zed"}}));
}

TEST(OlderModel, MasksBecomeFamiliesWithRankedFieldsAndRoles) {
  // Ranks count differently at the two levels. The string between the masks still uses up a place,
  // so mybooks has rank 3, while the odd item uses none, so title has rank 2.
  const json::Value project = parsed(R"({"mask_data_set":{"masks":[
    {"name":"book","items":[
      {"reserved_class":"MaskItem_String_Data","db_name":"name"},
      {"reserved_class":"MaskItem_Odd_Data","db_name":"odd"},
      {"reserved_class":"MaskItem_String_Data","db_name":"title","mandatory":"true","default_text":"?"},
      {"reserved_class":"MaskItem_Image_Data","db_name":"front"},
      {"reserved_class":"MaskItem_Image_Data","db_name":"back"},
      {"reserved_class":"MaskItem_String_Data","db_name":"editor"}]},
    "not a mask",
    {"name":"mybooks","thematic":"movie","items":[
      {"reserved_class":"MaskItem_String_Data","db_name":"name"},
      {"reserved_class":"MaskItem_String_Data","db_name":"story"},
      {"reserved_class":"MaskItem_String_Data","db_name":"authors"}]}]}})");
  const auto lines = conversion::model(project, {}, "en");
  EXPECT_EQ(without_marks(lines.get("families", "book")),
            parsed(R"({"name":"Book","rank":1,"icon":"book","category":"book"})"));
  // The thematic decides the category here, and this family has no icon.
  EXPECT_EQ(without_marks(lines.get("families", "mybooks")),
            parsed(R"({"name":"Mybooks","rank":3,"category":"video"})"));
  // This name gets no role because the mask also has a title field; in mybooks, which has none,
  // name takes the title role.
  EXPECT_EQ(without_marks(lines.get("fields", "book.name")),
            parsed(R"({"familyId":"book","label":"name","type":"text","rank":1})"));
  EXPECT_FALSE(lines.get("fields", "book.odd"));
  EXPECT_EQ(without_marks(lines.get("fields", "book.title")),
            parsed(R"({"familyId":"book","label":"title","type":"text","rank":2,"role":"title",
                       "options":{"mandatory":true,"default":"?"}})"));
  EXPECT_EQ(json::text_at(*lines.get("fields", "book.front"), "role"), "mainImage");
  // A role goes to one field of a family: front has taken mainImage, so the second image stays
  // without. In mybooks, story likewise comes before authors and holds people.
  EXPECT_EQ(json::text_at(*lines.get("fields", "book.back"), "role"), std::nullopt);
  EXPECT_EQ(json::text_at(*lines.get("fields", "book.editor"), "role"), "publisher");
  EXPECT_EQ(json::text_at(*lines.get("fields", "mybooks.name"), "role"), "title");
  EXPECT_EQ(json::text_at(*lines.get("fields", "mybooks.story"), "role"), "people");
  EXPECT_EQ(json::text_at(*lines.get("fields", "mybooks.authors"), "role"), std::nullopt);
  EXPECT_EQ(json::text_at(*lines.get("families", "book"), "updatedBy"), "quillex4");
  // The family's name follows the language, while its id stays book.
  EXPECT_EQ(json::text_at(*conversion::model(project, {}, "fr").get("families", "book"), "name"), "Livre");
}

TEST(OlderModel, LayoutsKeepTheTabsThatHoldKnownFields) {
  // The first sheet holds just a code that is not in the map, so it is dropped. In the second, a
  // row stands among the fields of a column and has to stay nested there.
  const json::Value sheets = parsed(R"([
    {"tabDisplayName":"Empty","rows":[{"cols":[{"fields":[{"meta_datas":{"databaseCode":"gone"}}]}]}]},
    {"rows":[{"cols":[{"fields":[{"meta_datas":{"databaseCode":"title"}},
      {"reserved_class":"N3_MaskLayout_RowDatas","cols":[{"fields":[{"meta_datas":{"databaseCode":"year"}}]}]}]}]}]},
    {"tabDisplayName":"@notes_label","rows":[{"cols":[{"fields":[{"meta_datas":{"databaseCode":"year"}}]}]}]}])");
  // Layouts name fields by database code; this map leads from the code to the field's id.
  platform_text::KeyedMap<std::string> codes;
  codes.insert("title", "book.title");
  codes.insert("year", "book.year");
  const auto tabs = conversion::tabs(*sheets.as_array(), codes, "en", {});
  ASSERT_EQ(tabs.size(), 2u);
  // The number is the sheet's place before empty ones are dropped, hence 2 for the first tab kept.
  EXPECT_EQ(tabs[0].title, "Tab 2");
  EXPECT_EQ(tabs[1].title, "Notes");
  using model::layout::Nested;
  EXPECT_EQ(
      tabs[0].children,
      (std::vector<Nested>{Nested::row({Nested::column(
          {Nested::field("book.title"), Nested::row({Nested::column({Nested::field("book.year")})})})})}));
  EXPECT_EQ(conversion::tabs(*sheets.as_array(), codes, "fr", {})[0].title, "Onglet 2");
}

TEST(OlderLists, FilterEntriesBecomeConditionsTheFieldTypeAllows) {
  // Keys are full field ids. An entry names just the part after the family, so "title" is looked
  // up as "b.title" for family b.
  conversion::FieldTypes fields;
  fields.insert("b.title", FieldType::Text);
  fields.insert("b.year", FieldType::Number);
  fields.insert("b.lent", FieldType::Loan);
  fields.insert("b.seen", FieldType::Checkbox);
  const struct {
    conversion::FilterEntry entry;
    // The condition in its stored JSON form, or nothing when the entry must be dropped. The same
    // code can pass for one type and fail for another: 0 gives contains on text and nothing on a
    // number, while 4 gives eq on a number and nothing on text. "12,5" stays text because only a
    // point makes a decimal here. "@loan" finds the field by its Loan type, and lent and checked
    // carry no value.
    std::optional<const char*> condition;
  } cases[] = {
      {{"title", 0, "du"}, R"({"field":"b.title","op":"contains","value":"du"})"},
      {{"year", 17, "12"}, R"({"field":"b.year","op":"eq","value":12})"},
      {{"year", 4, "12,5"}, R"({"field":"b.year","op":"eq","value":"12,5"})"},
      {{"year", 21, "12.5"}, R"({"field":"b.year","op":"le","value":12.5})"},
      {{"@loan", 10, "x"}, R"({"field":"b.lent","op":"lent"})"},
      {{"seen", 13, "x"}, R"({"field":"b.seen","op":"checked"})"},
      {{"year", 0, "1"}, std::nullopt},
      {{"title", 4, "1"}, std::nullopt},
      {{"title", 16, ""}, std::nullopt},
      {{"title", 23, ""}, std::nullopt},
      {{"title", -1, ""}, std::nullopt},
      {{"missing", 0, ""}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto condition = conversion::condition_of_entry(c.entry, fields, "b");
    if (!c.condition) {
      EXPECT_FALSE(condition) << c.entry.field << " " << c.entry.code;
      // There is no condition to read below.
      continue;
    }
    ASSERT_TRUE(condition) << c.entry.field << " " << c.entry.code;
    // The condition is compared as it would be stored, so it is put into a list of its own and
    // read back from that list's line.
    const auto line = model::lists::CardList::make("l", "l", model::lists::ListKind::Smart, std::nullopt,
                                                   model::lists::ListMatch::All, {*condition}, 1)
                          .line();
    EXPECT_EQ(line.find("conditions")->second.as_array()->at(0), parsed(*c.condition)) << *c.condition;
  }
}

TEST(OlderLists, ThePanelBecomesFoldersAndListsSplitByFamily) {
  // Entries are counted depth first, dropped ones included: F is 1, the folder inside it 2, the
  // filter with an empty id 3 and S 4. That is why the folder without an id becomes folder.2 and S
  // has rank 4.
  const json::Value panel = parsed(R"({"filters":[
    {"reserved_class":"ItemFolderData","item_unid":"{F}","items":[
      {"reserved_class":"ItemFolderData"},
      {"filter_settings":{"filter_item_unid":"","filter":{}}},
      {"filter_settings":{"filter_item_unid":"{S}","display_name":"","icon":{"source_icon":"icons/loan2.png"},
                          "filter":{"type_filter":"2","global_op":"1","entries":[{"operator":"0","field":{"name":"title"}}]}}}]},
    {"filter_settings":{"filter_item_unid":"{T}","display_name":"Titles",
                        "filter":{"global_op":"1","entries":[{"operator":"0","field":{"name":"title"},"val":"x"}]},
                        "display":{"table_fields":{"columns":[{"fields":[{"table":"a","field_name":"title"}]}]},
                                   "first_column_sort_order_default":"1"}}},
    {"filter_settings":{"filter_item_unid":"{W}","display_name":"@wishlist",
                        "filter":{"filter_tables":{"tables":"[b]"},"entries":[{"operator":"13","field":{"name":""}}]}}}]})");
  // Both families have a title, so a condition on title alone does not settle which family a list
  // belongs to.
  conversion::FieldTypes fields;
  fields.insert("a.title", FieldType::Text);
  fields.insert("b.title", FieldType::Text);
  const conversion::FamilyName families[] = {{"a", "Alpha"}, {"b", "Beta"}};
  // The types are moved in, so fields must not be read after this call.
  const auto made = conversion::lists(&panel, families, std::move(fields), {});
  ASSERT_EQ(made.folders.size(), 2u);
  EXPECT_EQ(made.folders[0].id, "folder.F");
  EXPECT_EQ(made.folders[1].id, "folder.2");
  EXPECT_EQ(made.folders[1].name, "Dossier");
  EXPECT_EQ(made.folders[1].folder_id, "folder.F");
  ASSERT_EQ(made.lists.size(), 4u);
  // Braces are stripped from the id, and the empty name falls back to a default. The entry has no
  // value and leaves no condition, and S stays one list.
  EXPECT_EQ(made.lists[0].id, "list.S");
  EXPECT_EQ(made.lists[0].name, "Liste");
  EXPECT_EQ(made.lists[0].rank, 4);
  EXPECT_EQ(made.lists[0].kind, model::lists::ListKind::Simple);
  EXPECT_EQ(made.lists[0].match, model::lists::ListMatch::Any);
  EXPECT_EQ(made.lists[0].icon, "arrow.left.arrow.right");
  EXPECT_TRUE(made.lists[0].conditions.empty());
  // T matches title in both families and becomes one list for each, with the family added to id
  // and name.
  EXPECT_EQ(made.lists[1].id, "list.T.a");
  EXPECT_EQ(made.lists[1].name, "Titles (Alpha)");
  EXPECT_EQ(made.lists[1].families, std::vector<std::string>{"a"});
  EXPECT_EQ(made.lists[1].display.columns, (std::vector<std::vector<std::string>>{{"a.title"}}));
  EXPECT_FALSE(made.lists[1].display.ascending);
  EXPECT_EQ(made.lists[2].id, "list.T.b");
  // The columns are copied as they are: the list for b also shows a.title.
  EXPECT_EQ(made.lists[2].display.columns, made.lists[1].display.columns);
  // filter_tables limits W to family b, so it is not split and its id has no suffix.
  EXPECT_EQ(made.lists[3].id, "list.W");
  // The entry names no field, yet the condition points to b.wished, which was not among the types
  // passed in. made.wished reports the family this concerns.
  EXPECT_EQ(made.lists[3].conditions.at(0).field, "b.wished");
  EXPECT_EQ(made.wished, std::vector<std::string>{"b"});
  // A project without a panel is allowed and gives no lists.
  EXPECT_TRUE(conversion::lists(nullptr, families, {}, {}).lists.empty());
}

}  // namespace
}  // namespace quillex::import::quillex4
