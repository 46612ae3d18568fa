// A menu the keys open from a window's menu bar is heard by its name, none of its items current, and the keys
// then go into it as before: a small window of three menus, pressed as real key events offscreen, heard
// through Qt's accessibility as a screen reader's bridge hears it.
#include "Quillex5/ui/window/menu_bar_keys.hpp"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <functional>
#include <string>

#include "Quillex5/tests/accessible_reading.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/tests/wait_for.hpp"
#include "Quillex5/ui/window/window_keys.hpp"

namespace quillex::app {
namespace {

class MenuBarKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QMenuBar& bar = *window_.menuBar();
    file_ = bar.addMenu("&File");
    file_->addAction("&New");
    open_ = file_->addAction("&Open");
    file_->addAction("&Close");
    // An access key that is not the title's first letter, and a first item the keys pass over.
    edit_ = bar.addMenu(QString::fromUtf8("É&dition"));
    edit_->addAction("&Undo")->setEnabled(false);
    copy_ = edit_->addAction("&Copy");
    edit_->addAction("&Paste");
    help_ = bar.addMenu("&Help");
    help_->addAction("&About");
    new MenuBarKeys(bar);
    field_ = new QLineEdit;
    window_.setCentralWidget(field_);
    window_.show();
    window_.activateWindow();
    WAIT_FOR(QApplication::activeWindow() == &window_, 2000);
    field_->setFocus();
    WAIT_FOR(QApplication::focusWidget() == field_, 2000);
  }

  QMenuBar& bar() { return *window_.menuBar(); }
  static QMenu* shown() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
  // Escape closes the menu and leaves the bar's item lit, Escape again gives the field its keys back.
  void close_menus() {
    if (QMenu* menu = shown()) QTest::keyClick(menu, Qt::Key_Escape);
    WAIT_FOR(!shown(), 2000);
    if (QApplication::focusWidget() == &bar()) QTest::keyClick(&bar(), Qt::Key_Escape);
    WAIT_FOR(QApplication::focusWidget() == field_, 2000);
  }
  // What the reader says last: the object told as the focus, and its name.
  static std::string last_focus(const testing::HeardEvents& heard, QObject** object = nullptr,
                                int* child = nullptr) {
    const auto focus = heard.of(QAccessible::Focus);
    if (focus.empty()) return "nothing";
    if (object) *object = focus.back().object;
    if (child) *child = focus.back().child;
    return focus.back().name.toStdString();
  }

  // Made before the window.
  QApplication& application_ = application();
  QMainWindow window_;
  QLineEdit* field_ = nullptr;
  QMenu* file_ = nullptr;
  QMenu* edit_ = nullptr;
  QMenu* help_ = nullptr;
  QAction* open_ = nullptr;
  QAction* copy_ = nullptr;
};

// However the keys open a menu of the bar, from the field or from the open menu beside it, the menu shows
// with no item current and the bar's item, named as the menu, is the focus heard last.
TEST_F(MenuBarKeysTest, AMenuOpenedByKeysIsHeardByItsName) {
  WindowKeys keys({});
  testing::HeardEvents heard;
  const auto from_file = [this](std::function<void()> then) {
    return [this, then] {
      QTest::keyClick(field_, Qt::Key_F, Qt::AltModifier);
      WAIT_FOR(shown() == file_, 2000);
      then();
    };
  };
  const struct {
    const char* how;
    std::function<void()> keys;
    QMenu* menu;
    const char* name;
  } openings[] = {
      {"Alt+F", [this] { QTest::keyClick(field_, Qt::Key_F, Qt::AltModifier); }, file_, "File"},
      {"Alt+D", [this] { QTest::keyClick(field_, Qt::Key_D, Qt::AltModifier); }, edit_, "Édition"},
      {"F10", [this] { QTest::keyClick(field_, Qt::Key_F10); }, file_, "File"},
      {"Right from File", from_file([this] { QTest::keyClick(file_, Qt::Key_Right); }), edit_, "Édition"},
      {"Left from File, round the bar", from_file([this] { QTest::keyClick(file_, Qt::Key_Left); }), help_,
       "Help"},
      {"Right from an item of File", from_file([this] {
         QTest::keyClick(file_, Qt::Key_Down);
         QTest::keyClick(file_, Qt::Key_Right);
       }),
       edit_, "Édition"},
      {"Alt+H from File", from_file([this] { QTest::keyClick(file_, Qt::Key_H, Qt::AltModifier); }), help_,
       "Help"},
      {"Alt alone, then D",
       [this] {
         QTest::keyClick(field_, Qt::Key_Alt);
         WAIT_FOR(QApplication::focusWidget() == &bar(), 2000);
         QTest::keyClick(&bar(), Qt::Key_D);
       },
       edit_, "Édition"},
  };
  for (const auto& opening : openings) {
    SCOPED_TRACE(opening.how);
    heard.clear();
    opening.keys();
    WAIT_FOR(shown() == opening.menu, 2000);
    EXPECT_EQ(opening.menu->activeAction(), nullptr);
    EXPECT_EQ(bar().activeAction(), opening.menu->menuAction());
    QObject* object = nullptr;
    int child = -1;
    EXPECT_EQ(last_focus(heard, &object, &child), opening.name);
    EXPECT_EQ(object, &bar());
    EXPECT_EQ(child, bar().actions().indexOf(opening.menu->menuAction()));
    close_menus();
  }
}

// In the menu so opened Down goes to its first item the keys reach, Up to its last, Return and Space to its
// first; an item's access key runs it; Escape closes the menu, back on the bar's item, heard by its name.
TEST_F(MenuBarKeysTest, TheKeysGoIntoTheMenuOpenedWithNoItemCurrent) {
  testing::HeardEvents heard;
  const struct {
    Qt::Key key;
    QAction* reached;
  } entries[] = {{Qt::Key_Down, copy_},
                 {Qt::Key_Up, edit_->actions().back()},
                 {Qt::Key_Return, copy_},
                 {Qt::Key_Enter, copy_},
                 {Qt::Key_Space, copy_}};
  for (const auto& entry : entries) {
    SCOPED_TRACE(QKeySequence(entry.key).toString().toStdString());
    QTest::keyClick(field_, Qt::Key_D, Qt::AltModifier);
    WAIT_FOR(shown() == edit_, 2000);
    heard.clear();
    QTest::keyClick(edit_, entry.key);
    EXPECT_TRUE(edit_->isVisible());
    EXPECT_EQ(edit_->activeAction(), entry.reached);
    QObject* object = nullptr;
    int child = -1;
    EXPECT_EQ(last_focus(heard, &object, &child), entry.reached->text().remove('&').toStdString());
    EXPECT_EQ(object, edit_);
    EXPECT_EQ(child, edit_->actions().indexOf(entry.reached));
    close_menus();
  }

  int opened = 0;
  QObject::connect(open_, &QAction::triggered, [&] { ++opened; });
  QTest::keyClick(field_, Qt::Key_F, Qt::AltModifier);
  WAIT_FOR(shown() == file_, 2000);
  QTest::keyClick(file_, Qt::Key_O);
  WAIT_FOR(opened == 1, 2000);
  WAIT_FOR(!shown(), 2000);
  WAIT_FOR(QApplication::focusWidget() == field_, 2000);

  QTest::keyClick(field_, Qt::Key_F, Qt::AltModifier);
  WAIT_FOR(shown() == file_, 2000);
  heard.clear();
  QTest::keyClick(file_, Qt::Key_Escape);
  WAIT_FOR(!shown(), 2000);
  EXPECT_EQ(last_focus(heard), "File");
  EXPECT_EQ(QApplication::focusWidget(), &bar());
  QTest::keyClick(&bar(), Qt::Key_Escape);
  WAIT_FOR(QApplication::focusWidget() == field_, 2000);
  EXPECT_EQ(opened, 1);
}

}  // namespace
}  // namespace quillex::app
