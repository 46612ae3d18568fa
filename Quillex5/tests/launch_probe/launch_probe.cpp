// The whole application's launch, for the tests of what a launch settles: the program's own launch function,
// run with its arguments, with a watcher that acts once the first collection window is shown.
//
//   QUILLEX_PROBE_REPORT=FILE      appends a line to FILE: the window's menu titles joined by "|"; then the
//                                  program ends
//   QUILLEX_PROBE_CHOOSE=CODE      on the launch that finds FILE empty, instead of ending: chooses the
//   language
//                                  of that code in the settings with the keyboard and presses "Relaunch now"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include "Quillex5/ui/window/application.hpp"

namespace {

QMainWindow* first_window() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<QMainWindow*>(widget); window && window->isVisible()) return window;
  return nullptr;
}

QWidget* shown_window(const char* name) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == QLatin1String(name) && widget->isVisible()) return widget;
  return nullptr;
}

void choose_and_relaunch(QMainWindow& window, const QString& code) {
  window.findChild<QAction*>("settings")->trigger();
  QWidget* settings = shown_window("settingsWindow");
  auto* language = settings ? settings->findChild<QComboBox*>("language") : nullptr;
  const int wanted = language ? language->findData(code) : -1;
  if (wanted < 0) return QCoreApplication::exit(3);
  language->setFocus();
  while (language->currentIndex() < wanted) QTest::keyClick(language, Qt::Key_Down);
  auto* relaunch = settings->findChild<QPushButton*>("relaunch");
  if (!relaunch || !relaunch->isVisible()) return QCoreApplication::exit(4);
  QTest::mouseClick(relaunch, Qt::LeftButton);
}

void watch() {
  QMainWindow* window = first_window();
  if (!window) return QTimer::singleShot(20, watch);
  QFile report(qEnvironmentVariable("QUILLEX_PROBE_REPORT"));
  if (!report.open(QIODevice::Append | QIODevice::Text)) return QCoreApplication::exit(2);
  const bool first_launch = report.size() == 0;
  QStringList titles;
  for (QAction* entry : window->menuBar()->actions())
    if (entry->menu()) titles << entry->text();
  report.write((titles.join('|') + '\n').toUtf8());
  report.close();
  const QString code = qEnvironmentVariable("QUILLEX_PROBE_CHOOSE");
  if (first_launch && !code.isEmpty()) return choose_and_relaunch(*window, code);
  QCoreApplication::exit(0);
}

void start_watching() { QTimer::singleShot(0, watch); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(start_watching)

int main(int argc, char** argv) { return quillex::app::run_application(argc, argv); }
