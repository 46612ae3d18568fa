// The card table over a headless window model: what a new set of rows tells its views, its sort arrow, its
// keys and its column titles.
#include "Quillex5/ui/table/rows_table.hpp"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyleOptionHeader>
#include <QTest>

#include "Quillex5/tests/app_model_fixture.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/ui/window/window_views.hpp"

namespace quillex::app::testing {
namespace {

std::vector<CardRow> rows(const std::vector<std::string>& ids, const std::string& cell) {
  std::vector<CardRow> made;
  for (const std::string& id : ids) {
    CardRow row;
    row.id = id;
    row.cells = {cell + id};
    made.push_back(std::move(row));
  }
  return made;
}

// Two tables over one model share the ids of its rows: each still resets for rows of other cards and only
// redraws for new cells of the same cards, whichever of them is told first.
TEST_F(WindowTest, TablesSharingTheRowsIdsResetForOtherCardsAndRedrawForNewCells) {
  model->rows().set_row_columns(RowColumns{.labels = {"Title"}});
  const auto shared = std::make_shared<SharedRowIds>();
  CardTable first{PaneCards(model), ColumnCommands(model), shared},
      second{PaneCards(model), ColumnCommands(model), shared};
  struct Case {
    std::vector<std::string> ids;
    std::string cell;
    bool reset;
  };
  const std::vector<Case> cases = {
      {{"a", "b"}, "1", true},                       // cards where there were none
      {{"a", "b"}, "2", false},                      // new cells of the same cards
      {{"b", "a"}, "2", true},                       // the same cards in another order
      {{"b", "c"}, "2", true},                       // other cards, as many
      {{"b", "c"}, "3", false}, {{"b"}, "3", true},  // fewer cards
  };
  for (const Case& step : cases) {
    QSignalSpy first_resets(&first, &QAbstractItemModel::modelReset);
    QSignalSpy second_resets(&second, &QAbstractItemModel::modelReset);
    QSignalSpy first_redraws(&first, &QAbstractItemModel::dataChanged);
    QSignalSpy second_redraws(&second, &QAbstractItemModel::dataChanged);
    model->rows().set_shown(rows(step.ids, step.cell));
    for (const CardTable* table : {&first, &second}) {
      ASSERT_EQ(table->rowCount(), static_cast<int>(step.ids.size())) << step.cell;
      for (int row = 0; row < table->rowCount(); ++row) {
        EXPECT_EQ(table->card_at(row), step.ids[row]);
        EXPECT_EQ(table->row_of(step.ids[row]), row);
        EXPECT_EQ(table->index(row, 0).data().toString().toStdString(), step.cell + step.ids[row]);
      }
    }
    EXPECT_EQ(first_resets.count(), step.reset ? 1 : 0) << step.cell;
    EXPECT_EQ(second_resets.count(), step.reset ? 1 : 0) << step.cell;
    EXPECT_EQ(first_redraws.count(), step.reset ? 0 : 1) << step.cell;
    EXPECT_EQ(second_redraws.count(), step.reset ? 0 : 1) << step.cell;
  }
  EXPECT_EQ(first.row_of("a"), std::nullopt);
}

// Keeps the direction of the sort arrow the header draws.
class ArrowStyle final : public QProxyStyle {
 public:
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element == PE_IndicatorHeaderArrow)
      if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option))
        drawn = header->sortIndicator;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
  mutable QStyleOptionHeader::SortIndicator drawn = QStyleOptionHeader::None;
};

TEST_F(WindowTest, TheSortArrowPointsUpFromAToZAndEndGoesToTheLastRow) {
  application();
  model->rows().set_row_columns(RowColumns{.labels = {"Title", "Author"}});
  model->rows().set_shown(rows({"a", "b", "c", "d"}, "t"));
  RowsTable table(pane_views(model));
  table.resize(600, 200);
  auto* style = new ArrowStyle;
  style->setParent(&table);
  table.horizontalHeader()->setStyle(style);
  for (const bool ascending : {true, false}) {
    model->showing().set_sort_order({SortComparator{table.cards()->columns()[0].id, ascending}});
    style->drawn = QStyleOptionHeader::None;
    table.horizontalHeader()->grab();
    EXPECT_EQ(style->drawn, ascending ? QStyleOptionHeader::SortUp : QStyleOptionHeader::SortDown);
  }

  table.setCurrentIndex(table.cards()->index(1, 1));
  QTest::keyClick(&table, Qt::Key_End);
  EXPECT_EQ(table.currentIndex(), table.cards()->index(3, 1));
  EXPECT_EQ(model->chosen().selected(), std::set<std::string>{"d"});
  QTest::keyClick(&table, Qt::Key_Home);
  EXPECT_EQ(table.currentIndex(), table.cards()->index(0, 1));
  EXPECT_EQ(model->chosen().selected(), std::set<std::string>{"a"});
}

// Choosing rows leaves the column titles drawn as they were, not in bold.
TEST_F(WindowTest, TheColumnTitlesLookTheSameWhenRowsAreChosen) {
  application();
  model->rows().set_row_columns(RowColumns{.labels = {"Title", "Author"}});
  model->rows().set_shown(rows({"a", "b", "c"}, "t"));
  RowsTable table(pane_views(model));
  table.resize(600, 200);
  table.show();
  const QImage unchosen = table.horizontalHeader()->grab().toImage();
  table.selectRow(1);
  ASSERT_EQ(model->chosen().selected(), std::set<std::string>{"b"});
  EXPECT_TRUE(table.horizontalHeader()->grab().toImage() == unchosen);
}

}  // namespace
}  // namespace quillex::app::testing
