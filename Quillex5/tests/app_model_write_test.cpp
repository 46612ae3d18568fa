// The road of a change: written at once, queued while another connection holds the base and written in
// order when it lets go, kept in the drafts base meanwhile, a refused change reported and dropped without
// blocking the others, the undo of a queued change kept until it is written, and a change whose flush
// failed written again and undone to what the base held before it.
#include "Quillex5/tests/app_model_fixture.hpp"
#include "QuillexCore/testing/failing_flush.hpp"

namespace quillex::app::testing {
namespace {

const std::string at = "2026-03-01T10:00:00.000Z";

Shelf two_books() {
  Shelf shelf;
  shelf.family("B", "Books", 1).field("T", "B", "Title", "text", 1);
  shelf.card("c1", "B", "2024-01-01T10:00:00.000Z", {{"T", "Dune"}});
  shelf.card("c2", "B", "2024-01-02T10:00:00.000Z", {{"T", "Watchmen"}});
  return shelf;
}

// The title of the card set to the text.
LineState titled(const std::string& card, const std::string& title) {
  Shelf shelf;
  shelf.at = at;
  LineState change;
  change.tables["values"][card + ".T"] =
      shelf.line({{"cardId", card}, {"fieldId", "T"}, {"value", JSONValue(title)}});
  return change;
}

// A change the base refuses whatever the moment: a line nested deeper than any line may be.
LineState refused() {
  JSONValue deep = JSONValue::Array{};
  for (int level = 0; level < 600; ++level) deep = JSONValue::Array{deep};
  Shelf shelf;
  shelf.at = at;
  LineState change;
  change.tables["values"]["c1.T"] = shelf.line({{"cardId", "c1"}, {"fieldId", "T"}, {"value", deep}});
  return change;
}

class WriteTest : public WindowTest {
 protected:
  void SetUp() override {
    open(shelf("books", two_books()));
    keep_undo();
  }
  std::string title(const std::string& card) {
    return core_services::CollectionStore(model->collection_file("books"), false)
        .content(card)
        .values.at("T")
        .canonical();
  }
};

TEST_F(WriteTest, AChangeIsWrittenOnceAndItsUndoPutsBackTheValue) {
  model->writing().write_undoable(titled("c1", "Dune Messiah"), {}, at, "Typing Title");
  EXPECT_EQ(title("c1"), "\"Dune Messiah\"");
  EXPECT_EQ(library->changes, 1);
  EXPECT_TRUE(model->writing().unsaved().empty());
  EXPECT_EQ(manager->undo_action_name(), "Typing Title");

  manager->undo();
  EXPECT_EQ(title("c1"), "\"Dune\"");
  EXPECT_EQ(manager->redo_action_name(), "Typing Title");
  manager->redo();
  EXPECT_EQ(title("c1"), "\"Dune Messiah\"");
}

TEST_F(WriteTest, ChangesWaitWhileTheBaseIsHeldAndAreWrittenInOrderWhenItLetsGo) {
  WriteHold hold(model->collection_file("books"));
  model->writing().write_undoable(titled("c1", "First"), {}, at, "Typing Title");
  ASSERT_EQ(model->writing().unsaved().size(), 1u);
  EXPECT_TRUE(model->writing().unsaved()[0].kept);
  EXPECT_TRUE(model->writing().unsaved()[0].draft.starts_with("queue." + at + "."));
  EXPECT_EQ(library->changes, 0);
  EXPECT_FALSE(model->writing().save_trouble());

  // Later changes queue behind without trying the base: a refused one, then a good one.
  model->writing().write(refused(), {}, at, nullptr);
  model->writing().write(titled("c1", "Second"), {}, at, nullptr);
  model->writing().write(titled("c2", "Third"), {}, at, nullptr);
  ASSERT_EQ(model->writing().unsaved().size(), 4u);
  EXPECT_LT(model->writing().unsaved()[0].draft, model->writing().unsaved()[1].draft);
  // The drafts base refuses the refused change too: it is held in memory only.
  EXPECT_EQ(drafts(), 3);
  EXPECT_TRUE(model->writing().holds_unkept_changes());

  // An undo asked meanwhile waits.
  manager->undo();

  hold.release();
  scheduler->run_until_idle();
  EXPECT_TRUE(model->writing().unsaved().empty());
  EXPECT_EQ(title("c1"), "\"Second\"");
  EXPECT_EQ(title("c2"), "\"Third\"");
  EXPECT_EQ(drafts(), 0);
  EXPECT_FALSE(model->writing().holds_unkept_changes());
  EXPECT_EQ(library->changes, 3);
  // The refusal is reported and stays reported once the queue is empty.
  EXPECT_TRUE(model->writing().status().starts_with("Changes not saved: ")) << model->writing().status();
  EXPECT_TRUE(model->writing().save_trouble());

  // The kept undo runs now: the first change undone puts back "Dune" under the later changes.
  manager->undo();
  EXPECT_EQ(title("c1"), "\"Dune\"");
}

TEST_F(WriteTest, ARefusedChangeIsReportedAndDoesNotStopTheNext) {
  model->writing().write(refused(), {}, at, nullptr);
  EXPECT_TRUE(model->writing().unsaved().empty());
  EXPECT_TRUE(model->writing().status().starts_with("Changes not saved: "));
  ASSERT_TRUE(model->writing().save_trouble());
  model->writing().write(titled("c2", "Next"), {}, at, nullptr);
  EXPECT_EQ(title("c2"), "\"Next\"");
}

TEST_F(WriteTest, WithoutDraftsBaseAQueuedChangeIsHeldInMemoryOnly) {
  library->drop_drafts();
  WriteHold hold(model->collection_file("books"));
  model->writing().write(titled("c1", "Held"), {}, at, nullptr);
  EXPECT_TRUE(model->writing().holds_unkept_changes());
  EXPECT_EQ(model->writing().save_trouble(), library->drafts_path());

  model->writing().forget_unsaved("another");
  EXPECT_EQ(model->writing().unsaved().size(), 1u);
  model->writing().forget_unsaved("books");
  EXPECT_TRUE(model->writing().unsaved().empty());
  EXPECT_FALSE(model->writing().holds_unkept_changes());
  // The write already handed to the background ends the run, which finds the queue empty.
  hold.release();
  scheduler->run_until_idle();
  EXPECT_TRUE(model->writing().unsaved().empty());
  EXPECT_FALSE(model->writing().save_trouble());
}

// The connections of the window go through a file layer that fails the flushes it is told to.
class FailedFlushTest : public WriteTest {
 protected:
  core_services::testing::FailingFlush layer;
};

// Whether it landed or not, a change whose flush failed is written again like one met by a busy base, and
// its undo puts back what the base held before it, not what a retry found.
TEST_F(FailedFlushTest, AChangeThatMayHaveLandedIsWrittenAgainAndUndoneToWhatCameBefore) {
  for (const bool restarted : {false, true}) {
    const std::string changed = restarted ? "Landed" : "Lost";
    SCOPED_TRACE(changed);
    const std::string old = title("c1");
    layer.fail_wal_flushes(1);
    model->writing().write_undoable(titled("c1", changed), {}, at, "Typing Title");
    ASSERT_EQ(model->writing().unsaved().size(), 1u);
    EXPECT_EQ(title("c1"), old);
    if (restarted) {
      core_services::testing::FailingFlush::restart(model->collection_file("books"));
      EXPECT_EQ(title("c1"), JSONValue(changed).canonical());
    }

    scheduler->run_until_idle();
    EXPECT_TRUE(model->writing().unsaved().empty());
    EXPECT_EQ(title("c1"), JSONValue(changed).canonical());
    manager->undo();
    EXPECT_EQ(title("c1"), old);
    manager->redo();
    EXPECT_EQ(title("c1"), JSONValue(changed).canonical());
  }
  EXPECT_EQ(layer.failed(), 2);
}

TEST(RetryPauseTest, OnlyWhatCanPassLaterIsTriedAgainWithAGrowingPause) {
  using Case = bridge::BaseProblem::Case;
  struct Row {
    Failure failure;
    int failures;
    std::optional<Milliseconds> pause;
  };
  const std::vector<Row> rows = {
      {{"busy", Case::Busy}, 1, Milliseconds(2'000)},
      {{"busy", Case::Busy}, 2, Milliseconds(4'000)},
      {{"full", Case::Full}, 4, Milliseconds(16'000)},
      {{"closed", Case::Closed}, 6, Milliseconds(60'000)},
      {{"busy", Case::Busy}, 40, Milliseconds(60'000)},
      {{"refused", Case::Refused}, 1, std::nullopt},
      {{"read-only", Case::ReadOnly}, 3, Milliseconds(8'000)},
      {{"disk I/O error", Case::MaybeWritten}, 1, Milliseconds(2'000)},
      {{"not JSON", std::nullopt}, 1, std::nullopt},
  };
  for (const Row& row : rows)
    EXPECT_EQ(retry_pause(row.failure, row.failures), row.pause) << row.failure.text;
}

}  // namespace
}  // namespace quillex::app::testing
