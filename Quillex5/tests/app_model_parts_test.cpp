// A window's parts tell their views once per operation: a source read applied whole, and an operation that
// spans parts, each part's views told once when every part holds the new state.
#include "Quillex5/tests/app_model_fixture.hpp"

namespace quillex::app::testing {
namespace {

// Checks the timing of notices by having the observers themselves look at the window. Each test
// opens a shelf of two families, registers observers on the parts, runs one operation and compares
// what was recorded. A snapshot taken inside a callback reads the collection, rows and writing
// parts together, so a part that told its views before another had its new state would show up as
// a mixed snapshot. Observers are registered after the preparation, so that they record the
// operation alone.
Shelf books_and_a_film() {
  Shelf shelf;
  shelf.family("B", "Books", 1)
      .field("T", "B", "Title", "text", 1)
      .field("R", "B", "Rating", "stars", 2)
      .card("c1", "B", "2024-01-03T10:00:00.000Z", {{"T", "Dune"}, {"R", 4}})
      .card("c2", "B", "2024-01-01T10:00:00.000Z", {{"T", "Astérix"}});
  shelf.family("F", "Films", 2).field("FT", "F", "Title", "text", 1);
  shelf.card("f1", "F", "2024-01-05T10:00:00.000Z", {{"FT", "Alien"}});
  return shelf;
}

// What a view reads of the schema and the rows when it is told.
struct Seen {
  std::vector<std::string> fields;
  std::vector<std::string> rows;
  std::string status;
  // Whole vectors of snapshots are compared through this, so one check covers both the number of
  // notices and the state seen at each.
  bool operator==(const Seen&) const = default;
  // GoogleTest finds this function by its name and argument type and uses it to print snapshots
  // when a check fails.
  friend void PrintTo(const Seen& seen, std::ostream* out) {
    *out << "fields " << ::testing::PrintToString(seen.fields) << ", rows "
         << ::testing::PrintToString(seen.rows) << ", status \"" << seen.status << "\"";
  }
};

class PartsTest : public WindowTest {
 protected:
  void SetUp() override { open(shelf("shelf", books_and_a_film())); }

  // Called inside observers, this reads the parts as they stand in the middle of an operation.
  Seen seen() const {
    Seen now;
    for (const Field& field : model->collection().fields()) now.fields.push_back(field.id);
    for (const CardRow& row : model->rows().shown()) now.rows.push_back(row.id);
    now.status = model->writing().status();
    return now;
  }
};

TEST_F(PartsTest, AReadingIsToldOnceToEachPartsViewsWithItsFieldsAndRowsTogether) {
  ASSERT_EQ(seen().rows.size(), 3u);
  // The source of all cards spans two families, so there is no single schema to show yet.
  ASSERT_TRUE(seen().fields.empty());
  CollectionStore store(model->context().collection_file("shelf"), false);
  // The content is read here directly, without the scheduler, so that applying it is the only
  // operation the observers hear.
  SourceContent books =
      SourceContent::read(store, {SourceKind::Family, "B"}, store.families(), {}, "2026-02-01", "EUR");
  Seen books_read{{"T", "R"}, {}, "Books: 2, in 0 ms"};
  // The expected ids are copied now because the content is moved into the model below.
  for (const CardRow& row : books.rows) books_read.rows.push_back(row.id);
  ASSERT_EQ(books_read.rows.size(), 2u);

  std::vector<Seen> by_rows, by_schema, by_status;
  // The tokens are held to the end of the test, since an observer is told only while its token is
  // kept.
  const auto rows_token = model->rows().observe([&](RowsChanges) { by_rows.push_back(seen()); });
  const auto schema_token =
      model->collection().observe([&](CollectionChanges) { by_schema.push_back(seen()); });
  const auto status_token = model->writing().observe([&](WritingChanges) { by_status.push_back(seen()); });
  model->apply_content(std::move(books), scheduler->now());

  // Each vector must equal one complete snapshot: a second notice, or one sent before the fields,
  // rows and status were all in place, would fail.
  EXPECT_EQ(by_rows, std::vector<Seen>{books_read});
  EXPECT_EQ(by_schema, std::vector<Seen>{books_read});
  EXPECT_EQ(by_status, std::vector<Seen>{books_read});
}

TEST_F(PartsTest, ASourceChosenInTheSidebarIsReadIntoEveryPartBeforeAnyViewHearsOfIt) {
  std::vector<Seen> told_read;
  const auto token = model->rows().observe([&](RowsChanges changed) {
    // Only the notice that carries the reading is recorded; others sent while the source changes
    // are left out.
    if (changed.has(RowsChange::Read)) told_read.push_back(seen());
  });
  const Told<CollectionChange> schema(model->collection());
  model->set_sidebar_selection(SidebarItem{SidebarKind::Family, "B"});
  scheduler->run_until_idle();
  ASSERT_EQ(told_read.size(), 1u);
  EXPECT_EQ(told_read[0].fields, (std::vector<std::string>{"T", "R"}));
  EXPECT_EQ(told_read[0].rows.size(), 2u);
  EXPECT_EQ(told_read[0].status, "Books: 2, in 0 ms");
  // The comparison is with the exact set of changes, so an extra kind in the notice fails as
  // surely as a second notice.
  EXPECT_EQ(schema.notices, std::vector<CollectionChanges>{CollectionChange::Schema});
}

TEST_F(PartsTest, ClosingTheCollectionTellsEachPartOnceWhatItLost) {
  // A chosen card gives the chosen part something to lose when the collection closes.
  model->set_selected_cards({"c1"});
  ASSERT_FALSE(model->chosen().values().empty());
  const Told<CollectionChange> collection(model->collection());
  const Told<RowsChange> rows(model->rows());
  const Told<ChosenChange> chosen(model->chosen());
  const Told<GroupsChange> groups(model->groups());
  model->close_collection();

  // The size is asserted first because the lines after it index the only notice.
  ASSERT_EQ(collection.notices.size(), 1u);
  EXPECT_TRUE(collection.notices[0].has(CollectionChange::Opened));
  EXPECT_TRUE(collection.notices[0].has(CollectionChange::Families));
  ASSERT_EQ(rows.notices.size(), 1u);
  EXPECT_TRUE(rows.notices[0].has(RowsChange::Source));
  EXPECT_TRUE(rows.notices[0].has(RowsChange::Shown));
  ASSERT_EQ(chosen.notices.size(), 1u);
  EXPECT_TRUE(chosen.notices[0].has(ChosenChange::Cards));
  EXPECT_TRUE(chosen.notices[0].has(ChosenChange::Content));
  EXPECT_EQ(groups.notices.size(), 1u);
}

TEST_F(PartsTest, ChoosingACardOfAnotherFamilyShowsItsSchemaAndItsValuesInOneNoticeEach) {
  const Told<CollectionChange> collection(model->collection());
  std::vector<std::pair<std::vector<std::string>, std::size_t>> chosen_seen;
  // The callback pairs the schema's fields with the number of values. The expected pair, FT with 1
  // value, shows that the Films schema was already in place when the chosen part told its views.
  const auto token = model->chosen().observe(
      [&](ChosenChanges) { chosen_seen.emplace_back(seen().fields, model->chosen().values().size()); });
  model->set_selected_cards({"f1"});
  EXPECT_EQ(collection.notices, std::vector<CollectionChanges>{CollectionChange::Schema});
  EXPECT_EQ(chosen_seen, (std::vector<std::pair<std::vector<std::string>, std::size_t>>{{{"FT"}, 1}}));
}

// A part of a concern to come, as its own folder would add it to every window.
enum class TallyChange { Closed };
class Tally final : public NoticedPart<TallyChange> {
 public:
  explicit Tally(AppModel&) {}
  void collection_closed() override {
    ++closed;
    // Noting a change records it for the views; when they hear of it depends on whether the parts
    // are held.
    notices_.note(TallyChange::Closed);
  }
  int closed = 0;
};

TEST_F(PartsTest, APartAddedByAConcernIsMadeOnceAndTakesPartInTheWindowsLife) {
  Tally& tally = model->part<Tally>();
  // Asking again returns the same object, so state such as the counter lasts between calls.
  EXPECT_EQ(&model->part<Tally>(), &tally);
  const Told<TallyChange> told(tally);
  {
    // While this object lives, the parts do their work but their notices wait. The inner block
    // ends its life, which lets the single notice out before the last check.
    const auto held = model->hold_parts();
    model->close_collection();
    EXPECT_EQ(tally.closed, 1);
    EXPECT_TRUE(told.notices.empty());
  }
  EXPECT_EQ(told.notices.size(), 1u);
}

}  // namespace
}  // namespace quillex::app::testing
