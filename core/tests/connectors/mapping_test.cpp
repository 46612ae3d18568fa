/*
 * Checks how `map` spreads the data of a record over fields according to the role and type of each
 * field. The helpers build small fields and records, and `mapped` runs them through the role
 * tables of the real catalogue, so a change to those tables can change the results expected here.
 * A result holds values and images by field id, the record keys each value came from, and what
 * found no field. The cases cover people merged into one field, partial dates, conversion between
 * types, and the order of the fields.
 */
#include "connectors/mapping.hpp"

#include <gtest/gtest.h>

#include "connectors/catalog.hpp"

namespace quillex::connectors::mapping {
namespace {

using model::conversion::FieldContent;
using model::schema::Field;

// The label is the id, so a test that depends on labels can be read from its ids.
Field field(std::string id, std::string type, std::optional<std::string> role, double rank = 0,
            std::vector<std::string> choices = {}) {
  Field f;
  f.id = std::move(id);
  f.label = f.id;
  f.type_name = std::move(type);
  f.role = std::move(role);
  f.rank = rank;
  f.choices = std::move(choices);
  return f;
}

MappedRecord mapped(const record::Record& record, const std::vector<Field>& fields) {
  const catalog::Catalog& own = catalog::catalog();
  return map(record, std::nullopt, fields, own.data_roles, own.roles);
}

record::Record people(std::vector<record::Credit> credits) {
  record::Record record{.source = "s", .id = "1"};
  record.credits = std::move(credits);
  return record;
}

TEST(Mapping, MergesPeopleDownTheirRoleChains) {
  // No field asks for writers or illustrators by name, so both fall back to the wider "people"
  // role and share one field. `sources` keeps the two keys they came from.
  const MappedRecord text =
      mapped(people({{"Ann", "writer"}, {"Bob", "illustrator"}}), {field("a", "text", "people")});
  ASSERT_EQ(text.values.size(), 1u);
  EXPECT_EQ(text.values[0].second, FieldContent::value(json::Value("Ann, Bob")));
  EXPECT_EQ(text.sources[0].second, (std::vector<std::string>{"credits.writer", "credits.illustrator"}));
  // Ann holds both roles but is written once, not as "Ann, Ann".
  EXPECT_EQ(mapped(people({{"Ann", "writer"}, {"Ann", "illustrator"}}), {field("a", "text", "people")})
                .values[0]
                .second,
            FieldContent::value(json::Value("Ann")));
  // A tags field takes the names as separate items instead of one joined text.
  EXPECT_EQ(mapped(people({{"Ann", "writer"}, {"Bob", "illustrator"}}), {field("a", "tags", "people")})
                .values[0]
                .second,
            FieldContent::items({"Ann", "Bob"}));
  // A title field cannot take a writer, so the datum is reported with its key and its role rather
  // than dropped silently.
  const MappedRecord none = mapped(people({{"Ann", "writer"}}), {field("t", "text", "title")});
  EXPECT_EQ(none.not_taken, (std::vector<NotTaken>{{"credits.writer", "writer"}}));
}

TEST(Mapping, PutsDatesWhereTheyFit) {
  // A year alone cannot fill a date field, which stays without a value even when it comes first;
  // the number field takes 1987.
  record::Record year_only{.source = "s", .id = "1", .date = record::PartialDate{1987, {}, {}}};
  const MappedRecord both =
      mapped(year_only, {field("d", "date", "releaseDate"), field("y", "number", "year")});
  ASSERT_EQ(both.values.size(), 1u);
  EXPECT_EQ(both.values[0],
            (std::pair<std::string, FieldContent>{"y", FieldContent::value(json::Value(1987.0))}));
  // With just the date field left, the date is reported as not taken under the role "year", the
  // precision it really has.
  const MappedRecord date_only = mapped(year_only, {field("d", "date", "releaseDate")});
  EXPECT_TRUE(date_only.values.empty());
  EXPECT_EQ(date_only.not_taken, (std::vector<NotTaken>{{"date", "year"}}));

  record::Record full{.source = "s", .id = "1", .date = record::PartialDate{2003, 4, 5}};
  // A text field of role "year" keeps the full date, while a number field can hold no more than
  // 2003.
  EXPECT_EQ(mapped(full, {field("y", "text", "year")}).values[0].second,
            FieldContent::value(json::Value("2003-04-05")));
  EXPECT_EQ(mapped(full, {field("y", "number", "year")}).values[0].second,
            FieldContent::value(json::Value(2003.0)));
  EXPECT_EQ(mapped(full, {field("d", "date", "releaseDate")}).values[0].second,
            FieldContent::value(json::Value("2003-04-05")));
}

TEST(Mapping, HoldsOneValueInOtherTypes) {
  record::Record record{.source = "s", .id = "1", .number = 3, .format = "BROCHE"};
  const std::vector<std::string> bindings = {"Broch\xC3\xA9", "Reli\xC3\xA9"};
  // "BROCHE" finds the choice that differs by case and accent, and the value stored is the
  // spelling of the choice, not that of the record.
  EXPECT_EQ(mapped(record, {field("f", "choice", "format", 0, bindings)}).values[0].second,
            FieldContent::value(json::Value("Broch\xC3\xA9")));
  // A format that is not among the choices gives no value; the list of choices is not extended.
  record.format = "Poche";
  EXPECT_TRUE(mapped(record, {field("f", "choice", "format", 0, bindings)}).values.empty());

  record.images = {{"cover", "https://x/c.jpg"}};
  // The main image goes to an image field and not to a gallery, and it is handed over as an
  // address in `images`, apart from the values.
  EXPECT_EQ(mapped(record, {field("g", "gallery", "mainImage")}).images.size(), 0u);
  const MappedRecord image = mapped(record, {field("i", "image", "mainImage")});
  EXPECT_EQ(image.images, (std::vector<std::pair<std::string, std::string>>{{"i", "https://x/c.jpg"}}));

  // The record does have a number, 3, so the empty result comes from the fields: one is in the
  // trash and the other has a type that is not known.
  Field trashed = field("n", "number", "number");
  trashed.trashed_at = "2025-01-01T00:00:00.000Z";
  EXPECT_TRUE(mapped(record, {trashed, field("u", "unknown", "number")}).values.empty());
}

TEST(Mapping, OrdersFieldsByRankThenLabel) {
  record::Record record{.source = "s", .id = "1", .title = "T", .series = "S"};
  // Rank comes before label: "b" has rank 1 and precedes "a" of rank 2, although "a" is first by
  // label.
  const MappedRecord result =
      mapped(record, {field("b", "text", "series", 1), field("a", "text", "title", 2)});
  ASSERT_EQ(result.values.size(), 2u);
  EXPECT_EQ(result.values[0].first, "b");
  EXPECT_EQ(result.values[1].first, "a");
}

}  // namespace
}  // namespace quillex::connectors::mapping
