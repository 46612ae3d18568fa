#pragma once

// The fixture of tests of the card editor in a collection window over a demo collection: the first card of
// the family shown, edited on a layout of two tabs that holds every field of the family, one a row, with a
// loan so that its days show.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <optional>
#include <string>

#include "Quillex5/model/card/card_changes.hpp"
#include "Quillex5/model/card/card_commands.hpp"
#include "Quillex5/model/card/loan.hpp"
#include "Quillex5/tests/demo_window_test.hpp"
#include "Quillex5/tests/wait_for.hpp"
#include "Quillex5/ui/card/card_pane.hpp"
#include "Quillex5/ui/card/multi_card_view.hpp"
#include "Quillex5/ui/table/card_area.hpp"

namespace quillex::app {

// A widget of that class the window shows now, if any: the card's views and sheets have no meta-object of
// their own.
template <class Widget>
Widget* visible_child(QWidget& window) {
  for (QWidget* widget : window.findChildren<QWidget*>())
    if (auto* found = dynamic_cast<Widget*>(widget); found && found->isVisible()) return found;
  return nullptr;
}

class CardEditorTest : public DemoWindowTest {
 protected:
  CardEditorTest(const std::string& name, int height) : DemoWindowTest(name, 12, 1300, height) {}

  void show_cards() {
    WAIT_FOR(model().rows().source() && !model().rows().loading() && model().collection().family() &&
                 window_->table()->model()->rowCount() > 2,
             20000);
  }
  std::optional<Field> field_of(model::schema::FieldType type) {
    const auto& fields = model().collection().fields();
    const auto found =
        std::ranges::find_if(fields, [type](const Field& field) { return field.kind() == type; });
    return found == fields.end() ? std::optional<Field>() : std::optional(*found);
  }
  CardPane& pane() { return *window_->findChild<CardArea*>("cardArea")->pane(); }

  // Edits the first card: every field of its family on the first tab but one, which stands on a second.
  void edit_first_card() {
    show_cards();
    window_->table()->selectRow(0);
    WAIT_FOR(model().chosen().shown_card().has_value(), 5000);
    const std::string card = *model().chosen().shown_card();
    const auto store = model().collection().store();
    const Family family = *model().collection().family();
    const auto fields = store->fields(family.id, false);
    ASSERT_GT(fields.size(), 2U);
    using model::layout::Item;
    CardLayout layout;
    layout.columns = 12;
    layout.tabs = {{"", {}}, {"More", {}}};
    layout.tabs[1].items.push_back(Item{Item::Content::field(fields.front().id), 0, 0, 12, 1});
    for (std::size_t row = 1; row < fields.size(); ++row)
      layout.tabs[0].items.push_back(
          Item{Item::Content::field(fields[row].id), 0, static_cast<std::int64_t>(row - 1), 12, 1});
    JSONValue::Object line = *JSONValue::from(layout.line(family.id)).as_object();
    line.set("updatedAt", "2026-01-01T00:00:00.000Z");
    line.set("updatedBy", "pc-test");
    LineState lines;
    lines.tables["layouts"][family.id] = JSONValue(line);
    store->put_lines(lines);
    model().reread_family();
    const auto loan = field_of(model::schema::FieldType::Loan);
    ASSERT_TRUE(loan);
    card_changes::set_value(model(), Loan{}.lent("Ann", "2026-03-01", "2026-03-15").value(), *loan, card);
    WAIT_FOR(model().writing().unsaved().empty() && pane().card_view()->tabs(), 5000);
    pane().source().toggle_editing();
    WAIT_FOR(pane().findChild<QWidget*>("lentOn") && pane().findChild<QWidget*>("lentOn")->isVisible(), 5000);
  }

  // The sheet that edits the first three cards, opened from the pane's button.
  MultiCardDetail* open_several_cards_sheet() {
    show_cards();
    window_->table()->selectionModel()->select(
        QItemSelection(window_->table()->model()->index(0, 0), window_->table()->model()->index(2, 0)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_WAIT_FOR(pane().chosen_cards()->isVisible(), 5000);
    QTest::mouseClick(pane().chosen_cards()->edit_button(), Qt::LeftButton);
    MultiCardDetail* sheet = nullptr;
    EXPECT_WAIT_FOR((sheet = visible_child<MultiCardDetail>(*window_)) && !sheet->rows().empty(), 5000);
    return sheet;
  }
};

}  // namespace quillex::app
