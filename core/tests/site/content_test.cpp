/*
 * Stores small collections through the fixture, reads them back as site content, and checks which
 * lists, families, fields, cards, folders and images come out. Lists, groups and families refer to
 * cards and fields by position in the content read, so the helpers turn positions back into ids
 * before comparing. The larger fixture compares the fast read with a plain rebuild from the stored
 * lines, then with damaged or failing tables. The last tests call the helpers for covers, titles
 * and key matching on data made by hand. In the store tests, lines must be written before the
 * read, and spoiling or odd rows come between the two.
 */
#include "site/content.hpp"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "json/json.hpp"
#include "model/field_limits.hpp"
#include "model/folding.hpp"
#include "model/web_address.hpp"
#include "site/site_fixture.hpp"

namespace quillex::site::content {
namespace {

using store::testing::FixtureBase;
using store::testing::js;
using Texts = std::vector<std::string>;

// The view names two private fields on purpose. The column of a_loan goes entirely, and the third
// column loses a_price but stays with b_name, so three stored columns become two. Both panes ask
// for grouping by a_tags, which lets a test compare a grid with a table.
constexpr std::string_view a_views =
    R"({"columns":[{"fields":["a_title"]},{"fields":["a_loan"]},{"fields":["a_price","b_name"]}],)"
    R"("sort":{"fields":["a_year"],"ascending":true},"familyColumnShown":true,"cardShown":false,)"
    R"("panes":[{"view":"grid","grouped":true,"group":["a_tags"]},{"view":"table","grouped":true,"group":["a_tags"]}]})";

// Shares one collection among the tests, many of which depend on its exact ids, ranks and values.
// Changing one stored line can therefore move expectations in several tests at once.
class SiteContent : public testing::SiteTest {
 protected:
  // Books (with a note before its title, private loan and price), Films, and Games whose only card is in
  // the trash; three lists, one in a folder nested twice.
  void write_collection() {
    FixtureBase lines;
    // Several lines are stored where they do not belong: a value under the tags field, an element
    // under the title field, and a Films field on a Books card. None of them may show. The years
    // 100, 9 and 10 tell a sort by number from a sort by text, and the member ranks of L1 run
    // against the expected order, so the sort must decide.
    lines.family("A", "Books", 1)
        .family("B", "Films", 2)
        .family("C", "Games", 3)
        .field("a_note", "A", "Note", "text", 0)
        .field("a_title", "A", "Title", "text", 1, R"({"role":"title"})")
        .field("a_tags", "A", "Tags", "tags", 2)
        .field("a_year", "A", "Year", "number", 3)
        .field("a_loan", "A", "Loan", "loan", 4)
        .field("a_price", "A", "Price", "price", 5, R"({"role":"purchasePrice"})")
        .field("a_cover", "A", "Cover", "image", 6)
        .field("a_url", "A", "Site", "url", 7)
        .field("a_done", "A", "Read", "checkbox", 8)
        .field("b_name", "B", "Name", "text", 1)
        .card("a1", "A")
        .card("a2", "A")
        .card("a3", "A")
        .card("b1", "B")
        .card("a4", "A", std::nullopt, "2026-01-01T00:00:00.000Z")
        .card("c1", "C", std::nullopt, "2026-01-01T00:00:00.000Z")
        .value("a1", "a_title", R"("Dune")")
        .value("a1", "a_tags", R"("ignored")")
        .item("a1", "a_tags", "p2", "sf", 2)
        .item("a1", "a_tags", "p1", "classic", 1)
        .item("a1", "a_title", "p3", "stray", 1)
        .value("a1", "a_year", "100")
        .value("a1", "a_loan", R"({"borrower":"Ann","loanDate":"2024-01-01","x":1})")
        .value("a1", "a_price", "12.5")
        .value("a1", "a_cover", ('"' + testing::image_name('a') + '"'))
        .value("a1", "a_url", R"(" https://example.org/x ")")
        .value("a1", "a_done", "true")
        .value("a1", "b_name", R"("wrong family")")
        .value("a2", "a_title", "3")
        .value("a2", "a_year", "9")
        .value("a2", "a_note", R"("12")")
        .item("a2", "a_tags", "p1", "Classic", 1)
        .value("a2", "a_loan", R"("{\"borrower\":\"Bo\"}")")
        .value("a2", "a_cover", ('"' + testing::image_name('b') + '"'))
        .value("a2", "a_done", R"("true")")
        .value("a3", "a_year", "10")
        .value("a3", "a_cover", ('"' + testing::image_name('b') + '"'))
        .value("a3", "a_url", R"("not an address")")
        .value("b1", "b_name", R"("Alien")")
        .line("folders", "F1", {{"name", json::Value("Top")}, {"rank", json::Value(1)}})
        .line("folders", "F2", {{"name", json::Value("Middle")}, {"rank", json::Value(2)}},
              R"({"folderId":"F1"})")
        .line("folders", "F3", {{"name", json::Value("Low")}, {"rank", json::Value(3)}},
              R"({"folderId":"F2"})")
        .line("folders", "F4", {{"name", json::Value("Unused")}, {"rank", json::Value(4)}})
        .line("lists", "L1", {{"name", json::Value("Favourites")}, {"rank", json::Value(1)}},
              R"({"kind":"simple","folderId":"F3"})")
        .line("lists", "L2", {{"name", json::Value("Films")}, {"rank", json::Value(2)}},
              R"({"families":["B"]})")
        .line("lists", "L3", {{"name", json::Value("Empty")}, {"rank", json::Value(3)}},
              R"({"kind":"simple"})")
        .line("views", "L1.desktop", *js(a_views).as_object())
        .line("views", "all.desktop", *js(R"({"sort":{"fields":["a_loan"]}})").as_object())
        .member("L1", "a1", 4)
        .member("L1", "a3", 3)
        .member("L1", "a2", 2)
        .member("L1", "a4", 1)
        .member("L1", "b1", 0);
    ASSERT_TRUE(lines.write(store()));
    add_image(testing::image_name('a'));
    // Image b is added with other flags than image a, and the tests expect it among the missing
    // images. Cards a2 and a3 both name it, which also checks that a missing image is reported
    // once.
    add_image(testing::image_name('b'), true, false);
  }

  // Positions index content.cards, so they mean nothing with another Content. The ids come back in
  // the order given, which lets a test check order and membership together.
  static Texts card_ids(const Content& content, std::span<const std::uint64_t> positions) {
    Texts ids;
    for (std::uint64_t p : positions) ids.push_back(content.cards[p].id);
    return ids;
  }
  static Texts field_ids(const SiteFamily& family) {
    Texts ids;
    for (const auto& field : family.fields) ids.push_back(field.id);
    return ids;
  }
  static const SiteCard& card(const Content& content, std::string_view id) {
    // A plain search by id, so that tests of single cards do not depend on the order in which the
    // read gives them.
    for (const SiteCard& card : content.cards) {
      if (card.id == id) return card;
    }
    // Static, because the function returns a reference that must outlive the call. ADD_FAILURE
    // marks the test as failed without ending it, so the caller goes on with this empty card.
    static const SiteCard none;
    ADD_FAILURE() << "no card " << id;
    return none;
  }
};

TEST_F(SiteContent, EverythingShowsEachShownCardOnceWithAListPerFamily) {
  write_collection();
  const Content content = read(everything());
  Texts lists;
  // The star marks a list that belongs to a family, so one comparison checks the ids, their order
  // and which lists are tied to a family.
  for (const SiteList& list : content.lists) lists.push_back(list.list.id + (list.family ? "*" : ""));
  // Games gets no list: its one card is in the trash, and a family counts here by its shown cards.
  EXPECT_EQ(lists, (Texts{"all", "A*", "B*"}));
  ASSERT_EQ(content.families.size(), 2u);
  EXPECT_EQ(content.families[0].family.id, "A");
  EXPECT_EQ(content.families[1].family.id, "B");
  // The loan and the purchase price are missing without any choice having been made: both are
  // private unless a choice includes them.
  EXPECT_EQ(field_ids(content.families[0]),
            (Texts{"a_note", "a_title", "a_tags", "a_year", "a_cover", "a_url", "a_done"}));
  // Title and thumbnail are positions among the published fields, not stored ranks. The cover is
  // stored at rank 6, but with a_loan and a_price gone it stands at 4.
  EXPECT_EQ(content.families[0].title, 1u);
  EXPECT_EQ(content.families[0].thumbnail, 4u);
  // The one field of Films has no title role, yet it serves as the title.
  EXPECT_EQ(content.families[1].title, 0u);
  // The four are a1, a2, a3 and b1; a4 and c1 are in the trash.
  EXPECT_EQ(content.cards.size(), 4u);
  EXPECT_EQ(content.lists[0].order.size(), 4u);
  // The fixture stores folders, but none of its stored lists is published here, so none of the
  // folders is needed.
  EXPECT_TRUE(content.folders.empty());
  const ContentReport report = content.report();
  // The report counts one list although the content holds three: the lists made for the families
  // are left out of the count.
  EXPECT_EQ(report.lists, 1u);
  EXPECT_EQ(report.cards, 4u);
  EXPECT_EQ(report.images, 1u);
  EXPECT_EQ(report.missing_images, Texts{testing::image_name('b')});

  settings::SiteChoices choices = everything();
  // The price is both included and excluded, and exclusion wins. The loan is included alone and
  // appears at its stored place, between the year and the cover, while the note disappears
  // although it would be public by default.
  choices.included = {"a_loan", "a_price"};
  choices.excluded = {"a_price", "a_note"};
  EXPECT_EQ(field_ids(read(choices).families[0]),
            (Texts{"a_title", "a_tags", "a_year", "a_loan", "a_cover", "a_url", "a_done"}));
}

TEST_F(SiteContent, OneFamilyWithCardsGivesTheEverythingListAlone) {
  FixtureBase lines;
  // Books alone has a shown card: the card of Films is in the trash and Games has none. A family
  // list would repeat the whole list, so none is made.
  lines.family("A", "Books")
      .family("B", "Films")
      .family("C", "Games")
      .card("a1", "A")
      .card("b1", "B", std::nullopt, "2026-01-01T00:00:00.000Z");
  ASSERT_TRUE(lines.write(store()));
  const Content content = read(everything());
  ASSERT_EQ(content.lists.size(), 1u);
  EXPECT_EQ(content.lists[0].list.id, "all");
  EXPECT_FALSE(content.lists[0].family);
  EXPECT_EQ(content.families.size(), 1u);

  // Choosing no list is different from choosing everything. Nothing is published, not even the
  // family or the shown card that the first read found.
  const Content none = read(of_lists({}));
  EXPECT_TRUE(none.lists.empty() && none.cards.empty() && none.families.empty() && none.folders.empty());
}

TEST_F(SiteContent, EmptyCollectionHasTheEverythingListAlone) {
  // Nothing is written before this read, so the list must come from the choice itself and not from
  // cards or families.
  const Content content = read(everything());
  ASSERT_EQ(content.lists.size(), 1u);
  EXPECT_TRUE(content.lists[0].order.empty());
  EXPECT_TRUE(content.families.empty() && content.cards.empty() && content.folders.empty());
}

TEST_F(SiteContent, ChosenListsInTheBasesOrderWithTheirFolders) {
  write_collection();
  // The choice names L3 before L1 and includes an id that no list has. The unknown id is passed
  // over without an error, and the stored ranks, 1 for L1 and 3 for L3, decide the order.
  const Content content = read(of_lists({"L3", "gone", "L1"}));
  ASSERT_EQ(content.lists.size(), 2u);
  EXPECT_EQ(content.lists[0].list.id, "L1");
  EXPECT_EQ(content.lists[1].list.id, "L3");
  EXPECT_TRUE(content.lists[1].order.empty());
  // Sorted by year; the card in the trash is nowhere.
  EXPECT_EQ(card_ids(content, content.lists[0].order), (Texts{"b1", "a2", "a3", "a1"}));
  // Each card's title by its own family, in the list's order; a card without a title text is passed over.
  EXPECT_EQ(content.lists[0].titles, (Texts{"Alien", "3", "Dune"}));
  // A list without members gives no titles, but it is still published.
  EXPECT_TRUE(content.lists[1].titles.empty());
  EXPECT_EQ(content.cards.size(), 4u);
  Texts folders;
  for (const auto& folder : content.folders) folders.push_back(folder.id);
  // L1 lies in F3, whose parents are F2 and then F1, so all three are needed to place it. F4 holds
  // no chosen list and is left out.
  EXPECT_EQ(folders, (Texts{"F1", "F2", "F3"}));
}

TEST_F(SiteContent, FolderWalkStopsAtALoopAndAtAMissingParent) {
  FixtureBase lines;
  // F1 and F2 are each other's parent, and F3 names a parent that does not exist. The walk from L1
  // goes from F1 to F2 and would return to F1, so it has to notice folders already taken in order
  // to end.
  lines.family("A", "Books")
      .card("a1", "A")
      .line("folders", "F1", {{"name", json::Value("One")}, {"rank", json::Value(1)}}, R"({"folderId":"F2"})")
      .line("folders", "F2", {{"name", json::Value("Two")}, {"rank", json::Value(2)}}, R"({"folderId":"F1"})")
      .line("folders", "F3", {{"name", json::Value("Three")}, {"rank", json::Value(3)}},
            R"({"folderId":"nowhere"})")
      .line("lists", "L1", {{"name", json::Value("In a loop")}}, R"({"folderId":"F1"})")
      .line("lists", "L2", {{"name", json::Value("Lost parent")}}, R"({"folderId":"F3"})");
  ASSERT_TRUE(lines.write(store()));
  Texts folders;
  for (const auto& folder : read(of_lists({"L1", "L2"})).folders) folders.push_back(folder.id);
  // Each folder of the loop comes out once, and F3 is kept although its parent cannot be found.
  EXPECT_EQ(folders, (Texts{"F1", "F2", "F3"}));
}

TEST_F(SiteContent, ValuesShowWhatFitsTheirFieldsType) {
  write_collection();
  settings::SiteChoices choices = everything();
  // The loan is private by default, so it must be included for its conversion to be seen. The
  // price stays out, which leaves eight values for each Books card.
  choices.included = {"a_loan"};
  const Content content = read(choices);
  const SiteCard& a1 = card(content, "a1");
  const std::string url = model::web_address::link("https://example.org/x").value();
  // One canonical text compares values, types and order together. The tags follow their ranks, 1
  // then 2, though they were stored the other way round. The loan loses its unknown member x, and
  // the note, which a1 lacks, still holds its slot as null.
  EXPECT_EQ(json::canonical(json::Value(json::Array(a1.values))),
            R"([null,"Dune",["classic","sf"],100,{"borrower":"Ann","loanDate":"2024-01-01"},")" +
                testing::image_name('a') + R"(",{"link":")" + url + R"(","text":")" +
                model::web_address::shown(" https://example.org/x ") + R"("},true])");
  // The search text joins what a reader could look for, one value to a line, with tags joined by
  // commas. The loan gives its borrower but not its date, and the cover and the checkbox give
  // nothing. It is folded, so searches must be folded the same way.
  EXPECT_EQ(a1.search, model::folding::fold("Dune\nclassic, sf\n100\nAnn\n" +
                                            model::web_address::shown(" https://example.org/x ")));

  const SiteCard& a2 = card(content, "a2");
  // A number in a text field becomes the text 3, while the text 12 stays a text. The loan stored
  // as a text and the checkbox stored as the text true do not fit their types and give null. The
  // cover is null because its image is missing.
  EXPECT_EQ(json::canonical(json::Value(json::Array(a2.values))),
            R"(["12","3",["Classic"],9,null,null,null,null])");
  const SiteCard& a3 = card(content, "a3");
  // A text that is no web address is kept as plain text, not turned into a link or dropped.
  // Position 6 is a_url because a_loan is published in this read.
  EXPECT_EQ(a3.values[6], json::Value("not an address"));
  EXPECT_EQ(content.missing_images, Texts{testing::image_name('b')});
  EXPECT_EQ(content.images, Texts{testing::image_name('a')});
}

TEST_F(SiteContent, LongTextsAreCutOnACharacterBoundary) {
  FixtureBase lines;
  // The last character takes two bytes, the 100000th and the 100001st. A cut between them would
  // leave invalid UTF-8, so the whole character has to go.
  const std::string straddling = std::string(99999, 'x') + "\xc3\xa9";
  lines.family("A", "Books")
      .field("t", "A", "Title", "text", 1)
      .field("g", "A", "Tags", "tags", 2)
      .card("a1", "A")
      .value("a1", "t", json::canonical(json::Value(straddling)))
      .item("a1", "g", "p1", straddling + "tail", 1);
  ASSERT_TRUE(lines.write(store()));
  const Content content = read(everything());
  const SiteCard& a1 = content.cards.at(0);
  // The size is 99999 rather than 100000, since half of the last character may not remain.
  EXPECT_EQ(a1.values[0].as_string()->size(), 99999u);
  // The cut positions index the card's values: 0 is the title and 1 the tags. One long element is
  // enough to mark its whole field as cut.
  EXPECT_EQ(a1.cut, (std::vector<std::uint64_t>{0, 1}));

  // When the first character alone is longer than the limit, the result is an empty text that is
  // still marked as cut.
  EXPECT_EQ(cut_text("\xc3\xa9", 1).value, json::Value(""));
  EXPECT_TRUE(cut_text("\xc3\xa9", 1).cut);
  // A text exactly as long as the limit is whole, so it carries no mark.
  EXPECT_FALSE(cut_text("ab", 2).cut);
}

TEST_F(SiteContent, ListViewsKeepToPublishedFields) {
  write_collection();
  const Content content = read(of_lists({"L1"}));
  const SiteList& list = content.lists.at(0);
  // Private fields are removed from inside each column, and a column left with no field disappears
  // instead of staying empty.
  EXPECT_EQ(list.view.columns, (std::vector<Texts>{{"a_title"}, {"b_name"}}));
  EXPECT_EQ(list.view.sort, Texts{"a_year"});
  EXPECT_EQ(list.view.card_shown, false);
  // The stored view asks for the family column, but the view read does not show it, so this
  // setting is not a plain copy of the stored one.
  EXPECT_FALSE(list.view.family_column_shown);
  // Groups run parallel to the panes. The table pane keeps its place with no groups, so the index
  // of a pane remains valid for both.
  ASSERT_EQ(list.groups.size(), 2u);
  EXPECT_FALSE(list.groups[1]);
  ASSERT_TRUE(list.groups[0]);
  std::vector<std::pair<std::string, Texts>> groups;
  // Each group holds positions of cards, in the order of the sorted list.
  for (const SiteGroup& group : *list.groups[0])
    groups.emplace_back(group.name, card_ids(content, group.cards));
  // The tags Classic of a2 and classic of a1 fall into one group despite their case, named as in
  // a2, which comes first in the list. A card with two tags stands in two groups, so a1 appears
  // twice. Cards without tags share the unnamed group, which comes last.
  EXPECT_EQ(groups, (std::vector<std::pair<std::string, Texts>>{
                        {"Classic", {"a2", "a1"}}, {"sf", {"a1"}}, {"", {"b1", "a3"}}}));
  // Two cards with the missing image b come before a1 in the list, yet neither leaves a gap among
  // the covers.
  EXPECT_EQ(list.covers, Texts{testing::image_name('a')});

  // A sort on a private field is dropped whole; default columns zip the families' own.
  const Content whole = read(everything());
  const SiteList& all = whole.lists.at(0);
  EXPECT_TRUE(all.view.sort.empty());
  ASSERT_FALSE(all.view.columns.empty());
  // The first column pairs one field of Books with one of Films, so a table of mixed families uses
  // the same column for both.
  EXPECT_EQ(all.view.columns[0].size(), 2u);
}

TEST_F(SiteContent, FamilyLayoutsWithoutStoredOnesShowEachShownFieldOnARow) {
  write_collection();
  const Content content = read(everything());
  const SiteFamily& books = content.families.at(0);
  EXPECT_EQ(books.wide.columns, 12);
  EXPECT_EQ(books.compact.columns, 4);
  Texts placed;
  for (const auto& item : books.wide.tabs.at(0).items) {
    // The text and the row are checked together, so a field placed twice, left out or put on a
    // wrong row changes the comparison.
    placed.push_back(item.content.text + "@" + std::to_string(item.y));
    // A width of 12 fills the wide layout, which is why each field needs a row of its own.
    EXPECT_EQ(item.w, 12);
  }
  EXPECT_EQ(placed,
            (Texts{"a_note@0", "a_title@1", "a_tags@2", "a_year@3", "a_cover@4", "a_url@5", "a_done@6"}));
}

TEST_F(SiteContent, AFailedReadGivesTheStoresError) {
  write_collection();
  // Spoiled once the collection is stored, so that writing it succeeds and the failure happens
  // while values are read.
  spoil_reads("val", {"card", "field", "v", "j", "extra", "at", "by"}, "v", "1");
  auto folder = images();
  auto content = content::read(store(), folder, everything(), "2026-05-01");
  ASSERT_FALSE(content);
  EXPECT_FALSE(content.error().message.empty());
  // A read that fails halfway must still close its transaction, or the connection would stay
  // blocked for later work.
  EXPECT_FALSE(store().db().in_transaction());
}

// A base large enough to be read in parts on several connections at once, with every kind of field and
// cells that fit their field or not: the values shown are those its lines show, field by field.
class ValuesReadAtOnce : public testing::SiteTest {
 protected:
  static constexpr int card_count = 3000;
  // The order is part of the tests: ranks are taken from it, so text becomes position 0 and tags
  // position 3 in the values, as the checks on cut fields expect. The last type is not a known
  // one.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> fields{
      {{"text", "text"},
       {"long", "longText"},
       {"choice", "choice"},
       {"tags", "tags"},
       {"number", "number"},
       {"price", "price"},
       {"date", "date"},
       {"moment", "dateTime"},
       {"done", "checkbox"},
       {"stars", "stars"},
       {"cover", "image"},
       {"gallery", "gallery"},
       {"loan", "loan"},
       {"url", "url"},
       {"odd", "unknown"}}};

  void write_cards() {
    FixtureBase lines;
    lines.family("A", "Books", 1).family("B", "Films", 2).field("name", "B", "Name", "text", 1);
    // The index serves as the rank, which makes the order of the published fields the order of the
    // array.
    for (std::size_t i = 0; i < fields.size(); ++i)
      lines.field(fields[i].first, "A", fields[i].first, fields[i].second, static_cast<double>(i));
    const std::string long_text = std::string(99999, 'x') + "\xc3\xa9 and more";
    for (int k = 0; k < card_count; ++k) {
      const std::string id = "c" + std::to_string(k);
      const std::string n = std::to_string(k);
      // One card in ten belongs to Films, so families alternate throughout the base. Its value
      // under the Books field text must not show.
      if (k % 10 == 9) {
        lines.card(id, "B")
            .value(id, "name", R"("Film )" + n + R"(")")
            .value(id, "text", R"("other family")");
        ++shown;
        continue;
      }
      // A card with no stored value nor element still shows a slot per field.
      if (k % 50 == 48) {
        lines.card(id, "A");
        ++shown;
        continue;
      }
      lines.card(id, "A", std::nullopt,
                 k % 97 == 0 ? std::optional<std::string_view>("2026-01-01T00:00:00.000Z") : std::nullopt);
      // This count has to follow the trash rule used just above, since the test compares it with
      // the number of cards read.
      shown += k % 97 == 0 ? 0 : 1;
      // The divisors differ so that fitting and unfitting cells mix in many ways. Card 10, for
      // example, has a number in its text field, a fitting number, the text true in its checkbox
      // and a loan with an unknown member, while card 11 has a text in its number field.
      lines
          .value(id, "text",
                 k % 5 == 0 ? "3"
                 : k == 1   ? json::canonical(json::Value(long_text))
                            : R"("Titre é )" + n + R"(")")
          .value(id, "long", R"("Texte\nlong )" + n + R"(")")
          .value(id, "number", k % 11 == 0 ? R"("12")" : n)
          .value(id, "price", std::to_string(k / 4.0))
          .value(id, "date", R"("2024-01-0)" + std::to_string(1 + k % 9) + R"(")")
          .value(id, "moment", R"("2024-01-01T10:00:00.000Z")")
          .value(id, "done", k % 2 ? "true" : R"("true")")
          .value(id, "stars", std::to_string(k % 6))
          .value(id, "cover", '"' + testing::image_name(k % 3 ? 'a' : 'b') + '"')
          .value(id, "loan", k % 5 == 0 ? R"({"borrower":"Ann","x":1})" : R"("lent")")
          .value(id, "url", k % 2 ? R"(" https://example.org/)" + n + R"( ")" : R"("not an address")")
          .value(id, "odd", R"("x")");
      if (k % 3 == 0) lines.value(id, "choice", R"("Roman")");
      // Tags are built from elements, so this value line must be passed over; the stray element
      // under a text field on the next line tests the opposite case.
      if (k % 7 == 0) lines.value(id, "tags", R"("ignored")");
      if (k % 9 == 0) lines.item(id, "text", "p1", "stray", 1);
      // Ranks out of the keys' order, equal ones, a missing one, and a text past the read limit.
      lines.item(id, "tags", "p1", "tag " + std::to_string(k % 13), 3)
          .item(id, "tags", "p2", k == 2 ? long_text : "commun", k % 4 == 0 ? 3 : 1)
          .item(id, "tags", "p3", "tag " + std::to_string(k % 7),
                k % 6 == 0 ? std::nullopt : std::optional(2.0))
          .item(id, "gallery", "p1", testing::image_name(k % 2 ? 'a' : 'b'), 2)
          .item(id, "gallery", "p2", "not an image name", 1);
    }
    ASSERT_TRUE(lines.write(store()));
    // Image b is never added, so cards whose number is a multiple of 3 have a cover that must be
    // reported as missing.
    add_image(testing::image_name('a'));
  }

  // Each shown card as its lines show it: each field's value line, or its element lines in the order of
  // their ranks (none first, equal ones by key), shown by the general value routines.
  std::vector<SiteCard> from_lines(const Content& content, ImagesFound& found) {
    // This path takes all the lines at once and matches them in maps. It is slow but simple, and
    // so serves as the reference for the read in parts.
    auto state = store().all_lines();
    EXPECT_TRUE(state);
    std::map<std::pair<std::string, std::string>, json::Value> values;
    for (const auto& [id, line] : *state->table("values"))
      values[{*json::field(*line, "cardId")->as_string(), *json::field(*line, "fieldId")->as_string()}] =
          *json::field(*line, "value");
    using Element = std::tuple<std::optional<double>, std::string, std::string>;
    // The tuple puts rank before key, so its own comparison gives the wanted order. An empty
    // optional is less than any number, which puts elements without a rank first.
    std::map<std::pair<std::string, std::string>, std::vector<Element>> elements;
    for (const auto& [id, line] : *state->table("items")) {
      const json::Value* rank = json::field(*line, "rank");
      elements[{*json::field(*line, "cardId")->as_string(), *json::field(*line, "fieldId")->as_string()}]
          .emplace_back(rank ? rank->as_double() : std::nullopt, std::string(id),
                        *json::field(*line, "text")->as_string());
    }
    const std::uint64_t limit = model::field_limits::FieldLimits::embedded().read_bytes;
    std::vector<SiteCard> cards;
    // Card order and families are taken from the content under test. Only values, cut marks and
    // search texts are rebuilt, so those are all that this comparison can prove.
    for (const SiteCard& read : content.cards) {
      const SiteFamily& family = content.families[read.family];
      SiteCard card{read.id, {}, {}, {}, read.family};
      std::vector<std::optional<model::schema::FieldType>> types;
      for (const model::schema::Field& field : family.fields) {
        types.push_back(field.kind());
        json::Value value;
        // The field's type decides which lines count. Elements under a plain field and values
        // under a field with elements are never looked at, which is how the stray ones disappear.
        if (field.has_items()) {
          auto found_elements = elements[{read.id, field.id}];
          // For card 12, p1 and p2 both have rank 3 and p3 has none, so the order is p3, p1, p2.
          std::ranges::sort(found_elements);
          json::Array texts;
          for (const auto& [rank, key, text] : found_elements) texts.emplace_back(text);
          // A field without elements stays null and does not become an empty array.
          if (!texts.empty()) value = json::Value(std::move(texts));
        } else if (const auto stored = values.find({read.id, field.id}); stored != values.end()) {
          value = stored->second;
        }
        Shown shown = shown_value(field.kind(), std::move(value), limit, found);
        // The size is read before the value is added, so it equals the position that value is
        // about to take. Swapping these two lines would shift the marks by one.
        if (shown.cut) card.cut.push_back(card.values.size());
        card.values.push_back(std::move(shown.value));
      }
      // Runs after all the values are in place, because the search text compared later is made
      // from the finished card.
      finish_card(types, card);
      cards.push_back(std::move(card));
    }
    return cards;
  }

  // The cards out of the trash.
  std::size_t shown = 0;
};

TEST_F(ValuesReadAtOnce, ShowWhatTheLinesShow) {
  write_cards();
  settings::SiteChoices choices = everything();
  // Including each field brings in the loan and the price too, so all fifteen types are compared.
  for (const auto& [id, type] : fields) choices.included.emplace_back(id);
  const Content content = read(choices);
  ASSERT_EQ(content.cards.size(), shown);

  Content expected;
  // The images found go into the two vectors of expected, which must stay alive while the cards
  // are rebuilt and are compared afterwards.
  ImagesFound found{images(), expected.images, expected.missing_images, {}, {}};
  const std::vector<SiteCard> cards = from_lines(content, found);
  int differing = 0;
  // Stops after three differing cards, since one mistake in the read could otherwise print
  // thousands of failures.
  for (std::size_t c = 0; c < cards.size() && differing < 3; ++c) {
    const SiteCard& read = content.cards[c];
    const bool same = json::canonical(json::Value(json::Array(read.values))) ==
                          json::canonical(json::Value(json::Array(cards[c].values))) &&
                      read.cut == cards[c].cut && read.search == cards[c].search;
    EXPECT_TRUE(same) << read.id;
    differing += same ? 0 : 1;
  }
  EXPECT_EQ(content.images, expected.images);
  EXPECT_EQ(content.missing_images, expected.missing_images);
  // The long text and the long element are cut.
  ASSERT_EQ(content.cards[0].id, "c1");
  EXPECT_EQ(content.cards[0].cut, (std::vector<std::uint64_t>{0}));
  // This is c2, whose second tag is the long text; tags stand at position 3.
  EXPECT_EQ(content.cards[1].cut, (std::vector<std::uint64_t>{3}));
}

TEST_F(ValuesReadAtOnce, AFailedPartGivesTheStoresErrorAndEndsEveryRead) {
  write_cards();
  // The condition spoils the rows of the highest card alone. Earlier parts can succeed, so the
  // error must reach the caller from one part among several.
  spoil_reads("item", {"card", "field", "fp", "text", "rank", "extra", "at", "by"}, "text",
              "card = (SELECT max(card) FROM spoiled_item)");
  auto folder = images();
  auto content = content::read(store(), folder, everything(), "2026-05-01");
  ASSERT_FALSE(content);
  EXPECT_FALSE(content.error().message.empty());
  EXPECT_FALSE(store().db().in_transaction());
  // Nothing holds the base: a writer gets it at once.
  EXPECT_TRUE(store().db().execute("BEGIN IMMEDIATE; COMMIT"));
}

// Beside every value and element row, one whose card is a number between two cards' numbers, and one whose
// card is a text or a blob, as a damaged base or another program can hold them: each is passed over, and
// none ends the reading of the cards after it.
TEST_F(ValuesReadAtOnce, RowsOfNoCardNumberArePassedOver) {
  write_cards();
  // Taken before the odd rows are added, this is the reference that the later read must match.
  const Content read_before = read(everything());
  // For card 1 these give 1.5, the text c1 and a blob. SQLite sorts numbers before texts and texts
  // before blobs, so the first kind falls between real cards and the others after them. Each pass
  // also selects the odd rows added by earlier passes, so the tables double each time.
  for (const std::string_view card : {"card + 0.5", "'c' || card", "CAST(card AS BLOB)"}) {
    const std::string odd(card);
    ASSERT_TRUE(store().db().execute("INSERT INTO val (card, field, v, j, at, by) SELECT " + odd +
                                     ", field, 'odd', 0, 0, 0 FROM val"));
    ASSERT_TRUE(store().db().execute("INSERT INTO item (card, field, fp, text, rank, at, by) SELECT " + odd +
                                     ", field, fp, 'odd', rank, 0, 0 FROM item"));
  }
  const Content content = read(everything());
  ASSERT_EQ(content.cards.size(), read_before.cards.size());
  int differing = 0;
  for (std::size_t c = 0; c < content.cards.size() && differing < 3; ++c) {
    const SiteCard& read = content.cards[c];
    const SiteCard& before = read_before.cards[c];
    const bool same = read.id == before.id &&
                      json::canonical(json::Value(json::Array(read.values))) ==
                          json::canonical(json::Value(json::Array(before.values))) &&
                      read.cut == before.cut && read.search == before.search;
    EXPECT_TRUE(same) << read.id;
    differing += same ? 0 : 1;
  }
}

TEST(SiteListFirsts, CoversAndTitlesOfTheFirstCardsThatHaveOne) {
  SiteFamily family;
  family.thumbnail = 0;
  family.title = 1;
  family.fields.resize(2);
  std::vector<SiteCard> cards;
  std::vector<std::uint64_t> order;
  for (int i = 0; i < 10; ++i) {
    // Cards 3 to 7 have both an image and a title. The others have a null image and the number 7
    // as title, which is not a text and so is passed over.
    const bool has = i >= 3 && i < 8;
    cards.push_back({"c" + std::to_string(i),
                     {has ? json::Value("img" + std::to_string(i)) : json::Value(nullptr),
                      has ? json::Value("title" + std::to_string(i)) : json::Value(7)},
                     {},
                     "",
                     0});
    order.push_back(i);
  }
  const std::vector<SiteFamily> families{family};
  // The limit counts covers found, not cards looked at: the three empty cards at the start use up
  // none of the four places, and the search ends before card 7.
  EXPECT_EQ(list_covers(order, families, cards, 4), (Texts{"img3", "img4", "img5", "img6"}));
  EXPECT_EQ(list_titles(order, families, cards, 4), (Texts{"title3", "title4", "title5", "title6"}));
  // The span starts at card 6, so just two titles remain, and a result shorter than the limit is
  // normal.
  EXPECT_EQ(list_titles(std::span(order).subspan(6), families, cards, 4), (Texts{"title6", "title7"}));
}

TEST(SiteTextsByKey, KeepsTextsWhoseCanonicalFormIsAKey) {
  platform_text::KeyedSet<> keys;
  keys.insert("\xc3\xa9t\xc3\xa9");
  keys.insert("b");
  // The first text writes its first letter as e followed by a combining accent, while the key
  // holds the single composed character. They are equal in canonical form although their bytes
  // differ.
  const std::vector<Texts> lists{{"e\xcc\x81t\xc3\xa9", "a"}, {}, {"b", "b"}};
  // Texts come back with their original bytes, in the order of the lists, and a repeated text is
  // kept each time.
  EXPECT_EQ(kept_by_key(lists, keys), (Texts{"e\xcc\x81t\xc3\xa9", "b", "b"}));
  EXPECT_TRUE(kept_by_key({}, keys).empty());
  EXPECT_TRUE(kept_by_key(lists, {}).empty());
}

}  // namespace
}  // namespace quillex::site::content
