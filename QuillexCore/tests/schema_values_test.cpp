// Families and fields compared and hashed as the screens compare them.
#include "QuillexCore/values/schema_values.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace quillex::core_services {
namespace {

using model::schema::Family;
using model::schema::Field;

Field field() {
  Field out;
  out.id = "f";
  out.family_id = "fam";
  out.label = "\u00e9t\u00e9";
  out.type_name = "text";
  out.choices = {"caf\u00e9"};
  return out;
}

TEST(SchemaValues, FieldsCompareTextsCanonicallyAndRanksAsNumbers) {
  // The same texts written as a plain "e" followed by a combining accent: the bytes differ, the
  // characters do not. Equal fields must also hash alike, so the hash cannot be taken from the raw
  // bytes.
  Field decomposed = field();
  decomposed.label = "e\u0301te\u0301";
  decomposed.choices = {"cafe\u0301"};
  // Equal to the default rank as a number, though its bits differ from those of 0.0.
  decomposed.rank = -0.0;
  EXPECT_EQ(field(), decomposed);
  EXPECT_EQ(std::hash<Field>{}(field()), std::hash<Field>{}(decomposed));

  Field nan = field();
  // As numbers go, NaN differs even from itself, so such a field is not equal to itself.
  nan.rank = std::nan("");
  EXPECT_NE(nan, nan);
  Field empty_role = field();
  // An empty role is not the same as no role.
  empty_role.role = "";
  EXPECT_NE(field(), empty_role);
  Field more_stars = field();
  more_stars.stars = 6;
  EXPECT_NE(field(), more_stars);
}

TEST(SchemaValues, FamiliesCompareTheirViewSettings) {
  Family a;
  a.id = "fam";
  a.name = "Livre";
  Family b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<Family>{}(a), std::hash<Family>{}(b));
  b.display.sort = {"f"};
  EXPECT_NE(a, b);
}

TEST(SchemaValues, AFieldLineWithAnEmptyDefaultHasNone) {
  json::Object options;
  // The key is present but its text is empty, which reads as no default.
  options.insert_or_assign("default", json::Value(""));
  json::Object line;
  line.insert_or_assign("familyId", json::Value("fam"));
  line.insert_or_assign("label", json::Value("Titre"));
  line.insert_or_assign("type", json::Value("text"));
  line.insert_or_assign("options", json::Value(options));
  const auto read = FieldLine::read("f", json::Value(line));
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->default_text);
  EXPECT_FALSE(FieldLine::read("f", json::Value("not a line")));
}

}  // namespace
}  // namespace quillex::core_services
