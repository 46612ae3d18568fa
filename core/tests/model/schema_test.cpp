/*
 * Turns stored JSON lines into fields and families, and checks what is refused, what falls back to
 * a default and what is kept unread. Most tests parse a literal text and hand it to from_line; the
 * results are then inspected directly or copied into their base form. Other tests cover the text
 * shown for a JSON value, with a shortcut that must agree with the full reader, and the sorting by
 * rank and then name. The last test takes the longer path, writing lines to a collection store on
 * disk and reading a field back from there.
 */
#include "model/schema.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/model.hpp"
#include "json/reader.hpp"
#include "store/collection_store.hpp"
#include "support/json_text.hpp"
#include "support/temp_dir.hpp"

namespace quillex::model::schema {
namespace {

using quillex::base::model::BaseFamily;
using quillex::base::model::BaseField;
using quillex::json::Value;
using quillex::testing::parsed;

// The id is handed over beside the line rather than read from it, so each field made here is
// called "f".
std::optional<Field> field_of(std::string_view text) { return Field::from_line("f", parsed(text)); }

}  // namespace

TEST(FieldType, NamesAreExactAndOnlyTagsAndGalleryHoldItems) {
  // The names stand in the order of the enumerators, since the loop compares each index with the
  // numeric value. A new type needs its name at the matching place; a list shorter than kCount
  // would be read past its end.
  const char* names[] = {"text",     "longText", "choice", "tags",  "number",  "price", "date",
                         "dateTime", "checkbox", "stars",  "image", "gallery", "loan",  "url"};
  for (std::size_t i = 0; i < FieldType::kCount; ++i) {
    const auto type = FieldType::from_raw(names[i]);
    ASSERT_TRUE(type) << names[i];
    EXPECT_EQ(static_cast<std::size_t>(*type), i);
    EXPECT_EQ(type->name(), names[i]);
    EXPECT_EQ(type->holds_items(), *type == FieldType::Tags || *type == FieldType::Gallery) << names[i];
  }
  for (const char* other : {"Tags", "TEXT", "url ", "", "rating", "longtext"}) {
    EXPECT_FALSE(FieldType::from_raw(other)) << other;
  }
}

TEST(Field, ReadsTheRequiredKeysOrIsNoField) {
  // A line is a field only if it is an object whose familyId, label and type are all texts. Each
  // case breaks this once, by the kind of the line, a missing key or a value of another kind.
  for (const char* text : {
           R"([])",
           R"("text")",
           R"({"label":"Titre","type":"text"})",
           R"({"familyId":"F","type":"text"})",
           R"({"familyId":"F","label":"Titre"})",
           R"({"familyId":7,"label":"Titre","type":"text"})",
           R"({"familyId":"F","label":null,"type":"text"})",
           R"({"familyId":"F","label":"Titre","type":["text"]})",
       }) {
    EXPECT_FALSE(field_of(text)) << text;
  }

  // Just the three required keys: everything else must come out at its default, including 5 stars
  // on a field that is not of type stars.
  const auto minimal = field_of(R"({"familyId":"F","label":"Titre","type":"text"})");
  ASSERT_TRUE(minimal);
  EXPECT_EQ(minimal->id, "f");
  EXPECT_EQ(minimal->family_id, "F");
  EXPECT_EQ(minimal->label, "Titre");
  EXPECT_EQ(minimal->kind(), FieldType::Text);
  EXPECT_EQ(minimal->rank, 0);
  EXPECT_FALSE(minimal->role);
  EXPECT_TRUE(minimal->choices.empty());
  EXPECT_FALSE(minimal->trashed_at);
  EXPECT_FALSE(minimal->mandatory);
  EXPECT_FALSE(minimal->auto_complete);
  EXPECT_FALSE(minimal->default_text);
  EXPECT_EQ(minimal->stars, 5);
}

TEST(Field, KeepsATypeItDoesNotKnow) {
  // "Tags" differs from the known "tags" by its capital alone. The field is still read and keeps
  // the name as written, but it has no kind, so it does not count as holding items.
  const auto tags = field_of(R"({"familyId":"F","label":"Mots","type":"Tags"})");
  ASSERT_TRUE(tags);
  EXPECT_EQ(tags->type_name, "Tags");
  EXPECT_FALSE(tags->kind());
  EXPECT_FALSE(tags->has_items());

  const auto rating = field_of(R"({"familyId":"F","label":"Note","type":"rating"})");
  ASSERT_TRUE(rating);
  EXPECT_EQ(rating->type_name, "rating");
  EXPECT_FALSE(rating->has_items());

  const auto gallery = field_of(R"({"familyId":"F","label":"Photos","type":"gallery"})");
  ASSERT_TRUE(gallery);
  EXPECT_TRUE(gallery->has_items());
}

TEST(Field, OptionalKeysOfAnotherKindTakeTheirDefaults) {
  // Elements of choices that are no texts are dropped one by one, so "Blue", 3, null, "Red" leaves
  // two choices. The 7.9 stars are cut to 7.
  const auto full = field_of(R"({"familyId":"F","label":"Couleur","type":"choice","rank":2.5,"role":"colour",
      "choices":["Blue",3,null,"Red"],"trashedAt":"2026-01-02T03:04:05.678Z",
      "options":{"mandatory":true,"autoComplete":true,"default":"Blue","stars":7.9}})");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->rank, 2.5);
  EXPECT_EQ(full->role, "colour");
  EXPECT_EQ(full->choices, (std::vector<std::string>{"Blue", "Red"}));
  EXPECT_EQ(full->trashed_at, "2026-01-02T03:04:05.678Z");
  EXPECT_TRUE(full->mandatory);
  EXPECT_TRUE(full->auto_complete);
  EXPECT_EQ(full->default_text, "Blue");
  EXPECT_EQ(full->stars, 7);

  // A wrong kind in an optional key costs that key alone, while in a required key it costs the
  // whole field. Nothing is converted: the text "2" is no rank and the number 1 is not true.
  const auto wrong = field_of(R"({"familyId":"F","label":"L","type":"text","rank":"2","role":5,
      "choices":"Blue","trashedAt":true,"options":{"mandatory":"yes","autoComplete":1,"default":3}})");
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->rank, 0);
  EXPECT_FALSE(wrong->role);
  EXPECT_TRUE(wrong->choices.empty());
  EXPECT_FALSE(wrong->trashed_at);
  EXPECT_FALSE(wrong->mandatory);
  EXPECT_FALSE(wrong->auto_complete);
  EXPECT_FALSE(wrong->default_text);

  // Options that are a list count as no options, even if an element spells the name of one.
  const auto listed = field_of(R"({"familyId":"F","label":"L","type":"text","options":["mandatory"]})");
  ASSERT_TRUE(listed);
  EXPECT_FALSE(listed->mandatory);
  EXPECT_EQ(listed->stars, 5);
}

TEST(Field, StarsAreKeptFromOneToTenCutTowardZero) {
  struct Case {
    const char* options;
    std::int64_t stars;
  };
  // The fraction is cut before the range is checked: 10.9 becomes 10 and is accepted, 0.5 becomes
  // 0 and is refused. A refused number gives the default 5 and is not moved to the nearest bound,
  // so 11 gives 5 rather than 10.
  const Case cases[] = {
      {R"({"stars":10.9})", 10},
      {R"({"stars":10})", 10},
      {R"({"stars":1})", 1},
      {R"({"stars":7.9})", 7},
      {R"({"stars":0.5})", 5},
      {R"({"stars":11})", 5},
      {R"({"stars":-3})", 5},
      {R"({"stars":"7"})", 5},
      {R"({"stars":null})", 5},
      {R"({})", 5},
      {R"(3)", 5},
  };
  for (const Case& c : cases) {
    // The options are spliced in as raw JSON, which lets a case replace the whole object, as the
    // bare 3 does.
    const std::string line =
        std::string(R"({"familyId":"F","label":"Note","type":"stars","options":)") + c.options + "}";
    const auto field = field_of(line);
    ASSERT_TRUE(field) << c.options;
    EXPECT_EQ(field->stars, c.stars) << c.options;
  }
}

TEST(Family, NeedsANameAndDefaultsTheRest) {
  // The name is the one required key, and it must be a text in an object.
  EXPECT_FALSE(Family::from_line("a", parsed(R"({"icon":"book"})")));
  EXPECT_FALSE(Family::from_line("a", parsed(R"({"name":3})")));
  EXPECT_FALSE(Family::from_line("a", parsed(R"(["name"])")));

  const auto bare = Family::from_line("a", parsed(R"({"name":"Livres"})"));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->id, "a");
  EXPECT_EQ(bare->name, "Livres");
  EXPECT_EQ(bare->rank, 0);
  EXPECT_FALSE(bare->icon);
  EXPECT_FALSE(bare->color);
  EXPECT_FALSE(bare->category);
  EXPECT_TRUE(bare->display.is_default());
  EXPECT_EQ(BaseFamily::from(*bare).display, "{}");

  // The display is given in its older form. "grouped" is rewritten as a grid with the grouped
  // flag, and sortColumn 0 vanishes because there are no columns for it to name.
  const auto full = Family::from_line("b", parsed(R"({"name":"BD","icon":"book","color":"red","rank":3,
      "category":"comics","display":{"panes":[{"view":"grouped"}],"sortColumn":0},"updatedAt":"x"})"));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->icon, "book");
  EXPECT_EQ(full->color, "red");
  EXPECT_EQ(full->category, "comics");
  EXPECT_EQ(full->rank, 3);
  const BaseFamily base = BaseFamily::from(*full);
  EXPECT_EQ(base.id, "b");
  EXPECT_EQ(base.rank, 3);
  EXPECT_EQ(base.display, R"({"panes":[{"grouped":true,"view":"grid"}]})") << "the current form";

  // As with fields, optional keys of another kind fall back to their defaults and the family is
  // still read.
  const auto odd =
      Family::from_line("c", parsed(R"({"name":"X","icon":1,"color":null,"rank":"2","display":[]})"));
  ASSERT_TRUE(odd);
  EXPECT_FALSE(odd->icon);
  EXPECT_FALSE(odd->color);
  EXPECT_EQ(odd->rank, 0);
  EXPECT_TRUE(odd->display.is_default());
}

TEST(BaseField, CopiesEveryField) {
  // The values differ from the defaults (rank 1 instead of 0, 3 stars instead of 5, both flags
  // true), so a member left out of the copy would show.
  const auto field = field_of(R"({"familyId":"F","label":"Note","type":"stars","rank":1,"role":"r",
      "choices":["a"],"trashedAt":"t","options":{"mandatory":true,"autoComplete":true,"default":"d","stars":3}})");
  ASSERT_TRUE(field);
  const BaseField base = BaseField::from(*field);
  EXPECT_EQ(base.id, "f");
  EXPECT_EQ(base.family_id, "F");
  EXPECT_EQ(base.label, "Note");
  EXPECT_EQ(base.type_name, "stars");
  EXPECT_EQ(base.rank, 1);
  EXPECT_EQ(base.role, "r");
  EXPECT_EQ(base.choices, std::vector<std::string>{"a"});
  EXPECT_EQ(base.trashed_at, "t");
  EXPECT_TRUE(base.mandatory);
  EXPECT_TRUE(base.auto_complete);
  EXPECT_EQ(base.default_text, "d");
  EXPECT_EQ(base.stars, 3);
}

TEST(DisplayText, ShowsEveryKindOfValue) {
  struct Case {
    const char* json;
    const char* text;
  };
  // Numbers switch to an exponent where JavaScript's do: -0.000001 stays plain, 1e-7 and 1e21 do
  // not. Lists are joined with ", " at any depth, and an element that shows as nothing still keeps
  // its separator, so [null, false] gives ", ". An object shows its borrower if that is a text,
  // otherwise its JSON with sorted keys.
  const Case cases[] = {
      {"null", ""},
      {"true", "\u2713"},
      {"false", ""},
      {"3", "3"},
      {"2.5", "2.5"},
      {"-0.000001", "-0.000001"},
      {"1e21", "1e+21"},
      {"1e-7", "1e-7"},
      {"123456789012345678901", "123456789012345680000"},
      {R"("a, b")", "a, b"},
      {R"([true, 3, "a"])", "\u2713, 3, a"},
      {R"([[1, 2], "b"])", "1, 2, b"},
      {R"([])", ""},
      {R"([null, false])", ", "},
      {R"({"borrower":"Anne","since":"2026-01-02"})", "Anne"},
      {R"({"borrower":7})", R"({"borrower":7})"},
      {R"({"b":[1,{"x":"é"}],"a":null})", R"({"a":null,"b":[1,{"x":"é"}]})"},
      {R"([{"borrower":"Anne"},{"borrower":"Paul"}])", "Anne, Paul"},
  };
  for (const Case& c : cases) EXPECT_EQ(display_text(parsed(c.json)), c.text) << c.json;

  // Whole numbers beyond 2^53 show as the double they become.
  EXPECT_EQ(display_text(Value(std::uint64_t{9007199254740993})), "9007199254740992");
  EXPECT_EQ(display_text(Value(std::int64_t{-42})), "-42");
}

// Arrays of plain texts are shown without the JSON reader, exactly as through it; any other text is declined.
TEST(DisplayText, PlainTextListsReadWithoutTheReader) {
  // Brackets and commas inside the quotes are part of the text, so the shortcut cannot simply
  // split at commas. Each result is compared with the one from the full reader.
  const char* read_directly[] = {
      R"(["paper","new"])",
      R"(["a"])",
      R"([""])",
      R"(["","b",""])",
      R"(["a, b","]","[",",","x y"])",
      R"(["~!#$%&'()*+-./:;<=>?@^_`{|}"])",
  };
  for (const char* json : read_directly) {
    SCOPED_TRACE(json);
    const auto direct = plain_texts_display(json);
    ASSERT_TRUE(direct.has_value());
    EXPECT_EQ(*direct, display_text(parsed(json)));
  }
  // Blanks outside the quotes, escapes, bytes beyond printable ASCII, elements that are no texts
  // and broken lists are declined. Declining does not mean invalid: "[]" is good JSON, which the
  // reader shows as an empty text.
  const char* declined[] = {
      "[]",     R"([ "a"])",   R"(["a" ])",     R"(["a",])",      R"(["a"]])",   R"(["a"] )",
      R"(["a)", R"(["a\"b"])", R"(["\u00e9"])", "[\"\xc3\xa9\"]", "[\"a\tb\"]",  "[\"a\x7f\"]",
      R"([1])", R"(["a",1])",  R"("a")",        R"([["a"]])",     R"(["a""b"])", R"({"a":"b"})",
      "",
  };
  for (const char* json : declined) EXPECT_EQ(plain_texts_display(json), std::nullopt) << json;
}

TEST(Ordering, RankThenNameStable) {
  struct Item {
    double rank;
    std::string name;
    // Identifies an item by its place in the input, which is how the order of equal items can be
    // checked.
    int tag;
  };
  std::vector<Item> items = {{2, "b", 0}, {1, "a", 1}, {1, "B", 2}};
  sort_by_rank_then_name(items, [](const Item& i) { return RankAndName{i.rank, i.name}; });
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].tag, 2) << "capital B before small a";
  EXPECT_EQ(items[1].tag, 1);
  EXPECT_EQ(items[2].tag, 0);

  // Equal rank and canonically equal names keep their order, over several merge passes.
  std::vector<Item> ties;
  // The names alternate between two spellings of the same letter, composed and decomposed, which
  // compare as equal. With ranks 0 to 2 there are long runs of ties, in which the tags must keep
  // rising.
  for (int i = 0; i < 37; ++i) {
    ties.push_back({static_cast<double>(i % 3), i % 2 ? "\u00e9" : "e\u0301", i});
  }
  sort_by_rank_then_name(ties, [](const Item& i) { return RankAndName{i.rank, i.name}; });
  for (std::size_t i = 1; i < ties.size(); ++i) {
    const Item& a = ties[i - 1];
    const Item& b = ties[i];
    EXPECT_TRUE(a.rank < b.rank || (a.rank == b.rank && a.tag < b.tag)) << i;
  }
}

TEST(Ordering, ARankThatIsNoNumberComparesEqualToEveryRank) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The rank decides nothing here, so the names do: "a" comes before "b" although the other rank
  // is -5.
  EXPECT_EQ(by_rank_then_name({nan, "a"}, {-5, "b"}), std::weak_ordering::less);
  EXPECT_EQ(by_rank_then_name({nan, "b"}, {5, "a"}), std::weak_ordering::greater);
  EXPECT_EQ(by_rank_then_name({nan, "a"}, {nan, "a"}), std::weak_ordering::equivalent);
  EXPECT_EQ(by_rank_then_name({1, "z"}, {2, "a"}), std::weak_ordering::less);

  // A comparison that is not transitive still sorts every item, once.
  struct Item {
    double rank;
    std::string name;
  };
  std::vector<Item> items;
  // Such ranks can form a circle: {1, "c"} is before {2, "a"} by rank, {2, "a"} before {nan, "b"}
  // by name, and {nan, "b"} before {1, "c"} by name. std::sort requires a strict weak ordering, so
  // the sort used here must cope without one.
  for (int i = 0; i < 50; ++i) {
    items.push_back(
        {i % 4 == 0 ? nan : static_cast<double>(50 - i), std::string(1, static_cast<char>('a' + i % 26))});
  }
  sort_by_rank_then_name(items, [](const Item& i) { return RankAndName{i.rank, i.name}; });
  // No particular order is expected, just that no item is lost or doubled. The indices 0, 4, up to
  // 48 give the 13 ranks that are no number.
  EXPECT_EQ(items.size(), 50u);
  int nans = 0;
  for (const Item& item : items) nans += std::isnan(item.rank);
  EXPECT_EQ(nans, 13);
}

TEST(Ordering, SortsFamiliesByNameAndFieldsByLabel) {
  // The family with rank 0 comes first despite its name; the two of rank 1 are then ordered by
  // name.
  std::vector<Family> families(3);
  families[0].name = "b";
  families[0].rank = 1;
  families[1].name = "a";
  families[1].rank = 1;
  families[2].name = "c";
  families[2].rank = 0;
  sort_families(families);
  EXPECT_EQ(families[0].name, "c");
  EXPECT_EQ(families[1].name, "a");
  EXPECT_EQ(families[2].name, "b");

  // The ranks are left as constructed, so the labels decide.
  std::vector<Field> fields(2);
  fields[0].label = "\u00c9diteur";
  fields[1].label = "Auteur";
  sort_fields(fields);
  EXPECT_EQ(fields[0].label, "Auteur");
}

TEST(BaseField, FieldOfReadsTheStoredLine) {
  quillex::testing::TempDir dir;
  auto store = quillex::store::CollectionStore::open((dir / "c.quillex").string(), false);
  ASSERT_TRUE(store);
  // Both lines are written in one transaction, and a failure of the first is returned at once
  // without trying the second.
  auto written = store->in_one_transaction([](quillex::store::CollectionStore& s) {
    auto first = s.put_line("fields", "f1",
                            parsed(R"({"familyId":"F","label":"Titre","type":"text",)"
                                   R"("updatedAt":"2026-01-01T00:00:00.000Z","updatedBy":"d"})"));
    if (!first) return first;
    // The store accepts a line without a familyId; that it is no field shows only when it is read
    // as one.
    return s.put_line(
        "fields", "f2",
        parsed(R"({"label":"no family","updatedAt":"2026-01-01T00:00:00.000Z","updatedBy":"d"})"));
  });
  ASSERT_TRUE(written) << written.error().message;

  // The result has two levels: the outer one tells whether the reading succeeded, the inner one
  // whether there is a field. A line that is no field and a missing line both succeed with an
  // empty inner value.
  auto field = quillex::base::model::field_of(*store, "f1");
  ASSERT_TRUE(field);
  ASSERT_TRUE(*field);
  EXPECT_EQ((*field)->label, "Titre");
  auto no_field = quillex::base::model::field_of(*store, "f2");
  ASSERT_TRUE(no_field);
  EXPECT_FALSE(*no_field);
  auto absent = quillex::base::model::field_of(*store, "missing");
  ASSERT_TRUE(absent);
  EXPECT_FALSE(*absent);
}

}  // namespace quillex::model::schema
