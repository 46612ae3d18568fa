// The pane header's layout steps and controls, the sort menu, the thumbnail grid with its tiles and the open
// group's bubble, and the pile of covers, over real bases on virtual time with offscreen widgets.
#include "Quillex5/ui/table/thumbnail_grid.hpp"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include "Quillex5/model/browsing/card_drag.hpp"
#include "Quillex5/model/browsing/list_members.hpp"
#include "Quillex5/model/builder/builder.hpp"
#include "Quillex5/model/card/card_commands.hpp"
#include "Quillex5/model/card/card_source.hpp"
#include "Quillex5/model/images/cover_ribbon.hpp"
#include "Quillex5/model/images/patchwork.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/table/card_actions.hpp"
#include "Quillex5/model/table/column_commands.hpp"
#include "Quillex5/model/table/group_renaming.hpp"
#include "Quillex5/model/table/pane_header.hpp"
#include "Quillex5/model/table/pane_settings.hpp"
#include "Quillex5/model/table/sort_menu.hpp"
#include "Quillex5/model/table/thumbnail_tiles.hpp"
#include "Quillex5/tests/app_model_fixture.hpp"
#include "Quillex5/tests/menu_text.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/tests/pixels_near.hpp"
#include "Quillex5/ui/browsing/sidebar_view.hpp"
#include "Quillex5/ui/images/patchwork_view.hpp"
#include "Quillex5/ui/table/gallery_view.hpp"
#include "Quillex5/ui/table/group_bubble.hpp"
#include "Quillex5/ui/table/pane_area.hpp"
#include "Quillex5/ui/table/pane_header.hpp"
#include "Quillex5/ui/table/rows_table.hpp"
#include "Quillex5/ui/window/collection_window.hpp"
#include "Quillex5/ui/window/window_views.hpp"

namespace quillex::app::testing {
namespace {

using model::views::PaneView;
using pane_header::Header;
using pane_header::Step;

TEST(PaneHeaderSteps, TheWidthPicksAStepByWhatThePaneShows) {
  const Header upper_grid{0, PaneView::Grid, false, false};
  const Header grouped_grid{0, PaneView::Grid, false, true};
  const Header lower_grid{1, PaneView::Grid, false, false};
  const Header gallery{0, PaneView::Gallery, false, false};
  const Header table{0, PaneView::Table, false, false};
  const struct {
    Header header;
    double width;
    Step step;
  } cases[] = {
      {upper_grid, 600, Step::full},    {upper_grid, 536, Step::full},
      {upper_grid, 535, Step::no_by},   {grouped_grid, 600, Step::group_icon},
      {grouped_grid, 420, Step::tight}, {lower_grid, 400, Step::tight},
      {lower_grid, 293, Step::tight},   {lower_grid, 292, Step::least},
      {gallery, 300, Step::group_icon},
  };
  for (const auto& c : cases) EXPECT_EQ(pane_header::step_for(c.width, c.header), c.step) << c.width;

  // A table pane lays itself out full at any width, with no sort menu nor slider.
  EXPECT_EQ(pane_header::step_for(50, table), Step::least);
  EXPECT_EQ(table.layout_step(Step::least), Step::full);
  EXPECT_FALSE(table.has_sort_menu(Step::full));
  EXPECT_FALSE(table.has_size_slider());
  EXPECT_FALSE(gallery.has_size_slider());
  EXPECT_FALSE(lower_grid.has_sort_menu(Step::least));
  // The statistics keep a grid full and drop its sort menu and slider, unless grouped.
  const Header statistics{0, PaneView::Grid, true, false};
  EXPECT_EQ(statistics.layout_step(Step::tight), Step::full);
  EXPECT_FALSE(statistics.has_sort_menu(Step::full));
  EXPECT_FALSE(statistics.group_switch_enabled());
  EXPECT_EQ((Header{0, PaneView::Grid, true, true}).layout_step(Step::tight), Step::tight);
  EXPECT_EQ(pane_header::step_of(4), Step::least);
  EXPECT_FALSE(pane_header::step_of(5));
  EXPECT_FALSE(pane_header::step_of(-1));
}

TEST(Patchwork, TheSameSeedGivesTheSamePileWithinItsJitter) {
  EXPECT_EQ(patchwork::seed_number(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(patchwork::seed_number("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_TRUE(patchwork::places(0, "g").empty());
  EXPECT_EQ(patchwork::places(6, "g").size(), 4u);
  EXPECT_EQ(patchwork::places(3, "blue"), patchwork::places(3, "blue"));
  EXPECT_NE(patchwork::places(3, "blue"), patchwork::places(3, "red"));
  const patchwork::Place four[] = {
      {0.31, 0.31, 0.54, -9}, {0.69, 0.33, 0.54, 8}, {0.33, 0.69, 0.54, 6}, {0.67, 0.67, 0.54, -7}};
  const auto pile = patchwork::places(4, "some group");
  for (std::size_t at = 0; at < 4; ++at) {
    EXPECT_LE(std::abs(pile[at].x - four[at].x), 0.035 + 1e-12);
    EXPECT_LE(std::abs(pile[at].y - four[at].y), 0.035 + 1e-12);
    EXPECT_LE(std::abs(pile[at].size - four[at].size), 0.04 + 1e-12);
    EXPECT_LE(std::abs(pile[at].angle - four[at].angle), 4 + 1e-12);
  }
  EXPECT_EQ(patchwork::bitmap_side(10), 16);
  EXPECT_FALSE(patchwork::bitmap_side(std::nan("")));
  // A wide image lies flat in its box, a tall one stands.
  const auto wide = patchwork::drawn_size({0.5, 0.5, 0.84, 0}, 150, 400, 100);
  const auto tall = patchwork::drawn_size({0.5, 0.5, 0.84, 0}, 150, 100, 400);
  EXPECT_DOUBLE_EQ(wide.width, 120);
  EXPECT_DOUBLE_EQ(wide.height, 30);
  EXPECT_DOUBLE_EQ(tall.width, 30);
  EXPECT_DOUBLE_EQ(tall.height, 120);

  application();
  EXPECT_TRUE(patchwork_view::render({}, "g", 100).isNull());
  QImage red(40, 20, QImage::Format_RGB32);
  red.fill(Qt::red);
  const QImage bitmap = patchwork_view::render({red, red}, "g", 10);
  EXPECT_EQ(bitmap.size(), QSize(16, 16));
}

TEST(GroupBubbleSize, ColumnsFollowTheCardsAndTheWidth) {
  const struct {
    std::int64_t cards;
    double width;
    double scroller;
    thumbnail_tiles::Size size;
  } cases[] = {
      {1, 900, 0, {317, 244}},   {7, 900, 0, {805, 410}}, {20, 900, 15, {820, 602}},
      {15, 900, 15, {805, 602}}, {9, 437, 0, {317, 602}}, {9, 438, 0, {439, 602}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(thumbnail_tiles::bubble_size(c.cards, c.width, c.scroller), c.size) << c.cards;
  EXPECT_EQ(thumbnail_tiles::item_size(150), (thumbnail_tiles::Size{158, 254.5}));
}

TEST(CoverRibbon, CoversTurnAwayFromTheMiddleAndTheSpringRestsOnTheTarget) {
  const auto middle = cover_ribbon::place(5, 5, 100, 800, 400);
  EXPECT_EQ(middle, (cover_ribbon::Placement{400, 160, 0, 1.7, 0, 0}));
  const auto left = cover_ribbon::place(4, 5, 100, 800, 400);
  EXPECT_DOUBLE_EQ(left.x, 270);
  EXPECT_DOUBLE_EQ(left.scale, 1);
  EXPECT_DOUBLE_EQ(left.angle, 55);
  EXPECT_DOUBLE_EQ(left.shading, 1);
  EXPECT_DOUBLE_EQ(cover_ribbon::place(8, 5, 100, 800, 400).x, 400 + 100 * (1.3 + 0.6));
  EXPECT_EQ(cover_ribbon::cover_side(3000, 2000), 300);
  EXPECT_EQ(cover_ribbon::cover_side(60, 60), 40);

  cover_ribbon::Ribbon ribbon;
  std::vector<std::string> items;
  for (int k = 0; k < 200; ++k) items.push_back("c" + std::to_string(k));
  EXPECT_EQ(ribbon.update(items, "c1", 1, 500), cover_ribbon::Ribbon::Update::new_list);
  EXPECT_EQ(ribbon.target(), 199);
  EXPECT_EQ(ribbon.center(), 199);
  EXPECT_FALSE(ribbon.moving());
  ribbon.update(items, "c2", 1, std::nullopt);
  EXPECT_EQ(ribbon.target(), 0);
  // A long move animates the last twelve items only, and stops exactly on its target.
  ribbon.move(100);
  EXPECT_EQ(ribbon.center(), 88);
  int frames = 0;
  while (!ribbon.step(1.0 / 60) && frames < 1000) ++frames;
  EXPECT_LT(frames, 300);
  EXPECT_EQ(ribbon.center(), 100);
  EXPECT_FALSE(ribbon.moving());
  ribbon.move(1000);
  EXPECT_EQ(ribbon.target(), 100);
  // A long frame advances by a thirtieth of a second only.
  ribbon.move(101);
  ribbon.step(1);
  EXPECT_NEAR(ribbon.speed(), 72.25 / 30, 1e-9);
  // A shrunk list keeps the ribbon within it; an empty one shows nothing.
  ribbon.update({"a", "b"}, "c2", 2, std::nullopt);
  EXPECT_EQ(ribbon.target(), 1);
  ribbon.update({}, "c3", 3, std::nullopt);
  EXPECT_FALSE(ribbon.visible(800, 100));
  ribbon.update(items, "c4", 1, 10);
  EXPECT_FALSE(ribbon.visible(0, 100));
  // The middle cover under its half-width, else the nearest cover on the point's side.
  EXPECT_EQ(ribbon.index_at(400 + 84, 100, 800), 10);
  EXPECT_EQ(ribbon.index_at(400 + 140, 100, 800), 11);
  EXPECT_EQ(ribbon.index_at(0, 100, 800), ribbon.visible(800, 100)->first);
}

TEST(GroupCardEntrance, CardsComeInOneAfterAnotherAndRestInPlace) {
  using thumbnail_tiles::card_entrance;
  using thumbnail_tiles::Entrance;
  EXPECT_EQ(card_entrance(0, 0), (Entrance{0, 18, 0.9}));
  // Each card starts 18 ms after the one before; from the thirteenth on, all start together.
  EXPECT_EQ(card_entrance(1, 18), (Entrance{0, 18, 0.9}));
  EXPECT_GT(card_entrance(1, 60).opacity, 0);
  EXPECT_EQ(card_entrance(12, 216), (Entrance{0, 18, 0.9}));
  EXPECT_EQ(card_entrance(40, 300), card_entrance(12, 300));
  EXPECT_LT(card_entrance(40, 300).rise, 18);
  // The spring bounces a little past its place, never fading beyond opaque.
  bool passed = false;
  for (double t = 0; t < thumbnail_tiles::entrance_length(); t += 5) {
    const Entrance e = card_entrance(0, t);
    EXPECT_LE(e.opacity, 1);
    passed = passed || e.rise < 0;
  }
  EXPECT_TRUE(passed);
  for (const std::size_t index : {0u, 5u, 12u, 100u})
    EXPECT_EQ(card_entrance(index, thumbnail_tiles::entrance_length()), Entrance{});
}

class ThumbnailGridTest : public WindowTest {
 protected:
  void SetUp() override {
    application();
    Shelf shelf;
    shelf.family("B", "Books", 1)
        .field("T", "B", "Title", "text", 1)
        .field("S", "B", "Series", "text", 2)
        .field("R", "B", "Rating", "stars", 3);
    shelf.card("c1", "B", "2024-01-01T10:00:00.000Z", {{"T", "Dune"}, {"S", "Blue"}, {"R", 3}})
        .card("c2", "B", "2024-01-02T10:00:00.000Z", {{"T", "Emma"}, {"S", "Blue"}})
        .card("c3", "B", "2024-01-03T10:00:00.000Z", {{"T", "Ubik"}, {"S", "Red"}, {"R", 9}})
        .card("c4", "B", "2024-01-04T10:00:00.000Z", {{"T", "Zola"}});
    open(this->shelf("grid", shelf));
    model->set_sidebar_selection(SidebarItem{SidebarKind::Family, "B"});
    scheduler->run_until_idle();
  }
  std::int64_t column(const std::string& label) const {
    for (const Column& c : model->rows().table_columns())
      if (c.label == label) return c.index;
    return -1;
  }
  void group_by(const std::string& label) {
    pane_settings::set_pane_view(*model, PaneView::Grid, 0);
    pane_settings::set_pane_group_field(*model, label, 0);
    pane_settings::set_pane_grouped(*model, true, 0);
    scheduler->run_until_idle();
  }
  // The pane shown at that size on the card, switched to the gallery by its header's button.
  GalleryView* show_gallery(PaneBody& pane, QSize size, const std::string& card) {
    pane.resize(size);
    pane.show();
    model->set_selected_cards({card});
    pane.header()->view_button(PaneView::Gallery)->click();
    scheduler->run_until_idle();
    return pane.gallery();
  }
};

TEST_F(ThumbnailGridTest, TheSortMenuSortsInTheCurrentDirection) {
  using Kind = sort_menu::Entry::Kind;
  auto entries = sort_menu::entries(*model);
  ASSERT_GE(entries.size(), 6u);
  EXPECT_TRUE(std::ranges::none_of(entries, &sort_menu::Entry::checked));
  const auto ascending = std::ranges::find(entries, Kind::ascending, &sort_menu::Entry::kind);
  EXPECT_FALSE(ascending->enabled);
  EXPECT_TRUE(std::ranges::any_of(entries, [](const auto& e) { return e.kind == Kind::creation; }));

  // Unsorted, a column sorts ascending; descending then stays for the next column.
  const auto title = std::ranges::find(entries, std::string("Title"), &sort_menu::Entry::title);
  sort_menu::choose(*model, *title);
  scheduler->run_until_idle();
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"c1", "c2", "c3", "c4"}));
  entries = sort_menu::entries(*model);
  sort_menu::choose(*model, *std::ranges::find(entries, Kind::descending, &sort_menu::Entry::kind));
  scheduler->run_until_idle();
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"c4", "c3", "c2", "c1"}));
  entries = sort_menu::entries(*model);
  sort_menu::choose(*model, *std::ranges::find(entries, std::string("Series"), &sort_menu::Entry::title));
  scheduler->run_until_idle();
  EXPECT_EQ(model->rows().columns().sorted_column(), column("Series"));
  EXPECT_EQ(model->rows().columns().sort_ascending(), false);

  // Sorting by creation shows the creation column, listed then as a column.
  entries = sort_menu::entries(*model);
  sort_menu::choose(*model, *std::ranges::find(entries, Kind::creation, &sort_menu::Entry::kind));
  scheduler->run_until_idle();
  entries = sort_menu::entries(*model);
  EXPECT_TRUE(std::ranges::none_of(entries, [](const auto& e) { return e.kind == Kind::creation; }));
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"c4", "c3", "c2", "c1"}));
}

TEST_F(ThumbnailGridTest, ATileShowsTheTitleAndTheSortedCellWithStarsDrawn) {
  const auto& rows = model->rows().shown();
  EXPECT_EQ(thumbnail_tiles::tile_texts(*model, rows[0].cells),
            (thumbnail_tiles::TileTexts{"Dune", std::nullopt}));
  ColumnCommands(model).sort(column("Rating"), true);
  scheduler->run_until_idle();
  std::map<std::string, std::optional<std::string>> details;
  for (const auto& row : model->rows().shown())
    details[row.id] = thumbnail_tiles::tile_texts(*model, row.cells).detail;
  EXPECT_EQ(details["c1"], "★★★☆☆");
  EXPECT_EQ(details["c3"], "★★★★★");
  ColumnCommands(model).sort(column("Title"), true);
  scheduler->run_until_idle();
  EXPECT_FALSE(thumbnail_tiles::tile_texts(*model, model->rows().shown()[0].cells).detail);
}

TEST_F(ThumbnailGridTest, SwitchingAPaneBetweenTableAndGridKeepsTheChosenCards) {
  PaneBody pane(pane_views(model), 0);
  pane.resize(700, 500);
  pane.show();
  model->set_selected_cards({"c2"});
  pane.header()->view_button(PaneView::Grid)->click();
  scheduler->run_until_idle();
  ASSERT_TRUE(pane.grid());
  EXPECT_EQ(pane.cards(), pane.grid());
  EXPECT_EQ(model->rows().panes()[0].view, PaneView::Grid);
  EXPECT_EQ(pane.grid()->selectionModel()->selectedIndexes().size(), 1);
  EXPECT_EQ(pane.grid()->selectionModel()->selectedIndexes()[0].row(), 1);
  EXPECT_TRUE(pane.header()->sort_button()->isVisible());
  EXPECT_TRUE(pane.header()->size_slider()->isVisible());

  // Choosing in the grid chooses the cards and reveals the first.
  pane.grid()->selectionModel()->select(pane.grid()->items()->index(2), QItemSelectionModel::ClearAndSelect);
  EXPECT_EQ(model->chosen().selected(), (std::set<std::string>{"c3"}));
  EXPECT_EQ(model->chosen().reveal_request()->card, "c3");

  // A card dragged out of the grid carries the payload a list's row takes.
  std::unique_ptr<QMimeData> dragged(pane.grid()->items()->mimeData({pane.grid()->items()->index(1)}));
  EXPECT_EQ(card_drag::card_ids({dragged->text().toStdString()}), (std::vector<std::string>{"c2"}));

  pane.header()->view_button(PaneView::Table)->click();
  scheduler->run_until_idle();
  EXPECT_EQ(pane.cards(), pane.table());
  EXPECT_EQ(model->chosen().selected(), (std::set<std::string>{"c3"}));
  EXPECT_FALSE(pane.header()->sort_button()->isVisible());
  EXPECT_FALSE(pane.header()->group_switch()->isEnabled());

  // The slider resizes the tiles live and saves once, when let go.
  pane.header()->view_button(PaneView::Grid)->click();
  scheduler->run_until_idle();
  QSlider* slider = pane.header()->size_slider();
  slider->setSliderDown(true);
  slider->setValue(200);
  EXPECT_EQ(pane_settings::pane_size(*model, 0), 200);
  EXPECT_NE(model->rows().view_settings().panes.empty() ? std::nullopt
                                                        : model->rows().view_settings().panes[0].size,
            std::optional<double>(200));
  slider->setSliderDown(false);
  EXPECT_EQ(model->rows().view_settings().panes.at(0).size, 200);
  EXPECT_EQ(pane.grid()->gridSize().width(), 208 + 14);
}

TEST_F(ThumbnailGridTest, TheGridKeepsTheChosenCardsInViewButNotAChoiceMadeInIt) {
  ThumbnailGrid grid(pane_views(model), 0);
  grid.resize(220, 320);
  grid.show();
  const auto in_view = [&](std::int64_t item) {
    return grid.viewport()->rect().contains(
        grid.visualRect(grid.items()->index(static_cast<int>(item))).center());
  };
  ASSERT_FALSE(in_view(3));
  model->set_selected_cards({"c4"});
  scheduler->run_until_idle();
  EXPECT_TRUE(in_view(3));

  const int scrolled = grid.verticalScrollBar()->value();
  grid.selectionModel()->select(grid.items()->index(2), QItemSelectionModel::ClearAndSelect);
  EXPECT_EQ(model->chosen().selected(), (std::set<std::string>{"c3"}));
  EXPECT_EQ(grid.verticalScrollBar()->value(), scrolled);

  // Grouped, a chosen card whose group is not wholly chosen brings that group into view.
  group_by("Series");
  grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
  ASSERT_FALSE(in_view(0));
  model->set_selected_cards({"c2"});
  scheduler->run_until_idle();
  EXPECT_EQ(thumbnail_tiles::group_state(*model, grid.items()->items().groups->at(0), 0),
            thumbnail_tiles::TileState::holding);
  EXPECT_TRUE(in_view(0));
}

TEST_F(ThumbnailGridTest, ACardDraggedFromTheGridJoinsAList) {
  CardList list = model->collection().new_list(model::lists::ListKind::Simple);
  list.name = "To read";
  model->lists().save_list(list, std::nullopt, false);
  scheduler->run_until_idle();
  ThumbnailGrid grid(pane_views(model), 0);
  grid.resize(600, 800);
  grid.show();
  std::unique_ptr<QMimeData> dragged(grid.items()->mimeData({grid.items()->index(1)}));
  SidebarTree tree(sidebar_parts_of(model));
  const QModelIndex row = tree.index_of({SidebarKind::List, list.id});
  ASSERT_TRUE(tree.canDropMimeData(dragged.get(), Qt::CopyAction, -1, -1, row));
  EXPECT_TRUE(tree.dropMimeData(dragged.get(), Qt::CopyAction, -1, -1, row));
  scheduler->run_until_idle();
  model->set_sidebar_selection(SidebarItem{SidebarKind::List, list.id});
  scheduler->run_until_idle();
  EXPECT_EQ(shown_ids(), std::vector<std::string>{"c2"});
}

TEST_F(ThumbnailGridTest, AGroupedGridShowsGroupTilesAndTheOpenGroupsBubble) {
  PaneBody pane(pane_views(model), 0);
  pane.resize(900, 700);
  pane.show();
  pane.header()->view_button(PaneView::Grid)->click();
  pane.header()->group_switch()->click();
  scheduler->run_until_idle();
  QComboBox* fields = pane.header()->group_menu();
  ASSERT_TRUE(fields->isVisible());
  fields->activated(fields->findText("Series"));
  scheduler->run_until_idle();
  ThumbnailGrid* grid = pane.grid();
  ASSERT_TRUE(grid->items()->items().groups);
  EXPECT_EQ(grid->items()->rowCount(), 3);  // Blue, Red, no value
  const auto& groups = *grid->items()->items().groups;
  EXPECT_EQ(groups[0].cards, (std::vector<std::string>{"c1", "c2"}));

  // A group is selected when all its cards are chosen, holding when some are.
  model->set_selected_cards({"c1"});
  scheduler->run_until_idle();
  EXPECT_EQ(thumbnail_tiles::group_state(*model, groups[0], 0), thumbnail_tiles::TileState::holding);
  EXPECT_TRUE(grid->selectionModel()->selectedIndexes().isEmpty());
  grid->selectionModel()->select(grid->items()->index(0), QItemSelectionModel::ClearAndSelect);
  EXPECT_EQ(model->chosen().selected(), (std::set<std::string>{"c1", "c2"}));

  // Dragging a group carries all its cards.
  std::unique_ptr<QMimeData> dragged(grid->items()->mimeData({grid->items()->index(0)}));
  EXPECT_EQ(dragged->text().toStdString(), "quillex5-cards:c1\nc2");

  // A double click opens the group in its bubble; choosing another group closes it; Escape too.
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {},
                     grid->visualRect(grid->items()->index(0)).center());
  EXPECT_EQ(model->groups().open_group(), groups[0].id);
  ASSERT_TRUE(grid->bubble());
  EXPECT_TRUE(grid->bubble()->isVisible());
  EXPECT_EQ(grid->bubble()->cards()->cards(), (std::vector<std::string>{"c1", "c2"}));
  EXPECT_EQ(grid->bubble()->cards()->titles().at("c2"), "Emma");
  GroupCardsView* cards = grid->bubble()->cards();
  // Its cards come in, then stand still.
  EXPECT_EQ(cards->entrance(0).opacity < 1, !MotionFrames::calm());
  scheduler->advance(Milliseconds(static_cast<std::int64_t>(thumbnail_tiles::entrance_length()) + 20));
  EXPECT_EQ(cards->entrance(1), thumbnail_tiles::Entrance{});
  cards->doItemsLayout();
  QTest::mouseClick(cards->viewport(), Qt::LeftButton, {},
                    cards->visualRect(cards->model()->index(1, 0)).center());
  EXPECT_EQ(model->chosen().selected(), (std::set<std::string>{"c2"}));
  // Up and down step a line of cards, held within the group.
  QTest::keyClick(cards, Qt::Key_Up);
  EXPECT_EQ(model->chosen().selected(), (std::set<std::string>{"c1"}));
  QTest::keyClick(cards, Qt::Key_Down);
  EXPECT_EQ(model->chosen().selected(), (std::set<std::string>{"c2"}));
  grid->bubble()->close_button()->click();
  EXPECT_FALSE(model->groups().open_group());
  EXPECT_FALSE(grid->bubble());

  // A click on the group's own tile leaves the bubble to the grid; a click elsewhere in the window closes it.
  thumbnail_tiles::perform(*model, thumbnail_tiles::GroupAction::open, groups[0]);
  scheduler->run_until_idle();
  ASSERT_TRUE(grid->bubble());
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->items()->index(0)).center());
  EXPECT_EQ(model->groups().open_group(), groups[0].id);
  QTest::mouseClick(pane.header(), Qt::LeftButton, {}, QPoint(pane.header()->width() / 2, 4));
  EXPECT_FALSE(model->groups().open_group());

  thumbnail_tiles::perform(*model, thumbnail_tiles::GroupAction::toggle, groups[0]);
  ASSERT_TRUE(grid->bubble());
  grid->selectionModel()->select(grid->items()->index(1), QItemSelectionModel::ClearAndSelect);
  EXPECT_FALSE(model->groups().open_group());
  thumbnail_tiles::perform(*model, thumbnail_tiles::GroupAction::open, groups[0]);
  QTest::keyClick(grid, Qt::Key_Escape);
  EXPECT_FALSE(model->groups().open_group());

  // The menu of a group, in sections: opening it; renaming it and making a list of it, off for the cards
  // without value; then the sort and split items.
  QMenu* menu = grid->menu_at(grid->visualRect(grid->items()->index(2)).center());
  std::vector<std::pair<std::string, bool>> entries;
  for (const QAction* action : menu->actions())
    entries.emplace_back(action->isSeparator() ? "-" : action->text().toStdString(), action->isEnabled());
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, bool>>{{phrases::text("group.open"), true},
                                                                {"-", true},
                                                                {phrases::text("group.rename"), false},
                                                                {phrases::text("group.makeList"), false},
                                                                {"-", true},
                                                                {phrases::text("sort.by"), true},
                                                                {phrases::text("split.divide"), true}}));
}

// The caption under the middle cover keeps to its width on one line: a title or details too long for a
// narrow pane end in an ellipsis, and read whole again once the pane is wide.
TEST_F(WindowTest, TheGalleryCaptionIsElidedAtItsEndInANarrowPane) {
  application();
  const std::string title = "The Left Hand of Darkness and Other Stories of the Hainish Cycle";
  const std::string series = "Collected Works of Ursula Kroeber Le Guin, Volume Three";
  Shelf shelf;
  shelf.family("B", "Books", 1).field("T", "B", "Title", "text", 1).field("S", "B", "Series", "text", 2);
  shelf.card("c1", "B", "2024-01-01T10:00:00.000Z", {{"T", title}, {"S", series}});
  open(this->shelf("caption", shelf));
  model->set_sidebar_selection(SidebarItem{SidebarKind::Family, "B"});
  scheduler->run_until_idle();
  PaneBody pane(pane_views(model), 0);
  pane.resize(360, 500);
  pane.show();
  model->set_selected_cards({"c1"});
  pane.header()->view_button(PaneView::Gallery)->click();
  scheduler->run_until_idle();
  GalleryView* gallery = pane.gallery();
  ASSERT_TRUE(gallery);
  for (QLabel* label : {gallery->caption_title(), gallery->caption_details()}) {
    const QString shown = label->text();
    const QString whole = QString::fromStdString(label == gallery->caption_title() ? title : series);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(whole.startsWith(shown.chopped(1))) << shown.toStdString();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->maximumWidth());
  }
  pane.resize(1600, 500);
  QApplication::processEvents();
  EXPECT_EQ(gallery->caption_title()->text().toStdString(), title);
  EXPECT_EQ(gallery->caption_details()->text().toStdString(), series);
}

// The caption's glow is drawn from a picture kept from frame to frame: new words, or a new palette, show at
// once rather than the caption as it was.
TEST_F(ThumbnailGridTest, TheGalleryCaptionsGlowFollowsItsWordsAndThePalette) {
  PaneBody pane(pane_views(model), 0);
  GalleryView* gallery = show_gallery(pane, QSize(900, 600), "c3");
  ASSERT_TRUE(gallery);
  QLabel* title = gallery->caption_title();
  ASSERT_EQ(title->text().toStdString(), "Ubik");
  // The caption drawn over black, the view's background left out: dark letters in a halo of that colour.
  const auto drawn = [gallery, title] {
    const QRect around = title->geometry().adjusted(-8, -8, 8, 8);
    QImage canvas(around.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    gallery->render(&canvas, QPoint(), QRegion(around), QWidget::DrawChildren);
    return canvas;
  };
  const auto halo = [](const QImage& image, const auto& tinted) {
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (const QColor pixel = image.pixelColor(x, y);
            std::max({pixel.red(), pixel.green(), pixel.blue()}) > 60)
          if (!tinted(pixel)) return false;
    return true;
  };
  const QImage first = drawn();
  EXPECT_TRUE(halo(first, [](const QColor& pixel) { return std::abs(pixel.red() - pixel.blue()) < 12; }));
  EXPECT_NE(first.pixelColor(first.width() / 2, first.height() / 2), QColor(Qt::black));

  // The same letters in another order take the same room, so only the words tell the two captions apart.
  title->setText(QStringLiteral("kibU"));
  const QImage turned = drawn();
  EXPECT_NE(turned, first);
  title->setText(QStringLiteral("Ubik"));
  EXPECT_EQ(drawn(), first);

  QPalette red = gallery->palette();
  red.setColor(QPalette::Base, QColor(255, 0, 0));
  gallery->setPalette(red);
  const QImage glowing = drawn();
  EXPECT_NE(glowing, first);
  EXPECT_TRUE(halo(glowing, [](const QColor& pixel) { return pixel.green() < 20 && pixel.blue() < 20; }));
}

TEST_F(ThumbnailGridTest, TheGalleryFollowsTheChoiceAndChoosesByKeys) {
  PaneBody pane(pane_views(model), 0);
  GalleryView* gallery = show_gallery(pane, QSize(900, 600), "c3");
  ASSERT_TRUE(gallery);
  EXPECT_EQ(pane.cards(), gallery);
  EXPECT_EQ(gallery->ribbon().target(), 2);
  EXPECT_EQ(gallery->caption_title()->text().toStdString(), "Ubik");
  EXPECT_FALSE(pane.header()->size_slider()->isVisible());

  QTest::keyClick(gallery, Qt::Key_Left);
  EXPECT_EQ(model->chosen().selected(), (std::set<std::string>{"c2"}));
  EXPECT_EQ(gallery->caption_title()->text().toStdString(), "Emma");
  scheduler->advance(Milliseconds(3000));
  EXPECT_FALSE(gallery->ribbon().moving());
  EXPECT_EQ(gallery->ribbon().center(), 1);
  // The choice made elsewhere moves the gallery to it.
  model->set_selected_cards({"c1"});
  scheduler->advance(Milliseconds(3000));
  EXPECT_EQ(gallery->ribbon().center(), 0);

  // A touchpad moves an item every 28 points, carrying what is left over; a wheel an item a notch, never
  // past the end.
  const auto scroll = [&](QPoint pixels, QPoint angle) {
    QWheelEvent wheel(QPointF(450, 300), gallery->mapToGlobal(QPointF(450, 300)), pixels, angle, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(gallery, &wheel);
  };
  scroll({0, -27}, {0, -27});
  EXPECT_EQ(gallery->ribbon().target(), 0);
  scroll({0, -29}, {0, -29});
  EXPECT_EQ(gallery->ribbon().target(), 2);
  EXPECT_EQ(model->chosen().selected(), (std::set<std::string>{"c3"}));
  scroll({}, {0, -120});
  scroll({}, {0, -120});
  EXPECT_EQ(gallery->ribbon().target(), 3);
  // A double click on a side cover chooses it; only the middle one opens.
  scheduler->advance(Milliseconds(3000));
  const auto cover_x = [&](int index) {
    return static_cast<int>(
        cover_ribbon::place(index, gallery->ribbon().center(), gallery->side(), gallery->width(), 0).x);
  };
  QTest::mouseDClick(gallery, Qt::LeftButton, {}, QPoint(cover_x(2), gallery->height() / 2));
  EXPECT_EQ(gallery->ribbon().target(), 2);
  EXPECT_FALSE(model->part<CardCommands>().floating_card() &&
               model->part<CardCommands>().floating_card()->shown_card());
  // Return opens the middle card, the lead of the chosen ones, in the floating panel.
  model->set_selected_cards({"c1", "c4"});
  model->chosen().set_lead("c4");
  scheduler->advance(Milliseconds(3000));
  ASSERT_EQ(gallery->ribbon().target(), 3);
  QTest::keyClick(gallery, Qt::Key_Return);
  scheduler->run_until_idle();
  ASSERT_TRUE(model->part<CardCommands>().floating_card());
  EXPECT_EQ(model->part<CardCommands>().floating_card()->shown_card(), "c4");
  model->set_selected_cards({"c1"});
  scheduler->advance(Milliseconds(3000));

  // Grouped, the gallery shows the groups and opens the middle one in its bubble.
  pane.header()->group_switch()->click();
  pane_settings::set_pane_group_field(*model, "Series", 0);
  scheduler->run_until_idle();
  ASSERT_TRUE(gallery->items().groups);
  EXPECT_EQ(gallery->ribbon().items().size(), 3u);
  // The groups cross-fade over the cards shown before.
  EXPECT_EQ(gallery->fading() > 0, !MotionFrames::calm());
  scheduler->advance(Milliseconds(300));
  EXPECT_EQ(gallery->fading(), 0);
  EXPECT_EQ(gallery->caption_details()->text().toStdString(), "Cards: 2");
  QTest::keyClick(gallery, Qt::Key_Space);
  scheduler->run_until_idle();
  ASSERT_TRUE(model->groups().open_group());
  ASSERT_TRUE(gallery->bubble());
  QTest::keyClick(gallery, Qt::Key_Escape);
  EXPECT_FALSE(model->groups().open_group());
  EXPECT_FALSE(gallery->bubble());

  // Choosing another group closes the open one; choosing the open one again keeps it.
  QTest::keyClick(gallery, Qt::Key_Space);
  const auto open = model->groups().open_group();
  ASSERT_TRUE(open);
  QTest::keyClick(gallery, Qt::Key_Home);
  EXPECT_EQ(model->groups().open_group(), open);
  QTest::keyClick(gallery, Qt::Key_End);
  EXPECT_FALSE(model->groups().open_group());
  EXPECT_EQ(model->chosen().selected(), (std::set<std::string>{"c4"}));

  // A cover's menu chooses it first; off the covers there is none.
  EXPECT_FALSE(gallery->menu_at(QPoint(2, 2)));
  QMenu* menu = gallery->menu_at(QPoint(cover_x(1), gallery->height() / 2));
  ASSERT_TRUE(menu);
  EXPECT_EQ(gallery->ribbon().target(), 1);
  EXPECT_EQ(menu->actions().front()->text().toStdString(), phrases::text("group.open"));
  QTest::keyClick(gallery, Qt::Key_End);

  // Return asks for a group's new name, never for the cards without a value.
  QTest::keyClick(gallery, Qt::Key_Return);
  EXPECT_FALSE(model->part<GroupRenaming>().renaming());
  QTest::keyClick(gallery, Qt::Key_Home);
  QTest::keyClick(gallery, Qt::Key_Return);
  ASSERT_TRUE(model->part<GroupRenaming>().renaming());
  EXPECT_EQ(model->part<GroupRenaming>().renaming()->name, "Blue");
}

// The entries' titles as they are seen, without their access keys.
std::vector<std::vector<std::string>> titles(const std::vector<card_actions::Section>& sections) {
  std::vector<std::vector<std::string>> shown;
  for (const auto& section : sections) {
    shown.emplace_back();
    for (const auto& entry : section) shown.back().push_back(phrases::without_access_key(entry.title));
  }
  return shown;
}

// A screen reader hears the gallery as a list of its cards by their titles, the middle one selected and
// placed where its cover is, and the default action of an item chooses it.
// The cover in front is ringed in the accent while the gallery has the focus, and only then.
TEST_F(ThumbnailGridTest, TheGallerysFrontCoverIsRingedWhileTheGalleryHasTheFocus) {
  PaneBody pane(pane_views(model), 0);
  GalleryView* gallery = show_gallery(pane, QSize(900, 600), "c3");
  ASSERT_TRUE(gallery);
  const QColor accent = gallery->palette().color(QPalette::Highlight);
  const int without = testing::pixels_near(*gallery, accent);
  QApplication::setActiveWindow(&pane);
  gallery->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return gallery->hasFocus(); }, 5000));
  const int with = testing::pixels_near(*gallery, accent);
  // The ring goes round the cover: some hundreds of pixels, where nothing was in the accent.
  EXPECT_GT(with - without, 400) << with << " " << without;
  gallery->clearFocus();
  EXPECT_EQ(testing::pixels_near(*gallery, accent), without);
}

TEST_F(ThumbnailGridTest, TheGalleryIsHeardAsAListOfItsCardsTheMiddleOneSelected) {
  PaneBody pane(pane_views(model), 0);
  GalleryView* gallery = show_gallery(pane, QSize(900, 600), "c3");
  ASSERT_TRUE(gallery);
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(gallery);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->role(), QAccessible::List);
  ASSERT_EQ(list->childCount(), static_cast<int>(model->rows().shown().size()));
  const auto selected = [&] {
    std::vector<std::string> names;
    for (int i = 0; i < list->childCount(); ++i)
      if (list->child(i)->state().selected)
        names.push_back(list->child(i)->text(QAccessible::Name).toStdString());
    return names;
  };
  for (int i = 0; i < list->childCount(); ++i) {
    QAccessibleInterface* item = list->child(i);
    EXPECT_EQ(item->role(), QAccessible::ListItem);
    EXPECT_EQ(item->text(QAccessible::Name).toStdString(), gallery->item_title(static_cast<std::size_t>(i)));
    EXPECT_FALSE(item->text(QAccessible::Name).isEmpty());
    EXPECT_EQ(list->indexOfChild(item), i);
    EXPECT_EQ(item->parent(), list);
  }
  EXPECT_EQ(selected(), std::vector<std::string>{"Ubik"});
  EXPECT_TRUE(QRect(gallery->mapToGlobal(QPoint()), gallery->size()).contains(list->child(2)->rect()));

  QApplication::setActiveWindow(&pane);
  gallery->setFocus();
  QTest::keyClick(gallery, Qt::Key_Left);
  EXPECT_EQ(selected(), std::vector<std::string>{"Emma"});
  ASSERT_TRUE(gallery->hasFocus());
  EXPECT_EQ(list->focusChild(), list->child(1));
  list->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(model->chosen().selected(), (std::set<std::string>{"c1"}));
  EXPECT_EQ(selected().size(), 1u);
}

TEST_F(ThumbnailGridTest, TheCardMenuOffersItsSectionsInOrderForWhereTheCardsAre) {
  using Titles = std::vector<std::vector<std::string>>;
  EXPECT_TRUE(card_actions::actions(*model, {}).empty());
  // Without simple lists nor loan fields, their sections vanish.
  const auto one = card_actions::actions(*model, {"c1"});
  EXPECT_EQ(titles(one), (Titles{{"Open in a panel", "Customise “Books” cards…"}, {"Move to trash…"}}));
  // The trash entry only asks.
  EXPECT_TRUE(one[1][0].destructive);
  one[1][0].handler();
  scheduler->run_until_idle();
  EXPECT_EQ(model->part<CardQuestions>().trashing(), std::set<std::string>{"c1"});
  EXPECT_EQ(model->rows().shown().size(), 4u);

  CardList list = model->collection().new_list(model::lists::ListKind::Simple);
  list.name = "To read & keep";
  model->lists().save_list(list, std::nullopt, false);
  scheduler->run_until_idle();
  model->set_sidebar_selection(SidebarItem{SidebarKind::List, list.id});
  scheduler->run_until_idle();
  model->set_selected_cards({"c1", "c2"});
  auto sections = card_actions::actions(*model, {"c1", "c2"});
  EXPECT_EQ(titles(sections), (Titles{{"Edit the cards (2)…"},
                                      {"Add to list", "Remove from “To read & keep”"},
                                      {"Move to trash (2)…"}}));
  // The list's own ampersand is doubled: it shows as itself and makes no access key.
  ASSERT_EQ(sections[1][0].children.size(), 1u);
  EXPECT_EQ(sections[1][0].children[0].title, "To read && keep");
  EXPECT_EQ(sections[1][1].title, "R&emove from “To read && keep”");
  EXPECT_TRUE(sections[0][0].enabled);

  model->set_sidebar_selection(SidebarItem{SidebarKind::Trash, ""});
  scheduler->run_until_idle();
  EXPECT_EQ(titles(card_actions::actions(*model, {"c4"})).back(), std::vector<std::string>{"Put back"});
  EXPECT_EQ(titles(card_actions::actions(*model, {"c4"})).front().front(), "Open in a panel");
}

TEST_F(ThumbnailGridTest, EditingSeveralAndCustomisingWaitForTheBuilderToClose) {
  model->set_selected_cards({"c1", "c2"});
  model->part<Builder>().start_building(std::nullopt);
  scheduler->run_until_idle();
  ASSERT_TRUE(model->part<Builder>().building());
  EXPECT_FALSE(card_actions::actions(*model, {"c1", "c2"})[0][0].enabled);
  const auto one = card_actions::actions(*model, {"c1"});
  EXPECT_TRUE(one[0][0].enabled);
  EXPECT_FALSE(one[0][1].enabled);
}

TEST_F(ThumbnailGridTest, AClickedTilesMenuActsOnItsCardWhereverTheFrameIs) {
  ThumbnailGrid grid(pane_views(model), 0);
  grid.setLineWidth(8);
  grid.setFrameStyle(QFrame::Box | QFrame::Plain);
  grid.resize(600, 800);
  grid.show();
  grid.doItemsLayout();
  ASSERT_GE(grid.frameWidth(), 8);
  // Just inside the second tile, where the frame's width off would fall beside it.
  const QPoint inside = grid.visualRect(grid.items()->index(1)).topLeft() + QPoint(2, 2);
  QContextMenuEvent click(QContextMenuEvent::Mouse, inside, grid.viewport()->mapToGlobal(inside));
  QApplication::sendEvent(grid.viewport(), &click);
  QMenu* menu = grid.findChild<QMenu*>();
  ASSERT_TRUE(menu);
  menu->close();
  const std::string second = model->rows().shown()[1].id;
  EXPECT_EQ(model->chosen().selected(), std::set<std::string>{second});
  ASSERT_FALSE(menu->actions().empty());
  EXPECT_EQ(seen_text(*menu->actions().front()), "Open in a panel");
  QAction* trash = nullptr;
  for (QAction* action : menu->actions())
    if (seen_text(*action) == "Move to trash…") trash = action;
  ASSERT_TRUE(trash);
  trash->trigger();
  EXPECT_EQ(model->part<CardQuestions>().trashing(), std::set<std::string>{second});
}

TEST_F(ThumbnailGridTest, TheEmptyAreasMenuSortsAndSplits) {
  ThumbnailGrid grid(pane_views(model), 0);
  grid.resize(600, 800);
  grid.show();
  QMenu* menu = grid.menu_at(QPoint(590, 790));
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text().toStdString(), phrases::text("sort.by"));
  // Its sort submenu sorts the pane, ticking the column sorted the next time it opens.
  const auto sort_entry = [&](const QString& title) -> QAction* {
    for (QAction* action : grid.menu_at(QPoint(590, 790))->actions()[0]->menu()->actions())
      if (action->text() == title) return action;
    return nullptr;
  };
  ASSERT_TRUE(sort_entry("Series"));
  sort_entry("Series")->trigger();
  scheduler->run_until_idle();
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"c4", "c1", "c2", "c3"}));
  EXPECT_TRUE(sort_entry("Series")->isChecked());
  menu = grid.menu_at(QPoint(590, 790));
  menu->actions()[1]->trigger();
  scheduler->run_until_idle();
  EXPECT_EQ(model->rows().panes().size(), 2u);
  EXPECT_EQ(grid.menu_at(QPoint(590, 790))->actions()[1]->text().toStdString(), phrases::text("split.close"));
}

}  // namespace
}  // namespace quillex::app::testing
