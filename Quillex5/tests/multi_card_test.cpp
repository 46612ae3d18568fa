// Several chosen cards through the window model, on real bases and virtual time: what they hold read by
// the core, one edit of many cards as one undo step, the rows of the editor with their tags, and loans
// lent, returned and late.
#include "Quillex5/model/card/card_commands.hpp"
#include "Quillex5/model/card/card_source.hpp"
#include "Quillex5/model/card/loans.hpp"
#include "Quillex5/model/card/multi_field.hpp"
#include "Quillex5/model/window/window_work.hpp"
#include "Quillex5/tests/app_model_fixture.hpp"

namespace quillex::app::testing {
namespace {

using core_services::CardsSummary;

// Drives selection, multi-card edits, loans and the floating card through a window model over real
// collection files, then checks the result in the model, the undo manager and the stored base. The
// window tests share one path: choose cards, start the multi edit, run the virtual scheduler so
// that the summary is read, stage changes in the pending edit, apply it, and run the scheduler
// again before looking at what was stored. The plain tests need no window: they build a summary
// and an edit by hand and hand them to the field rows, or check loan values alone. The shelf built
// first gives cards whose values, tags and families differ in known ways.
Shelf lent_and_tagged_books() {
  Shelf shelf;
  shelf.family("B", "Books", 1).family("M", "Maps", 2);
  // The title goes in as a raw line because it carries a role, which the field() calls below do
  // not pass.
  shelf.lines.tables["fields"]["T"] =
      shelf.line({{"familyId", "B"}, {"label", "Title"}, {"type", "text"}, {"rank", 1}, {"role", "title"}});
  shelf.field("N", "B", "Pages", "number", 2).field("G", "B", "Tags", "tags", 3);
  shelf.field("L", "B", "Loan", "loan", 4).field("L2", "B", "Second loan", "loan", 5);
  shelf.field("MT", "M", "Title", "text", 1);
  // A loan with a key beyond borrower and days. Lending and returning must leave the note alone,
  // so c1 still has a loan value after its return while c2 has none.
  JSONValue::Object noted;
  noted.set("borrower", "Ann");
  noted.set("note", "shelf 3");
  // c1 and c2 share the page count 4 and c3 has none; c1 alone starts as lent. m1 belongs to the
  // family without a loan or tag field.
  shelf.card("c1", "B", "2024-01-01T10:00:00.000Z", {{"T", "Dune"}, {"N", 4}, {"L", noted}});
  shelf.card("c2", "B", "2024-01-02T10:00:00.000Z", {{"T", "Emma"}, {"N", 4}});
  shelf.card("c3", "B", "2024-01-03T10:00:00.000Z", {{"T", "Ulysses"}});
  shelf.card("m1", "M", "2024-01-04T10:00:00.000Z", {{"MT", "Alps"}});
  // A tag is an item line keyed by card, field and the fingerprint of its text, so two tags of one
  // card need different texts to stay two lines.
  const auto tag = [&](const std::string& card, const std::string& text, int rank) {
    shelf.lines.tables["items"][card + ".G." + core_services::Fingerprint::of(text)] =
        shelf.line({{"cardId", card}, {"fieldId", "G"}, {"text", text}, {"rank", rank}});
  };
  // The ranks give the order in which the tags read back: c1 has sf, desert and c2 has desert,
  // classic. Only desert is on both, which is what the summary test counts.
  tag("c1", "sf", 1), tag("c1", "desert", 2), tag("c2", "desert", 1), tag("c2", "classic", 2);
  return shelf;
}

class MultiCardTest : public WindowTest {
 protected:
  // Done before any collection is opened, so the tests on the demo base have the undo manager as
  // well as those that call open_shelf().
  void SetUp() override { keep_undo(); }
  // Selects the Books family and lets the scheduler finish, so a test starts with loaded rows and
  // no pending work.
  void open_shelf() {
    open(shelf("books", lent_and_tagged_books()));
    model->set_sidebar_selection(SidebarItem{SidebarKind::Family, "B"});
    scheduler->run_until_idle();
  }
  // Opens the file anew at each call, so a test sees what was written and not what the model holds
  // in memory. Pending writes must have run first, and the file must still be there.
  core_services::CardContent stored(const std::string& card) {
    return core_services::CollectionStore(model->context().collection_file(*model->collection().id()), false)
        .content(card);
  }
  // The id must be one of the collection's fields: the found position is read without a check for
  // the end.
  const Field& field(const std::string& id) const {
    return *std::ranges::find(model->collection().fields(), id, &Field::id);
  }
  // Needs start_multi_edit() and an idle scheduler beforehand. When it returns, the edit is either
  // stored or its reason stands in multi_edit_failure().
  void edit(const std::function<void(MultiEdit&)>& change) {
    model->chosen().change_multi_edit(change);
    model->part<CardCommands>().apply_multi_edit();
    scheduler->run_until_idle();
  }
};

// Chooses 500 cards of a base made with 520, so that a shown card beyond the first 500 tells
// whether the edit stays within the chosen set.
TEST_F(MultiCardTest, AFieldSetOnFiveHundredCardsIsOneStepThatUndoesExactly) {
  open(demo("demo", 520));
  const std::vector<std::string> all = shown_ids();
  ASSERT_GE(all.size(), 500u);
  const std::set<std::string> chosen(all.begin(), all.begin() + 500);
  // Copies the stored content of each shown card into a map, so the one taken before the edit
  // stays as it was to compare with after the undo.
  const auto contents = [&] {
    core_services::CollectionStore store(model->context().collection_file("demo"), false);
    std::map<std::string, core_services::CardContent> out;
    for (const std::string& card : all) out[card] = store.content(card);
    return out;
  };
  const auto before = contents();

  model->set_selected_cards(chosen);
  model->part<CardCommands>().start_multi_edit();
  EXPECT_TRUE(model->chosen().multi_editing());
  // The summary is read by scheduled work: edit mode is on at once, but the summary is there only
  // after the scheduler has run.
  EXPECT_FALSE(model->chosen().summary());
  scheduler->run_until_idle();
  ASSERT_TRUE(model->chosen().summary());
  EXPECT_EQ(model->chosen().summary()->count, 500);
  ASSERT_EQ(model->chosen().families()->size(), 1u);
  // A field without a role passes this test too, since an empty optional differs from "title". The
  // demo base must have such a text field, as the result is read unchecked.
  const Field text = *std::ranges::find_if(model->collection().fields(), [](const Field& f) {
    return f.kind() == model::schema::FieldType::Text && f.role != std::optional<std::string>("title");
  });

  const multi_field::Row row{text, *model->chosen().summary(), model->chosen().multi_edit()};
  // Staging trims what was typed, so " Attic " waits in the pending edit as "Attic". Nothing is
  // written before apply_multi_edit().
  model->chosen().change_multi_edit([&](MultiEdit& pending) { multi_field::stage(pending, row, " Attic "); });
  EXPECT_EQ(model->chosen().multi_edit().values.at(text.id), std::optional(JSONValue("Attic")));
  model->part<CardCommands>().apply_multi_edit();
  // The editing status and the busy sheet are set by the call itself, before the scheduler runs;
  // the finished status comes with the scheduled work.
  EXPECT_EQ(model->writing().status(), phrases::status_editing(500));
  EXPECT_TRUE(model->sheets().busy());
  scheduler->run_until_idle();
  EXPECT_FALSE(model->sheets().busy());
  EXPECT_EQ(model->writing().status(), phrases::status_edited(500));
  // A successful edit leaves edit mode and empties the pending changes. The failure test further
  // down checks the opposite.
  EXPECT_FALSE(model->chosen().multi_editing());
  EXPECT_TRUE(model->chosen().multi_edit().is_empty());
  EXPECT_EQ(manager->undo_action_name(), "card changes");
  // Compares two truths for each card: it holds "Attic" exactly when it was chosen. A chosen card
  // left out fails, and so does an edited card that was not chosen.
  for (const auto& [card, content] : contents()) {
    const auto value = content.values.find(text.id);
    EXPECT_EQ(value != content.values.end() && value->second == JSONValue("Attic"), chosen.contains(card))
        << card;
  }

  // A single undo must use up the whole history. If the 500 cards had been written as several
  // steps, can_undo() would still be true here.
  manager->undo();
  scheduler->run_until_idle();
  EXPECT_FALSE(manager->can_undo());
  for (const auto& [card, content] : contents()) {
    EXPECT_EQ(content.values, before.at(card).values) << card;
    EXPECT_EQ(content.items, before.at(card).items) << card;
  }
}

// Where nothing else of the rows can change with an edit, only its cells are read back: the rows as read
// and their search keys are then those a whole reading of the source gives, on most cards and on a few; a
// smart list whose cards follow the edited field is read again whole.
TEST_F(MultiCardTest, AnEditsCellsReadBackGiveTheRowsOfAWholeReading) {
  open(demo("demo", 520));
  // Reads the source from a newly opened store and compares it with the rows the model patched. It
  // takes the model's own source, families and lists, the scheduler's day and the library's
  // currency, since a difference in one of these could change the rows without any fault in the
  // patching.
  const auto same_as_a_whole_reading = [&] {
    core_services::CollectionStore store(model->context().collection_file("demo"), false);
    const SourceContent whole =
        SourceContent::read(store, *model->rows().source(), model->collection().families(),
                            model->collection().lists(), today_key(scheduler->now()), library->currency());
    EXPECT_TRUE(whole.rows == model->rows().all());
    const SearchKeys& keys = model->rows().search_keys();
    // The loop below pairs key i with row i, so the sizes must agree before it indexes.
    ASSERT_EQ(keys.size(), whole.rows.size());
    for (std::size_t i = 0; i < whole.rows.size(); ++i)
      EXPECT_EQ(keys[i].text(), SearchKeys::key_of(whole.rows[i].cells).text()) << i;
  };
  // Runs one whole edit on the given cards and then compares the rows. cells_alone tells which way
  // of reading back is expected.
  const auto apply = [&](const std::vector<std::string>& ids, const std::function<void(MultiEdit&)>& change,
                         bool cells_alone) {
    model->set_selected_cards(std::set<std::string>(ids.begin(), ids.end()));
    model->part<CardCommands>().start_multi_edit();
    scheduler->run_until_idle();
    model->chosen().change_multi_edit(change);
    // Asked before applying, because a successful apply empties the pending edit. A value means
    // that the cells alone are read back, no value that the source is read whole.
    EXPECT_EQ(model->part<CardCommands>()
                  .edited_cells(model->chosen().multi_edit().fields(), ids.size())
                  .has_value(),
              cells_alone);
    model->part<CardCommands>().apply_multi_edit();
    scheduler->run_until_idle();
    // A failed ASSERT leaves this lambda only, so the loops around it go on with the next field.
    ASSERT_FALSE(model->chosen().multi_edit_failure());
    same_as_a_whole_reading();
  };

  const std::vector<std::string> all = shown_ids();
  // The 20 cards, positions 100 to 119, lie inside the 400. Each field is therefore edited on many
  // cards first and then changed again on a few of them.
  const std::vector<std::string> most(all.begin(), all.begin() + 400),
      few(all.begin() + 100, all.begin() + 120);
  std::optional<Field> text;
  for (const auto& [family, shown] : model->rows().row_columns().fields) {
    for (const auto& field : shown) {
      if (!field) continue;
      // Keeps a copy of the first text field, which the smart list below uses as its condition.
      if (!text && field->type_name == "text") text = field;
      for (const auto& ids : {most, few}) {
        apply(
            ids,
            [&](MultiEdit& edit) {
              // The number of cards goes into the value so that the second edit differs from the
              // first: 412.5 then 32.5 for a number, "Attic 400" then "Attic 20" for a text. For
              // other field types the edit stays empty, and the rows must still match.
              if (field->has_items())
                multi_field::add_tag(edit, *field, "added " + std::to_string(ids.size()));
              else if (field->type_name == "price" || field->type_name == "number")
                edit.values[field->id] = JSONValue(12.5 + static_cast<double>(ids.size()));
              else if (field->type_name == "text")
                edit.values[field->id] = JSONValue("Attic " + std::to_string(ids.size()));
            },
            true);
      }
    }
  }
  ASSERT_TRUE(text);

  CardList list = model->collection().new_list(model::lists::ListKind::Smart);
  list.name = "Attic";
  // After the loop "Attic 20" stands on the 20 cards alone, as the other 380 still hold "Attic
  // 400". The list must therefore show exactly 20 rows.
  list.conditions = {{text->id, "is", json::Value("Attic 20"), std::nullopt}};
  model->lists().save_list(list, std::nullopt, false);
  scheduler->run_until_idle();
  ASSERT_EQ(model->collection().lists().size(), 1u);
  model->set_sidebar_selection(SidebarItem{SidebarKind::List, model->collection().lists().front().id});
  scheduler->run_until_idle();
  ASSERT_EQ(model->rows().all().size(), few.size());
  // Five cards get "Cellar" and stop meeting the condition. Patching cells would leave them in the
  // list; the whole reading brings it from 20 rows to 15.
  const std::vector<std::string> leaving(few.begin(), few.begin() + 5);
  apply(
      leaving, [&](MultiEdit& edit) { edit.values[text->id] = JSONValue("Cellar"); }, false);
  EXPECT_EQ(model->rows().all().size(), few.size() - leaving.size());
}

TEST_F(MultiCardTest, TheSummaryShowsTheFamilyAndTagsChangeKeepEachCardsOthers) {
  open(shelf("books", lent_and_tagged_books()));
  // Starts on Maps, so that Books showing up below can only come from the chosen cards.
  model->set_sidebar_selection(SidebarItem{SidebarKind::Family, "M"});
  scheduler->run_until_idle();
  // One chosen card reads nothing; two of the books show their family.
  model->set_selected_cards({"m1"});
  model->part<CardCommands>().summarize_chosen();
  scheduler->run_until_idle();
  EXPECT_FALSE(model->chosen().summary());
  model->set_selected_cards({"c1", "c2"});
  model->part<CardCommands>().start_multi_edit();
  scheduler->run_until_idle();
  ASSERT_TRUE(model->chosen().summary());
  EXPECT_EQ(model->collection().family()->id, "B");
  // No common fields means that the chosen cards are of one family; the list is set when they come
  // from several.
  EXPECT_FALSE(model->chosen().common_fields());
  const CardsSummary& summary = *model->chosen().summary();
  EXPECT_EQ(summary.common("N"), std::optional(JSONValue(4)));
  // The most carried tag comes first, and the two tags on one card each stand in alphabetical
  // order.
  EXPECT_EQ(summary.items.at("G"),
            (std::vector<CardsSummary::ItemCount>{{"desert", 2}, {"classic", 1}, {"sf", 1}}));

  // The change is made card by card, not by giving both the same list: c1 goes from sf, desert to
  // sf, new and c2 from desert, classic to classic, new. The added tag is trimmed and goes last.
  edit([&](MultiEdit& pending) {
    multi_field::add_tag(pending, field("G"), "  new\t");
    multi_field::toggle_removal(pending, field("G"), "desert");
  });
  EXPECT_EQ(stored("c1").items.at("G"), (std::vector<std::string>{"sf", "new"}));
  EXPECT_EQ(stored("c2").items.at("G"), (std::vector<std::string>{"classic", "new"}));

  // Cards of two families are edited by their shared fields, and neither family is shown for them.
  model->set_selected_cards({"c1", "m1"});
  model->part<CardCommands>().start_multi_edit();
  scheduler->run_until_idle();
  ASSERT_TRUE(model->chosen().common_fields());
  EXPECT_EQ(model->chosen().families()->size(), 2u);
  EXPECT_EQ(model->collection().family()->id, "B");
}

TEST_F(MultiCardTest, AFailedEditKeepsTheEditAndSaysWhy) {
  open_shelf();
  model->set_selected_cards({"c1", "c2"});
  model->part<CardCommands>().start_multi_edit();
  scheduler->run_until_idle();
  // The file goes after the summary was read, so it is the write that fails and not the start of
  // the edit.
  std::filesystem::remove(model->context().collection_file("books"));
  edit([&](MultiEdit& pending) { pending.values["T"] = JSONValue("Same"); });
  ASSERT_TRUE(model->chosen().multi_edit_failure());
  EXPECT_EQ(model->writing().status(), *model->chosen().multi_edit_failure());
  // The user can try again after a failure: edit mode and the staged change both stay, and no undo
  // step is left for a write that did not happen.
  EXPECT_TRUE(model->chosen().multi_editing());
  EXPECT_FALSE(model->chosen().multi_edit().is_empty());
  EXPECT_FALSE(manager->can_undo());
}

TEST(MultiFieldRow, PreparesTheChangeOfEachFieldType) {
  Field number{.id = "N", .label = "Pages", .type_name = "number"};
  Field url{.id = "U", .label = "Site", .type_name = "url"};
  Field check{.id = "K", .label = "Read", .type_name = "checkbox"};
  Field picture{.id = "P", .label = "Cover", .type_name = "image"};
  CardsSummary summary;
  summary.count = 3;
  // Two of three cards hold 4 and the third holds nothing. One distinct value is not enough for a
  // common one: the field counts as mixed, with an empty draft.
  summary.values["N"] = {{JSONValue(4), 2}};
  summary.values["K"] = {{JSONValue(true), 1}};
  // In the edit's values a missing key means no change, while a key with an empty optional means
  // that the field is cleared. The checks below tell the two apart with contains() and at().
  MultiEdit edit;
  // The row looks at the summary and the edit it was given rather than at copies: later changes to
  // either show through this same row. Both must outlive it.
  const multi_field::Row pages{number, summary, edit};
  EXPECT_TRUE(pages.mixed());
  EXPECT_EQ(pages.draft(), "");
  EXPECT_EQ(pages.prompt(), "Different values");
  multi_field::stage(edit, pages, "4");
  EXPECT_EQ(edit.values.at("N"), std::optional(JSONValue(4)));
  // Text that is no number also takes back the 4 staged before, so an unreadable entry cannot
  // leave an older value waiting to be applied.
  multi_field::stage(edit, pages, "four");
  EXPECT_FALSE(edit.values.contains("N"));
  multi_field::clear(edit, pages);
  EXPECT_FALSE(pages.can_clear());
  EXPECT_EQ(pages.prompt(), "Will be cleared on all the cards");
  EXPECT_TRUE(pages.changed());
  // Blank text withdraws the staged clear, and the row reads as unchanged again.
  multi_field::stage(edit, pages, "  ");
  EXPECT_FALSE(pages.changed());

  // All three hold 3: typing it again is no change, typing 3.0 is one.
  summary.values["N"] = {{JSONValue(3), 3}};
  EXPECT_EQ(pages.draft(), "3");
  multi_field::stage(edit, pages, "3 ");
  EXPECT_FALSE(edit.values.contains("N"));
  // The comparison is with the shown text, not the number: "3 " trims to the draft "3" and stages
  // nothing, while "3.0" differs from it and stages the equal value 3.
  multi_field::stage(edit, pages, "3.0");
  EXPECT_EQ(edit.values.at("N"), std::optional(JSONValue(3)));

  const multi_field::Row site{url, summary, edit};
  multi_field::stage(edit, site, "example.org");
  EXPECT_EQ(edit.values.at("U"), std::optional(JSONValue("https://example.org")));
  const multi_field::Row read{check, summary, edit};
  EXPECT_FALSE(read.checked());
  // The box was mixed, with one card of three checked, so it read as unchecked. Unchecking it
  // still stages a change, and that change is to clear the value, not to store false.
  multi_field::check(edit, read, false);
  EXPECT_EQ(edit.values.at("K"), std::nullopt);
  const multi_field::Row cover{picture, summary, edit};
  EXPECT_EQ(multi_field::editor_of(picture), multi_field::Editor::None);
  EXPECT_FALSE(cover.can_clear());
}

TEST(MultiCardDetail, ShowsTheLayoutForOneFamilyAndTheListForASearchOrSeveralFamilies) {
  using multi_field::Content;
  const std::vector<Field> fields{{.id = "T", .label = "Éditeur", .type_name = "text"},
                                  {.id = "N", .label = "Pages", .type_name = "number"}};
  // No list stands for one family, whose own fields are then used. A list that is set holds the
  // shared fields, and an empty one means that nothing is shared.
  const std::optional<std::vector<Field>> one_family;
  const std::optional<std::vector<Field>> shared{{fields[1]}};
  const std::optional<CardsSummary> summary = CardsSummary{};
  const auto listed = [&](const std::optional<std::vector<Field>>& common, const std::string& search) {
    std::vector<std::string> ids;
    for (const Field& field : multi_field::listed_fields(common, fields, search)) ids.push_back(field.id);
    return ids;
  };
  EXPECT_EQ(listed(one_family, ""), (std::vector<std::string>{"T", "N"}));
  EXPECT_EQ(listed(one_family, "EDIT"), std::vector<std::string>{"T"}) << "case and accents ignored";
  EXPECT_EQ(listed(shared, ""), std::vector<std::string>{"N"});
  EXPECT_TRUE(listed(one_family, "zz").empty());

  const auto content = [&](const std::optional<CardsSummary>& read,
                           const std::optional<std::vector<Field>>& common, const std::string& search) {
    return multi_field::content_of(read, common, multi_field::listed_fields(common, fields, search), search);
  };
  // The cases have an order: an unread summary wins over everything, then an empty shared list,
  // then a search without result. The layout is left for one family without a search.
  EXPECT_EQ(content(std::nullopt, one_family, ""), Content::Reading);
  EXPECT_EQ(content(summary, std::vector<Field>{}, ""), Content::NoCommonField);
  EXPECT_EQ(content(summary, one_family, ""), Content::Layout);
  EXPECT_EQ(content(summary, one_family, "pag"), Content::List);
  EXPECT_EQ(content(summary, shared, ""), Content::List);
  EXPECT_EQ(content(summary, one_family, "zz"), Content::NoResult);
}

TEST(MultiFieldRow, ListsTagsByHowManyCardsCarryThem) {
  Field tags{.id = "G", .label = "Tags", .type_name = "tags"};
  CardsSummary summary;
  summary.count = 12;
  summary.items["G"] = {{"Rock", 12}, {"Jazz", 3}};
  MultiEdit edit;
  const multi_field::Row row{tags, summary, edit};
  // 40 is the number of tags to list at most; the two here both fit. Rock is on 12 of 12 cards and
  // so on all, Jazz on 3.
  auto list = multi_field::tags(row, 40);
  ASSERT_EQ(list.listed.size(), 2u);
  EXPECT_TRUE(list.listed[0].on_all);
  EXPECT_FALSE(list.listed[1].on_all);
  // Putting a tag on all the cards counts as done in the view before the edit is applied, though
  // the summary still says 3 cards.
  multi_field::put_tag(edit, tags, "Jazz");
  EXPECT_TRUE(multi_field::tags(row, 40).listed[1].on_all);
  // Marking a tag for removal also takes it out of the pending additions, so one edit cannot both
  // add and remove it. The second toggle below only lifts the mark.
  multi_field::toggle_removal(edit, tags, "Jazz");
  list = multi_field::tags(row, 40);
  EXPECT_TRUE(list.listed[1].removed);
  EXPECT_TRUE(edit.added.at("G").empty());
  multi_field::toggle_removal(edit, tags, "Jazz");
  EXPECT_FALSE(multi_field::tags(row, 40).listed[1].removed);
  // The text is trimmed before it is compared, so "Blues" is already there the second time. The
  // result tells whether a tag was added; a repeated or blank one gives false.
  EXPECT_TRUE(multi_field::add_tag(edit, tags, "  Blues "));
  EXPECT_FALSE(multi_field::add_tag(edit, tags, "Blues"));
  EXPECT_FALSE(multi_field::add_tag(edit, tags, "   "));
  EXPECT_EQ(multi_field::tags(row, 40).added, std::vector<std::string>{"Blues"});

  // 250 tags: the 40 most carried, then all of them taken off by the clear, the link still counting 210.
  summary.items["G"].clear();
  // The counts run from 1 to 7 in turn. 35 tags have 7 cards and five of those with 6 fill the
  // list to 40, which leaves 250 - 40 = 210 others.
  for (int i = 0; i < 250; ++i) summary.items["G"].push_back({"t" + std::to_string(1000 + i), i % 7 + 1});
  list = multi_field::tags(row, 40);
  EXPECT_EQ(list.listed.size(), 40u);
  EXPECT_EQ(list.listed.front().cards, 7);
  EXPECT_EQ(list.others, 210);
  // The clear also drops the pending "Blues", since a tag added by the same edit would survive the
  // clearing.
  multi_field::clear(edit, row);
  EXPECT_FALSE(edit.added.contains("G"));
  list = multi_field::tags(row, 40);
  EXPECT_EQ(list.listed.size(), 250u);
  EXPECT_EQ(list.others, 210);
}

TEST(LoanValue, KeepsOtherKeysAndDropsDaysWithTheBorrower) {
  JSONValue::Object stored;
  stored.set("borrower", "  Ann  ");
  stored.set("loanDate", "2024-05-01");
  stored.set("note", "shelf");
  // Reading keeps the borrower as stored, spaces included; trimming happens when value() builds
  // what will be written.
  Loan loan = Loan::of(JSONValue(stored));
  EXPECT_EQ(loan.borrower, "  Ann  ");
  EXPECT_EQ(loan.others.size(), 1u);
  EXPECT_EQ(loan.value()->find("borrower")->as_string() ? *loan.value()->find("borrower")->as_string() : "",
            "Ann");
  // A blank borrower means no loan: the loan date goes and the note alone stays, hence one key.
  loan.borrower = "   ";
  EXPECT_EQ(loan.value()->as_object()->size(), 1u);
  // With neither borrower nor other keys there is no value at all, rather than an empty object to
  // store.
  loan.others = {};
  EXPECT_EQ(loan.value(), std::nullopt);
  EXPECT_EQ(Loan::of(JSONValue("Ann")), Loan{});
  JSONValue::Object odd;
  // A borrower that is not text reads as none. The return day is still read, but without a
  // borrower nothing is written back.
  odd.set("borrower", 3);
  odd.set("returnDate", "2024-06-01");
  EXPECT_EQ(Loan::of(JSONValue(odd)).back_on, "2024-06-01");
  EXPECT_EQ(Loan::of(JSONValue(odd)).value(), std::nullopt);

  struct Late {
    std::string borrower, back;
    bool late;
  };
  // Late starts the day after the return day: due on the 9th is late on the 10th, due on the 10th
  // is not. A loan without a return day or with a blank borrower is not late.
  for (const Late& c : {Late{"Ann", "2024-05-09", true}, Late{"Ann", "2024-05-10", false},
                        Late{"Ann", "", false}, Late{" ", "2024-05-01", false}})
    EXPECT_EQ((Loan{c.borrower, "2024-05-01", c.back, {}}.is_late("2024-05-10")), c.late) << c.back;
  for (const char* bad : {"", "2024-13-01", "2024/05/01", "2024-02-30"})
    EXPECT_FALSE(loan_days::day(bad)) << bad;
  const auto day = *loan_days::day("2024-05-01");
  // The proposed return is 14 days after the later of the two days, so it does not fall in the
  // past for an old loan: June 1 gives June 15, and with the second day in April, May 1 gives May
  // 15.
  EXPECT_EQ(loan_days::text(loan_days::default_back(day, *loan_days::day("2024-06-01"))), "2024-06-15");
  EXPECT_EQ(loan_days::text(loan_days::default_back(day, *loan_days::day("2024-04-01"))), "2024-05-15");
}

TEST_F(MultiCardTest, CardsAreLentAndReturnedInOneStepAndALoanPastDueIsLate) {
  open_shelf();
  // The first flag is for lending, the second for returning. Cards with a loan field can be lent
  // even when one already is; returning needs a lent card, and m1 has no loan field, so it offers
  // neither.
  EXPECT_EQ(loans::actions(*model, {"c2", "c3"}), (loans::Actions{true, false}));
  EXPECT_EQ(loans::actions(*model, {"c1", "m1"}), (loans::Actions{true, true}));
  EXPECT_EQ(loans::actions(*model, {"m1"}), (loans::Actions{}));

  // m1 is passed along but skipped, so the status below counts 2 cards and m1 keeps its title
  // alone.
  loans::lend(*model, {"c1", "c2", "m1"}, "Bob", "2025-01-01", std::string("2025-01-05"));
  EXPECT_TRUE(model->sheets().busy());
  scheduler->run_until_idle();
  EXPECT_EQ(model->writing().status(), phrases::status_lent(2, "Bob"));
  EXPECT_EQ(manager->undo_action_name(), "loan");
  const auto c1 = Loan::of(stored("c1").values.at("L"));
  EXPECT_EQ((std::vector<std::string>{c1.borrower, c1.lent_on, c1.back_on}),
            (std::vector<std::string>{"Bob", "2025-01-01", "2025-01-05"}));
  // Bob replaces Ann along with the days, while the shelf note is carried over.
  EXPECT_EQ(c1.others.size(), 1u);
  // Books has two loan fields and lending fills the first one only.
  EXPECT_FALSE(stored("c1").values.contains("L2"));
  EXPECT_TRUE(stored("m1").values.size() == 1);

  // The virtual clock starts on 2025-01-01: due back on the 5th, late a day after, in any time zone.
  EXPECT_FALSE(loans::is_late(*model, stored("c2").values.at("L")));
  // Six days rather than five leave room for the time zone: where the clock starts on December 31
  // local time, it is now the 6th, already past the due day.
  scheduler->advance(Milliseconds(6LL * 24 * 3600 * 1000));
  EXPECT_TRUE(loans::is_late(*model, stored("c2").values.at("L")));

  // c3 was not lent, so two returns are counted. c1 keeps a value for its note, and the field goes
  // from c2, where nothing else was left.
  loans::mark_returned(*model, {"c1", "c2", "c3"});
  scheduler->run_until_idle();
  EXPECT_EQ(model->writing().status(), phrases::status_returned(2));
  EXPECT_EQ(stored("c1").values.at("L").as_object()->size(), 1u);
  EXPECT_FALSE(stored("c2").values.contains("L"));
  // Lending and returning are separate steps: one undo takes back the return and leaves the cards
  // lent to Bob.
  manager->undo();
  scheduler->run_until_idle();
  EXPECT_EQ(Loan::of(stored("c2").values.at("L")).borrower, "Bob");

  // Nothing lent: nothing written, no step, the count 0 said.
  const int changes = library->changes;
  loans::mark_returned(*model, {"c3"});
  scheduler->run_until_idle();
  EXPECT_EQ(model->writing().status(), phrases::status_returned(0));
  EXPECT_EQ(library->changes, changes);
}

TEST_F(MultiCardTest, TheFloatingCardFollowsChangesMadeElsewhere) {
  open_shelf();
  model->part<CardCommands>().show_floating_card("c2");
  ASSERT_TRUE(model->part<CardCommands>().floating_card());
  EXPECT_TRUE(model->sheets().shown(Sheet::FloatingPanel));
  EXPECT_EQ(model->part<CardCommands>().floating_card()->title(), "Emma");
  model->set_selected_cards({"c1", "c2"});
  model->part<CardCommands>().start_multi_edit();
  scheduler->run_until_idle();
  // T has the title role, so the edit changes the floating card's title too. The panel must follow
  // the edit and its undo without being shown again.
  edit([&](MultiEdit& pending) { pending.values["T"] = JSONValue("Same"); });
  EXPECT_EQ(model->part<CardCommands>().floating_card()->title(), "Same");
  manager->undo();
  scheduler->run_until_idle();
  EXPECT_EQ(model->part<CardCommands>().floating_card()->title(), "Emma");

  // With the card pane hidden, the edit command edits the panel's card on its first typed field.
  model->views().save_card_shown(false);
  model->set_selected_cards({"c2"});
  // The command is a switch: the first call starts editing in the panel, the second below ends it.
  // The window's own chosen card stays out of edit mode.
  model->part<CardCommands>().edit_command();
  EXPECT_TRUE(model->part<CardCommands>().floating_card()->editing_card());
  EXPECT_EQ(model->part<CardCommands>().floating_card()->edit_focus(), std::optional<std::string>("T"));
  EXPECT_FALSE(model->chosen().editing());
  model->part<CardCommands>().edit_command();
  EXPECT_FALSE(model->part<CardCommands>().floating_card()->editing_card());
  // Closing the collection must take the floating card and its sheet along, since the card belongs
  // to that collection.
  model->close_collection();
  EXPECT_FALSE(model->sheets().shown(Sheet::FloatingPanel));
  EXPECT_FALSE(model->part<CardCommands>().floating_card());
}

}  // namespace
}  // namespace quillex::app::testing
