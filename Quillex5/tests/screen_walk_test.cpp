// Every screen and sheet as a screen reader and a keyboard meet it, offscreen: each window has a window's or
// a dialog's role and its title, every control that takes the focus or offers an action has a name and a
// control's role, and Tab from the first control goes through every control and comes back to it.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Quillex5/model/illustrations/image_credits.hpp"
#include "Quillex5/model/window/sheets.hpp"
#include "Quillex5/tests/demo_window_test.hpp"
#include "Quillex5/tests/menu_text.hpp"
#include "Quillex5/tests/wait_for.hpp"
#include "Quillex5/ui/browsing/sidebar_frame.hpp"
#include "Quillex5/ui/browsing/sidebar_view.hpp"
#include "Quillex5/ui/exchange/archive_sheets.hpp"
#include "Quillex5/ui/illustrations/appearance_sheet.hpp"
#include "Quillex5/ui/images/image_viewer.hpp"
#include "Quillex5/ui/questions.hpp"
#include "Quillex5/ui/settings/settings_window.hpp"
#include "Quillex5/ui/window/about_window.hpp"
#include "Quillex5/ui/window/menu_bar.hpp"
#include "Quillex5/ui/window/window_sheets.hpp"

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

bool item_view(QAccessible::Role role) {
  return role == QAccessible::Table || role == QAccessible::Tree || role == QAccessible::List;
}

// The faults of one window's tree: controls without a name or with another role, read depth first; item
// views are checked whole, their rows being read by the view's own tests.
void walk(QAccessibleInterface* at, std::vector<std::string>& faults, int& walked) {
  if (!at || at->state().invisible) return;
  const QAccessible::State state = at->state();
  QAccessibleActionInterface* actions = at->actionInterface();
  const bool acts = actions && !actions->actionNames().isEmpty();
  if (state.focusable || acts) {
    ++walked;
    const QString name = at->text(QAccessible::Name).trimmed();
    const QObject* object = at->object();
    const std::string where = (object ? std::string(object->metaObject()->className()) + " '" +
                                            object->objectName().toStdString() + "'"
                                      : std::string("item")) +
                              " \"" + name.toStdString() + "\" role " + std::to_string(at->role());
    if (name.isEmpty()) faults.push_back("unnamed: " + where);
    if (!control_role(at->role())) faults.push_back("not a control: " + where);
  }
  if (item_view(at->role())) return;
  for (int i = 0; i < at->childCount(); ++i) walk(at->child(i), faults, walked);
}

// The widgets that Tab should reach in that window: shown, enabled and taking the focus by Tab.
std::set<QWidget*> tab_stops(QWidget* window) {
  std::set<QWidget*> stops;
  for (QWidget* widget : window->findChildren<QWidget*>())
    if (widget->window() == window && widget->isVisibleTo(window) && widget->isEnabled() &&
        (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy())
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
  const std::size_t most = 2 * stops.size() + 4;
  for (std::size_t step = 0; step < most; ++step) {
    QTest::keyClick(at, Qt::Key_Tab);
    QWidget* next = QApplication::focusWidget();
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

class ScreenWalkTest : public DemoWindowTest {
 protected:
  ScreenWalkTest() : DemoWindowTest("screen-walk", 30, 1200, 800) {}

  void SetUp() override {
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
};

TEST_F(ScreenWalkTest, EveryScreenIsNamedAndWalkedByTab) {
  std::unique_ptr<AboutWindow> about;
  struct Screen {
    const char* name;
    std::function<QWidget*()> open;
    // The main window's Tab order is the keyboard's own work, kept apart.
    bool tab = true;
  };
  const std::vector<Screen> screens = {
      {"collection window", [&] { return static_cast<QWidget*>(window_.get()); }, false},
      {"settings", [&] { return static_cast<QWidget*>(show_settings_window(defaults_)); }},
      {"about",
       [&] {
         // The shipped credits, and a drawing whose source is a link.
         ImageCredits credits = load_image_credits(QUILLEX_SHIPPED_RESOURCES, "en");
         credits.images.push_back(
             {"Shells", "Seashells", "A. Painter", "CC BY 4.0", "https://example.org/shells"});
         about = std::make_unique<AboutWindow>(credits);
         about->show();
         return about.get();
       }},
      {"new collection", [&] { return window_sheet(Sheet::CreatingCollection); }},
      {"new family", [&] { return window_sheet(Sheet::CreatingFamily); }},
      {"collections", [&] { return window_sheet(Sheet::ManagingCollections); }},
      {"add from the web", [&] { return window_sheet(Sheet::AddingFromWeb); }},
      {"new folder", [&] { return sidebar_sheet("New folder…"); }},
      {"new simple list", [&] { return sidebar_sheet("New simple list…"); }},
      {"new smart list", [&] { return sidebar_sheet("New smart list…"); }},
      {"export as CSV",
       [&] {
         action("exportCsv")->trigger();
         return window_->exchange()->csv_export_sheet();
       }},
      {"import from another app",
       [&] {
         action("importOther")->trigger();
         return window_->exchange()->import_sheet();
       }},
      {"a question before an erasure",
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
  };
  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen.name);
    QWidget* shown = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          shown = screen.open();
          return shown && shown->isVisible();
        },
        5000));
    QTest::qWait(50);
    EXPECT_EQ(window_role_fault(shown).toStdString(), "");
    std::vector<std::string> faults;
    int walked = 0;
    walk(QAccessible::queryAccessibleInterface(shown), faults, walked);
    if (screen.tab) walk_tab(shown, faults);
    EXPECT_GT(walked, 0);
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
    if (shown != window_.get() && shown != about.get()) shown->close();
    QTest::qWait(20);
  }
}

// The sidebar's "+" and the collection button open their menu from a screen reader's ShowMenu action, as a
// click does.
TEST_F(ScreenWalkTest, TheMenuButtonsOpenTheirMenuFromTheirShowMenuAction) {
  for (QToolButton* button : {window_->sidebar_footer()->findChild<QToolButton*>("plus"),
                              static_cast<QToolButton*>(window_->picker())}) {
    ASSERT_TRUE(button);
    SCOPED_TRACE(button->objectName().toStdString());
    QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(button)->actionInterface();
    ASSERT_TRUE(actions);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    bool opened = false;
    // The menu runs its own loop until it closes.
    QTimer::singleShot(100, [&] {
      opened = button->menu()->isVisible() && !button->menu()->actions().isEmpty();
      button->menu()->close();
    });
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_TRUE(opened);
  }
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

}  // namespace
}  // namespace quillex::app
