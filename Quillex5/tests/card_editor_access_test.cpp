// The card editor and the several-cards sheet as assistive technologies read them, offscreen through
// QAccessible, in English and in French: every control reached with Tab is named, each input by its field's
// label; and the image wells are reached with Tab and open their chooser with Return or Space.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QTest>
#include <string>
#include <utility>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/tests/card_editor_fixture.hpp"
#include "Quillex5/tests/wait_for.hpp"
#include "Quillex5/ui/card/card_fields.hpp"
#include "Quillex5/ui/card/multi_card_view.hpp"
#include "Quillex5/ui/images/image_wells.hpp"

namespace quillex::app {
namespace {

QString accessible_name(QWidget& widget) {
  QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(&widget);
  return shown ? shown->text(QAccessible::Name) : QString();
}

// What a screen reader calls the control: its name; for a choice, whose name on Linux is its value, the label
// that labels it.
QString spoken_name(QWidget& widget) {
  if (!qobject_cast<QComboBox*>(&widget)) return accessible_name(widget);
  for (const auto& [label, relation] :
       QAccessible::queryAccessibleInterface(&widget)->relations(QAccessible::Label))
    return label->text(QAccessible::Name);
  return {};
}

// The label whose buddy the widget is, if any.
QLabel* label_of(QWidget& widget) {
  for (QLabel* label : widget.parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
    if (label->buddy() == &widget) return label;
  return nullptr;
}

// Every control of the editor that Tab reaches, named: a button by what it does, an input by the label beside
// it when it has one (the days of a loan), else by the field's label.
void expect_named(QWidget& editor, const std::string& label) {
  int inputs = 0;
  for (QWidget* widget : editor.findChildren<QWidget*>()) {
    if (!widget->isVisible() || !(widget->focusPolicy() & Qt::TabFocus)) continue;
    // The text line inside a number, a date or a choice is the control's own part.
    if (qobject_cast<QAbstractSpinBox*>(widget->parentWidget()) ||
        qobject_cast<QComboBox*>(widget->parentWidget()))
      continue;
    const std::string name = spoken_name(*widget).toStdString();
    const std::string what =
        label + ": " + widget->metaObject()->className() + " " + widget->objectName().toStdString();
    if (qobject_cast<QAbstractButton*>(widget)) {
      EXPECT_FALSE(name.empty()) << what;
    } else if (QLabel* beside = label_of(*widget); beside && beside->text().toStdString() != label) {
      EXPECT_EQ(name, beside->text().toStdString()) << what;
    } else {
      EXPECT_EQ(name, label) << what;
      ++inputs;
    }
  }
  EXPECT_LE(inputs, 1) << label << ": one input named by the field";
}

class CardEditorAccessTest : public CardEditorTest, public ::testing::WithParamInterface<const char*> {
 protected:
  CardEditorAccessTest() : CardEditorTest("access", 900) { phrases::use_locale({.language = GetParam()}); }
  ~CardEditorAccessTest() override { phrases::use_locale({}); }
};

TEST_P(CardEditorAccessTest, EveryEditorOfTheCardAndOfTheSeveralCardsSheetIsNamedByItsLabel) {
  ASSERT_NO_FATAL_FAILURE(edit_first_card());
  int editors = 0;
  for (QWidget* widget : pane().findChildren<QWidget*>())
    if (auto* editor = dynamic_cast<FieldEditor*>(widget); editor && editor->isVisible()) {
      expect_named(*editor, editor->field().label);
      ++editors;
    }
  EXPECT_GE(editors, 10);
  // The loan's days and its return date's remove button, named in the interface's language.
  for (const auto& [control, key] :
       {std::pair{"lentOn", "windows.loanLent"}, std::pair{"backOn", "loan.backPlanned"},
        std::pair{"removeBack", "loan.removeBack"}}) {
    QWidget* shown = pane().findChild<QWidget*>(control);
    ASSERT_TRUE(shown && shown->isVisible()) << control;
    EXPECT_EQ(accessible_name(*shown).toStdString(), phrases::text(key)) << control;
  }
  pane().source().toggle_editing();

  MultiCardDetail* sheet = open_several_cards_sheet();
  ASSERT_TRUE(sheet);
  for (MultiFieldRow* row : sheet->rows())
    expect_named(*row, row->findChild<QLabel*>()->text().toStdString());
  EXPECT_GE(sheet->rows().size(), 10U);
  EXPECT_EQ(accessible_name(*sheet->findChild<QWidget*>("fieldSearch")).toStdString(),
            phrases::text("multi.searchField"));
  sheet->close();
}

INSTANTIATE_TEST_SUITE_P(Languages, CardEditorAccessTest, ::testing::Values("en", "fr"));

class ImageWellKeysTest : public CardEditorTest {
 protected:
  ImageWellKeysTest() : CardEditorTest("well-keys", 900) {}
};

TEST_F(ImageWellKeysTest, AnImageWellIsReachedWithTabNamedByItsFieldAndOpensItsChooserWithAKey) {
  ASSERT_NO_FATAL_FAILURE(edit_first_card());
  ImageFieldBase* well = nullptr;
  for (QWidget* widget : pane().findChildren<QWidget*>())
    if (auto* found = dynamic_cast<ImageFieldBase*>(widget); found && found->isVisible()) well = found;
  ASSERT_TRUE(well);
  EXPECT_EQ(accessible_name(*well).toStdString(), well->field().label);

  // Tab from the card's first input reaches the well.
  window_->activateWindow();
  FieldEditor* first = nullptr;
  for (QWidget* widget : pane().findChildren<QWidget*>())
    if (auto* editor = dynamic_cast<FieldEditor*>(widget);
        !first && editor && editor->isVisible() && editor->input())
      first = editor;
  ASSERT_TRUE(first);
  first->input()->setFocus(Qt::TabFocusReason);
  for (int presses = 0; presses < 200 && QApplication::focusWidget() != well; ++presses)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), well);

  // Return, and Space on a well without an image, open the chooser.
  const auto chooser = [this]() -> QFileDialog* {
    for (QFileDialog* dialog : window_->findChildren<QFileDialog*>())
      if (dialog->isVisible()) return dialog;
    return nullptr;
  };
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
    QTest::keyClick(well, key);
    QFileDialog* dialog = nullptr;
    WAIT_FOR((dialog = chooser()), 2000);
    ASSERT_TRUE(dialog) << "key " << key;
    dialog->reject();
    WAIT_FOR(!chooser(), 2000);
    well->setFocus(Qt::TabFocusReason);
  }
}

}  // namespace
}  // namespace quillex::app
