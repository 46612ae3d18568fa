/*
 * Checks the two byte limits read from a JSON document and how texts are cut to them, then which
 * roles a category is offered and how they are labelled. The embedded limits serve the cutting
 * tests, while small inline documents exercise the parser.
 */
#include "model/field_limits.hpp"

#include <gtest/gtest.h>

#include <string>

#include "model/roles.hpp"

namespace quillex::model::field_limits {
namespace {

using quillex::model::roles::Role;

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

}  // namespace

TEST(FieldLimits, TheEmbeddedDocumentGivesBothLimits) {
  const FieldLimits& limits = FieldLimits::embedded();
  EXPECT_EQ(limits.text_bytes, 16384u);
  EXPECT_EQ(limits.read_bytes, 100000u);
  // Comparing addresses shows that both calls return the same object.
  EXPECT_EQ(&limits, &FieldLimits::embedded()) << "read once";
}

TEST(FieldLimits, ReadsWholeNumbersOnly) {
  struct Case {
    const char* document;
    bool read;
  };
  // Numbers count by value, not spelling, so 1.6384e4 is whole. 9223372036854774784 is the largest
  // double below 2^63; 2^63 itself no longer fits a signed 64-bit integer and is refused.
  const Case cases[] = {
      {R"({"textBytes":16384.0,"readBytes":0})", true},
      {R"({"textBytes":1.6384e4,"readBytes":9223372036854774784})", true},
      {R"({"textBytes":16384.5,"readBytes":1})", false},
      {R"({"textBytes":-1,"readBytes":1})", false},
      {R"({"textBytes":"16384","readBytes":1})", false},
      {R"({"textBytes":1,"readBytes":9223372036854775808})", false},
      {R"({"textBytes":1})", false},
      {R"({"readBytes":1})", false},
      {R"({"textBytes":null,"readBytes":1})", false},
      {R"([16384, 100000])", false},
      {R"({"textBytes":1,"readBytes":1)", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FieldLimits::from_file(c.document).has_value(), c.read) << c.document;
  const auto limits = FieldLimits::from_file(R"({"description":"x","textBytes":16384.0,"readBytes":7})");
  ASSERT_TRUE(limits);
  EXPECT_EQ(limits->text_bytes, 16384u);
  EXPECT_EQ(limits->read_bytes, 7u);
}

TEST(FieldLimits, CutsOnACodePointBoundary) {
  const FieldLimits& limits = FieldLimits::embedded();
  const std::string exact(16384, 'a');
  EXPECT_EQ(limits.shown(exact).size(), 16384u);

  const std::string spanning = std::string(16383, 'a') + "\u00e9";  // 16385 bytes, é across the limit
  EXPECT_EQ(limits.shown(spanning), std::string(16383, 'a'));

  const std::string whole(100000, 'b');
  EXPECT_EQ(limits.read(whole).size(), 100000u);
  const std::string emoji = "x" + repeated("\U0001F600", 25000);  // 100001 bytes
  // One byte plus 25,000 emoji of four bytes is 100,001, one over the limit. Cutting inside the
  // last emoji would leave broken UTF-8, so it goes entirely, leaving 99,997 bytes.
  EXPECT_EQ(limits.read(emoji), "x" + repeated("\U0001F600", 24999));

  EXPECT_EQ(cut("\u00e9t\u00e9", 0), "");
  EXPECT_EQ(cut("\u00e9t\u00e9", 1), "");
  EXPECT_EQ(cut("\u00e9t\u00e9", 3), "\u00e9t");
  EXPECT_EQ(cut("\u00e9t\u00e9", 5), "\u00e9t\u00e9");
  // A letter and its combining mark may be parted: the cut respects code points only.
  EXPECT_EQ(cut("e\u0301", 1), "e");
}

// A role without categories is offered everywhere, even when no category is given; a role with
// some needs a match. Case counts, but composed and decomposed accents are equal.
TEST(Roles, OfferedByCategory) {
  const Role comics{.id = "writer", .categories = {"comics"}};
  const Role everyone{.id = "title"};
  EXPECT_TRUE(comics.is_offered("comics"));
  EXPECT_FALSE(comics.is_offered("books"));
  EXPECT_FALSE(comics.is_offered(std::nullopt));
  EXPECT_FALSE(comics.is_offered("Comics"));
  for (auto category : {std::optional<std::string_view>("comics"), std::optional<std::string_view>("books"),
                        std::optional<std::string_view>()}) {
    EXPECT_TRUE(everyone.is_offered(category));
  }
  const Role accented{.id = "r", .categories = {"b", "caf\u00e9"}};
  EXPECT_TRUE(accented.is_offered("cafe\u0301"));
}

// The requested language comes first, then French, then the id. A label in some other language is
// not used: "de" with only an English label gives "wish".
TEST(Roles, LabelsFallBackToFrenchThenTheId) {
  const Role both{.id = "title", .labels = {{"fr", "Titre"}, {"en", "Title"}}};
  EXPECT_EQ(label_in("en", both), "Title");
  EXPECT_EQ(label_in("fr", both), "Titre");
  EXPECT_EQ(label_in("de", both), "Titre");
  const Role french{.id = "series", .labels = {{"fr", "S\u00e9rie"}}};
  EXPECT_EQ(label_in("en", french), "S\u00e9rie");
  const Role none{.id = "year"};
  EXPECT_EQ(label_in("en", none), "year");
  const Role english{.id = "wish", .labels = {{"en", "Wish"}}};
  EXPECT_EQ(label_in("de", english), "wish");
}

}  // namespace quillex::model::field_limits
