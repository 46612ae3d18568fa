// The mouse wheel turned over the value controls of the card editor, the several-cards sheet, the lend sheet
// and the layout builder's inspector, offscreen, delivered by the window as the window system hands it: a
// choice, a date, a number or a tab row without the keyboard focus changes nothing and the form around it
// scrolls; with the focus it takes the wheel.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpontaneKeyEvent>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>
#include <functional>
#include <string>
#include <vector>

#include "Quillex5/model/builder/builder.hpp"
#include "Quillex5/tests/card_editor_fixture.hpp"
#include "Quillex5/tests/wait_for.hpp"
#include "Quillex5/ui/browsing/sidebar_frame.hpp"
#include "Quillex5/ui/builder/build_grid.hpp"
#include "Quillex5/ui/builder/build_inspector.hpp"
#include "Quillex5/ui/builder/build_view.hpp"
#include "Quillex5/ui/card/loan_views.hpp"
#include "QuillexCore/store/undo_manager.hpp"

namespace quillex::app {
namespace {

using model::schema::FieldType;

// What a value control shows as its value.
QString value_of(QWidget& control) {
  if (auto* choice = qobject_cast<QComboBox*>(&control)) return choice->currentText();
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(&control)) return spin->text();
  if (auto* tabs = qobject_cast<QTabBar*>(&control)) return QString::number(tabs->currentIndex());
  if (auto* slider = qobject_cast<QSlider*>(&control)) return QString::number(slider->value());
  return {};
}

// Every choice, number, date, slider and tab row shown inside the screen.
std::vector<QPointer<QWidget>> value_controls(QWidget& screen) {
  std::vector<QPointer<QWidget>> found;
  for (QWidget* widget : screen.findChildren<QWidget*>())
    if (widget->isVisible() && (qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
                                qobject_cast<QTabBar*>(widget) || qobject_cast<QSlider*>(widget)))
      found.push_back(widget);
  // A tab row last: turning to another tab builds the page again.
  std::ranges::stable_partition(found, [](QWidget* control) { return !qobject_cast<QTabBar*>(control); });
  return found;
}

QScrollArea* scroll_area_around(QWidget& widget) {
  for (QWidget* up = widget.parentWidget(); up; up = up->parentWidget())
    if (auto* scroll = qobject_cast<QScrollArea*>(up)) return scroll;
  return nullptr;
}

// One notch of the wheel with the pointer over the middle of the widget, given to its window as the window
// system gives it: the window finds the widget under the pointer and the application passes it up from there.
void turn_wheel(QWidget& widget, bool down) {
  QWidget& window = *widget.window();
  const QPoint middle = widget.rect().center();
  QWheelEvent wheel(QPointF(widget.mapTo(&window, middle)), QPointF(widget.mapToGlobal(middle)), QPoint(),
                    QPoint(0, down ? -120 : 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QSpontaneKeyEvent::setSpontaneous(&wheel);
  QApplication::instance()->notify(window.windowHandle(), &wheel);
  QCoreApplication::processEvents();
}

// Turns the wheel over each value control of the screen with the focus elsewhere: its value stays, it does
// not take the focus, `unchanged` holds, and a scroll area around it that can scroll does. Answers how many
// controls were met.
int wheel_over_unfocused(QWidget& screen, const std::function<void(const std::string&)>& unchanged) {
  int met = 0;
  for (const QPointer<QWidget>& control : value_controls(screen)) {
    // Gone when a wheel before rebuilt the screen: that wheel has failed already.
    if (!control) continue;
    const std::string name = control->metaObject()->className() + (" " + control->objectName().toStdString());
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    QScrollArea* scroll = scroll_area_around(*control);
    if (scroll) scroll->ensureWidgetVisible(control, 0, 40);
    QCoreApplication::processEvents();
    QWidget& window = *control->window();
    QWidget* under = window.childAt(control->mapTo(&window, control->rect().center()));
    if (!(under == control || control->isAncestorOf(under))) {
      ADD_FAILURE() << name << " is not under the pointer";
      continue;
    }
    const QPointer<QScrollBar> bar = scroll ? scroll->verticalScrollBar() : nullptr;
    const bool scrolls = bar && bar->maximum() > 0;
    const int scrolled = bar ? bar->value() : 0;
    const QString before = value_of(*control);
    for (const bool down : {true, false}) {
      turn_wheel(*control, scrolls ? scrolled < bar->maximum() : down);
      if (!control) {
        ADD_FAILURE() << name << " took the wheel: its screen was built again";
        break;
      }
      EXPECT_EQ(value_of(*control).toStdString(), before.toStdString()) << name;
      EXPECT_FALSE(control->hasFocus()) << name;
      if (scrolls && bar) {
        EXPECT_NE(bar->value(), scrolled) << name << " kept its scroll area from scrolling";
        // Back where it stood, for the other direction.
        bar->setValue(scrolled);
        QCoreApplication::processEvents();
      }
    }
    unchanged(name);
    ++met;
  }
  return met;
}

class ValueWheelTest : public CardEditorTest {
 protected:
  ValueWheelTest() : CardEditorTest("wheel", 640) {}

  // The step Undo would take back, if any.
  std::optional<std::string> undo_step() {
    const auto manager = model().writing().undo_manager();
    if (!manager || !manager->can_undo()) return std::nullopt;
    return manager->undo_action_name();
  }
};

TEST_F(ValueWheelTest, TheCardEditorsChoicesDatesAndTabsPassTheWheelToThePageUnlessFocused) {
  ASSERT_NO_FATAL_FAILURE(edit_first_card());
  ASSERT_TRUE(field_of(FieldType::Choice));
  const auto step = undo_step();
  const auto values = model().chosen().values();

  const int met = wheel_over_unfocused(pane(), [&](const std::string& name) {
    EXPECT_EQ(undo_step(), step) << name << " made an undo step";
    EXPECT_FALSE(pane().edition_bar()->done_button()->isEnabled()) << name;
    EXPECT_EQ(model().chosen().values(), values) << name;
  });
  // The choices, the two days of the loan and the tab row.
  EXPECT_GE(met, 4);
  EXPECT_TRUE(model().chosen().editing());

  // With the focus, a choice takes the wheel: the next item, written as one step.
  QComboBox* found = nullptr;
  WAIT_FOR((found = pane().findChild<QComboBox*>()), 2000);
  ASSERT_TRUE(found);
  QComboBox& choice = *found;
  scroll_area_around(choice)->ensureWidgetVisible(&choice, 0, 40);
  QCoreApplication::processEvents();
  window_->activateWindow();
  choice.setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(choice.hasFocus());
  const QString before = choice.currentText();
  turn_wheel(choice, choice.currentIndex() + 1 < choice.count());
  WAIT_FOR(choice.currentText() != before, 2000);
  WAIT_FOR(pane().edition_bar()->done_button()->isEnabled(), 2000);
}

TEST_F(ValueWheelTest, TheSeveralCardsSheetsChoicesChangeNothingUnderTheWheelUnlessFocused) {
  MultiCardDetail* sheet = open_several_cards_sheet();
  ASSERT_TRUE(sheet);
  sheet->resize(sheet->width(), 440);
  const int met = wheel_over_unfocused(*sheet, [&](const std::string& name) {
    EXPECT_TRUE(model().chosen().multi_edit().is_empty()) << name;
    EXPECT_FALSE(sheet->apply_button()->isEnabled()) << name;
  });
  EXPECT_GE(met, 1);
  sheet->close();
}

TEST_F(ValueWheelTest, TheLendSheetsDaysStayUnderTheWheelUnlessFocused) {
  show_cards();
  window_->table()->selectRow(0);
  WAIT_FOR(model().chosen().selected().size() == 1, 5000);
  model().chosen().set_lending(model().chosen().selected());
  LendSheet* sheet = nullptr;
  WAIT_FOR((sheet = visible_child<LendSheet>(*window_)), 5000);
  sheet->has_back()->setChecked(true);
  const int met = wheel_over_unfocused(
      *sheet, [&](const std::string& name) { EXPECT_FALSE(sheet->lend_button()->isEnabled()) << name; });
  EXPECT_EQ(met, 2);
  sheet->close();
}

TEST_F(ValueWheelTest, TheBuildersInspectorChangesNothingUnderTheWheelUnlessFocused) {
  show_cards();
  auto* button = window_->sidebar_footer()->findChild<QToolButton*>("build");
  WAIT_FOR(button->isEnabled(), 5000);
  button->click();
  BuildView& view = *window_->build_view();
  WAIT_FOR(view.isVisible() && view.grid()->isVisible() && !view.grid()->item_rect(0).isNull(), 5000);
  Builder& builder = model().part<Builder>();
  const auto unchanged = [&](const std::string& name) {
    EXPECT_FALSE(builder.steps().has_changes()) << name;
    EXPECT_FALSE(view.cancel_button()->isEnabled()) << name;
  };
  // Nothing chosen: what the family holds.
  ASSERT_TRUE(view.inspector()->findChild<QComboBox*>("familyCategory"));
  int met = wheel_over_unfocused(*view.inspector(), unchanged);
  // A field chosen: its tab, its role and, for stars, their number.
  QTest::mouseClick(view.grid(), Qt::LeftButton, Qt::NoModifier, view.grid()->item_rect(0).center());
  WAIT_FOR(builder.selection() == BuildSelection::items({0}), 2000);
  met += wheel_over_unfocused(*view.inspector(), unchanged);
  EXPECT_GE(met, 2);
}

}  // namespace
}  // namespace quillex::app
