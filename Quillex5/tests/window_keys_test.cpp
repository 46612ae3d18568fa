// The keys a keyboard user of a collection window tries first, pressed as real key events offscreen: Tab
// through the window, the menus' access keys, F1, Shift+F10, Ctrl+Q from any window and the Edit menu's text
// commands.
#include "Quillex5/ui/window/window_keys.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <functional>
#include <set>
#include <span>
#include <string_view>
#include <utility>

#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/table/pane_settings.hpp"
#include "Quillex5/tests/accessible_reading.hpp"
#include "Quillex5/tests/demo_window_test.hpp"
#include "Quillex5/tests/menu_text.hpp"
#include "Quillex5/tests/pixels_near.hpp"
#include "Quillex5/tests/wait_for.hpp"
#include "Quillex5/ui/browsing/sidebar_frame.hpp"
#include "Quillex5/ui/browsing/sidebar_view.hpp"
#include "Quillex5/ui/builder/build_view.hpp"
#include "Quillex5/ui/card/card_fields.hpp"
#include "Quillex5/ui/card/card_pane.hpp"
#include "Quillex5/ui/card/multi_card_view.hpp"
#include "Quillex5/ui/focus_heard_first.hpp"
#include "Quillex5/ui/focus_ring.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/selection_focus.hpp"
#include "Quillex5/ui/settings/settings_window.hpp"
#include "Quillex5/ui/shortcut_keys.hpp"
#include "Quillex5/ui/table/pane_header.hpp"
#include "Quillex5/ui/table/rows_table.hpp"
#include "Quillex5/ui/table/thumbnail_grid.hpp"
#include "Quillex5/ui/window/menu_bar.hpp"
#include "Quillex5/ui/window/window_toolbar.hpp"

namespace quillex::app {
namespace {

class WindowKeysTest : public DemoWindowTest {
 protected:
  explicit WindowKeysTest(phrases::Locale locale = {})
      : DemoWindowTest("keys", 30, 1200, 760, {}, std::move(locale)) {}

  // All the cards shown, the fourth chosen by a click, the window active.
  void choose_fourth_card() {
    WAIT_FOR(!model().collection().families().empty() && model().rows().source(), 10000);
    window_->sidebar()->setCurrentIndex(
        window_->sidebar()->tree()->find(QString::fromStdString(shared_texts::all_cards())));
    WAIT_FOR(window_->table()->model()->rowCount() == 30 && !model().rows().loading(), 10000);
    window_->activateWindow();
    WAIT_FOR(QApplication::activeWindow() == window_.get(), 5000);
    RowsTable& table = *window_->table();
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                      table.visualRect(table.model()->index(3, 0)).center());
    WAIT_FOR(model().chosen().selected().size() == 1, 5000);
  }
  static void press(int key, Qt::KeyboardModifiers modifiers = {}) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    QTest::keyClick(focused, static_cast<Qt::Key>(key), modifiers);
  }
};

TEST_F(WindowKeysTest, TabWalksToolbarSearchSidebarListAndCardPaneAndBackKeepingTheChosenCard) {
  choose_fourth_card();
  const auto chosen = model().chosen().selected();
  QLineEdit* search = window_->search_field();
  auto* pane = dynamic_cast<CardPane*>(window_->findChild<QWidget*>("cardPane"));
  ASSERT_TRUE(pane);
  // When Tab stops on the pane itself, a screen reader hears the card's panel.
  QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(pane);
  EXPECT_EQ(heard->role(), QAccessible::Pane);
  EXPECT_EQ(heard->text(QAccessible::Name).toStdString(), phrases::text("card.paneName"));
  // The regions in the order Tab goes round them, from the search field.
  const std::vector<QWidget*> regions = {window_->sidebar()->parentWidget(), window_->pane_area(),
                                         window_->status_row(), pane, window_->toolbar()};
  const auto region = [&](QWidget* w) {
    if (w == search) return regions.size();
    const auto in = std::ranges::find_if(regions, [&](QWidget* r) { return r == w || r->isAncestorOf(w); });
    return static_cast<std::size_t>(in - regions.begin());
  };
  for (const bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "Tab" : "Shift+Tab");
    search->setFocus();
    WAIT_FOR(QApplication::focusWidget() == search, 2000);
    std::vector<QWidget*> walked;
    for (int step = 0; step < 80; ++step) {
      press(forward ? Qt::Key_Tab : Qt::Key_Backtab);
      walked.push_back(QApplication::focusWidget());
      if (walked.back() == search) break;
    }
    ASSERT_EQ(walked.back(), search) << "Tab never came back to the search field";
    std::vector<std::size_t> order;
    for (QWidget* w : walked) order.push_back(region(w));
    if (!forward) std::ranges::reverse(order);
    // Every region is reached (the card read is one stop), in its place, and nothing is outside them.
    EXPECT_TRUE(std::ranges::is_sorted(forward ? std::span(order).first(order.size() - 1)
                                               : std::span(order).last(order.size() - 1)));
    for (std::size_t r : {0u, 1u, 3u, 4u}) EXPECT_TRUE(std::ranges::count(order, r)) << r;
    // The list is one stop, and passing it chooses no other card.
    EXPECT_EQ(std::ranges::count(walked, window_->table()), 1);
    EXPECT_EQ(model().chosen().selected(), chosen);
  }

  // In the list, Ctrl+Tab moves no cell and the arrows go on from the chosen card.
  window_->table()->setFocus();
  WAIT_FOR(QApplication::focusWidget() == window_->table(), 2000);
  press(Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(model().chosen().selected(), chosen);
  press(Qt::Key_Down);
  const QModelIndex fifth = window_->table()->model()->index(4, 0);
  WAIT_FOR(window_->table()->selectionModel()->isRowSelected(4, {}), 2000);
  EXPECT_EQ(model().chosen().selected().size(), 1u);
  EXPECT_TRUE(fifth.isValid());
}

// A view's chosen row is drawn in the accent while the view has the focus and in a muted tint while it does
// not, so that Tab into the sidebar, the list or the thumbnails is seen.
TEST_F(WindowKeysTest, AViewsChosenRowIsInTheAccentOnlyWhileTheViewHasTheFocus) {
  choose_fourth_card();
  const QPalette palette = window_->table()->palette();
  const QColor accent = palette.color(QPalette::Active, QPalette::Highlight);
  const QColor muted = selection_focus::muted(palette, QPalette::Active);
  // What is drawn as chosen: the row, or a tile's title (its picture left out).
  const auto chosen_box = [](QAbstractItemView& view, const QModelIndex& chosen) {
    QRect box = view.visualRect(chosen);
    if (dynamic_cast<ThumbnailGrid*>(&view)) box.setTop(box.bottom() - 44);
    return box;
  };
  const auto look = [&](const char* name, QAbstractItemView& view, const QModelIndex& chosen) {
    SCOPED_TRACE(name);
    const QRect box = chosen_box(view, chosen);
    ASSERT_FALSE(box.isEmpty());
    view.setFocus(Qt::TabFocusReason);
    WAIT_FOR(QApplication::focusWidget() == &view, 2000);
    const int focused_accent = testing::pixels_near(*view.viewport(), accent, box);
    const int focused_muted = testing::pixels_near(*view.viewport(), muted, box);
    window_->search_field()->setFocus(Qt::TabFocusReason);
    WAIT_FOR(QApplication::focusWidget() == window_->search_field(), 2000);
    const int unfocused_accent = testing::pixels_near(*view.viewport(), accent, box);
    const int unfocused_muted = testing::pixels_near(*view.viewport(), muted, box);
    const int area = box.width() * box.height();
    EXPECT_GT(focused_accent - unfocused_accent, area / 20) << focused_accent << " " << unfocused_accent;
    EXPECT_GT(unfocused_muted - focused_muted, area / 20) << unfocused_muted << " " << focused_muted;
  };
  SidebarView& sidebar = *window_->sidebar();
  look("sidebar", sidebar, sidebar.currentIndex());
  look("list", *window_->table(), window_->table()->model()->index(3, 0));
  pane_settings::set_pane_view(model(), model::views::PaneView::Grid, 0);
  auto* grid = window_->findChild<ThumbnailGrid*>();
  WAIT_FOR(grid && grid->isVisible(), 5000);
  look("thumbnails", *grid, grid->model()->index(3, 0));
}

// With no card chosen, the first arrow in the list or the thumbnails chooses the card at the keyboard's
// place, the first, where Qt's own step went past it to the second; the next arrow goes on from there.
TEST_F(WindowKeysTest, TheFirstArrowInAViewChoosingNothingChoosesTheCardAtItsPlace) {
  choose_fourth_card();
  const auto first_arrows = [&](const char* name, QAbstractItemView& view, Qt::Key arrow) {
    SCOPED_TRACE(name);
    model().set_selected_cards({});
    WAIT_FOR(model().chosen().selected().empty() && !view.selectionModel()->hasSelection(), 5000);
    view.setFocus(Qt::TabFocusReason);
    WAIT_FOR(QApplication::focusWidget() == &view, 2000);
    view.selectionModel()->setCurrentIndex(view.model()->index(0, 0), QItemSelectionModel::NoUpdate);
    const auto& shown = model().rows().shown();
    ASSERT_GE(shown.size(), 2u);
    QTest::keyClick(&view, arrow);
    WAIT_FOR(model().chosen().selected() == std::set<std::string>{shown[0].id}, 2000);
    QTest::keyClick(&view, arrow);
    WAIT_FOR(model().chosen().selected() == std::set<std::string>{shown[1].id}, 2000);
  };
  first_arrows("list", *window_->table(), Qt::Key_Down);
  pane_settings::set_pane_view(model(), model::views::PaneView::Grid, 0);
  auto* grid = window_->findChild<ThumbnailGrid*>();
  WAIT_FOR(grid && grid->isVisible(), 5000);
  first_arrows("thumbnails", *grid, Qt::Key_Right);
}

// With no card chosen the card pane is a stop of its own showing only its message, and the toolbar's flat
// buttons draw only a faint tint: Tab onto either rings it in the accent, and the ring goes with the focus.
TEST_F(WindowKeysTest, TheCardPaneAndTheFlatButtonsTabbedOntoAreRingedInTheAccent) {
  focus_ring::ring_flat_buttons();
  choose_fourth_card();
  window_->table()->clearSelection();
  WAIT_FOR(model().chosen().selected().empty(), 5000);
  auto* pane = window_->findChild<QWidget*>("cardPane");
  ASSERT_TRUE(pane);
  const QColor accent = pane->palette().color(QPalette::Active, QPalette::Highlight);
  const int edge = 2 * (pane->width() + pane->height());
  EXPECT_LT(testing::edge_pixels_near(*pane, accent), edge / 20);
  window_->search_field()->setFocus(Qt::TabFocusReason);
  for (int step = 0; step < 40 && QApplication::focusWidget() != pane; ++step) press(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), pane);
  EXPECT_GT(testing::edge_pixels_near(*pane, accent), edge);
  press(Qt::Key_Tab);
  WAIT_FOR(QApplication::focusWidget() != pane, 2000);
  EXPECT_LT(testing::edge_pixels_near(*pane, accent), edge / 20);
  auto* button = qobject_cast<QToolButton*>(QApplication::focusWidget());
  ASSERT_TRUE(button && button->autoRaise() && window_->toolbar()->isAncestorOf(button));
  EXPECT_GT(testing::edge_pixels_near(*button, accent), button->width() + button->height());
  press(Qt::Key_Tab);
  WAIT_FOR(QApplication::focusWidget() != button, 2000);
  EXPECT_LT(testing::edge_pixels_near(*button, accent), 4);
}

// A window opened by keys draws Qt's own focus on its first control at once, as Tab would have; one opened
// after a click keeps Qt's rule and draws it once Tab has moved it.
TEST_F(WindowKeysTest, AWindowOpenedByKeysDrawsItsFirstControlsFocusAtOnce) {
  focus_ring::cue_after_keys();
  choose_fourth_card();
  RowsTable& table = *window_->table();
  const auto first_control_after =
      [&](const std::function<void()>& press_to_open) -> std::pair<QImage, bool> {
    press_to_open();
    auto* dialog = new QDialog(window_.get());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(dialog);
    auto* first = new QRadioButton("Semicolon");
    first->setChecked(true);
    column->addWidget(first);
    column->addWidget(new QRadioButton("Comma"));
    dialog->show();
    QApplication::setActiveWindow(dialog);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == first; }, 2000));
    const QImage drawn = first->grab().toImage();
    const bool cued = dialog->testAttribute(Qt::WA_KeyboardFocusChange);
    dialog->close();
    return std::pair{drawn, cued};
  };
  const auto [by_keys, keys_cued] = first_control_after([&] { QTest::keyClick(&table, Qt::Key_Shift); });
  const auto [by_click, click_cued] = first_control_after([&] {
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                      table.visualRect(table.model()->index(2, 0)).center());
  });
  EXPECT_TRUE(keys_cued);
  EXPECT_FALSE(click_cued);
  EXPECT_NE(by_keys, by_click);
}

// A chosen row's stars take the chosen text's colour on the accent of the focused list, and keep their orange
// on its muted row once the focus has left.
TEST_F(WindowKeysTest, AChosenRowsStarsAreInTheChosenTextOnTheAccentAndOrangeOnTheMutedRow) {
  choose_fourth_card();
  RowsTable& table = *window_->table();
  // The rating's column, taken from the header's menu.
  const auto& fields = model().collection().fields();
  const auto rating = std::ranges::find(
      fields, std::optional<model::schema::FieldType>(model::schema::FieldType::Stars), &Field::kind);
  ASSERT_NE(rating, fields.end());
  for (QAction* action : table.column_menu()->actions())
    if (seen_text(*action) == rating->label && !action->isChecked()) action->trigger();
  const auto& columns = model().rows().table_columns();
  const auto starred = [&] {
    return std::ranges::find_if(columns, [](const auto& column) { return column.stars.has_value(); });
  };
  WAIT_FOR(starred() != columns.end() && !model().rows().loading(), 5000);
  const int section = static_cast<int>(starred() - columns.begin());
  int rated = -1;
  const auto find_rated = [&] {
    for (int row = 0; row < table.model()->rowCount() && rated < 0; ++row)
      if (table.model()->index(row, section).data(CardTable::StarsRole).toPoint().x() > 0) rated = row;
    return rated >= 0;
  };
  WAIT_FOR(find_rated(), 5000);
  const QModelIndex cell = table.model()->index(rated, section);
  table.scrollTo(cell);
  QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.visualRect(cell).center());
  WAIT_FOR(table.selectionModel()->isRowSelected(rated, {}) && table.hasFocus(), 5000);
  const QColor orange = icons::star_colour(table.palette());
  const QRect box = table.visualRect(cell);
  ASSERT_FALSE(box.intersected(table.viewport()->rect()).isEmpty());
  EXPECT_EQ(testing::pixels_near(*table.viewport(), orange, box), 0);
  window_->search_field()->setFocus(Qt::TabFocusReason);
  WAIT_FOR(!table.hasFocus(), 2000);
  EXPECT_GT(testing::pixels_near(*table.viewport(), orange, box), 20);
}

// The card's name is heard once as the keyboard comes into its fields: the pane carries it, the views inside
// it none. A click on the card gives the pane the keyboard, and Escape there ends the edition as in a field.
TEST_F(WindowKeysTest, TheCardPaneIsHeardOnceAndAClickOnTheCardTakesItsEscape) {
  choose_fourth_card();
  auto* pane = dynamic_cast<CardPane*>(window_->findChild<QWidget*>("cardPane"));
  ASSERT_TRUE(pane);
  window_->table()->setFocus();
  WAIT_FOR(QApplication::focusWidget() == window_->table(), 2000);
  press(Qt::Key_L, Qt::ControlModifier);
  WAIT_FOR(pane->card_view()->isAncestorOf(QApplication::focusWidget()), 2000);
  std::vector<QObject*> named_card;
  for (QAccessibleInterface* up =
           QAccessible::queryAccessibleInterface(QApplication::focusWidget())->parent();
       up && up->object() != window_.get(); up = up->parent())
    if (up->text(QAccessible::Name).toStdString() == phrases::text("card.paneName"))
      named_card.push_back(up->object());
  EXPECT_EQ(named_card, std::vector<QObject*>{pane});

  QTest::mouseClick(pane->card_view(), Qt::LeftButton, {}, QPoint(4, pane->card_view()->height() - 4));
  WAIT_FOR(QApplication::focusWidget() == pane, 2000);
  ASSERT_TRUE(model().chosen().editing());
  press(Qt::Key_Escape);
  WAIT_FOR(!model().chosen().editing() && QApplication::focusWidget() == window_->table(), 2000);
}

TEST_F(WindowKeysTest, ShiftF10OpensTheChosenRowsMenuAndCtrlQQuitsFromEveryWindow) {
  int quits = 0;
  WindowKeys keys([&] { ++quits; });
  window_->menus()->quit = [&] { ++quits; };
  choose_fourth_card();
  const auto chosen = model().chosen().selected();
  window_->table()->setFocus();
  WAIT_FOR(QApplication::focusWidget() == window_->table(), 2000);
  press(Qt::Key_F10, Qt::ShiftModifier);
  WAIT_FOR(qobject_cast<QMenu*>(QApplication::activePopupWidget()), 2000);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  // The card's own commands, not only the list's, beside the chosen row, which stays chosen.
  EXPECT_GT(menu->actions().size(), 2);
  const QRect row = window_->table()->visualRect(window_->table()->model()->index(3, 0));
  EXPECT_LT(std::abs(menu->y() - window_->table()->viewport()->mapToGlobal(row.center()).y()),
            row.height() * 2);
  EXPECT_EQ(model().chosen().selected(), chosen);
  menu->hide();

  // Ctrl+Q in the collection window is its Quit; in the Settings window it quits as well, once.
  press(Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(quits, 1);
  SettingsWindow* settings = show_settings_window(defaults_);
  ASSERT_TRUE(settings);
  settings->activateWindow();
  WAIT_FOR(QApplication::activeWindow() == settings, 5000);
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : settings, Qt::Key_Q,
                  Qt::ControlModifier);
  EXPECT_EQ(quits, 2);
  settings->close();
}

// The access keys of a menu's items, as Qt reads them: the letter after each single "&".
std::vector<QChar> access_keys(const QString& text) {
  std::vector<QChar> keys;
  for (qsizetype at = 0; at + 1 < text.size(); ++at)
    if (text[at] == '&') {
      if (text[at + 1] != '&') keys.push_back(text[at + 1].toLower());
      ++at;
    }
  return keys;
}

// Every item of a menu, submenus too, has one access key, none shared within its menu. The texts the user
// named (collections, families, lists, folders, fields) take none: their ampersands show as themselves.
void expect_one_key_each(QMenu& menu, const std::set<QString>& names) {
  SCOPED_TRACE(menu.title().toStdString());
  menu.aboutToShow();
  std::set<QChar> taken;
  for (QAction* item : menu.actions()) {
    if (item->isSeparator() || !item->isVisible() || names.contains(item->text())) continue;
    const auto keys = access_keys(item->text());
    EXPECT_EQ(keys.size(), 1u) << item->text().toStdString();
    if (keys.size() == 1) {
      EXPECT_TRUE(taken.insert(keys.front()).second) << item->text().toStdString();
    }
    if (item->menu()) expect_one_key_each(*item->menu(), names);
  }
}

// A language and the letters that open its menus, in the menu bar's order.
struct MenuLetters {
  const char* language;
  std::array<Qt::Key, 5> letters;
};

class MenuKeysTest : public ::testing::WithParamInterface<MenuLetters>, public WindowKeysTest {
 protected:
  MenuKeysTest() : WindowKeysTest({GetParam().language, " ", "-"}) {}

  // The names the user gave, as a menu shows them.
  std::set<QString> user_names() {
    std::set<QString> names;
    const auto add = [&](const std::string& name) { names.insert(q(phrases::as_menu_value(name))); };
    for (const auto& entry : library_->collections()) add(entry.name);
    for (const Family& family : model().collection().families()) add(family.name);
    for (const CardList& list : model().collection().lists()) add(list.name);
    for (const ListFolder& folder : model().collection().folders()) add(folder.name);
    for (const ColumnChoice& column : model().rows().columns().column_choices()) add(column.label);
    for (const Column& column : pane_settings::sort_columns(model())) add(column.label);
    return names;
  }
  // Runs `open`, which opens a menu as the user does, and checks that menu's keys while it is shown (a menu
  // may run its own event loop until it closes), then closes it.
  void expect_keys_of_menu(const char* which, const std::function<void()>& open) {
    SCOPED_TRACE(which);
    bool seen = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (seen || !menu) return;
      seen = true;
      EXPECT_FALSE(menu->actions().isEmpty());
      expect_one_key_each(*menu, user_names());
      menu->close();
    });
    watch.start(5);
    open();
    WAIT_FOR(seen, 3000);
    WAIT_FOR(!QApplication::activePopupWidget(), 2000);
  }
};

// The context menu a right-click opens at that point of the widget.
void right_click(QWidget& widget, QPoint at) {
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget.mapToGlobal(at));
  QApplication::sendEvent(&widget, &event);
}

TEST_P(MenuKeysTest, F1OpensTheGuideAndAltLettersOpenTheMenus) {
  int guides = 0;
  window_->menus()->open_url = [&](const QUrl&) {
    ++guides;
    return true;
  };
  choose_fourth_card();
  // With no guide configured here the guide's place says so in a message; with one, the browser opens it.
  press(Qt::Key_F1);
  WAIT_FOR(guides == 1 || qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) ||
               window_->findChild<QMessageBox*>(),
           2000);
  for (QMessageBox* box : window_->findChildren<QMessageBox*>()) box->close();
  const std::array<const char*, 5> titles = {"menu.file", "menu.edit", "menu.view", "menu.collection",
                                             "menu.help"};
  // A screen reader hears the menu's name, none of its items current yet.
  testing::HeardEvents heard;
  for (std::size_t i = 0; i < titles.size(); ++i) {
    SCOPED_TRACE(titles[i]);
    heard.clear();
    press(GetParam().letters[i], Qt::AltModifier);
    QMenu* menu = window_->menus()->menu(titles[i]);
    WAIT_FOR(QApplication::activePopupWidget() == menu, 2000);
    EXPECT_EQ(menu->activeAction(), nullptr);
    const auto focus = heard.of(QAccessible::Focus);
    ASSERT_FALSE(focus.empty());
    EXPECT_EQ(focus.back().object, window_->menuBar());
    EXPECT_EQ(focus.back().name.toStdString(), phrases::without_access_key(phrases::text(titles[i])));
    menu->hide();
  }
}

TEST_P(MenuKeysTest, EveryMenuItemHasItsOwnAccessKey) {
  choose_fourth_card();
  QMenuBar& bar = *window_->menuBar();
  std::set<QChar> titles;
  for (QAction* entry : bar.actions()) {
    const auto keys = access_keys(entry->text());
    ASSERT_EQ(keys.size(), 1u) << entry->text().toStdString();
    EXPECT_TRUE(titles.insert(keys.front()).second) << entry->text().toStdString();
    expect_one_key_each(*entry->menu(), user_names());
  }
  // The texts an item takes in turn: several cards chosen, the card hidden, the list split, a card edited.
  window_->table()->selectAll();
  WAIT_FOR(model().chosen().selected().size() == 30, 2000);
  window_->menus()->action("cardPane")->trigger();
  window_->menus()->action("split")->trigger();
  WAIT_FOR(model().rows().panes().size() == 2, 2000);
  for (QAction* entry : bar.actions()) expect_one_key_each(*entry->menu(), user_names());
  // The buttons show the same texts without a key: theirs would be Alt shortcuts clashing with the menus'.
  for (auto* button : window_->findChildren<QAbstractButton*>())
    EXPECT_TRUE(access_keys(button->text()).empty()) << button->text().toStdString();
  EXPECT_TRUE(access_keys(window_->search_field()->placeholderText()).empty());
}

// Alt+C then the letter of an item the keyboard did not reach before runs it, as a click would.
TEST_P(MenuKeysTest, AltLetterThenAnItemsLetterRunsIt) {
  choose_fourth_card();
  const bool french = std::string(GetParam().language) == "fr";
  press(french ? Qt::Key_P : Qt::Key_V, Qt::AltModifier);
  WAIT_FOR(QApplication::activePopupWidget() == window_->menus()->menu("menu.view"), 2000);
  QTest::keyClick(QApplication::activePopupWidget(), french ? Qt::Key_D : Qt::Key_P);
  WAIT_FOR(model().rows().panes().size() == 2, 2000);
  // The lower part's close button shows its symbol alone: it is heard by its help.
  auto* lower = dynamic_cast<PaneHeader*>(window_->findChild<QWidget*>("paneHeader1"));
  ASSERT_TRUE(lower);
  EXPECT_EQ(
      QAccessible::queryAccessibleInterface(lower->close_button())->text(QAccessible::Name).toStdString(),
      phrases::text("split.closePart"));
  press(french ? Qt::Key_D : Qt::Key_E, Qt::AltModifier);
  WAIT_FOR(QApplication::activePopupWidget() == window_->menus()->menu("menu.edit"), 2000);
  QTest::keyClick(QApplication::activePopupWidget(), french ? Qt::Key_M : Qt::Key_E);
  WAIT_FOR(model().chosen().editing(), 2000);
  // Its Done takes a key of the same menu's own.
  expect_one_key_each(*window_->menus()->menu("menu.edit"), {});
  EXPECT_EQ(seen_text(*window_->menus()->action("editCard")), shared_texts::done());
}

// Every context menu, opened on the user's road (Shift+F10 on the focused control, a right-click, a click on
// a menu button), has one key per item, none shared; the user's own names take none.
TEST_P(MenuKeysTest, EveryContextMenuItemHasItsOwnAccessKey) {
  WindowKeys keys([] {});
  choose_fourth_card();
  model().lists().save_folder(ListFolder{"shelf", "Shelf & Co", std::nullopt, 1}, std::nullopt);
  CardList list = model().collection().new_list(model::lists::ListKind::Simple);
  list.name = "To read & keep";
  model().lists().save_list(list, std::nullopt, true);
  WAIT_FOR(model().collection().folders().size() == 1 && model().collection().list(list.id), 5000);
  SidebarView& sidebar = *window_->sidebar();
  RowsTable& table = *window_->table();
  const auto menu_key_on = [&](QWidget& widget) {
    // Offscreen, a closed popup gives the window no activation back, as a desktop does.
    widget.window()->activateWindow();
    WAIT_FOR(QApplication::activeWindow() == widget.window(), 2000);
    widget.setFocus();
    WAIT_FOR(QApplication::focusWidget() == &widget, 2000);
    press(Qt::Key_F10, Qt::ShiftModifier);
  };
  const auto sidebar_row = [&](const SidebarItem& row) {
    return [&, row] {
      sidebar.setCurrentIndex(sidebar.tree()->index_of(row));
      menu_key_on(sidebar);
    };
  };
  const auto button = [&](const char* name) {
    auto* found = window_->findChild<QToolButton*>(name);
    EXPECT_TRUE(found) << name;
    return found;
  };
  const std::string family = model().collection().families().front().id;
  const std::vector<std::pair<const char*, std::function<void()>>> menus = {
      {"the chosen row's", [&] { menu_key_on(table); }},
      {"the columns'",
       [&] {
         right_click(*table.horizontalHeader()->viewport(), {10, table.horizontalHeader()->height() / 2});
       }},
      {"the + button's", [&] { QTest::mouseClick(button("plus"), Qt::LeftButton); }},
      {"the collection picker", [&] { QTest::mouseClick(button("collectionPicker"), Qt::LeftButton); }},
      {"the new card button's",
       [&] {
         QToolButton* new_card = button("newCard");
         QTest::mouseClick(new_card, Qt::LeftButton, {}, {new_card->width() - 3, new_card->height() / 2});
       }},
      {"all cards' row", sidebar_row({SidebarKind::Collection, *model().collection().id()})},
      {"a family's row", sidebar_row({SidebarKind::Family, family})},
      {"a list's row", sidebar_row({SidebarKind::List, list.id})},
      {"the trash's row", sidebar_row({SidebarKind::Trash, ""})},
      {"a folder's row",
       [&] {
         sidebar.setCurrentIndex(sidebar.tree()->folder_index("shelf"));
         menu_key_on(sidebar);
       }},
      {"the sidebar's empty area",
       [&] {
         right_click(*sidebar.viewport(), {4, sidebar.viewport()->height() - 4});
       }},
  };
  for (const auto& [which, open] : menus) expect_keys_of_menu(which, open);

  // The card pane's, read and edited; several cards chosen, in the list and in the pane.
  sidebar.setCurrentIndex(sidebar.tree()->find(q(shared_texts::all_cards())));
  WAIT_FOR(table.model()->rowCount() == 30 && !model().rows().loading(), 10000);
  table.selectionModel()->select(table.model()->index(3, 0),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  WAIT_FOR(model().chosen().selected().size() == 1, 2000);
  auto* pane = dynamic_cast<CardPane*>(window_->findChild<QWidget*>("cardPane"));
  ASSERT_TRUE(pane);
  expect_keys_of_menu("the card's", [&] { menu_key_on(*pane); });
  window_->menus()->menu("menu.edit")->aboutToShow();
  window_->menus()->action("editCard")->trigger();
  WAIT_FOR(model().chosen().editing(), 2000);
  expect_keys_of_menu("the edited card's", [&] { menu_key_on(*pane); });
  // Choosing other cards ends the edition.
  table.selectAll();
  WAIT_FOR(model().chosen().selected().size() == 30 && pane->chosen_cards()->isVisible(), 2000);
  expect_keys_of_menu("the chosen rows'", [&] { menu_key_on(table); });
  expect_keys_of_menu("the chosen cards'", [&] { right_click(*pane->chosen_cards(), {10, 10}); });

  // The thumbnails', on a card and on a group.
  pane_settings::set_pane_view(model(), model::views::PaneView::Grid, 0);
  auto* grid = window_->findChild<ThumbnailGrid*>();
  WAIT_FOR(grid && grid->isVisible(), 5000);
  expect_keys_of_menu("a thumbnail's", [&] { menu_key_on(*grid); });
  const auto labels = pane_settings::group_field_labels(model());
  ASSERT_FALSE(labels.empty());
  pane_settings::set_pane_group_field(model(), labels.front(), 0);
  pane_settings::set_pane_grouped(model(), true, 0);
  WAIT_FOR(!model().groups().groups().empty() && !model().groups().groups().front().empty(), 10000);
  expect_keys_of_menu("a group's", [&] {
    grid->setCurrentIndex(grid->model()->index(0, 0));
    menu_key_on(*grid);
  });

  // The layout builder's menu of the field types.
  sidebar.setCurrentIndex(sidebar.tree()->index_of({SidebarKind::Family, family}));
  auto* build = window_->sidebar_footer()->findChild<QToolButton*>("build");
  WAIT_FOR(build->isEnabled(), 5000);
  build->click();
  WAIT_FOR(window_->build_view()->isVisible(), 5000);
  expect_keys_of_menu("the new field button's", [&] {
    QTest::mouseClick(window_->build_view()->findChild<QToolButton*>("newField"), Qt::LeftButton);
  });
}

// Each command's keys are declared once: its menu item carries them, and the tooltips that name them read as
// they did when each text wrote its key, in each language, the keys in the words of Qt's catalogue.
TEST_P(MenuKeysTest, TheMenusAndTheTooltipsTakeTheKeysDeclaredOnce) {
  QTranslator qt_texts;
  const bool translated = qt_texts.load(QString("qtbase_") + GetParam().language,
                                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
                          QCoreApplication::installTranslator(&qt_texts);
  using shortcuts::Command;
  const std::pair<const char*, Command> items[] = {{"newCard", Command::new_card},
                                                   {"editCard", Command::edit_card},
                                                   {"cardPane", Command::card_pane},
                                                   {"openInPanel", Command::open_in_panel},
                                                   {"search", Command::search},
                                                   {"newWindow", Command::new_window},
                                                   {"addFromWeb", Command::add_from_web},
                                                   {"settings", Command::settings},
                                                   {"closeWindow", Command::close_window},
                                                   {"quit", Command::quit},
                                                   {"guide", Command::guide}};
  for (const auto& [name, command] : items) {
    SCOPED_TRACE(name);
    QAction* action = window_->menus()->action(name);
    ASSERT_TRUE(action);
    const QList<QKeySequence> keys = action->shortcuts();
    ASSERT_EQ(keys.size(), static_cast<qsizetype>(shortcuts::keys(command).size()));
    // A declared key that Qt does not read would leave the command without it.
    for (qsizetype at = 0; at < keys.size(); ++at)
      EXPECT_EQ(keys[at].toString(QKeySequence::PortableText).toStdString(), shortcuts::keys(command)[at]);
  }
  choose_fourth_card();
  const bool french = std::string_view(GetParam().language) == "fr";
  WindowToolbar& toolbar = *window_->toolbar();
  const std::pair<QWidget*, const char*> tooltips[] = {
      {toolbar.new_card(), french ? "Nouvelle fiche (Ctrl+N)" : "New card (Ctrl+N)"},
      {toolbar.edit(), french ? "Modifier la fiche (Ctrl+L)" : "Edit the card (Ctrl+L)"},
      {toolbar.card_pane(), french ? "Masquer la fiche, pour laisser la place à la liste (Ctrl+Alt+I)"
                                   : "Hide the card, to leave room for the list (Ctrl+Alt+I)"},
      {toolbar.open_in_panel(), french ? "Ouvrir la fiche choisie dans un panneau flottant (Ctrl+O)"
                                       : "Open the chosen card in a floating panel (Ctrl+O)"},
      {window_->search_field(), french ? "Chercher dans la liste (Ctrl+F)" : "Search the list (Ctrl+F)"}};
  for (const auto& [widget, said] : tooltips) {
    SCOPED_TRACE(said);
    WAIT_FOR(widget->toolTip().toStdString() == said, 2000);
  }
  if (translated) QCoreApplication::removeTranslator(&qt_texts);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, MenuKeysTest,
    ::testing::Values(MenuLetters{"en", {Qt::Key_F, Qt::Key_E, Qt::Key_V, Qt::Key_C, Qt::Key_H}},
                      MenuLetters{"fr", {Qt::Key_F, Qt::Key_D, Qt::Key_P, Qt::Key_C, Qt::Key_A}}),
    [](const auto& info) { return std::string(info.param.language); });

TEST_F(WindowKeysTest, TheEditMenuActsOnTheFocusedFieldAndSelectAllChoosesEveryCard) {
  choose_fourth_card();
  WindowMenus& menus = *window_->menus();
  std::vector<QString> order;
  for (QAction* item : menus.menu("menu.edit")->actions())
    if (!item->isSeparator()) order.push_back(item->objectName());
  EXPECT_EQ(order, (std::vector<QString>{"undo", "redo", "cut", "copy", "paste", "delete", "selectAll",
                                         "editCard", "search"}));
  QLineEdit* search = window_->search_field();
  search->setFocus();
  WAIT_FOR(QApplication::focusWidget() == search, 2000);
  QTest::keyClicks(search, "zq");
  const auto run = [&](const char* name) {
    menus.menu("menu.edit")->aboutToShow();
    ASSERT_TRUE(menus.action(name)->isEnabled()) << name;
    menus.action(name)->trigger();
  };
  run("selectAll");
  EXPECT_EQ(search->selectedText(), "zq");
  run("copy");
  EXPECT_EQ(QApplication::clipboard()->text(), "zq");
  run("cut");
  EXPECT_EQ(search->text(), "");
  run("paste");
  run("paste");
  EXPECT_EQ(search->text(), "zqzq");
  run("selectAll");
  run("delete");
  EXPECT_EQ(search->text(), "");

  // In the list, Ctrl+A chooses every card; the menu's Select All does too.
  window_->table()->setFocus();
  WAIT_FOR(QApplication::focusWidget() == window_->table(), 2000);
  press(Qt::Key_A, Qt::ControlModifier);
  WAIT_FOR(model().chosen().selected().size() == 30, 2000);
  window_->table()->selectionModel()->select(window_->table()->model()->index(0, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  WAIT_FOR(model().chosen().selected().size() == 1, 2000);
  run("selectAll");
  WAIT_FOR(model().chosen().selected().size() == 30, 2000);
}

// Tab into a field that holds text, and out of it: a screen reader hears the field's focus before its caret
// and selection, and on leaving, the next control's focus and nothing of the field.
TEST_F(WindowKeysTest, TheFocusIsHeardBeforeAFieldsCaretAndSelection) {
  FocusHeardFirst focus_first;
  choose_fourth_card();
  QLineEdit* search = window_->search_field();
  search->setFocus();
  WAIT_FOR(QApplication::focusWidget() == search, 2000);
  QTest::keyClicks(search, "zq");
  press(Qt::Key_Backtab);
  QWidget* before = QApplication::focusWidget();
  ASSERT_NE(before, search);
  // The first event about each of the two controls, and whether it is its focus.
  const auto first_is_focus = [](const testing::HeardEvents& heard, QObject* object) {
    for (const auto& event : heard.events())
      if (event.object == object) return event.type == QAccessible::Focus;
    return false;
  };
  {
    testing::HeardEvents heard;
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), search);
    WAIT_FOR(search->selectedText() == "zq", 2000);
    EXPECT_TRUE(first_is_focus(heard, search));
  }
  testing::HeardEvents heard;
  press(Qt::Key_Tab);
  QWidget* after = QApplication::focusWidget();
  ASSERT_NE(after, search);
  // Leaving says nothing of the field: it keeps its selection for the next Tab back.
  QTest::qWait(50);
  EXPECT_EQ(search->selectedText(), "zq");
  bool told = false;
  for (const auto& event : heard.events()) {
    told = told || (event.type == QAccessible::Focus && event.object == after);
    EXPECT_NE(event.object, search) << "event " << event.type;
  }
  EXPECT_TRUE(told);
}

// The card editor opened from the list takes the keyboard into its first field; Done and Cancel give it
// back to the card's row, where Tab and the arrows go on.
TEST_F(WindowKeysTest, TheEditorTakesTheKeyboardInAndGivesItBackToTheCardsRow) {
  choose_fourth_card();
  const auto chosen = model().chosen().selected();
  QWidget* pane = window_->findChild<QWidget*>("cardPane");
  const std::pair<const char*, std::function<void()>> endings[] = {
      {"Escape", [] { press(Qt::Key_Escape); }},
      {"Ctrl+L after a change",
       [] {
         QTest::keyClicks(QApplication::focusWidget(), "x");
         press(Qt::Key_L, Qt::ControlModifier);
       }},
  };
  for (const auto& [how, ending] : endings) {
    SCOPED_TRACE(how);
    window_->table()->setFocus();
    WAIT_FOR(QApplication::focusWidget() == window_->table(), 2000);
    press(Qt::Key_L, Qt::ControlModifier);
    WAIT_FOR(model().chosen().editing(), 2000);
    WAIT_FOR(FieldEditor::holding(QApplication::focusWidget()), 2000);
    EXPECT_TRUE(pane->isAncestorOf(QApplication::focusWidget()));
    ending();
    WAIT_FOR(!model().chosen().editing(), 2000);
    WAIT_FOR(QApplication::focusWidget() == window_->table(), 2000);
    EXPECT_EQ(model().chosen().selected(), chosen);
  }
}

// The editor opened by Ctrl+L is heard as the focus of its first field: the text its fields were filled with
// while the page was built, out of sight, reaches no reader, which would take it in after the focus and make
// it the focus unspoken. Escape gives the keyboard back to the row, heard as its cell, with nothing to tell.
TEST_F(WindowKeysTest, TheEditorsOpeningIsHeardAsItsFirstFieldAndItsClosingAsTheCardsRow) {
  choose_fourth_card();
  RowsTable* table = window_->table();
  table->setFocus();
  WAIT_FOR(QApplication::focusWidget() == table, 2000);
  testing::HeardEvents heard;
  FocusHeardFirst focus_first;
  press(Qt::Key_L, Qt::ControlModifier);
  WAIT_FOR(FieldEditor::holding(QApplication::focusWidget()), 2000);
  QWidget* field = QApplication::focusWidget();
  const auto about_field = std::ranges::find_if(heard.events(), [field](const auto& event) {
    static const std::set<QAccessible::Event> read = {
        QAccessible::Focus,        QAccessible::TextCaretMoved, QAccessible::TextSelectionChanged,
        QAccessible::TextInserted, QAccessible::TextRemoved,    QAccessible::TextUpdated};
    return event.object == field && read.contains(event.type);
  });
  ASSERT_NE(about_field, heard.events().end());
  EXPECT_EQ(about_field->type, QAccessible::Focus);

  heard.clear();
  press(Qt::Key_Escape);
  WAIT_FOR(!model().chosen().editing(), 2000);
  WAIT_FOR(QApplication::focusWidget() == table, 2000);
  const auto focused = heard.of(QAccessible::Focus);
  ASSERT_FALSE(focused.empty());
  EXPECT_EQ(focused.back().object, table);
  QAccessibleInterface* cell = QAccessible::queryAccessibleInterface(table)->child(focused.back().child);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->text(QAccessible::Name), table->currentIndex().data().toString());
  EXPECT_TRUE(heard.announced().empty());
}

// The menu opened by a key takes the focus into its menu bar; its text commands still act on the field that
// had it, however the menu opens and whether an item runs by its key or by a screen reader's action.
TEST_F(WindowKeysTest, TheEditMenuOpenedByKeysActsOnTheFieldThatHadTheFocus) {
  WindowKeys keys({});
  choose_fourth_card();
  WindowMenus& menus = *window_->menus();
  QMenu* edit = menus.menu("menu.edit");
  QMenuBar& bar = *window_->menuBar();
  const auto by_alt = [] { press(Qt::Key_E, Qt::AltModifier); };
  const auto by_f10 = [edit] {
    press(Qt::Key_F10);
    WAIT_FOR(QApplication::activePopupWidget(), 2000);
    if (QApplication::activePopupWidget() != edit)
      QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Right);
  };
  const auto by_mouse = [&] {
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.actionGeometry(edit->menuAction()).center());
  };
  const std::pair<const char*, std::function<void()>> openings[] = {
      {"Alt+E", by_alt}, {"F10", by_f10}, {"the mouse", by_mouse}};
  // The item run from the open menu by a screen reader's press.
  const auto press_item = [edit](const char* name) {
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(edit);
    for (int at = 0; at < menu->childCount(); ++at) {
      QAccessibleInterface* item = menu->child(at);
      if (item->object() && item->object()->objectName() == name) {
        ASSERT_FALSE(item->state().disabled) << name;
        item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        return;
      }
    }
    FAIL() << "no item " << name;
  };
  // A press leaves the menu open: Escape closes it, and again leaves the menu bar a key had gone to.
  const auto in_open_menu = [&](const std::function<void()>& opening, const char* name) {
    opening();
    WAIT_FOR(QApplication::activePopupWidget() == edit, 2000);
    press_item(name);
    QTest::keyClick(edit, Qt::Key_Escape);
    WAIT_FOR(!QApplication::activePopupWidget(), 2000);
    if (QApplication::focusWidget() == &bar) QTest::keyClick(&bar, Qt::Key_Escape);
  };

  menus.action("editCard")->trigger();
  WAIT_FOR(model().chosen().editing(), 2000);
  const auto line_of_card = [this]() -> QLineEdit* {
    for (auto* line : window_->findChild<QWidget*>("cardPane")->findChildren<QLineEdit*>())
      if (line->isVisible() && !line->isReadOnly() && FieldEditor::holding(line)) return line;
    return nullptr;
  };
  QLineEdit* card_field = nullptr;
  WAIT_FOR((card_field = line_of_card()), 5000);
  for (QLineEdit* field : {window_->search_field(), card_field}) {
    for (const auto& [how, opening] : openings) {
      SCOPED_TRACE(std::string(how) + (field == card_field ? " in the card" : " in the search field"));
      field->setFocus(Qt::TabFocusReason);
      WAIT_FOR(QApplication::focusWidget() == field, 2000);
      field->clear();
      QTest::keyClicks(field, "zq");
      in_open_menu(opening, "selectAll");
      EXPECT_EQ(field->selectedText(), "zq");
      in_open_menu(opening, "cut");
      EXPECT_EQ(field->text(), "");
      in_open_menu(opening, "paste");
      EXPECT_EQ(field->text(), "zq");
      // Back in the field after the menu, its own keys go on.
      EXPECT_EQ(QApplication::focusWidget(), field);
    }
  }
  window_->table()->setFocus();
  menus.action("editCard")->trigger();
  WAIT_FOR(!model().chosen().editing(), 2000);
  WAIT_FOR(!line_of_card(), 2000);
}

}  // namespace
}  // namespace quillex::app
