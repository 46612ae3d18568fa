/*
 * Pins which columns a table gets and how a creation instant reads in a cell. Each column is a
 * label with one field id per family, in family order, and an empty place where a family has no
 * such field. Kept columns are taken first; without them, columns come from labelled roles and
 * then from labels the families share, or, with the flag set, from the fields of one family. The
 * cell tests turn a UTC instant into day and minute, either in the system zone set through the
 * fixture or in a zone passed in.
 */
#include "model/table.hpp"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/system_zone.hpp"

namespace quillex::model::table {
namespace {

using quillex::model::schema::Field;
using quillex::platform_text::KeyedMap;
using quillex::zone::Zone;

using Fields = std::vector<Field>;
using Ids = std::vector<std::optional<std::string>>;
using Kept = std::vector<std::vector<std::string>>;

Field field(std::string id, std::string label, std::string type = "text",
            std::optional<std::string> role = {}) {
  Field f;
  f.id = std::move(id);
  f.label = std::move(label);
  f.type_name = std::move(type);
  f.role = std::move(role);
  return f;
}

KeyedMap<std::string> labels(std::initializer_list<std::pair<const char*, const char*>> entries) {
  KeyedMap<std::string> map;
  for (const auto& [role, label] : entries) map.insert(role, label);
  return map;
}

// The "@created" entry is no field role here: it labels the creation column, which a kept
// "@created" asks for.
const KeyedMap<std::string> kRoleLabels = labels({{"title", "Title"},
                                                  {"series", "Series"},
                                                  {"year", "Year"},
                                                  {"people", "People"},
                                                  {"@created", "Added"}});

std::vector<std::string> labels_of(const std::vector<TableColumn>& columns) {
  std::vector<std::string> out;
  for (const TableColumn& column : columns) out.push_back(column.label);
  return out;
}

}  // namespace

TEST(TableColumns, KeptColumnsWinOverEverything) {
  const std::vector<Fields> families = {
      {field("t1", "Title", "text", "title"), field("a1", "Author"), field("n1", "Notes", "longText")},
      {field("t2", "Name", "text", "title"), field("a2", "Author")},
  };
  // "gone" matches no field and "@createdAt" yields no column either, so five kept entries leave
  // three. The long text n1 gets its column because it is kept; the automatic choice passes over
  // that type.
  const Kept kept = {{"a1", "a2"}, {"@created"}, {"@createdAt"}, {"gone"}, {"n1"}};
  const std::vector<TableColumn> expected = {
      {"Author", Ids{"a1", "a2"}},
      {"Added", Ids{"@created", "@created"}},
      {"Notes", Ids{"n1", std::nullopt}},
  };
  EXPECT_EQ(table_columns(families, kept, false, kRoleLabels), expected);
  // Kept columns also win with the flag set, where the default columns of the one family would
  // stand otherwise.
  EXPECT_EQ(table_columns(std::span(families).first(1), {{"t1"}}, true, kRoleLabels),
            (std::vector<TableColumn>{{"Title", Ids{"t1"}}}));
  // Without a label for "@created" the creation column is left out.
  EXPECT_EQ(labels_of(table_columns(families, {{"@created"}, {"t1"}}, false, labels({{"title", "Title"}}))),
            std::vector<std::string>{"Title"});
}

TEST(TableColumns, KeptIdsFindTheirFieldsUnderCanonicalEquivalence) {
  // The two spellings differ in bytes, yet one kept id finds both, and each family's place holds
  // the id as that family writes it. The second family has fields for both ids of the first kept
  // column, and "other" wins because it comes first there.
  const std::vector<Fields> families = {
      {field("x", "X"), field("caf\u00e9", "Caf\u00e9 1")},
      {field("other", "Other"), field("cafe\u0301", "Caf\u00e9 2")},
      {field("z", "Z")},
  };
  // The label comes from the first id of the column that a found field has, in family order.
  EXPECT_EQ(table_columns(families, {{"other", "cafe\u0301"}}, false, kRoleLabels),
            (std::vector<TableColumn>{{"Other", Ids{"caf\u00e9", "other", std::nullopt}}}));
  EXPECT_EQ(table_columns(families, {{"caf\u00e9"}}, false, kRoleLabels),
            (std::vector<TableColumn>{{"Caf\u00e9 1", Ids{"caf\u00e9", "cafe\u0301", std::nullopt}}}));
}

TEST(TableColumns, RoleColumnsThenSameLabelColumns) {
  // Price stands at another position in each family, so fields meet by label and not by place. No
  // field has the series or people role, and those labels give no column.
  const std::vector<Fields> families = {
      {field("t1", "Title", "text", "title"), field("au1", "Author"), field("y1", "Year", "number", "year"),
       field("p1", "Price", "price"), field("note1", "Notes", "longText")},
      {field("p2", "Price", "price"), field("t2", "Title", "text", "title"), field("au2", "Author"),
       field("note2", "Notes", "longText")},
      {field("t3", "Name", "choice", "title"), field("p3", "Price", "price"),
       field("au3", "Author", "longText")},
  };
  // The title role column holds every family's title; the same label "Title" does not repeat it; Author is
  // a long text in the third family, so it has no column; the year role column leaves the others empty.
  const std::vector<TableColumn> expected = {
      {"Title", Ids{"t1", "t2", "t3"}},
      {"Year", Ids{"y1", std::nullopt, std::nullopt}},
      {"Price", Ids{"p1", "p2", "p3"}},
  };
  EXPECT_EQ(table_columns(families, {}, false, kRoleLabels), expected);
  // A role without a label gives no column; the title fields then meet as a same-label column only where
  // every family has the label.
  EXPECT_EQ(table_columns(std::span(families).first(2), {}, false, labels({})),
            (std::vector<TableColumn>{
                {"Title", Ids{"t1", "t2"}}, {"Author", Ids{"au1", "au2"}}, {"Price", Ids{"p1", "p2"}}}));
}

TEST(TableColumns, AtMostSevenAndOnlyColumnTypes) {
  Fields first = {field("t", "T", "text", "title"), field("s", "S", "text", "series"),
                  field("y", "Y", "date", "year"), field("p", "P", "tags", "people")};
  Fields second = first;
  // The ids differ between the families while the labels agree, so these fields can only meet by
  // label. Four role columns leave room for three of the six, L0 to L2.
  for (int i = 0; i < 6; ++i) {
    first.push_back(field("a" + std::to_string(i), "L" + std::to_string(i)));
    second.push_back(field("b" + std::to_string(i), "L" + std::to_string(i)));
  }
  const std::vector<Fields> families = {first, second};
  EXPECT_EQ(labels_of(table_columns(families, {}, false, kRoleLabels)),
            (std::vector<std::string>{"Title", "Series", "Year", "People", "L0", "L1", "L2"}));

  const std::vector<Fields> unshown = {
      {field("l", "L", "longText"), field("c", "C", "checkbox"), field("i", "I", "image"),
       field("o", "O", "loan"), field("d", "D", "dateTime"), field("g", "G", "gallery"),
       field("u", "U", "url"), field("x", "X", "mystery")},
  };
  // The same family twice makes every label shared, so only the types can keep the columns out.
  EXPECT_TRUE(table_columns(std::vector<Fields>{unshown[0], unshown[0]}, {}, false, labels({})).empty());
  EXPECT_TRUE(table_columns(unshown, {}, true, kRoleLabels).empty());
  EXPECT_TRUE(table_columns({}, {}, true, kRoleLabels).empty());
  EXPECT_TRUE(table_columns({}, {}, false, kRoleLabels).empty());
}

TEST(TableColumns, DefaultColumnsOfOneFamily) {
  Fields fields;
  // After both insertions the order is F0, F1, Notes, F2, F3, Name, F4 and on. Notes has the title
  // role but a type without a column, so Name is the title and moves to the front; six of the ten
  // F fields then fill up to seven.
  for (int i = 0; i < 10; ++i) fields.push_back(field("f" + std::to_string(i), "F" + std::to_string(i)));
  fields.insert(fields.begin() + 2, field("notes", "Notes", "longText", "title"));
  fields.insert(fields.begin() + 5, field("name", "Name", "choice", "title"));
  const std::vector<TableColumn> columns = table_columns(std::vector<Fields>{fields}, {}, true, kRoleLabels);
  EXPECT_EQ(labels_of(columns), (std::vector<std::string>{"Name", "F0", "F1", "F2", "F3", "F4", "F5"}));
  EXPECT_EQ(columns.front().fields, Ids{"name"});
  EXPECT_EQ(default_columns(fields).size(), 7u);
}

class CreatedCell : public quillex::testing::SystemZone {};

TEST_F(CreatedCell, DayAndMinuteInTheZone) {
  // The rule reads as one hour east of UTC, and two from the last Sunday of March to the last
  // Sunday of October; POSIX counts offsets westward, hence the minus sign.
  use("CET-1CEST,M3.5.0,M10.5.0/3");
  // 22:30 becomes 23:30 in winter and 00:30 of the next day in summer. Seconds are cut off, not
  // rounded.
  EXPECT_EQ(created_cell("2025-03-05T22:30:00.000Z"), "2025-03-05 23:30");
  EXPECT_EQ(created_cell_text("2025-07-01T22:30:59.999Z"), "2025-07-02 00:30");
  EXPECT_EQ(created_cell("1969-12-31T22:59:59.999Z"), "1969-12-31 23:59");
  // A day without a time, an empty text and a day that does not exist all give an empty cell.
  EXPECT_EQ(created_cell("2025-03-05"), "");
  EXPECT_EQ(created_cell(""), "");
  EXPECT_EQ(created_cell("2025-02-30T00:00:00.000Z"), "");

  // This instant is one millisecond before the epoch: division toward zero would give 1970-01-01
  // 00:00.
  EXPECT_EQ(created_text("1969-12-31T23:59:59.999Z", Zone::fixed(0)), "1969-12-31 23:59");
  EXPECT_EQ(created_text("2025-03-05T01:15:00.000Z", Zone::fixed(-5 * 3600)), "2025-03-04 20:15");
  EXPECT_EQ(created_text("-0044-03-15T12:00:00.000Z", Zone::fixed(0)), "-0044-03-15 12:00");
  // Year 0 exists and the year before it is written -0001, so going back one hour from 00:30 on
  // its first day crosses into that year.
  EXPECT_EQ(created_text("0000-01-01T00:30:00.000Z", Zone::fixed(-3600)), "-0001-12-31 23:30");
}

TEST(CreatedColumns, Ids) {
  EXPECT_EQ(created_column(), "@created");
  EXPECT_EQ(created_instant_column(), "@createdAt");
}

}  // namespace quillex::model::table
