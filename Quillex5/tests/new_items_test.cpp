// The rules of the new collection, new family and collections sheets.
#include "Quillex5/model/library/new_items.hpp"

#include <gtest/gtest.h>

#include "Quillex5/model/language/phrases.hpp"

namespace quillex::app {
namespace {

using Entry = AppLibrary::ModelEntry;

// Checks the plain rules behind the sheets for new collections and families: the detail line, when
// a form can create, how names are trimmed, how model files and family tags are read, and how
// trash days are worded. The forms are driven without a window: a test sets a name or makes a
// choice and reads the answer at once. The locale is set before each test because expected texts
// are compared word for word.
class NewItemsTest : public ::testing::Test {
 protected:
  NewItemsTest() { phrases::use_locale({}); }
};

TEST_F(NewItemsTest, TheDetailLineNamesThreeFamiliesAtMostAndTheSamples) {
  // A fourth family becomes an ellipsis. Zero samples are said in words, while an unknown number
  // adds nothing to the line.
  const struct {
    std::optional<std::vector<std::string>> families;
    std::optional<std::int64_t> samples;
    std::string line;
  } cases[] = {
      {std::vector<std::string>{"Book", "Author", "Series"}, 12, "Book, Author, Series · Sample cards: 12"},
      {std::vector<std::string>{"Book", "Author", "Series", "Shelf"}, std::nullopt, "Book, Author, Series…"},
      {std::vector<std::string>{}, 0, "no sample cards"},
      {std::nullopt, 1'200, "Sample cards: 1,200"},
      {std::nullopt, std::nullopt, ""},
  };
  for (const auto& each : cases)
    EXPECT_EQ(model_detail(Entry{"m", "Books", each.families, each.samples, std::nullopt}), each.line);
}

TEST_F(NewItemsTest, TheNewCollectionFormCreatesOnlyWithAChoiceAndAName) {
  NewCollectionForm form;
  EXPECT_FALSE(form.can_create());
  EXPECT_FALSE(form.offers_samples());
  const Entry books{"books", "Books", std::nullopt, 3, std::nullopt};
  form.name = "Typed";
  form.choose(books);
  EXPECT_EQ(form.name, "Books");  // a typed name gives way to the model's
  EXPECT_TRUE(form.can_create());
  EXPECT_TRUE(form.samples_wanted());
  form.with_samples = false;
  EXPECT_FALSE(form.samples_wanted());
  form.with_samples = true;

  form.choose(Entry{"stamps", "Stamps", std::nullopt, 0, std::nullopt});
  EXPECT_FALSE(form.offers_samples());
  EXPECT_FALSE(form.samples_wanted());  // the wish stays, the model has none
  EXPECT_TRUE(form.with_samples);

  // No entry means an empty collection, which is a choice too: it resets the name, so creating
  // waits for a typed one.
  form.choose(std::nullopt);
  EXPECT_TRUE(form.empty);
  EXPECT_EQ(form.name, "");
  EXPECT_FALSE(form.can_create());
  // A no-break space counts as blank as well, so this name is empty once trimmed.
  form.name = " \t\u00a0 ";
  EXPECT_FALSE(form.can_create());
  form.name = "  Coins\t";
  EXPECT_TRUE(form.can_create());
}

TEST_F(NewItemsTest, NamesLoseSpacesAndTabsAtTheirEndsOnly) {
  EXPECT_EQ(trimmed_name("  Books \t"), "Books");
  EXPECT_EQ(trimmed_name("\u3000Old  books\u2003"), "Old  books");
  // Line breaks are not trimmed, unlike the wide Unicode spaces above.
  EXPECT_EQ(trimmed_name("\nBooks\n"), "\nBooks\n");
  EXPECT_EQ(trimmed_name(" \t "), "");
}

TEST_F(NewItemsTest, AModelFileGivesItsFamiliesInNaturalOrderWithTheirFieldCounts) {
  // Numbers inside names sort by value, so "album 2" precedes "Album 10". Families that are no
  // object or have no name are left out, and fields without a family count for none.
  const auto families = families_of_model(R"({"id":"m","name":"M","state":{
      "families":{"a10":{"name":"Album 10"},"a2":{"name":"album 2"},"bare":{"name":"Bare"},
                  "broken":"no object","nameless":{"rank":1}},
      "fields":{"f1":{"familyId":"a2"},"f2":{"familyId":"a2"},"f3":{"familyId":"a10"},"f4":{"label":"x"},
                "f5":[1]}}})");
  ASSERT_TRUE(families);
  EXPECT_EQ(*families,
            (std::vector<ModelFamily>{{"a2", "album 2", 2}, {"a10", "Album 10", 1}, {"bare", "Bare", 0}}));
  // An empty set of families is a valid answer; a file without its state gives no answer at all.
  EXPECT_EQ(families_of_model(R"({"state":{"families":{}}})")->size(), 0u);
  EXPECT_FALSE(families_of_model("{ not json"));
  EXPECT_FALSE(families_of_model(R"({"id":"m"})"));
}

TEST_F(NewItemsTest, AFamilyTagNamesAModelFamilyOnlyWithTwoPieces) {
  // The tag is cut at its first slash, so the family id may hold more of them. Both pieces must be
  // non-empty.
  const struct {
    std::string tag;
    std::optional<std::pair<std::string, std::string>> ids;
  } cases[] = {
      {"", std::nullopt},
      {"books/book", std::pair<std::string, std::string>{"books", "book"}},
      {"books/book/more", std::pair<std::string, std::string>{"books", "book/more"}},
      {"books/", std::nullopt},
      {"/book", std::nullopt},
      {"books", std::nullopt},
  };
  for (const auto& each : cases) EXPECT_EQ(read_family_tag(each.tag), each.ids) << each.tag;
  EXPECT_EQ(family_tag("books", "book"), "books/book");
}

TEST_F(NewItemsTest, TheNewFamilyFormFollowsTheChosenRow) {
  NewFamilyForm form({{Entry{"books", "Books", std::nullopt, std::nullopt, std::nullopt},
                       {{"book", "Book", 4}, {"author", "Author", 2}}}});
  EXPECT_EQ(form.name, "New family");
  EXPECT_TRUE(form.can_create());
  form.name = "Typed";
  form.choose("books/author");
  EXPECT_EQ(form.name, "Author");
  form.choose("books/unknown");  // no such family: the name stays
  EXPECT_EQ(form.name, "Author");
  form.choose("");
  EXPECT_EQ(form.name, "New family");
  form.name = "   ";
  EXPECT_FALSE(form.can_create());
}

TEST_F(NewItemsTest, TrashDaysRoundDownAndTheDatesLineNeedsAnInstant) {
  // A day is 86,400 seconds: 2,592,000 gives 30, and 129,600, a day and a half, gives 1.
  EXPECT_EQ(trash_days(2'592'000), 30);
  EXPECT_EQ(trash_days(129'600), 1);
  EXPECT_FALSE(trash_dates_line("yesterday", 2'592'000));
  const auto line = trash_dates_line("2026-03-01T12:00:00.000Z", 2'592'000);
  ASSERT_TRUE(line);
  EXPECT_NE(line->find("2026"), std::string::npos);
  EXPECT_EQ(line->rfind("Deleted on ", 0), 0u);
}

}  // namespace
}  // namespace quillex::app
