// Every screen and sheet as a screen reader and a keyboard meet it, offscreen: each window has a window's or
// a dialog's role and its title, every control that takes the focus or offers an action has a name and a
// control's role, and Tab from the first control goes through every control and comes back to it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Quillex5/model/account/account_forms.hpp"
#include "Quillex5/model/browsing/list_members.hpp"
#include "Quillex5/model/builder/builder.hpp"
#include "Quillex5/model/card/card_changes.hpp"
#include "Quillex5/model/card/card_commands.hpp"
#include "Quillex5/model/card/card_rows.hpp"
#include "Quillex5/model/card/card_source.hpp"
#include "Quillex5/model/exchange/archive_flow.hpp"
#include "Quillex5/model/illustrations/image_credits.hpp"
#include "Quillex5/model/images/card_images.hpp"
#include "Quillex5/model/library/new_items.hpp"
#include "Quillex5/model/statistics/source_statistics.hpp"
#include "Quillex5/model/table/pane_settings.hpp"
#include "Quillex5/model/testing/cloud_device.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "Quillex5/model/testing/screen_list.hpp"
#include "Quillex5/model/window/sheets.hpp"
#include "Quillex5/tests/accessible_reading.hpp"
#include "Quillex5/tests/demo_window_test.hpp"
#include "Quillex5/tests/menu_text.hpp"
#include "Quillex5/tests/wait_for.hpp"
#include "Quillex5/tests/web_add_fixture.hpp"
#include "Quillex5/ui/accessible_roles.hpp"
#include "Quillex5/ui/account/account_dialogs.hpp"
#include "Quillex5/ui/account/account_pane.hpp"
#include "Quillex5/ui/browsing/icon_picker.hpp"
#include "Quillex5/ui/browsing/sidebar_frame.hpp"
#include "Quillex5/ui/browsing/sidebar_view.hpp"
#include "Quillex5/ui/builder/build_view.hpp"
#include "Quillex5/ui/card/card_pane.hpp"
#include "Quillex5/ui/card/floating_panel.hpp"
#include "Quillex5/ui/card/loan_views.hpp"
#include "Quillex5/ui/card/multi_card_view.hpp"
#include "Quillex5/ui/combo_values.hpp"
#include "Quillex5/ui/exchange/archive_sheets.hpp"
#include "Quillex5/ui/illustrations/appearance_sheet.hpp"
#include "Quillex5/ui/images/image_viewer.hpp"
#include "Quillex5/ui/images/image_wells.hpp"
#include "Quillex5/ui/line_reading.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/questions.hpp"
#include "Quillex5/ui/settings/settings_window.hpp"
#include "Quillex5/ui/site/site_sheet.hpp"
#include "Quillex5/ui/statistics/stats_view.hpp"
#include "Quillex5/ui/table/card_area.hpp"
#include "Quillex5/ui/web/web_add_sheet.hpp"
#include "Quillex5/ui/web/web_source_views.hpp"
#include "Quillex5/ui/web/web_sources_settings.hpp"
#include "Quillex5/ui/window/about_window.hpp"
#include "Quillex5/ui/window/menu_bar.hpp"
#include "Quillex5/ui/window/window_sheets.hpp"
#include "QuillexCore/testing/account_service_peer.hpp"
#include "QuillexCore/testing/sample_images.hpp"
#include "QuillexCore/testing/secret_service.hpp"

namespace quillex::app {
namespace {

// The roles a control that takes the focus or an action may have; a pane, a filler, a label or a picture
// that takes the focus is heard as nothing a user can act on.
bool control_role(QAccessible::Role role) {
  static const std::set<QAccessible::Role> roles = {
      QAccessible::PushButton,     QAccessible::CheckBox,      QAccessible::RadioButton,
      QAccessible::ComboBox,       QAccessible::EditableText,  QAccessible::SpinBox,
      QAccessible::Slider,         QAccessible::Link,          QAccessible::ButtonMenu,
      QAccessible::ButtonDropDown, QAccessible::Table,         QAccessible::Tree,
      QAccessible::List,           QAccessible::ListItem,      QAccessible::PageTab,
      QAccessible::PageTabList,    QAccessible::MenuItem,      QAccessible::ScrollBar,
      QAccessible::ProgressBar,    QAccessible::Dial,          QAccessible::Cell,
      QAccessible::TreeItem,       QAccessible::ButtonDropGrid};
  return roles.contains(role);
}

// A region that a click gives the focus to, for its keys, and that Tab passes by, or a scrolled region whose
// keys scroll it: heard as a panel.
bool region_with_keys(QAccessibleInterface& at) {
  auto* widget = qobject_cast<QWidget*>(at.object());
  return at.role() == QAccessible::Pane && widget &&
         (widget->focusPolicy() == Qt::ClickFocus || qobject_cast<QAbstractScrollArea*>(widget));
}

bool item_view(QAccessible::Role role) {
  return role == QAccessible::Table || role == QAccessible::Tree || role == QAccessible::List;
}

// The faults of one window's tree: controls without a name or with another role, and unnamed pictures, read
// depth first; item views are checked whole, their rows being read by the view's own tests. The window
// itself, which takes the focus for its keys, is checked by its role and title.
void walk(QAccessibleInterface* at, std::vector<std::string>& faults, int& walked, bool window = false) {
  if (!at || at->state().invisible) return;
  const QAccessible::State state = at->state();
  QAccessibleActionInterface* actions = at->actionInterface();
  const bool acts = actions && !actions->actionNames().isEmpty();
  const QString name = at->text(QAccessible::Name).trimmed();
  const QObject* object = at->object();
  const auto where = [&] {
    return (object ? std::string(object->metaObject()->className()) + " '" +
                         object->objectName().toStdString() + "'"
                   : std::string("item")) +
           " \"" + name.toStdString() + "\" role " + std::to_string(at->role());
  };
  if (!window && (state.focusable || acts)) {
    ++walked;
    if (name.isEmpty()) faults.push_back("unnamed: " + where());
    // A menu's access key is no part of the name a screen reader says.
    if (name.contains(QRegularExpression("&[^& ]"))) faults.push_back("access key in its name: " + where());
    if (!control_role(at->role()) && !region_with_keys(*at)) faults.push_back("not a control: " + where());
  }
  // A picture is heard by what it shows, or left out when it only decorates.
  if (at->role() == QAccessible::Graphic && name.isEmpty())
    faults.push_back("unnamed picture: " + where() + " in " +
                     (object && object->parent() ? object->parent()->metaObject()->className() : "?"));
  if (item_view(at->role())) return;
  for (int i = 0; i < at->childCount(); ++i) walk(at->child(i), faults, walked);
}

// A radio button not chosen among its exclusive siblings: Tab stops on the chosen one, the arrows go
// between them.
bool arrows_reach(QWidget* widget) {
  auto* radio = qobject_cast<QRadioButton*>(widget);
  if (!radio || radio->isChecked() || !radio->autoExclusive()) return false;
  for (QRadioButton* sibling : radio->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
    if (sibling->isChecked()) return true;
  return false;
}

// The widgets that Tab should reach in that window: shown, enabled and taking the focus by Tab.
std::set<QWidget*> tab_stops(QWidget* window) {
  std::set<QWidget*> stops;
  for (QWidget* widget : window->findChildren<QWidget*>())
    if (widget->window() == window && widget->isVisibleTo(window) && widget->isEnabled() &&
        (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy() && !arrows_reach(widget))
      stops.insert(widget);
  return stops;
}

std::string described(QWidget* widget) {
  return std::string(widget->metaObject()->className()) + " '" + widget->objectName().toStdString() + "' \"" +
         QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name).toStdString() + "\"";
}

// Tab from the window's first control, until the focus comes back to it: every stop is met on the way,
// and no control keeps Tab for itself.
void walk_tab(QWidget* window, std::vector<std::string>& faults) {
  QApplication::setActiveWindow(window);
  window->activateWindow();
  QWidget* first = QApplication::focusWidget();
  if (!first || first->window() != window) {
    QWidget* const stops = window->nextInFocusChain();
    if (stops) stops->setFocus(Qt::TabFocusReason);
    first = QApplication::focusWidget();
  }
  if (!first || first->window() != window) {
    faults.push_back("nothing takes the focus");
    return;
  }
  const std::set<QWidget*> stops = tab_stops(window);
  std::set<QWidget*> met{first};
  QWidget* at = first;
  int sections = 0;
  const std::size_t most = 4 * stops.size() + 4;
  for (std::size_t step = 0; step < most; ++step) {
    QTest::keyClick(at, Qt::Key_Tab);
    QWidget* next = QApplication::focusWidget();
    // A date's Tab steps through its day, month and year before it leaves.
    if (auto* date = qobject_cast<QDateTimeEdit*>(at);
        date && next == at && ++sections < date->sectionCount())
      continue;
    sections = 0;
    if (!next || (next == at && stops.size() > 1)) {
      faults.push_back("Tab stays in " + described(at));
      return;
    }
    if (next == first) break;
    met.insert(next);
    at = next;
  }
  if (at != first && QApplication::focusWidget() != first) faults.push_back("Tab never comes back");
  for (QWidget* stop : stops)
    if (!met.contains(stop)) faults.push_back("Tab misses " + described(stop));
}

QString window_role_fault(QWidget* window) {
  QAccessibleInterface* at = QAccessible::queryAccessibleInterface(window);
  QString faults;
  if (at->role() != QAccessible::Window && at->role() != QAccessible::Dialog &&
      at->role() != QAccessible::AlertMessage)
    faults += QString("role %1; ").arg(at->role());
  if (window->windowTitle().isEmpty()) faults += "no title; ";
  if (at->text(QAccessible::Name) != window->windowTitle())
    faults += "named \"" + at->text(QAccessible::Name) + "\"; ";
  return faults;
}

// The window's role and title, the names and roles of its controls, and its Tab round.
void check_screen(QWidget* shown, bool tab) {
  EXPECT_EQ(window_role_fault(shown).toStdString(), "");
  std::vector<std::string> faults;
  int walked = 0;
  walk(QAccessible::queryAccessibleInterface(shown), faults, walked, true);
  if (tab) walk_tab(shown, faults);
  EXPECT_GT(walked, 0);
  for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

// A screen of the list of screens, as a walk brings it up (asked again until it shows) and makes it go away
// (closed, when not said). Whether its Tab round is walked is the list's.
struct Screen {
  const char* id;
  std::function<QWidget*()> open;
  std::function<void()> close;
};

const std::vector<testing::ListedScreen>& listed_screens() {
  static const auto screens =
      testing::read_screen_list(std::filesystem::path(QUILLEX_SOURCE_DIR) / testing::screen_list_path);
  if (!screens) ADD_FAILURE() << screens.error();
  static const std::vector<testing::ListedScreen> none;
  return screens ? *screens : none;
}

// The screens of `suite`, in the walk's order, each with whether its Tab round is walked; a screen the list
// gives the suite and that it does not open, or one it opens that the list does not give it, fails the walk.
std::vector<std::pair<const Screen*, bool>> listed_walk(const std::string& suite,
                                                        const std::vector<Screen>& screens) {
  std::map<std::string, bool> tabs;
  for (const testing::ListedScreen& listed : listed_screens())
    if (listed.walk && listed.walk->suite == suite) tabs[listed.id] = listed.walk->tab;
  EXPECT_FALSE(tabs.empty()) << "the list gives the walk " << suite << " no screen";
  std::vector<std::pair<const Screen*, bool>> walked;
  for (const Screen& screen : screens) {
    const auto listed = tabs.find(screen.id);
    if (listed == tabs.end()) {
      ADD_FAILURE() << screen.id << " is not a screen the list gives the walk " << suite;
      continue;
    }
    walked.emplace_back(&screen, listed->second);
    tabs.erase(listed);
  }
  for (const auto& [id, tab] : tabs) ADD_FAILURE() << "the walk " << suite << " does not open " << id;
  return walked;
}

// Each screen in turn: brought up, checked, and put away before the next.
void walk_screens(const std::string& suite, const std::vector<Screen>& screens) {
  for (const auto& [screen, tab] : listed_walk(suite, screens)) {
    SCOPED_TRACE(screen->id);
    QWidget* shown = nullptr;
    if (!QTest::qWaitFor(
            [&] {
              shown = screen->open();
              return shown && shown->isVisible();
            },
            5000)) {
      ADD_FAILURE() << "does not show";
      continue;
    }
    // Checked once its window is on the screen and its pending events are handled.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(shown->window()));
    QApplication::processEvents();
    check_screen(shown, tab);
    if (screen->close)
      screen->close();
    else
      shown->close();
    // What the closing posted (a hide, a deletion) is done before the next screen opens, which is waited
    // for in its turn.
    QApplication::processEvents();
  }
}

// A widget of that class the window shows now: the card's views have no meta-object of their own.
template <class Widget>
Widget* shown_widget(QWidget& window) {
  for (QWidget* widget : window.findChildren<QWidget*>())
    if (auto* found = dynamic_cast<Widget*>(widget); found && found->isVisible()) return found;
  return nullptr;
}

class ScreenWalkTest : public DemoWindowTest {
 protected:
  ScreenWalkTest() : DemoWindowTest("screen-walk", 30, 1200, 800, QUILLEX_SHIPPED_RESOURCES) {}
  ~ScreenWalkTest() override {
    ImageViewer::shared().close();
    if (FloatingPanel* panel = FloatingPanel::existing()) panel->close();
    source_.reset();
  }

  void SetUp() override {
    // The screens are read as the program's screen reader hears them, its own readings installed.
    combo_values::install();
    line_reading::install();
    accessible_roles::install();
    WAIT_FOR(!model().collection().families().empty() && model().rows().source() && !model().rows().loading(),
             10000);
  }
  QAction* action(const char* name) { return window_->menus()->action(name); }
  QDialog* sidebar_sheet(const std::string& title) {
    for (QAction* entry : window_->sidebar()->menu_for({})->actions())
      if (seen_text(*entry) == title) entry->trigger();
    return window_->sidebar()->open_dialog();
  }
  QDialog* window_sheet(Sheet which) {
    model().sheets().show(which, true);
    return window_->sheets()->sheet(which);
  }
  QMessageBox* shown_question() { return shown_widget<QMessageBox>(*window_); }
  std::filesystem::path archive() const { return folder_ / "Demo.quillex"; }

  // The settings' tab of the sources, as the application adds it.
  void with_sources_tab() {
    static const bool added = [this] {
      add_settings_tab("sources", phrases::text("settings.sources"), "globe",
                       [scheduling = scheduler_->scheduling()](const auto& defaults) {
                         return new WebSourcesSettings(application_web_source_world(scheduling, defaults));
                       });
      return true;
    }();
    EXPECT_TRUE(added);
  }
  // The first cards of the list chosen, and shown in the card pane.
  void choose_cards(int count) {
    std::set<std::string> cards;
    for (const auto& row : model().rows().shown())
      if (static_cast<int>(cards.size()) < count) cards.insert(row.id);
    if (model().chosen().selected() != cards) model().set_selected_cards(cards);
  }
  std::function<QWidget*()> pane_view(model::views::PaneView view) {
    return [this, view]() -> QWidget* {
      pane_settings::set_pane_view(model(), view, 0);
      return model().rows().panes().front().view == view ? window_.get() : nullptr;
    };
  }
  // A card of the family shown `family`th in the collection, in edition in the card pane.
  std::function<QWidget*()> editing_card_of(std::size_t family) {
    return [this, family]() -> QWidget* {
      const Family& shown = model().collection().families().at(family);
      const SidebarItem item{SidebarKind::Family, shown.id};
      if (model().rows().sidebar_selection() != item) model().set_sidebar_selection(item);
      if (model().rows().loading() || model().rows().shown().empty() ||
          model().rows().source()->id != shown.id)
        return nullptr;
      choose_cards(1);
      if (!model().chosen().editing() && model().part<CardCommands>().can_toggle_editing())
        action("editCard")->trigger();
      return model().chosen().editing() ? window_.get() : nullptr;
    };
  }
  void stop_editing() {
    if (model().chosen().editing()) model().chosen().set_editing(false);
  }
  // The icon picker of a list, on its symbols or its pictures.
  std::function<QWidget*()> icon_picker(bool pictures) {
    return [this, pictures]() -> QWidget* {
      SidebarView& sidebar = *window_->sidebar();
      if (model().collection().lists().empty()) {
        CardList list = model().collection().new_list(model::lists::ListKind::Smart);
        list.name = "Stars";
        model().lists().save_list(list, std::nullopt, false);
        return nullptr;
      }
      if (!sidebar.icon_picker()) {
        const QModelIndex row =
            sidebar.tree()->index_of({SidebarKind::List, model().collection().lists().front().id});
        for (QAction* entry : sidebar.menu_for(row)->actions())
          if (entry->text() == q(phrases::text("common.changeIcon"))) entry->trigger();
      }
      IconPicker* picker = sidebar.icon_picker();
      if (picker) picker->show_pictures(pictures);
      return picker;
    };
  }

  std::unique_ptr<WindowCardSource> source_;
  bool covered = false;
};

TEST_F(ScreenWalkTest, EveryScreenIsNamedAndWalkedByTab) {
  std::unique_ptr<AboutWindow> about;
  std::unique_ptr<SettingsWindow> settings;
  const auto settings_tab = [&](int at) {
    return [&, at]() -> QWidget* {
      if (!settings) {
        with_sources_tab();
        settings = std::make_unique<SettingsWindow>(defaults_, nullptr);
        settings->show();
      }
      if (at >= settings->tabs()->count()) return nullptr;
      settings->tabs()->setCurrentIndex(at);
      return settings.get();
    };
  };
  const std::vector<Screen> screens = {
      {"family", [&] { return static_cast<QWidget*>(window_.get()); }, [] {}},
      {"settings", settings_tab(0), [] {}},
      {"settings-sources",
       [&]() -> QWidget* {
         settings_tab(0)();
         for (int at = 0; at < settings->tabs()->count(); ++at) {
           settings->tabs()->setCurrentIndex(at);
           if (dynamic_cast<WebSourcesSettings*>(settings->page())) return settings.get();
         }
         return nullptr;
       },
       [&] { settings.reset(); }},
      {"about",
       [&] {
         // The shipped credits, and a drawing whose source is a link.
         ImageCredits credits = load_image_credits(QUILLEX_SHIPPED_RESOURCES, "en");
         credits.images.push_back(
             {"Shells", "Seashells", "A. Painter", "CC BY 4.0", "https://example.org/shells"});
         about = std::make_unique<AboutWindow>(credits);
         about->show();
         return about.get();
       },
       [] {}},
      {"new-collection", [&] { return window_sheet(Sheet::CreatingCollection); }},
      {"new-family", [&] { return window_sheet(Sheet::CreatingFamily); }},
      {"collections", [&] { return window_sheet(Sheet::ManagingCollections); }},
      {"web-category", [&] { return window_sheet(Sheet::AddingFromWeb); }},
      {"new-folder", [&] { return sidebar_sheet("New folder…"); }},
      {"new-simple-list", [&] { return sidebar_sheet("New simple list…"); }},
      {"list-editor", [&] { return sidebar_sheet("New smart list…"); }},
      {"csv-export",
       [&] {
         action("exportCsv")->trigger();
         return window_->exchange()->csv_export_sheet();
       }},
      {"import-sheet",
       [&] {
         action("importOther")->trigger();
         return window_->exchange()->import_sheet();
       }},
      {"destructive-question",
       [&] {
         return open_destructive_question(
             {"Put 2 cards in the trash?", "They stay there until it is emptied.", "Put in the Trash"},
             window_.get(), [](bool) {});
       }},
      {"appearance",
       [&] {
         action("appearance")->trigger();
         return static_cast<QWidget*>(window_->sheets()->appearance());
       }},
      {"statistics",
       [&]() -> QWidget* {
         if (!model().sheets().shown(Sheet::Statistics)) action("statistics")->trigger();
         if (window_->pane_area()->shown() != PaneArea::Shown::Statistics ||
             !model().part<SourceStatistics>().report() || window_->pane_area()->statistics()->moving())
           return nullptr;
         return window_.get();
       },
       [&] { action("statistics")->trigger(); }},
      {"grid", pane_view(model::views::PaneView::Grid), [] {}},
      {"gallery", pane_view(model::views::PaneView::Gallery),
       [&] { pane_settings::set_pane_view(model(), model::views::PaneView::Table, 0); }},
      {"editing", editing_card_of(0), [&] { stop_editing(); }},
      {"floating-panel",
       [&]() -> QWidget* {
         choose_cards(1);
         if (model().chosen().selected().empty()) return nullptr;
         if (!FloatingPanel::existing() || !FloatingPanel::existing()->isVisible())
           model().part<CardCommands>().show_floating_card(*model().chosen().selected().begin());
         FloatingPanel* panel = FloatingPanel::existing();
         return panel && panel->card_view() ? panel : nullptr;
       }},
      {"multi-editor",
       [&]() -> QWidget* {
         choose_cards(3);
         ChosenCardsView* several = window_->findChild<CardArea*>("cardArea")->pane()->chosen_cards();
         if (!several->isVisible()) return nullptr;
         if (!shown_widget<MultiCardDetail>(*window_)) several->edit_button()->click();
         MultiCardDetail* sheet = shown_widget<MultiCardDetail>(*window_);
         return sheet && !sheet->rows().empty() ? sheet : nullptr;
       }},
      {"lend-sheet",
       [&]() -> QWidget* {
         choose_cards(2);
         if (!model().chosen().lending()) model().chosen().set_lending(model().chosen().selected());
         return shown_widget<LendSheet>(*window_);
       }},
      {"icon-picker", icon_picker(false), [] {}},
      {"icon-picker-pictures", icon_picker(true), [&] { window_->sidebar()->icon_picker()->close(); }},
      {"builder",
       [&]() -> QWidget* {
         if (!model().sheets().shown(Sheet::Building)) model().part<Builder>().start_building(std::nullopt);
         return window_->build_view()->isVisible() ? window_.get() : nullptr;
       },
       [&] { model().part<Builder>().reset_building(); }},
      {"site-content", [&] { return window_sheet(Sheet::EditingSite); }, [] {}},
      {"site-fields",
       [&]() -> QWidget* {
         auto* site = dynamic_cast<SiteSheet*>(window_->sheets()->sheet(Sheet::EditingSite));
         if (!site->fields_sheet()) site->findChild<QPushButton*>("chooseFields")->click();
         return site->fields_sheet();
       },
       [&] { window_->sheets()->sheet(Sheet::EditingSite)->reject(); }},
      {"csv-import-file",
       [&]() -> QWidget* {
         if (!window_->findChild<QFileDialog*>("importPanel")) action("importCsv")->trigger();
         return window_->findChild<QFileDialog*>("importPanel");
       }},
      {"csv-preview",
       [&]() -> QWidget* {
         const std::filesystem::path csv = folder_ / "films.csv";
         if (!window_->exchange()->preview_sheet() && !std::filesystem::exists(csv)) {
           std::ofstream(csv) << "Title [text],Year [number]\nAlien,1979\nBrazil,nineteen\n";
           model().part<ArchiveFlow>().open(csv.string(), "csv");
         }
         return window_->exchange()->preview_sheet();
       }},
      {"archive-exported",
       [&, started = false]() mutable -> QWidget* {
         if (!std::exchange(started, true))
           model().part<ArchiveFlow>().start_export(*model().collection().id(), "Demo", archive().string());
         return window_->exchange()->notice();
       }},
      {"archive-preview",
       [&]() -> QWidget* {
         if (!window_->exchange()->preview_sheet()) model().part<ArchiveFlow>().open(archive(), std::nullopt);
         return window_->exchange()->preview_sheet();
       }},
      {"image-viewer",
       [&]() -> QWidget* {
         ImageViewer& viewer = ImageViewer::shared();
         if (viewer.isVisible()) return &viewer;
         choose_cards(1);
         const auto cover =
             std::ranges::find(model().collection().fields(), model::schema::FieldType::Image, &Field::kind);
         const auto& values = model().chosen().values();
         const auto shown = values.find(cover->id);
         if (shown == values.end() || !shown->second.as_string()) {
           if (!std::exchange(covered, true))
             card_images::put_images(model(),
                                     {ImageInput::data(core_services::testing::photo_jpeg(120, 180))}, *cover,
                                     *model().chosen().selected().begin(), model().collection().id());
           return nullptr;
         }
         source_ = std::make_unique<WindowCardSource>(model());
         viewer.show_image(*shown->second.as_string(), *cover, *source_);
         return nullptr;
       }},
      {"trash-question",
       [&] {
         choose_cards(1);
         list_members::delete_chosen_cards(model(), false);
         return shown_question();
       }},
      {"empty-trash-question",
       [&]() -> QWidget* {
         if (list_members::trashed_count(model()) == 0) {
           card_changes::trash(model(), {model().rows().shown().front().id});
           return nullptr;
         }
         if (!shown_question()) list_members::ask_empty_trash(model());
         return shown_question();
       }},
      {"erase-question",
       [&]() -> QWidget* {
         Builder& builder = model().part<Builder>();
         if (!model().sheets().shown(Sheet::Building)) builder.start_building(std::nullopt);
         if (!window_->build_view()->isVisible()) return nullptr;
         if (!builder.fields().erasing())
           builder.fields().set_erasing(
               std::vector<std::string>{builder.build_layout().tabs[0].items[0].content.text});
         return window_->build_view()->erase_question();
       },
       [&] {
         window_->build_view()->erase_question()->reject();
         model().part<Builder>().reset_building();
       }},
      {"film-editing",
       [&]() -> QWidget* {
         const auto films = std::ranges::find(model().collection().families(), "Films", &Family::name);
         if (films == model().collection().families().end()) {
           NewFamilyForm form(model_families(*model().context().library, library_->resources().models()));
           for (const ModelFamilies& offered : form.sources)
             for (const ModelFamily& family : offered.families)
               if (family.name == "Film") form.choose(family_tag(offered.model.id, family.id));
           form.name = "Films";
           form.create(model());
           return nullptr;
         }
         if (model().sheets().shown(Sheet::Building)) model().part<Builder>().reset_building();
         if (!model().chosen().editing() || model().collection().family()->id != films->id) {
           card_rows::new_card(model(), films->id);
           return nullptr;
         }
         return window_.get();
       },
       [&] { stop_editing(); }},
      {"new-card-family-menu",
       [&, asked = false, walked = false]() mutable -> QWidget* {
         // All the cards, of both families; the menu runs a loop of its own: it is walked from within it,
         // and closed.
         const SidebarItem all{SidebarKind::Collection, *model().collection().id()};
         if (model().rows().sidebar_selection() != all) model().set_sidebar_selection(all);
         if (model().rows().loading()) return nullptr;
         if (!std::exchange(asked, true)) {
           QTimer::singleShot(200, [&walked] {
             auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
             if (!menu) return;
             walked = true;
             EXPECT_EQ(QAccessible::queryAccessibleInterface(menu)->role(), QAccessible::PopupMenu);
             std::vector<std::string> faults;
             int items = 0;
             walk(QAccessible::queryAccessibleInterface(menu), faults, items, true);
             EXPECT_GE(items, 2) << "a family each";
             for (const std::string& fault : faults) ADD_FAILURE() << fault;
             menu->close();
           });
           model().sheets().show(Sheet::ChoosingNewCardFamily, true);
         }
         return walked && !model().sheets().shown(Sheet::ChoosingNewCardFamily) ? window_.get() : nullptr;
       },
       [] {}},
  };
  walk_screens("window", screens);
}

// The sidebar's "+" and the collection button open their menu from a screen reader's ShowMenu action, as a
// click does, once the action has answered: the menu's own loop would hold the reader's call until it closes.
TEST_F(ScreenWalkTest, TheMenuButtonsOpenTheirMenuFromTheirShowMenuActionAfterAnswering) {
  for (QToolButton* button : {window_->sidebar_footer()->findChild<QToolButton*>("plus"),
                              static_cast<QToolButton*>(window_->picker())}) {
    ASSERT_TRUE(button);
    SCOPED_TRACE(button->objectName().toStdString());
    QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(button)->actionInterface();
    ASSERT_TRUE(actions);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    bool answered = false;
    bool opened = false;
    QTimer::singleShot(100, [&] {
      opened = answered && button->menu()->isVisible() && !button->menu()->actions().isEmpty();
      button->menu()->close();
    });
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    answered = true;
    WAIT_FOR(opened, 5000);
  }
}

// The pictures of the sources' settings are the symbols of their states: each is left out of what a screen
// reader hears, the text beside it saying the same.
TEST_F(ScreenWalkTest, TheSourcesPicturesAreLeftOutBesideTheirTexts) {
  WebSourcesSettings sources(application_web_source_world(scheduler_->scheduling(), defaults_));
  sources.show();
  int pictures = 0;
  for (QLabel* label : sources.findChildren<QLabel*>()) {
    if (label->pixmap().isNull() || !label->isVisibleTo(&sources)) continue;
    ++pictures;
    SCOPED_TRACE(label->parentWidget()->objectName().toStdString());
    QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(label);
    EXPECT_EQ(heard->role(), QAccessible::Graphic);
    EXPECT_TRUE(heard->state().invisible);
    const auto beside = label->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    EXPECT_TRUE(std::ranges::any_of(beside, [](QLabel* text) { return !text->text().isEmpty(); }));
  }
  EXPECT_GT(pictures, 0);
}

// The list's view is one choice of three, heard as radio buttons of a named group, the one shown checked.
TEST_F(ScreenWalkTest, TheViewChoiceIsHeardAsOneOfThree) {
  QWidget* picker = window_->findChild<QWidget*>("viewPicker");
  ASSERT_TRUE(picker);
  QAccessibleInterface* group = QAccessible::queryAccessibleInterface(picker);
  EXPECT_EQ(group->role(), QAccessible::Grouping);
  EXPECT_FALSE(group->text(QAccessible::Name).isEmpty());
  const auto buttons = picker->findChildren<QAbstractButton*>();
  ASSERT_EQ(buttons.size(), 3);
  for (QAbstractButton* chosen : buttons) {
    chosen->click();
    for (QAbstractButton* button : buttons) {
      QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(button);
      EXPECT_EQ(heard->role(), QAccessible::RadioButton);
      EXPECT_FALSE(heard->text(QAccessible::Name).isEmpty());
      EXPECT_EQ(heard->state().checked, button == chosen) << heard->text(QAccessible::Name).toStdString();
    }
  }
  buttons.front()->click();
}

// The image viewer is a window, and its picture is heard as an image named by its title.
TEST_F(ScreenWalkTest, TheImageViewerIsAWindowShowingAPicture) {
  ImageViewer& viewer = ImageViewer::shared();
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&viewer)->role(), QAccessible::Window);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(viewer.zoom()->picture())->role(), QAccessible::Graphic);
  // Its buttons show symbols alone: each is heard by the words of its tooltip.
  const auto buttons = viewer.findChildren<QToolButton*>();
  ASSERT_GE(buttons.size(), 4);
  for (QToolButton* button : buttons) {
    EXPECT_FALSE(button->toolTip().isEmpty());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), button->toolTip());
  }
}

// A choice is heard by its label as its name, its entry as its value and its text, as it is chosen; an
// editable one stays a field, read through its line.
TEST(ChoiceReadingTest, AChoiceIsNamedByItsLabelAndReadByItsEntry) {
  application();
  combo_values::install();
  QWidget form;
  auto* rows = new QFormLayout(&form);
  auto* language = new QComboBox;
  language->addItems({"English", "Français"});
  rows->addRow("Language", language);
  auto* editable = new QComboBox;
  editable->setEditable(true);
  rows->addRow("Publisher", editable);
  QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(language);
  ASSERT_TRUE(heard && heard->textInterface());
  for (const int chosen : {0, 1}) {
    language->setCurrentIndex(chosen);
    const QString entry = language->itemText(chosen);
    EXPECT_EQ(heard->role(), QAccessible::ComboBox);
    EXPECT_EQ(heard->text(QAccessible::Name), "Language");
    EXPECT_EQ(heard->text(QAccessible::Value), entry);
    EXPECT_EQ(heard->textInterface()->text(0, heard->textInterface()->characterCount()), entry);
    // A reader speaks the text up to the end of its run of attributes: an empty run loses its last letter.
    int start = -1, end = -1;
    heard->textInterface()->attributes(1, &start, &end);
    EXPECT_EQ(std::pair(start, end), std::pair(0, static_cast<int>(entry.size())));
  }
  EXPECT_TRUE(heard->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(editable)->textInterface());
}

// The arrows change a closed choice: its new entry takes the focus, heard by its name, each entry its own
// object; the list open, its own rows are heard instead.
TEST(ChoiceReadingTest, AnEntryChosenByTheArrowsIsHeardAsTheFocus) {
  application();
  combo_values::install();
  QWidget form;
  auto* rows = new QFormLayout(&form);
  auto* language = new QComboBox;
  language->addItems({"English", "Français", "Deutsch"});
  rows->addRow("Language", language);
  form.show();
  form.activateWindow();
  language->setFocus();
  WAIT_FOR(QApplication::focusWidget() == language, 2000);
  testing::HeardEvents heard;
  QAccessibleInterface* choice = QAccessible::queryAccessibleInterface(language);
  for (const int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}) QTest::keyClick(language, Qt::Key(key));
  std::vector<QString> said;
  std::set<QAccessibleInterface*> entries;
  for (const auto& event : heard.of(QAccessible::Focus)) {
    ASSERT_EQ(event.object, language);
    QAccessibleInterface* entry = choice->child(event.child);
    ASSERT_TRUE(entry);
    said.push_back(entry->text(QAccessible::Name));
    entries.insert(entry);
  }
  EXPECT_EQ(said, (std::vector<QString>{"Français", "Deutsch", "Français"}));
  EXPECT_EQ(entries.size(), 2u);
  EXPECT_TRUE(choice->child(choice->indexOfChild(*entries.begin())) == *entries.begin());
}

// A text line is read whole: its run of attributes spans its text, which a reader speaks up to the run's end,
// and the pieces at its end are answered, the word there too, which Qt's own reading looks for without end.
TEST(LineReadingTest, ALineIsReadWholeAndAnswersAtItsEnd) {
  application();
  line_reading::install();
  QLineEdit publisher("Éditions Monrose");
  QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&publisher)->textInterface();
  ASSERT_TRUE(text);
  const int count = text->characterCount();
  int start = -1, end = -1;
  text->attributes(3, &start, &end);
  ASSERT_EQ(std::pair(start, end), std::pair(0, count));
  const struct {
    int offset;
    QAccessible::TextBoundaryType boundary;
    const char* said;
    int start, end;
  } pieces[] = {
      {16, QAccessible::WordBoundary, "Monrose", 9, 16},
      {16, QAccessible::LineBoundary, "Éditions Monrose", 0, 16},
      {16, QAccessible::CharBoundary, "e", 15, 16},
      {0, QAccessible::WordBoundary, "Éditions", 0, 8},
      {2, QAccessible::CharBoundary, "i", 2, 3},
      {16, QAccessible::SentenceBoundary, "Éditions Monrose", 0, 16},
  };
  for (const auto& piece : pieces) {
    SCOPED_TRACE(std::to_string(piece.offset) + " " + std::to_string(piece.boundary));
    EXPECT_EQ(text->textAtOffset(piece.offset, piece.boundary, &start, &end).toStdString(), piece.said);
    EXPECT_EQ(std::pair(start, end), std::pair(piece.start, piece.end));
  }
  EXPECT_EQ(text->textAfterOffset(0, QAccessible::WordBoundary, &start, &end), " ");
  EXPECT_EQ(text->textBeforeOffset(16, QAccessible::WordBoundary, &start, &end), " ");
  // A password's text stays its own.
  publisher.setEchoMode(QLineEdit::Password);
  EXPECT_TRUE(text->text(0, count).isEmpty());
  EXPECT_TRUE(text->textAtOffset(3, QAccessible::WordBoundary, &start, &end).isEmpty());
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(&publisher)->state().passwordEdit);
}

// An item that opens a submenu is heard as one as the keys reach it, and stays in its place in the menu's
// tree; the other items, and the menus of the bar, are heard as before.
TEST(SubmenuReadingTest, AnItemThatOpensASubmenuIsHeardAsOne) {
  application();
  accessible_roles::install();
  QMainWindow window;
  QMenu* file = window.menuBar()->addMenu("&File");
  QAction* plain = file->addAction("&New");
  QMenu* recent = file->addMenu("&Recent");
  recent->addAction("First");
  window.show();
  testing::HeardEvents heard;
  file->popup(window.mapToGlobal(QPoint(0, 0)));
  WAIT_FOR(file->isVisible(), 2000);
  QTest::keyClick(file, Qt::Key_Down);
  QTest::keyClick(file, Qt::Key_Down);
  ASSERT_EQ(file->activeAction(), recent->menuAction());

  // Heard where Qt's menu says its focus went.
  const auto focus = heard.of(QAccessible::Focus);
  ASSERT_FALSE(focus.empty());
  ASSERT_EQ(focus.back().object, file);
  QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(file);
  QAccessibleInterface* item = menu->child(focus.back().child);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->text(QAccessible::Name), "Recent");
  EXPECT_EQ(item->text(QAccessible::Description).toStdString(), phrases::text("menu.submenu"));
  EXPECT_EQ(item->role(), QAccessible::MenuItem);
  EXPECT_TRUE(item->state().focused);
  EXPECT_EQ(item->parent(), menu);
  EXPECT_EQ(item->child(0), QAccessible::queryAccessibleInterface(recent));
  EXPECT_EQ(menu->indexOfChild(item), focus.back().child);
  EXPECT_TRUE(menu->child(menu->indexOfChild(item))->rect().intersects(file->geometry()));
  EXPECT_TRUE(menu->child(file->actions().indexOf(plain))->text(QAccessible::Description).isEmpty());
  QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(window.menuBar());
  EXPECT_TRUE(bar->child(0)->text(QAccessible::Description).isEmpty());

  // Its action opens the submenu, as Right does.
  item->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
  WAIT_FOR(recent->isVisible(), 2000);

  // Left closes it, and the item is heard again, where Qt's menu says nothing.
  const std::size_t before = heard.of(QAccessible::Focus).size();
  QTest::keyClick(recent, Qt::Key_Left);
  WAIT_FOR(!recent->isVisible(), 2000);
  WAIT_FOR(heard.of(QAccessible::Focus).size() > before, 2000);
  EXPECT_EQ(heard.of(QAccessible::Focus).back().object, file);
  EXPECT_EQ(heard.of(QAccessible::Focus).back().child, menu->indexOfChild(item));

  // A menu closed whole says nothing of an item left behind.
  item->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
  WAIT_FOR(recent->isVisible(), 2000);
  const std::size_t open = heard.of(QAccessible::Focus).size();
  file->close();
  WAIT_FOR(!file->isVisible(), 2000);
  QCoreApplication::processEvents();
  const auto after = heard.of(QAccessible::Focus);
  for (std::size_t at = open; at < after.size(); ++at) EXPECT_NE(after[at].object, file);
}

// A stack of pages is heard as a plain container, which a reader passes over, and its page as before.
TEST(StackReadingTest, AStackOfPagesIsHeardAsAPlainContainer) {
  application();
  accessible_roles::install();
  QStackedWidget stack;
  auto* page = new QPushButton("Open");
  stack.addWidget(page);
  stack.addWidget(new QWidget);
  QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(&stack);
  ASSERT_TRUE(heard);
  EXPECT_EQ(heard->role(), QAccessible::Client);
  EXPECT_GE(heard->indexOfChild(QAccessible::queryAccessibleInterface(page)), 0);
}

// An image's pastilles are heard by the help their tooltip gives, in each language.
TEST(ImagePastilleTest, ItsHelpIsItsTooltipAndItsName) {
  application();
  const auto scheduler = std::make_shared<QtScheduler>();
  const struct {
    const char* language;
    const char* key;
    const char* said;
  } lines[] = {
      {"en", "image.replace", "Replace image"},        {"en", "image.remove", "Remove image"},
      {"en", "image.removeThis", "Remove this image"}, {"fr", "image.replace", "Remplacer l'image"},
      {"fr", "image.remove", "Retirer l'image"},       {"fr", "image.removeThis", "Retirer cette image"}};
  for (const auto& line : lines) {
    SCOPED_TRACE(std::string(line.language) + " " + line.key);
    phrases::use_locale({.language = line.language});
    Pastille pastille("xmark", line.key, scheduler->scheduling());
    EXPECT_EQ(pastille.toolTip().toStdString(), line.said);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&pastille)->text(QAccessible::Name).toStdString(),
              line.said);
  }
  phrases::use_locale({});
}

// The list of screens refuses, with its reason, what would make a reader skip a screen or walk it wrongly.
TEST(ScreenListTest, ABrokenEntryIsRefusedWithItsReason) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("quillex-screen-list-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const struct {
    const char* text;
    const char* refusal;
  } lists[] = {
      {R"({"id": "a", "shows": "x"})", "no JSON array of screens"},
      {R"([{"shows": "x"}])", "an entry without a valid id"},
      {R"([{"id": "Big Sheet", "shows": "x"}])", "an entry without a valid id"},
      {R"([{"id": "a"}])", "the screen a: says nothing it shows"},
      {R"([{"id": "a", "shows": "x"}, {"id": "a", "shows": "y"}])", "the screen a is listed twice"},
      {R"([{"id": "a", "shows": "x", "picture": {"emptyLibrary": "yes"}}])", "a picture's flags"},
      {R"([{"id": "a", "shows": "x", "walk": {"tab": false}}])", "a walk names its suite"},
  };
  for (const auto& list : lists) {
    SCOPED_TRACE(list.text);
    std::ofstream(folder / "screens.json", std::ios::trunc) << list.text;
    const auto read = testing::read_screen_list(folder / "screens.json");
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().find(list.refusal), std::string::npos) << read.error();
  }
  std::ofstream(folder / "screens.json", std::ios::trunc)
      << R"([{"id": "a", "shows": "x", "picture": {"shippedModels": true}, "walk": {"suite": "web", "tab": false}},)"
      << R"( {"id": "b-2", "shows": "y", "access": {"title": "b"}}])";
  const auto read = testing::read_screen_list(folder / "screens.json");
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 2u);
  EXPECT_TRUE(read->front().picture->shipped_models && !read->front().picture->empty_library);
  EXPECT_EQ(read->front().walk->suite, "web");
  EXPECT_FALSE(read->front().walk->tab);
  EXPECT_FALSE(read->back().picture || read->back().walk);
  EXPECT_FALSE(testing::read_screen_list(folder / "none.json"));
  std::filesystem::remove_all(folder);
}

// The account's screens over the local account service: signing in and up, the review of a first pass, the
// settings' account tab signed out and signed in, and its sheets.
class AccountScreenWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    application();
    phrases::use_locale({});
    ASSERT_TRUE(keyring.ready()) << keyring.failure();
    ASSERT_TRUE(service.ready()) << service.failure();
    std::filesystem::remove_all(root);
    window = std::make_unique<QWidget>();
    window->setWindowTitle("Quillex");
    window->resize(800, 600);
    window->show();
  }
  void TearDown() override {
    window.reset();
    std::filesystem::remove_all(root);
  }

  std::shared_ptr<testing::CloudDevice> device(const std::string& name) {
    return std::make_shared<testing::CloudDevice>(root / name, service.base_url(),
                                                  service.authority_file().string(), scheduler);
  }
  void sign_up(testing::CloudDevice& device) {
    std::optional<CloudError> failure;
    device.cloud->access().sign_up("ann@example.org", "tangerine tree", [&](auto error) { failure = error; });
    scheduler->run_until_idle();
    ASSERT_FALSE(failure) << failure->detail();
    device.cloud->session().set_awaiting_review(false);
  }
  void add_collection(testing::CloudDevice& device, const std::string& name) {
    device.library->list().create(name, std::nullopt,
                                  Library::fill_from_model(std::nullopt, false, std::nullopt), [](auto) {});
    scheduler->run_until_idle();
  }
  // The settings' account tab over the device shown.
  static std::weak_ptr<CloudSync>& tab_cloud() {
    static std::weak_ptr<CloudSync> cloud;
    return cloud;
  }
  SettingsWindow* account_settings(const std::shared_ptr<CloudSync>& cloud) {
    static const bool added = [] {
      add_settings_tab("walkedAccount", phrases::text("settings.account"), "person.crop.circle",
                       [](const auto&) -> QWidget* {
                         if (const auto cloud = tab_cloud().lock()) return new AccountPane(cloud);
                         return new QWidget;
                       });
      return true;
    }();
    EXPECT_TRUE(added);
    tab_cloud() = cloud;
    settings = std::make_unique<SettingsWindow>(defaults, nullptr);
    settings->show_tab("walkedAccount");
    settings->show();
    return settings.get();
  }
  AccountPane* account_pane() const {
    return settings ? dynamic_cast<AccountPane*>(settings->page()) : nullptr;
  }

  core_services::testing::SecretServicePeer keyring;
  core_services::testing::AccountServicePeer service{{"--device-limit", "3"}};
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
  std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("quillex-account-walk-" + std::to_string(::getpid()));
  std::shared_ptr<core_services::MemoryPreferences> defaults =
      std::make_shared<core_services::MemoryPreferences>();
  std::unique_ptr<QWidget> window;
  std::unique_ptr<SettingsWindow> settings;
};

TEST_F(AccountScreenWalkTest, EveryAccountScreenIsNamedAndWalkedByTab) {
  const auto desk = device("desk"), laptop = device("laptop");
  QPointer<ConnectDialogView> connect, reviewing;
  const auto connecting = [&](QPointer<ConnectDialogView>& dialog, testing::CloudDevice& on) {
    if (!dialog) {
      dialog = new ConnectDialogView(on.cloud, window.get());
      dialog->open();
    }
    return dialog.data();
  };
  const auto account_sheet = [&](AccountDialog dialog) {
    return [&, dialog]() -> QWidget* {
      if (!account_pane()) account_settings(desk->cloud);
      if (!account_pane()->sheet()) account_pane()->open_dialog(dialog);
      scheduler->run_until_idle();
      return account_pane()->sheet();
    };
  };
  const std::vector<Screen> screens = {
      {"account-sign-in", [&] { return connecting(connect, *desk); }, [] {}},
      {"account-sign-up",
       [&]() -> QWidget* {
         if (connect->flow()->step() != ConnectFlow::Step::sign_up)
           QTest::mouseClick(connect->link("signup.open"), Qt::LeftButton);
         return connect->flow()->step() == ConnectFlow::Step::sign_up ? connect.data() : nullptr;
       }},
      {"account-settings-signed-out", [&] { return account_settings(desk->cloud); },
       [&] { settings.reset(); }},
      {"account-review",
       [&]() -> QWidget* {
         if (!reviewing) {
           add_collection(*desk, "Books");
           sign_up(*desk);
           desk->cloud->passes().sync_now(false);
           scheduler->run_until_idle();
           add_collection(*laptop, "Stamps");
           connecting(reviewing, *laptop);
           QTest::keyClicks(reviewing->address_field(), "ann@example.org");
           QTest::keyClicks(reviewing->password_field()->field(), "tangerine tree");
           QTest::keyClick(reviewing->password_field()->field(), Qt::Key_Return);
         }
         scheduler->run_until_idle();
         return reviewing->review() && reviewing->review()->review()->sides() ? reviewing.data() : nullptr;
       }},
      {"account-settings", [&] { return account_settings(desk->cloud); }, [] {}},
      {"account-devices", account_sheet(AccountDialog::devices)},
      {"account-change-password", account_sheet(AccountDialog::change_password)},
      {"account-change-address", account_sheet(AccountDialog::edit_account),
       [&] {
         account_pane()->sheet()->close();
         settings.reset();
       }},
  };
  walk_screens("account", screens);
}

// The sidebar's account button is heard as what its tooltip says, in each language.
TEST_F(AccountScreenWalkTest, TheSidebarsAccountButtonIsNamedMyAccount) {
  const auto desk = device("desk");
  SitePublication::install(*desk->library);
  for (const auto& [language, said] : {std::pair{"en", "My account…"}, std::pair{"fr", "Mon compte…"}}) {
    SCOPED_TRACE(language);
    phrases::use_locale({.language = language});
    const auto link = std::make_shared<LibraryLink>(
        desk->library, std::make_shared<core_services::AppSettings>(desk->defaults));
    CollectionWindow shown(desk->library, link, scheduler->scheduling(), std::nullopt);
    QToolButton* account = shown.sidebar_footer()->account_button();
    ASSERT_TRUE(account);
    EXPECT_EQ(account->toolTip().toStdString(), said);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(account)->text(QAccessible::Name).toStdString(), said);
  }
  phrases::use_locale({});
}

// The web sheet over the sources' fixture servers: its results, a result chosen for the basket, and the
// results by source.
class WebScreenWalkTest : public testing::WebAddTest {
 protected:
  void SetUp() override {
    application();
    WebAddTest::SetUp();
  }
};

TEST_F(WebScreenWalkTest, TheWebSheetWithResultsIsNamedAndWalkedByTab) {
  auto shown = std::make_unique<WebAddSheet>(std::make_shared<WebAddState>(model, services("B")), nullptr);
  shown->show();
  const auto search = [&](const QString& text) {
    shown->search_field()->setFocus();
    QTest::keyClick(shown->search_field(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(shown->search_field(), text);
    QTest::keyClick(shown->search_field(), Qt::Key_Return);
    scheduler->run_until_idle();
  };
  const std::vector<Screen> screens = {
      {"web-results",
       [&]() -> QWidget* {
         if (shown->results_list()->count() == 0) search("Dune");
         return shown->results_list()->count() == 2 ? shown.get() : nullptr;
       }},
      {"web-basket",
       [&]() -> QWidget* {
         if (shown->basket_list()->count() == 0) {
           shown->results_list()->setCurrentRow(0);
           QTest::keyClick(shown->results_list(), Qt::Key_Return);
         }
         return shown->basket_list()->count() == 1 ? shown.get() : nullptr;
       }},
      {"web-let-go-question",
       [&, walked = false]() mutable -> QWidget* {
         // The question runs a loop of its own: it is walked from within it, and answered Cancel.
         if (!walked) {
           QTimer::singleShot(200, [&walked] {
             if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
               walked = true;
               check_screen(box, true);
               box->reject();
             }
           });
           QTest::keyClick(shown.get(), Qt::Key_Escape);
         }
         return walked && shown->basket_list()->count() == 1 ? shown.get() : nullptr;
       }},
      {"web-films",
       [&]() -> QWidget* {
         shown->sort_menu()->setCurrentIndex(shown->sort_menu()->findData("source"));
         emit shown->sort_menu()->activated(shown->sort_menu()->currentIndex());
         return shown.get();
       }},
  };
  for (const auto& [screen, tab] : listed_walk("web", screens)) {
    SCOPED_TRACE(screen->id);
    QWidget* open = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (open = screen->open()) && open->isVisible(); }, 5000));
    QCoreApplication::sendPostedEvents();
    check_screen(open, tab);
  }
}

}  // namespace
}  // namespace quillex::app
