// The window's questions before something is erased, trashed or lost, answered with the keyboard alone on
// the offscreen platform: Return, Escape, and Return after Tab went past the destructive button each close
// the question and keep everything; only the destructive button itself goes on, by a click or by Return or
// Space once Tab gave it the focus.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTest>

#include "Quillex5/model/browsing/list_members.hpp"
#include "Quillex5/model/builder/builder.hpp"
#include "Quillex5/model/card/card_changes.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/tests/accessible_reading.hpp"
#include "Quillex5/tests/demo_window_test.hpp"
#include "Quillex5/tests/menu_text.hpp"
#include "Quillex5/tests/question_keys.hpp"
#include "Quillex5/tests/wait_for.hpp"
#include "Quillex5/ui/account/held_deletions_alert.hpp"
#include "Quillex5/ui/browsing/sidebar_view.hpp"
#include "Quillex5/ui/builder/build_view.hpp"
#include "Quillex5/ui/questions.hpp"
#include "Quillex5/ui/window/new_items_sheets.hpp"
#include "Quillex5/ui/window/window_sheets.hpp"

namespace quillex::app {
namespace {

using namespace question_keys;

// The question that shows over the window now, if any.
QMessageBox* shown_question(QWidget& window) {
  for (auto* box : window.findChildren<QMessageBox*>())
    if (box->isVisible()) return box;
  return nullptr;
}

class DestructiveQuestionsTest : public DemoWindowTest {
 protected:
  DestructiveQuestionsTest() : DemoWindowTest("questions", 5, 1200, 800) {}
  void SetUp() override {
    WAIT_FOR(model().rows().source() && !model().rows().loading() && !model().rows().shown().empty(), 10000);
  }
  QMessageBox* question_over_window() {
    QMessageBox* box = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (box = shown_question(*window_)) != nullptr; }, 5000));
    return box;
  }
};

TEST_F(DestructiveQuestionsTest, TheTrashQuestionsKeepTheCardsOnEveryKey) {
  const std::string card = model().rows().shown().front().id;
  const std::size_t shown = model().rows().shown().size();
  answer_each_way(
      [&] {
        model().set_selected_cards({card});
        list_members::delete_chosen_cards(model(), false);
        return question_over_window();
      },
      [&] { return model().rows().shown().size() == shown && list_members::trashed_count(model()) == 0; });

  card_changes::trash(model(), {card});
  WAIT_FOR(list_members::trashed_count(model()) == 1, 5000);
  answer_each_way(
      [&] {
        list_members::ask_empty_trash(model());
        return question_over_window();
      },
      [&] { return list_members::trashed_count(model()) == 1; });
}

// Tab to the destructive button, and its Return or Space does what a screen reader has just read; the card
// put in the trash is then said.
TEST_F(DestructiveQuestionsTest, TheFocusedTrashButtonTakesReturnAndSpaceAndTheTrashIsHeard) {
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
    SCOPED_TRACE(QKeySequence(key).toString().toStdString());
    const std::string card = model().rows().shown().front().id;
    const std::int64_t trashed = list_members::trashed_count(model());
    model().set_selected_cards({card});
    list_members::delete_chosen_cards(model(), false);
    QMessageBox* box = question_over_window();
    ASSERT_TRUE(box);
    QApplication::setActiveWindow(box);
    WAIT_FOR(QApplication::focusWidget(), 2000);
    EXPECT_EQ(QApplication::focusWidget(), keeping_button(*box));
    testing::HeardEvents heard;
    confirm_by_focus(*box, key);
    WAIT_FOR(list_members::trashed_count(model()) == trashed + 1, 5000);
    WAIT_FOR(!heard.announced().empty(), 2000);
    EXPECT_EQ(heard.announced(), std::vector<std::string>{phrases::status_trashed(1)});
    WAIT_FOR(model().rows().shown().front().id != card, 5000);
  }
}

// The question counting the chosen cards is the box's text, whole; its window bears the application's name.
TEST_F(DestructiveQuestionsTest, TheTrashQuestionOfSeveralCardsIsItsTextAndNotItsWindowsTitle) {
  std::set<std::string> cards;
  for (const auto& row : model().rows().shown()) cards.insert(row.id);
  model().set_selected_cards(cards);
  list_members::delete_chosen_cards(model(), false);
  QMessageBox* box = question_over_window();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text().toStdString(), "Move these cards to the trash (5)?");
  EXPECT_EQ(box->windowTitle().toStdString(), QGuiApplication::applicationDisplayName().toStdString());
  box->reject();
}

// A short question over a long message, as before a first pass: the message reads on a few wide lines.
TEST_F(DestructiveQuestionsTest, AQuestionsMessageWrapsAtAReadableWidth) {
  const std::string message =
      "Copied to your account: 1. Copied to this computer: 1. Deleted from this computer: 1. This cannot be "
      "undone.";
  QMessageBox* box = open_destructive_question({"Sync now?", message, "Sync", {}, QMessageBox::Question},
                                               window_.get(), [](bool) {});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
  auto* shown = box->findChild<QLabel*>("qt_msgbox_informativelabel");
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->text().toStdString(), message);
  EXPECT_LE(shown->height(), 3 * shown->fontMetrics().lineSpacing() + 2) << shown->width();
  box->reject();
}

TEST_F(DestructiveQuestionsTest, TheDeletionOfAFolderKeepsItOnEveryKey) {
  model().lists().save_folder(ListFolder{"shelf", "Shelf", std::nullopt, 1}, std::nullopt);
  WAIT_FOR(model().collection().folders().size() == 1, 5000);
  SidebarView& sidebar = *window_->sidebar();
  answer_each_way(
      [&]() -> QMessageBox* {
        const QModelIndex row = sidebar.tree()->folder_index("shelf");
        for (QAction* action : sidebar.menu_for(row)->actions())
          if (seen_text(*action) == "Delete…") action->trigger();
        return qobject_cast<QMessageBox*>(sidebar.open_dialog());
      },
      [&] { return model().collection().folders().size() == 1; });
}

TEST_F(DestructiveQuestionsTest, TheDeletionOfACollectionKeepsItOnEveryKey) {
  model().sheets().show(Sheet::ManagingCollections, true);
  auto* sheet = static_cast<CollectionsSheet*>(window_->sheets()->sheet(Sheet::ManagingCollections));
  ASSERT_TRUE(sheet);
  answer_each_way(
      [&] {
        sheet->ask_deletion(library_->collections().front());
        return qobject_cast<QMessageBox*>(sheet->open_dialog());
      },
      [&] { return library_->trashed_collections().empty(); });
}

TEST_F(DestructiveQuestionsTest, TheErasureOfAFieldKeepsItOnEveryKey) {
  Builder& builder = model().part<Builder>();
  builder.start_building(std::nullopt);
  WAIT_FOR(window_->build_view()->isVisible(), 5000);
  const std::size_t fields = model().collection().fields().size();
  const std::string first = builder.build_layout().tabs[0].items[0].content.text;
  answer_each_way(
      [&] {
        builder.fields().set_erasing(std::vector<std::string>{first});
        QMessageBox* box = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return (box = window_->build_view()->erase_question()) != nullptr; }, 5000));
        return box;
      },
      [&] { return model().collection().fields().size() == fields && !builder.fields().erasing(); });
}

TEST_F(DestructiveQuestionsTest, QuittingWhileSavingWaitsOnEveryKey) {
  for (const Keys keys : every_way) {
    SCOPED_TRACE(named(keys));
    answer_next_question(keys);
    EXPECT_FALSE(ask_quit_while_saving(window_.get()));
  }
}

// Deletions made on another device and held back by a pass go everywhere only on their own button.
TEST_F(DestructiveQuestionsTest, HeldDeletionsArePutBackOnEveryKey) {
  const HeldDeletions::Question question{"journal", "Delete everywhere what was deleted in “Books”?",
                                         "Values (12), cards (3)", "Delete them everywhere", "Put them back"};
  for (const Keys keys : every_way) {
    SCOPED_TRACE(named(keys));
    answer_next_question(keys);
    std::optional<bool> everywhere;
    ask_held_deletions(question, [&](bool answer) { everywhere = answer; });
    EXPECT_EQ(everywhere, false);
  }
}

}  // namespace
}  // namespace quillex::app
