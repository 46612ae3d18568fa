// The layout builder in a collection window, offscreen, driven with the keyboard and the mouse: opening it
// from the sidebar's footer, adding a field, a tab and a section, moving and resizing items by dragging,
// changing a field in the inspector, erasing a field through the question and giving it back from the view
// of erased fields, and discarding every change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "Quillex5/model/builder/builder.hpp"
#include "Quillex5/model/card/card_rows.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/library/library_links.hpp"
#include "Quillex5/model/roles/role_review.hpp"
#include "Quillex5/model/web/web_category.hpp"
#include "Quillex5/platform/qt_scheduler.hpp"
#include "Quillex5/tests/demo_window_test.hpp"
#include "Quillex5/tests/menu_text.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/tests/wait_for.hpp"
#include "Quillex5/ui/browsing/sidebar_frame.hpp"
#include "Quillex5/ui/builder/build_grid.hpp"
#include "Quillex5/ui/builder/build_inspector.hpp"
#include "Quillex5/ui/builder/build_view.hpp"
#include "Quillex5/ui/builder/erased_fields_view.hpp"
#include "Quillex5/ui/card/card_fields.hpp"
#include "Quillex5/ui/window/collection_window.hpp"
#include "QuillexCore/store/undo_manager.hpp"
#include "QuillexCore/values/field_limit_values.hpp"

namespace quillex::app {
namespace {

// Fixture shared by the tests below. Its accessors look their target up on every call and keep no
// pointer, so a test sees the current state each time it asks. The 5 handed to the base is the
// number of cards the banner test expects before it adds a sixth.
class BuilderWindowTest : public DemoWindowTest {
 protected:
  BuilderWindowTest() : DemoWindowTest("builder", 5, 1300, 860) {}
  Builder& builder() { return model().part<Builder>(); }
  BuildView* view() { return window_->build_view(); }
  BuildGrid* grid() { return view()->grid(); }
  // Returned by value: a test can hold the result as a snapshot to compare with later, while a
  // call inside a WAIT_FOR reads the layout anew.
  CardLayout layout() { return builder().build_layout(); }

  // Waits for the demo's rows and family, then opens the view as a user would, by the footer's
  // button. The sidebar must be showing for that, so a test that opens the builder twice has to
  // wait for the sidebar in between. The function has to stay void, because a gtest ASSERT returns
  // without a value.
  void open_builder() {
    WAIT_FOR(model().rows().source() && !model().rows().loading() && model().collection().family(), 10000);
    auto* button = window_->sidebar_footer()->findChild<QToolButton*>("build");
    ASSERT_TRUE(button);
    WAIT_FOR(button->isEnabled(), 5000);
    button->click();
    // Being visible is not enough: the tests aim at item rectangles, and the centre of a rectangle
    // still null would send the pointer to the grid's corner instead of onto an item.
    WAIT_FOR(view()->isVisible() && grid()->isVisible() && !grid()->item_rect(0).isNull(), 5000);
    EXPECT_FALSE(window_->sidebar()->isVisible());
  }
  // Presses the left button at `from`, moves in steps to `to` and lets go there.
  void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Events go straight to the grid and are handled before sendEvent returns, so the real cursor
    // plays no part. The position is given twice, in the grid's own coordinates and in the
    // screen's, because QMouseEvent carries both.
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
      QMouseEvent event(type, QPointF(at), grid()->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons,
                        modifiers);
      QApplication::sendEvent(grid(), &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    // Multiplying before dividing makes the fourth step land exactly on `to`: a way of 100 points
    // gives 25, 50, 75 and 100. With `from` equal to `to` the moves stay in place and the whole is
    // a click.
    for (int step = 1; step <= 4; ++step)
      send(QEvent::MouseMove, from + (to - from) * step / 4, Qt::LeftButton);
    // Qt's held buttons leave out the one just released, hence NoButton here although the left
    // button is what the event is about.
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
  }
  // Finds a control by type and object name, or null when the inspector is showing something else.
  // The inspector's controls come and go with the selection, so callers fetch them again after a
  // change of selection instead of keeping the pointer.
  template <class Widget>
  Widget* in_inspector(const char* name) {
    return view()->inspector()->findChild<Widget*>(name);
  }
};

TEST_F(BuilderWindowTest, ItemsAreResizedByTheirCornerAndMovedByDraggingThenDiscarded) {
  open_builder();
  // Taken before the first drag, so that the end of the test can compare the whole layout with it
  // and not just the item that was moved.
  const CardLayout first = layout();
  const std::size_t items = first.tabs[0].items.size();
  // The test presses item 1 further down, so a single item would not do.
  ASSERT_GE(items, 2U);
  EXPECT_FALSE(view()->cancel_button()->isEnabled());

  // The bottom-right corner pulled to column 6 makes the first item six cells wide.
  drag(grid()->corner_rect(0, false).center(), grid()->cell_rect(5, 0).center());
  // Cells count from 0, so the pointer is let go in the sixth column. The item starts at x 0 and
  // now reaches to cell 5, which gives a width of 5 - 0 + 1 = 6.
  WAIT_FOR(layout().tabs[0].items[0].w == 6, 2000);
  // Pulling the corner also chose the item, though nothing was clicked beforehand.
  EXPECT_EQ(builder().selection(), BuildSelection::items({0}));
  // Grabbed by its second cell and dropped with the pointer on column 9: it stands from column 8.
  drag(grid()->cell_rect(1, 0).center(), grid()->cell_rect(8, 0).center());
  // The item was held one cell in from its left, so the drop at cell 8 asks for x 8 - 1 = 7. An
  // item six wide in twelve columns can start at 12 - 6 = 6 at the furthest, and that is the value
  // expected.
  WAIT_FOR(layout().tabs[0].items[0].x == 6, 2000);
  EXPECT_TRUE(view()->cancel_button()->isEnabled());
  // A press that moves less than 3 points only chooses.
  drag(grid()->item_rect(1).center(), grid()->item_rect(1).center() + QPoint(2, 0));
  EXPECT_EQ(builder().selection(), BuildSelection::items({1}));
  // Control-click adds an item to the choice; the inspector then speaks of both.
  drag(grid()->item_rect(0).center(), grid()->item_rect(0).center(), Qt::ControlModifier);
  // Item 1 was chosen first and item 0 added to it, yet the selection equals {0, 1}: the order of
  // choosing does not show in it.
  EXPECT_EQ(builder().selection(), BuildSelection::items({0, 1}));
  EXPECT_TRUE(view()->inspector()->findChild<QWidget*>("multiInspector"));

  QTest::mouseClick(view()->cancel_button(), Qt::LeftButton);
  // One press takes back both the resize and the move, since the layout has to equal the snapshot
  // in full.
  WAIT_FOR(layout() == first, 2000);
  EXPECT_FALSE(builder().steps().has_changes());
  // With no layout stored in the collection the builder still gives one, as the comparison just
  // above shows. So an absent stored layout and a usable build layout go together here.
  EXPECT_FALSE(model().collection().layout()) << "the line the builder wrote is deleted again";
}

// The banner counts the family's cards as the view shows, those added while it was hidden included.
TEST_F(BuilderWindowTest, TheBannerCountsTheCardsAddedWhileTheViewWasHidden) {
  // Builds the expected sentence from the same phrases as the view, for the kind of layout being
  // edited at the moment of the call, so the test does not depend on which kind the builder opens
  // with.
  const auto banner = [this](std::int64_t cards) {
    const std::string family = model().collection().family()->name;
    return builder().kind() == LayoutKind::Wide ? phrases::build_banner_wide(cards, family)
                                                : phrases::build_banner_compact(cards, family);
  };
  open_builder();
  EXPECT_EQ(view()->banner()->text().toStdString(), banner(5));
  QTest::mouseClick(view()->done_button(), Qt::LeftButton);
  // The card has to be added while the view is hidden, and the next opening clicks a button in the
  // sidebar's footer, so both states are waited for.
  WAIT_FOR(!view()->isVisible() && window_->sidebar()->isVisible(), 2000);

  const std::string family = model().collection().family()->id;
  card_rows::new_card(model(), family);
  // Waits for the store itself to hold six cards, so that the count read on reopening cannot still
  // be five.
  WAIT_FOR(model().collection().store()->card_count(family) == 6, 5000);
  open_builder();
  // Compared without a wait: the banner has to be right as soon as the view is shown, not some
  // time afterwards.
  EXPECT_EQ(view()->banner()->text().toStdString(), banner(6));
}

TEST_F(BuilderWindowTest, ThePointerSaysWhatAPressWouldDoAndAFreeCellsPlusAddsAFieldThere) {
  open_builder();
  // Unlike the fixture's drag, this keeps the button that caused the event apart from the buttons
  // held, because a move has no causing button even while one is down. It returns the cursor's
  // shape straight after the event, so each step can be checked on its own.
  const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), grid()->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(grid(), &event);
    return grid()->cursor().shape();
  };
  // Qt drops a move with no button held unless the widget has mouse tracking on, so these checks
  // also need the grid to keep tracking on.
  const auto hover = [&](QPoint at) { return send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); };
  EXPECT_EQ(hover(grid()->item_rect(0).center()), Qt::OpenHandCursor);
  EXPECT_EQ(hover(grid()->corner_rect(0, false).center()), Qt::SizeFDiagCursor);
  // The corner asked for with true lies on the other diagonal than the bottom-right one, so the
  // resize cursor is mirrored.
  EXPECT_EQ(hover(grid()->corner_rect(0, true).center()), Qt::SizeBDiagCursor);
  // While an item is moved the hand stays closed, whatever it passes over; the drop gives the arrow back.
  const QPoint from = grid()->item_rect(1).center();
  send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  // Four points are past the three that tell a drag from a click, so the drag has begun and the
  // assertion after this finds it.
  EXPECT_EQ(send(QEvent::MouseMove, from + QPoint(4, 0), Qt::NoButton, Qt::LeftButton), Qt::ClosedHandCursor);
  ASSERT_TRUE(builder().dragging().drag());
  // Over this corner a free pointer would show the resize cursor, as checked above. Item 1 is the
  // one being moved, so passing over item 0 tests that the drag wins.
  EXPECT_EQ(send(QEvent::MouseMove, grid()->corner_rect(0, false).center(), Qt::NoButton, Qt::LeftButton),
            Qt::ClosedHandCursor);
  // Back at the point of the press before letting go, so the drop asks for no new place.
  send(QEvent::MouseMove, from, Qt::NoButton, Qt::LeftButton);
  // The pointer still stands on an item, but the release shows the arrow; the open hand belongs to
  // a later move.
  EXPECT_EQ(send(QEvent::MouseButtonRelease, from, Qt::LeftButton, Qt::NoButton), Qt::ArrowCursor);
  EXPECT_FALSE(builder().dragging().drag());

  // The spare row under the items is free: its cells show their "+" under the pointer, which lists the
  // fourteen types and adds the one chosen at that cell.
  std::int64_t bottom = 0;
  // The first row under all items is the largest y + h. An item at row 3 with a height of 2 fills
  // rows 3 and 4, and the free row is 5.
  for (const auto& item : layout().tabs[0].items) bottom = std::max(bottom, item.y + item.h);
  EXPECT_EQ(hover(grid()->cell_rect(3, bottom).center()), Qt::ArrowCursor);
  const QPoint plus = grid()->plus_rect(3, bottom).center();
  send(QEvent::MouseButtonPress, plus, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, plus, Qt::LeftButton, Qt::NoButton);
  WAIT_FOR(grid()->type_menu() && grid()->type_menu()->isVisible(), 2000);
  ASSERT_EQ(grid()->type_menu()->actions().size(), 14);
  // The entry is triggered by its position further down, so this pins what stands there: a change
  // in the order of the types fails here, not in the checks on the added field.
  EXPECT_EQ(seen_text(*grid()->type_menu()->actions()[3]), "Tags");
  const std::size_t fields = model().collection().fields().size();
  grid()->type_menu()->actions()[3]->trigger();
  WAIT_FOR(model().collection().fields().size() == fields + 1, 2000);
  EXPECT_EQ(model().collection().fields().back().type_name, "tags");
  // The copy needs a name: `added` refers into it, and a reference into the temporary returned by
  // layout() would dangle after the statement.
  const CardLayout after = layout();
  const auto& added = after.tabs[0].items.back();
  // For a placed field the item's content text is the field's id, not its label.
  EXPECT_EQ(added.content.text, model().collection().fields().back().id);
  EXPECT_EQ(added.x, 3);
  EXPECT_EQ(added.y, bottom);
  // The new item is appended, so it has the last index whatever its place in the grid, and it is
  // chosen at once.
  EXPECT_EQ(builder().selection(), BuildSelection::items({after.tabs[0].items.size() - 1}));
}

TEST_F(BuilderWindowTest, ANewFieldTabAndSectionComeFromTheToolbarAndAreSetInTheInspector) {
  open_builder();
  const std::size_t fields = model().collection().fields().size();
  QMenu* types = view()->field_button()->menu();
  ASSERT_EQ(types->actions().size(), 14);
  // trigger() runs the entry's action without the menu being opened.
  types->actions()[2]->trigger();  // a choice field
  WAIT_FOR(model().collection().fields().size() == fields + 1, 2000);
  // Nothing was clicked in the grid: the new field is already chosen, which is why its form can be
  // found here.
  auto* label = in_inspector<QLineEdit>("fieldLabel");
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text().toStdString(), "New field");
  label->setFocus();
  label->selectAll();
  // Typed with blanks at both ends, while the wait below expects just "Shelf": the label is
  // trimmed when it is written.
  QTest::keyClicks(label, "  Shelf ");
  QTest::keyClick(label, Qt::Key_Return);
  const std::string id = model().collection().fields().back().id;
  WAIT_FOR(model().collection().fields().back().label == "Shelf", 2000);
  auto* mandatory = in_inspector<QCheckBox>("fieldMandatory");
  // Clicked near the left edge, on the box itself. Qt takes a press only on the box and its text,
  // so the centre of a check box stretched across the column could miss both.
  QTest::mouseClick(mandatory, Qt::LeftButton, Qt::NoModifier, QPoint(8, mandatory->height() / 2));
  WAIT_FOR(model().collection().fields().back().mandatory, 2000);

  QTest::mouseClick(view()->tab_button(), Qt::LeftButton);
  // The new tab is shown as well as added. Tabs count from 0, so the second is 1, and the
  // inspector then holds the title's field looked up next.
  WAIT_FOR(layout().tabs.size() == 2 && builder().tab() == 1, 2000);
  auto* title = in_inspector<QLineEdit>("tabTitle");
  ASSERT_TRUE(title);
  title->setFocus();
  title->selectAll();
  QTest::keyClicks(title, "Loans");
  QTest::keyClick(title, Qt::Key_Return);
  WAIT_FOR(layout().tabs[1].title == "Loans", 2000);

  QTest::mouseClick(view()->section_button(), Qt::LeftButton);
  // The section goes to the tab being shown, which was empty until now, so it is that tab's item
  // 0.
  WAIT_FOR(layout().tabs[1].items.size() == 1, 2000);
  auto* section = in_inspector<QLineEdit>("sectionTitle");
  ASSERT_TRUE(section);
  section->selectAll();
  QTest::keyClicks(section, "Lent to");
  // Leaving the inspector writes the typed title.
  QTest::keyClick(grid(), Qt::Key_Escape);
  WAIT_FOR(layout().tabs[1].items[0].content.text == "Lent to", 2000);
  // A section is made as wide as the whole grid of twelve columns.
  EXPECT_EQ(layout().tabs[1].items[0].w, 12);

  // Return in the inspector's texts wrote them and stayed; Return on the grid is Done.
  QTest::keyClick(grid(), Qt::Key_Return);
  WAIT_FOR(!view()->isVisible() && window_->sidebar()->isVisible(), 2000);
  // Done keeps the changes: the collection now has a stored layout, where a discarded edit leaves
  // none.
  ASSERT_TRUE(model().collection().layout());
  EXPECT_EQ(model().collection().layout()->tabs.size(), 2U);
}

TEST_F(BuilderWindowTest, ErasingAsksTheQuestionAndTheErasedFieldsViewGivesTheFieldBack) {
  open_builder();
  const std::size_t fields = model().collection().fields().size();
  const std::string first = layout().tabs[0].items[0].content.text;
  // Kept for the end of the test, where the field given back must have the same number of values.
  const std::int64_t filled = builder().fields().filled_count(first);
  // With an empty field the wording about values and the comparison at the end would prove
  // nothing.
  ASSERT_GT(filled, 0);
  QTest::mouseClick(grid(), Qt::LeftButton, Qt::NoModifier, grid()->item_rect(0).center());
  ASSERT_EQ(builder().selection(), BuildSelection::items({0}));
  // Delete alone removes from the layout; with Control it asks to erase.
  QTest::keyClick(grid(), Qt::Key_Delete, Qt::ControlModifier);
  // keyClick returns once the key has been handled, so the question must open without running a
  // blocking loop of its own. Otherwise the test would stop here and could not press its buttons.
  WAIT_FOR(view()->erase_question() && view()->erase_question()->isVisible(), 2000);
  EXPECT_NE(view()->erase_question()->text().toStdString().find("values"), std::string::npos)
      << "the demo's first field is filled: " << view()->erase_question()->text().toStdString();
  auto* cancel = view()->erase_question()->findChild<QPushButton*>("eraseCancel");
  QTest::mouseClick(cancel, Qt::LeftButton);
  // erasing() stays set while the question is open. Once it is cleared, the unchanged number of
  // fields shows that Cancel erased nothing.
  WAIT_FOR(!builder().fields().erasing(), 2000);
  EXPECT_EQ(model().collection().fields().size(), fields);

  QTest::keyClick(grid(), Qt::Key_Delete, Qt::ControlModifier);
  WAIT_FOR(view()->erase_question(), 2000);
  // The button is looked up in the question now open, not taken from the one cancelled before.
  QTest::mouseClick(view()->erase_question()->findChild<QPushButton*>("eraseConfirm"), Qt::LeftButton);
  // Both conditions matter: the field has left the collection and the question is over.
  WAIT_FOR(model().collection().fields().size() == fields - 1 && !builder().fields().erasing(), 2000);
  // Erasing takes the field out of the layout too, so no item is left pointing at an id that is
  // gone.
  EXPECT_FALSE(layout().placed().contains(first));
  ASSERT_EQ(builder().fields().erased_fields().size(), 1U);

  QTest::mouseClick(view()->done_button(), Qt::LeftButton);
  WAIT_FOR(window_->sidebar()->isVisible(), 2000);
  // Done was pressed first, so the field is still to be found among the erased ones after the
  // builder has been left.
  model().set_sidebar_selection(SidebarItem{SidebarKind::ErasedFields, ""});
  WAIT_FOR(window_->erased_fields_view()->isVisible(), 2000);
  // findChild returns one match. The count of one erased field asserted above makes it the button
  // for this field.
  auto* give_back = window_->erased_fields_view()->findChild<QPushButton*>("giveBack");
  ASSERT_TRUE(give_back);
  QTest::mouseClick(give_back, Qt::LeftButton);
  // Giving back the last erased field leaves the view with nothing to list, so it goes away and
  // the sidebar's choice returns to the collection.
  WAIT_FOR(builder().fields().erased_fields().empty() && !window_->erased_fields_view()->isVisible(), 2000);
  EXPECT_EQ(model().rows().sidebar_selection()->kind, SidebarKind::Collection);
  WAIT_FOR(model().collection().fields().size() == fields, 2000);
  EXPECT_EQ(builder().fields().filled_count(first), filled) << "the field comes back with every value";
}

TEST_F(BuilderWindowTest, TheFamilysCategoryIsChosenInTheEmptyInspectorAndDecidesTheRolesOffered) {
  open_builder();
  // The family's own settings stand in the inspector while nothing is chosen, so the test depends
  // on the builder opening without a selection.
  ASSERT_FALSE(builder().selection());
  auto* category = in_inspector<QComboBox>("familyCategory");
  ASSERT_TRUE(category);
  EXPECT_EQ(category->currentText().toStdString(), "Something else");
  const std::string family = model().collection().family()->id;
  const auto manager = model().writing().undo_manager();
  ASSERT_TRUE(manager);
  // The signal is emitted directly because setCurrentIndex does not emit activated, which Qt keeps
  // for a choice by the user. The box's own index stays as it was, so a later "Books" in it has to
  // come from the model.
  category->activated(category->findData("book"));
  WAIT_FOR(web_category(model(), family) == "book", 2000);
  EXPECT_EQ(manager->undo_action_name(), "What it holds");
  manager->undo();
  // Looked up again at each try, since the change may have replaced the inspector's controls.
  WAIT_FOR(in_inspector<QComboBox>("familyCategory")->currentText() == "Something else", 2000);
  // "Something else" is how a family without any category reads: undo removes the value instead of
  // storing another one.
  EXPECT_EQ(web_category(model(), family), std::nullopt);
  EXPECT_TRUE(manager->can_redo());
  manager->redo();
  WAIT_FOR(web_category(model(), family) == "book", 2000);
  WAIT_FOR(in_inspector<QComboBox>("familyCategory")->currentText() == "Books", 2000);

  // The title's picker now offers the import roles of books, shows its role's definition, and its link opens
  // the review of this family's roles.
  QTest::mouseClick(grid(), Qt::LeftButton, Qt::NoModifier, grid()->item_rect(0).center());
  auto* role = in_inspector<QComboBox>("fieldRole");
  ASSERT_TRUE(role);
  EXPECT_EQ(role->currentData().toString(), "title");
  // findData gives -1 for an entry that is missing, so 0 or more means offered and a negative
  // result means left out for this category.
  EXPECT_GE(role->findData("originalTitle"), 0);
  EXPECT_LT(role->findData("performer"), 0);
  auto* definition = in_inspector<QLabel>("roleDefinition");
  ASSERT_TRUE(definition);
  EXPECT_FALSE(definition->text().isEmpty());
  auto* roles = in_inspector<QLabel>("fieldRoles");
  ASSERT_TRUE(roles);
  EXPECT_EQ(roles->text().contains("What your fields hold"), true);
  // Emitting the link's signal avoids having to find where in the label its words are drawn.
  roles->linkActivated("roles");
  WAIT_FOR(model().part<RoleReview>().proposals(), 2000);
  model().part<RoleReview>().close();
}

TEST_F(BuilderWindowTest, AStoredDefaultPastTheLimitIsShownCutAndOnlyATypedChangeWritesIt) {
  open_builder();
  // A copy, because its id is needed after the fields have been changed and read again.
  const Field title = model().collection().fields().front();
  const std::size_t limit = core_services::TextLimits::limits().text_bytes;
  // The limit counts bytes, and an "a" is one byte in UTF-8, so bytes and characters agree here.
  // The text is four bytes too long.
  const std::string long_default = std::string(limit, 'a') + "tail";
  // Set through the builder's fields, because the line edit refuses anything past the limit and
  // could not produce this state.
  builder().fields().set_fields_default({title.id}, long_default);
  WAIT_FOR(model().collection().fields().front().default_text == long_default, 2000);
  builder().select(BuildSelection::field(title.id));
  auto* text = in_inspector<QLineEdit>("fieldDefault");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text().toStdString().size(), limit);
  EXPECT_TRUE(view()->inspector()->findChild<QWidget*>("textCutNote"));

  // Looking and leaving writes nothing.
  builder().select(std::nullopt);
  // The control going away is the moment at which an unchanged text might be written. Had the cut
  // text been stored, the default would have lost its "tail".
  WAIT_FOR(!in_inspector<QLineEdit>("fieldDefault"), 2000);
  EXPECT_EQ(model().collection().fields().front().default_text, long_default);

  // A character past the limit is refused; one deleted writes the shown beginning less it.
  builder().select(BuildSelection::field(title.id));
  text = in_inspector<QLineEdit>("fieldDefault");
  text->setFocus();
  // Puts the cursor at the end with nothing selected. With a selection the typed letter would
  // replace it, and the result would fit within the limit.
  text->end(false);
  QTest::keyClick(text, Qt::Key_B);
  EXPECT_EQ(text->text().toStdString(), std::string(limit, 'a'));
  EXPECT_TRUE(in_inspector<QLabel>("fieldFull")->isVisibleTo(view()->inspector()));
  QTest::keyClick(text, Qt::Key_Backspace);
  QTest::keyClick(text, Qt::Key_Return);
  // What is written is the shown beginning less one character, and the hidden rest is given up.
  // With a limit of 4, "aaaatail" is shown as "aaaa" and stored as "aaa".
  WAIT_FOR(model().collection().fields().front().default_text == std::string(limit - 1, 'a'), 2000);
}

TEST_F(BuilderWindowTest, TheStarsStepperSaysItsNumberAndTheMenuBarOpensTheBuilder) {
  // The same wait as in open_builder, repeated because this test opens the view by the menu's
  // action and not by the sidebar's button.
  WAIT_FOR(model().rows().source() && !model().rows().loading() && model().collection().family(), 10000);
  auto* customize = window_->findChild<QAction*>("customize");
  ASSERT_TRUE(customize);
  WAIT_FOR(customize->isEnabled(), 2000);
  EXPECT_EQ(phrases::without_access_key(customize->text().toStdString()),
            "Customise “" + model().collection().family()->name + "” cards…");
  customize->trigger();
  WAIT_FOR(view()->isVisible(), 2000);
  // The action is off while the builder is open, so it cannot be asked for a second time.
  EXPECT_FALSE(customize->isEnabled());

  const auto& fields = model().collection().fields();
  const auto stars = std::ranges::find(fields, std::string("stars"), &Field::type_name);
  ASSERT_NE(stars, fields.end());
  // The id outlives the write; the iterator need not, as the list of fields may be replaced. The
  // field is therefore found again by id after the step.
  const std::string id = stars->id;
  builder().select(BuildSelection::field(id));
  auto* stepper = in_inspector<QSpinBox>("fieldStars");
  ASSERT_TRUE(stepper);
  // A spin box's text() includes its prefix, so this checks the words around the number as well as
  // the number.
  EXPECT_EQ(stepper->text().toStdString(), "Stars: 5");
  stepper->stepUp();
  WAIT_FOR(std::ranges::find(model().collection().fields(), id, &Field::id)->stars == 6, 2000);
  EXPECT_EQ(in_inspector<QSpinBox>("fieldStars")->text().toStdString(), "Stars: 6");
}

// The rectangle of a widget in another's coordinates.
QRect rect_in(const QWidget* widget, const QWidget* in) {
  // Qt's mapTo requires `in` to be a parent or a further ancestor of the widget.
  return QRect(widget->mapTo(in, QPoint(0, 0)), widget->size());
}

TEST_F(BuilderWindowTest, TheInspectorsFieldsEndBeforeItsScrollBarAndTheToolbarFallsToTwoRowsWhenNarrow) {
  open_builder();
  QWidget* toolbar = view()->toolbar();
  const std::vector<QWidget*> controls = {view()->kind_button(LayoutKind::Wide),
                                          view()->kind_button(LayoutKind::Compact), view()->field_button(),
                                          view()->tab_button(), view()->section_button()};
  // Rows are told apart by the centres of the controls, so controls of different heights still
  // count as one row when they are centred on the same line.
  const auto row_of = [&](QWidget* control) { return rect_in(control, toolbar).center().y(); };
  // Every control whole inside the toolbar, none squeezed below its own size.
  const auto whole = [&] {
    for (QWidget* control : controls) {
      const QRect at = rect_in(control, toolbar);
      // Both checks are needed: a control can lie inside the toolbar and still be squeezed until
      // its text is cut.
      if (!toolbar->rect().contains(at) || at.width() < control->minimumSizeHint().width()) return false;
    }
    return true;
  };
  // The first and the last control on the same line stand for a toolbar of one row, before the
  // window is made small.
  EXPECT_EQ(row_of(view()->kind_button(LayoutKind::Wide)), row_of(view()->section_button()));
  EXPECT_TRUE(whole());

  // In the smallest window a field's inspector is taller than the column: its scroll bar shows and, as the
  // column opens, at its narrowest and at its widest, every field ends before it.
  window_->resize(window_->minimumSize());
  builder().select_item(0, false);
  QSplitter* sides = view()->sides();
  auto* scroll = view()->inspector()->findChild<QScrollArea*>();
  ASSERT_TRUE(scroll);
  // A width of 0 leaves the column as it opened. The widest comes last on purpose: the toolbar
  // checks after the loop need the inspector left at that width.
  for (const int width : {0, BuildInspector::narrowest_width, BuildInspector::widest_width}) {
    // The inspector is the splitter's second pane, and the first is given what remains.
    if (width) sides->setSizes({sides->width() - width, width});
    // Resizing takes effect later, so nothing is measured until the window has its smallest width,
    // the bar shows and the column has the width asked for. At 0 there is no width to wait for.
    WAIT_FOR(sides->width() == window_->minimumWidth() && scroll->verticalScrollBar()->isVisible() &&
                 (!width || view()->inspector()->width() == width),
             2000);
    const int bar = rect_in(scroll->verticalScrollBar(), scroll).left();
    // findChildren goes down through nested widgets, so a control inside a row or a group is
    // measured too.
    for (QWidget* field : view()->inspector()->page()->findChildren<QWidget*>()) {
      // Hidden controls may have a place left over from an earlier arrangement, so they are passed
      // over.
      if (field->isVisibleTo(scroll)) {
        EXPECT_LE(rect_in(field, scroll).right(), bar)
            << width << " " << field->metaObject()->className() << " " << field->objectName().toStdString();
      }
    }
  }

  // The widest inspector leaves the toolbar too little room for one row: the buttons go below, whole.
  WAIT_FOR(
      row_of(view()->section_button()) > rect_in(view()->kind_button(LayoutKind::Wide), toolbar).bottom(),
      2000);
  // The first and the last of the three buttons share the lower row, so the group moves down
  // together.
  EXPECT_EQ(row_of(view()->field_button()), row_of(view()->section_button()));
  EXPECT_TRUE(whole());
  EXPECT_EQ(rect_in(view()->kind_button(LayoutKind::Wide)->parentWidget(), toolbar).left(),
            rect_in(view()->field_button()->parentWidget(), toolbar).left())
      << "both rows start on the leading edge";
}

TEST_F(BuilderWindowTest, AHostileLayoutOpensInTheBuilderAsTheLayoutRulesRepairIt) {
  // The builder stays closed until the damaged layout is stored, so that its first look at the
  // layout is the one under test.
  WAIT_FOR(model().collection().family() && !model().collection().fields().empty(), 10000);
  const std::string family = model().collection().family()->id;
  const std::vector<Field> fields = model().collection().fields();
  // Overlapping cells, an unknown field, the tallest items a layout may hold, a place far below and the
  // same field twice.
  std::string items;
  // Field n gets x n % 3 and a width of 40, far wider than twelve columns: field 4 asks for x 1, y
  // 0, 40 × 2. Field 0 is 100 rows high and field 1 stands at row 5000, so nearly all of them
  // overlap.
  for (std::size_t n = 0; n < fields.size(); ++n)
    items += R"({"field":")" + fields[n].id + R"(","x":)" + std::to_string(n % 3) + R"(,"y":)" +
             (n == 1 ? "5000" : "0") + R"(,"w":40,"h":)" + (n == 0 ? "100" : "2") + "},";
  // Two further items, an id no field has and field 0 once more at negative cells, bring the
  // stored number to two above the number of fields.
  items += R"({"field":"nowhere","x":0,"y":0,"w":2,"h":2},{"field":")" + fields[0].id +
           R"(","x":-9,"y":-9,"w":1,"h":1})";
  core_services::LineState damaged;
  // The family's id is the key of the wide layout; the compact one further down adds ".compact" to
  // it.
  damaged.tables["layouts"][family] = core_services::JSONValue::read(
      R"({"familyId":")" + family +
      R"(","columns":12,"updatedAt":"2026-02-01T10:00:00.000Z","updatedBy":"mac",)"
      R"("tabs":[{"title":"","items":[)" +
      items + "]}]}");
  model().collection().store()->put_lines(damaged);
  // The lines went straight into the store, so the model has to read again before the builder can
  // see them.
  model().reread();
  open_builder();
  const CardLayout shown = layout();
  EXPECT_FALSE(shown.placed().contains("nowhere"));
  // The unknown field and the repeated one are dropped, and the real fields all stay, one item for
  // each.
  ASSERT_EQ(shown.tabs[0].items.size(), fields.size());
  for (std::size_t n = 0; n < shown.tabs[0].items.size(); ++n) {
    const QRect item = grid()->item_rect(n);
    EXPECT_TRUE(grid()->rect().contains(item)) << n;
    // Starting at n + 1 compares each pair once and no item with itself.
    for (std::size_t other = n + 1; other < shown.tabs[0].items.size(); ++other)
      EXPECT_FALSE(item.intersects(grid()->item_rect(other))) << n << " overlaps " << other;
  }
  // grab() paints the whole grid into a picture, so the drawing code also runs over the repaired
  // items.
  EXPECT_FALSE(grid()->grab().isNull());

  // A compact line of a hundred columns draws every one of them inside the grid, its gaps narrowed.
  damaged.tables["layouts"].clear();
  damaged.tables["layouts"][family + ".compact"] = core_services::JSONValue::read(
      R"({"familyId":")" + family +
      R"(","columns":100,"updatedAt":"2026-02-01T10:00:00.000Z","updatedBy":"mac",)"
      R"("tabs":[{"title":"","items":[{"field":")" +
      fields[0].id + R"(","x":97,"y":0,"w":3,"h":1}]}]})");
  model().collection().store()->put_lines(damaged);
  model().reread();
  builder().set_kind(LayoutKind::Compact);
  // Cell 99 is the last of a hundred. The stored item fits exactly, from x 97 with a width of 3,
  // up to the right edge.
  WAIT_FOR(layout().columns == 100 && !grid()->cell_rect(99, 0).isNull(), 2000);
  EXPECT_TRUE(grid()->rect().contains(grid()->cell_rect(99, 0))) << grid()->width();
  EXPECT_TRUE(grid()->rect().contains(grid()->item_rect(0)));
  // QRect's right() is the last pixel inside, so a smaller value than the next cell's left() means
  // that the two cells share no pixel, however narrow they are.
  EXPECT_LT(grid()->cell_rect(0, 0).right(), grid()->cell_rect(1, 0).left());
}

std::string name_of(QAccessibleInterface* read) { return read->text(QAccessible::Name).toStdString(); }

// The canvas's elements as a screen reader lists them, by name.
std::vector<std::string> names_in(QAccessibleInterface* list) {
  std::vector<std::string> names;
  for (int n = 0; n < list->childCount(); ++n) names.push_back(name_of(list->child(n)));
  return names;
}

QAccessibleInterface* child_named(QAccessibleInterface* list, const std::string& name) {
  // Gives the first match in the list's order, or null. The test uses the result directly, so a
  // name it asks for has to be in the list at that moment.
  for (int n = 0; n < list->childCount(); ++n)
    if (name_of(list->child(n)) == name) return list->child(n);
  return nullptr;
}

TEST_F(BuilderWindowTest, ScreenReadersHearTheTabChipsThePlacedItemsAndTheFieldsNotPlaced) {
  open_builder();
  // Read before the item is removed; afterwards the layout no longer leads to this field.
  const std::string authors = layout().tabs[0].items[2].content.text;
  builder().edits().remove_items({2}, 0);
  // Called on the edits and not by the toolbar's button, this leaves the first tab shown. The
  // section made next therefore lands there, where the list below expects it.
  builder().edits().add_tab();
  builder().edits().new_section();
  WAIT_FOR(layout().tabs.size() == 2 && builder().unplaced_fields().size() == 1, 2000);
  // A widget has the keyboard focus only while its window is the active one, and the checks on the
  // focused element depend on that.
  QApplication::setActiveWindow(window_.get());
  QTest::mouseClick(grid(), Qt::LeftButton, Qt::NoModifier, grid()->item_rect(0).center());
  WAIT_FOR(grid()->hasFocus(), 2000);

  // Qt keeps this interface and owns it, so it is not deleted here.
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(grid());
  ASSERT_TRUE(list);
  EXPECT_EQ(list->role(), QAccessible::List);
  EXPECT_EQ(name_of(list), "Layout");
  EXPECT_EQ(list->text(QAccessible::Description).toStdString(), BuildGrid::key_hint());
  const std::vector<std::string> names = names_in(list);
  // Two tab chips, then the items of the shown tab, then the one field not placed. The indexes in
  // the cases below follow this order.
  ASSERT_EQ(names.size(), 2 + layout().tabs[0].items.size() + 1);
  const std::string section = "New section · Section title";
  struct Case {
    std::size_t at;
    std::string name;
    QAccessible::Role role;
    bool selected;
    std::string description;
  };
  // Descriptions count columns and rows from 1, while the layout counts from 0: the title at x 0,
  // y 0 reads "Column 1, row 1", and the section in row 30 has y 29.
  const std::vector<Case> cases = {
      {0, "General", QAccessible::Button, true, ""},
      {1, "New tab", QAccessible::Button, false, ""},
      {2, "Titre · Text", QAccessible::ListItem, true, "Column 1, row 1, size 12 × 1"},
      {3, "Sous-titre · Text", QAccessible::ListItem, false, "Column 1, row 2, size 12 × 1"},
      {names.size() - 2, section, QAccessible::ListItem, false, "Column 1, row 30, size 12 × 1"},
      {names.size() - 1, "Auteurs · Tags", QAccessible::ListItem, false,
       "Not placed: Ctrl+Up puts it in the grid"},
  };
  // Accessible rectangles are in screen coordinates, so the canvas is turned into the same before
  // comparing.
  const QRect canvas(grid()->mapToGlobal(QPoint(0, 0)), grid()->size());
  for (const Case& each : cases) {
    QAccessibleInterface* read = list->child(static_cast<int>(each.at));
    ASSERT_TRUE(read) << each.name;
    EXPECT_EQ(name_of(read), each.name);
    EXPECT_EQ(read->role(), each.role) << each.name;
    EXPECT_TRUE(read->state().focusable && read->state().selectable) << each.name;
    EXPECT_EQ(read->state().selected, each.selected) << each.name;
    EXPECT_EQ(read->text(QAccessible::Description).toStdString(), each.description) << each.name;
    EXPECT_EQ(list->indexOfChild(read), static_cast<int>(each.at)) << each.name;
    EXPECT_TRUE(canvas.contains(read->rect())) << each.name;
    // Pointers are compared, here and for indexOfChild, so the list has to hand out the same
    // interface object for an element each time it is asked.
    EXPECT_EQ(list->childAt(read->rect().center().x(), read->rect().center().y()), read) << each.name;
    ASSERT_TRUE(read->actionInterface()) << each.name;
    EXPECT_EQ(read->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  }
  ASSERT_TRUE(list->focusChild());
  EXPECT_EQ(name_of(list->focusChild()), "Titre · Text");
  EXPECT_TRUE(list->focusChild()->state().focused);

  // The focus follows the keys' choice.
  QTest::keyClick(grid(), Qt::Key_Down);
  EXPECT_EQ(name_of(list->focusChild()), "Sous-titre · Text");
  EXPECT_FALSE(child_named(list, "Titre · Text")->state().focused);
  // Pressing a chip shows its tab, whose elements replace the others; pressing a field chooses it.
  child_named(list, "New tab")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(builder().tab(), 1U);
  EXPECT_EQ(builder().selection(), BuildSelection::tab());
  // The new tab has no items, so just the chips are left with the field not placed, which is
  // listed whichever of the two tabs is shown.
  EXPECT_EQ(names_in(list), (std::vector<std::string>{"General", "New tab", "Auteurs · Tags"}));
  EXPECT_EQ(name_of(list->focusChild()), "New tab");
  child_named(list, "Auteurs · Tags")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(builder().selection(), BuildSelection::field(authors));
  EXPECT_TRUE(child_named(list, "Auteurs · Tags")->state().selected);
  EXPECT_FALSE(child_named(list, "New tab")->state().focused);
}

// The keys do what the pointer does on the canvas: choose, move, resize, send to another tab, place a field
// and take it out again, each a drop of the builder's own, chosen and undoable.
TEST_F(BuilderWindowTest, TheKeysChooseMoveResizeAndSendItemsAsTheirDragsDo) {
  open_builder();
  // The ids are read while the items still stand at 0, 1 and 2, because removing, moving and
  // sending them changes the indexes.
  const std::string title = layout().tabs[0].items[0].content.text;
  const std::string subtitle = layout().tabs[0].items[1].content.text;
  const std::string authors = layout().tabs[0].items[2].content.text;
  builder().edits().remove_items({2}, 0);
  builder().edits().add_tab();
  WAIT_FOR(layout().tabs.size() == 2 && builder().unplaced_fields().size() == 1, 2000);
  // Counted after the removal. With 4 items, sending the title away leaves 3, the last at index 4
  // - 2 = 2; the field placed later becomes item 3 in row 3, as `items - 1` says below.
  const std::size_t items = layout().tabs[0].items.size();
  // Where the item placing a field stands in a tab, as x, y, w, h; none when no item places it.
  const auto place = [this](const std::string& field,
                            std::size_t tab) -> std::optional<std::vector<std::int64_t>> {
    // Held in a variable because the loop walks through its items; a temporary layout could be
    // gone before the first turn.
    const CardLayout now = layout();
    for (const auto& item : now.tabs[tab].items)
      if (item.content.text == field) return std::vector<std::int64_t>{item.x, item.y, item.w, item.h};
    return std::nullopt;
  };
  const auto chosen_item = [this](std::size_t index) {
    return builder().selection() == BuildSelection::items({index});
  };
  struct Case {
    const char* does;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::function<bool()> then;
  };
  const auto control = Qt::ControlModifier;
  const auto control_shift = Qt::ControlModifier | Qt::ShiftModifier;
  // One continuous run: each case starts from what the one before it left, so cases cannot be
  // moved or dropped on their own.
  const std::vector<Case> cases = {
      {"down chooses the first item", Qt::Key_Down, {}, [&] { return chosen_item(0); }},
      {"down the next row", Qt::Key_Down, {}, [&] { return chosen_item(1); }},
      {"up the row before", Qt::Key_Up, {}, [&] { return chosen_item(0); }},
      {"up from the first row, the tab",
       Qt::Key_Up,
       {},
       [&] { return builder().selection() == BuildSelection::tab(); }},
      {"right, the next tab", Qt::Key_Right, {}, [&] { return builder().tab() == 1; }},
      {"left, back", Qt::Key_Left, {}, [&] { return builder().tab() == 0; }},
      {"down into the items", Qt::Key_Down, {}, [&] { return chosen_item(0); }},
      {"a corner pulled left narrows it", Qt::Key_Left, control_shift,
       [&] {
         // The title starts at the full width of 12, so one pull to the left gives 11 and the item
         // stays chosen for the next key.
         return place(title, 0) == std::vector<std::int64_t>{0, 0, 11, 1} && chosen_item(0);
       }},
      {"and again", Qt::Key_Left, control_shift,
       [&] {
         return place(title, 0) == std::vector<std::int64_t>{0, 0, 10, 1};
       }},
      {"pulled down it grows", Qt::Key_Down, control_shift,
       [&] {
         return place(title, 0) == std::vector<std::int64_t>{0, 0, 10, 2};
       }},
      {"pulled up it shrinks", Qt::Key_Up, control_shift,
       [&] {
         return place(title, 0) == std::vector<std::int64_t>{0, 0, 10, 1};
       }},
      // Onto the next row the drop would change nothing: the move goes on to the row after it.
      {"moved down past the next item", Qt::Key_Down, control,
       [&] { return place(title, 0)->at(1) == 1 && place(subtitle, 0)->at(1) == 0 && chosen_item(0); }},
      {"and up again", Qt::Key_Up, control,
       [&] { return place(title, 0)->at(1) == 0 && place(subtitle, 0)->at(1) == 1; }},
      {"moved right by a cell", Qt::Key_Right, control,
       [&] {
         return place(title, 0) == std::vector<std::int64_t>{1, 0, 10, 1};
       }},
      {"and to the edge", Qt::Key_Right, control,
       [&] {
         return place(title, 0) == std::vector<std::int64_t>{2, 0, 10, 1};
       }},
      {"past the edge it stays", Qt::Key_Right, control,
       [&] {
         // Ten cells wide in twelve columns, the title ends at 2 + 10 = 12, so another step to the
         // right has no room.
         return place(title, 0) == std::vector<std::int64_t>{2, 0, 10, 1} && chosen_item(0);
       }},
      {"sent to the next tab", Qt::Key_PageDown, control_shift,
       [&] {
         // The other tab was empty, so the title is its item 0 there, and the view follows it to
         // that tab.
         return !place(title, 0) && place(title, 1) && builder().tab() == 1 && chosen_item(0) &&
                builder().created() == 0U;
       }},
      {"the tab before shown", Qt::Key_PageUp, control,
       [&] { return builder().tab() == 0 && builder().selection() == BuildSelection::tab(); }},
      {"end, the last item", Qt::Key_End, {}, [&] { return chosen_item(items - 2); }},
      {"right past it, the field not placed",
       Qt::Key_Right,
       {},
       [&] { return builder().selection() == BuildSelection::field(authors); }},
      {"up puts the field in the grid's free row", Qt::Key_Up, control,
       [&] {
         return place(authors, 0) && place(authors, 0)->at(0) == 0 &&
                place(authors, 0)->at(1) == std::int64_t(items - 1) && chosen_item(items - 1);
       }},
      {"delete takes it out again",
       Qt::Key_Delete,
       {},
       [&] { return !place(authors, 0) && !builder().selection(); }},
      {"home, the first item", Qt::Key_Home, {}, [&] { return chosen_item(0); }},
  };
  QApplication::setActiveWindow(window_.get());
  // Focus is given without a click, which would choose an item; the first case needs to start with
  // none chosen.
  grid()->setFocus();
  WAIT_FOR(grid()->hasFocus(), 2000);
  for (const Case& each : cases) {
    QTest::keyClick(grid(), each.key, each.modifiers);
    WAIT_FOR(each.then(), 2000) << each.does;
  }
  // Each move was one step of the builder's own.
  const auto manager = model().writing().undo_manager();
  ASSERT_TRUE(manager);
  EXPECT_EQ(manager->undo_action_name(), phrases::text("undo.layout"));
  EXPECT_TRUE(view()->cancel_button()->isEnabled());
}

}  // namespace
}  // namespace quillex::app
