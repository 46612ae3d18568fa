// The whole application's launch, for the tests of what a launch settles: the program's own launch function,
// run with its arguments, with a watcher that acts once the first collection window is shown.
//
//   QUILLEX_PROBE_REPORT=FILE      appends a line to FILE: the window's menu titles joined by "|"; then the
//                                  program ends
//   QUILLEX_PROBE_CHOOSE=CODE      on the launch that finds FILE empty, instead of ending: chooses the
//                                  language of that code in the settings with the keyboard and presses
//                                  "Relaunch now"
//   QUILLEX_PROBE_IMPORT=LIST      instead of the menu titles: imports each "FORMAT<TAB>PATH" line of LIST
//                                  through the window's File menu (the import sheet for another program's
//                                  format), the open panel and the preview's Import, and reports
//                                  "FORMAT<TAB>" and the text of the notice that ends it, or "opened "
//                                  and the window's title when it ends on the new collection, one line each
//   QUILLEX_PROBE_QT_TEXTS=1       instead of the menu titles: writes the texts of the search field's
//   standard
//                                  menu joined by "|", then those of the import's open panel: its "Look in"
//                                  label, its Cancel and its file type's label; then the program ends
//   QUILLEX_PROBE_FILES=1          instead of ending: appends a line to FILE each time an import's preview is
//                                  shown ("preview " and its title) or an exchange's notice ("notice " and
//                                  its text), closing it then, and each time the number of collection windows
//                                  shown changes ("windows " and the number); runs until it is stopped
//   QUILLEX_PROBE_SCREEN=1         instead of the menu titles: writes "window X Y WIDTH HEIGHT SIDEBAR", the
//                                  first window's frame and its sidebar's width; then, with
//                                  QUILLEX_PROBE_LEAVE="X Y WIDTH HEIGHT SIDEBAR", gives the window that
//                                  frame and sidebar and closes it; else opens the New collection sheet and
//                                  writes "sheet X Y WIDTH HEIGHT" of its frame and the lowest of its
//                                  buttons' bottom edges; then the program ends
//   QUILLEX_PROBE_STATUS=1         instead of the menu titles: writes the status line under the cards once
//                                  it counts them; then the program ends
//   QUILLEX_PROBE_PANE=1           instead of the menu titles: once the card pane stands beside the cards
//                                  of the collection opened and the status line counts them, writes
//                                  "pane RIGHT WIDTH SIDEBAR": the pane's right edge and the window's width
//                                  in the window's points, and 1 when the sidebar stands, 0 when folded;
//                                  with "widen", then makes the window 500 points wider, with "toggle"
//                                  chooses the View menu's sidebar item, and writes the line again; then
//                                  the program ends
//   QUILLEX_PROBE_ACCOUNT=1        instead of ending: appends a line to FILE each time the account's status
//                                  at the foot of the first window changes ("status " and its words) and each
//                                  time the number of collection windows shown does ("windows " and the
//                                  number); runs until it is stopped
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>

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

// Calls `step` with what `find` finds once it finds it, looking every 20 ms; after a minute, `late` instead.
template <typename Found>
void when_found(std::function<Found*()> find, std::function<void(Found&)> step, std::function<void()> late,
                int tries = 3000) {
  if (Found* found = find()) return step(*found);
  if (tries == 0) return late();
  QTimer::singleShot(20, [=] { when_found(find, step, late, tries - 1); });
}

template <typename Widget>
Widget* shown_child(const char* name) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    if (auto* widget = qobject_cast<Widget*>(top); widget && top->objectName() == QLatin1String(name))
      return widget;
    if (auto* widget = top->findChild<Widget*>(QLatin1String(name)); widget && widget->isVisible())
      return widget;
  }
  return nullptr;
}

// What stands open, for a report of where an import stopped.
QString shown_windows() {
  QStringList shown;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible()) shown << top->metaObject()->className() + (':' + top->objectName());
  return shown.join(' ');
}

QFileDialog* shown_panel() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* panel = qobject_cast<QFileDialog*>(top); panel && panel->isVisible()) return panel;
  return nullptr;
}

// The imports of the list, one after the other, each ended by its notice or by its new collection.
class Imports {
 public:
  Imports(QMainWindow& window, QStringList lines, QString report)
      : window_(window), lines_(std::move(lines)), report_(std::move(report)) {}

  void next() {
    if (lines_.isEmpty()) return QCoreApplication::exit(0);
    const QStringList line = lines_.takeFirst().split('\t');
    format_ = line.value(0);
    path_ = line.value(1);
    if (format_ == "quillex5" || format_ == "csv")
      return trigger(format_ == "csv" ? "importCsv" : "importArchive", [this] { answer_panel(); });
    trigger("importOther", [this] { choose_format(); });
  }

 private:
  void trigger(const char* action, std::function<void()> then) {
    auto* item = window_.findChild<QAction*>(QLatin1String(action));
    if (!item || !item->isEnabled()) return write("no enabled menu item " + QString::fromLatin1(action));
    QTimer::singleShot(0, item, &QAction::trigger);
    QTimer::singleShot(0, std::move(then));
  }

  // The import sheet: the format chosen in its list, then "Choose the File…".
  void choose_format() {
    when_found<QListWidget>([] { return shown_child<QListWidget>("formats"); },
                            [this](QListWidget& formats) {
                              for (int row = 0; row < formats.count(); ++row)
                                if (formats.item(row)->data(Qt::UserRole).toString() == format_) {
                                  formats.setCurrentRow(row);
                                  break;
                                }
                              QWidget* sheet = formats.window();
                              for (auto* choose : sheet->findChildren<QPushButton*>("choose"))
                                if (choose->isVisible() && choose->isEnabled()) {
                                  QTest::mouseClick(choose, Qt::LeftButton);
                                  return answer_panel();
                                }
                              write("the sheet offers no Choose");
                            },
                            [this] { write("no import sheet, shown: " + shown_windows()); });
  }

  void answer_panel() {
    when_found<QFileDialog>(
        shown_panel,
        [this](QFileDialog& panel) {
          panel.findChild<QLineEdit*>("fileNameEdit")->setText(path_);
          QMetaObject::invokeMethod(&panel, "accept", Qt::QueuedConnection);
          press_import();
        },
        [this] { write("no open panel, shown: " + shown_windows()); });
  }

  // The preview's Import; a notice that comes in its place (the file refused) ends the import as well.
  void press_import() {
    when_found<QWidget>(
        [] {
          if (QWidget* notice = shown_child<QMessageBox>("archiveNotice")) return notice;
          return static_cast<QWidget*>(shown_child<QPushButton>("import"));
        },
        [this](QWidget& found) {
          if (auto* import = qobject_cast<QPushButton*>(&found)) {
            const QString before = window_.windowTitle();
            QTest::mouseClick(import, Qt::LeftButton);
            return read_outcome(before);
          }
          read_outcome(window_.windowTitle());
        },
        [this] { write("no preview, shown: " + shown_windows()); });
  }

  // The notice that ends the import (a refusal, or what was missing), else the new collection in the window
  // once no sheet stands over it.
  void read_outcome(const QString& before) {
    when_found<QWidget>(
        [this, before]() -> QWidget* {
          if (QWidget* notice = shown_child<QMessageBox>("archiveNotice")) return notice;
          if (window_.windowTitle() != before && !QApplication::activeModalWidget()) return &window_;
          return nullptr;
        },
        [this](QWidget& found) {
          auto* notice = qobject_cast<QMessageBox*>(&found);
          if (!notice) return write("opened " + window_.windowTitle());
          const QString said = notice->text() + ' ' + notice->informativeText();
          notice->done(QMessageBox::Cancel);
          write(said);
        },
        [this] { write("no outcome, shown: " + shown_windows()); });
  }

  void write(const QString& said) {
    QFile report(report_);
    if (!report.open(QIODevice::Append | QIODevice::Text)) return QCoreApplication::exit(2);
    report.write((format_ + '\t' + said.simplified() + '\n').toUtf8());
    report.close();
    QTimer::singleShot(0, [this] { next(); });
  }

  QMainWindow& window_;
  QStringList lines_;
  QString report_;
  QString format_;
  QString path_;
};

void import_each(QMainWindow& window) {
  QFile list(qEnvironmentVariable("QUILLEX_PROBE_IMPORT"));
  if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) return QCoreApplication::exit(2);
  static Imports imports(window, QString::fromUtf8(list.readAll()).split('\n', Qt::SkipEmptyParts),
                         qEnvironmentVariable("QUILLEX_PROBE_REPORT"));
  imports.next();
}

// Qt's own texts, as the user meets them in the window: the search field's standard menu and the import's
// open panel.
void write_qt_texts(QMainWindow& window) {
  QFile report(qEnvironmentVariable("QUILLEX_PROBE_REPORT"));
  auto* search = window.findChild<QLineEdit*>();
  auto* import = window.findChild<QAction*>("importArchive");
  if (!search || !import || !report.open(QIODevice::Append | QIODevice::Text))
    return QCoreApplication::exit(2);
  QStringList items;
  std::unique_ptr<QMenu> menu(search->createStandardContextMenu());
  for (const QAction* item : menu->actions())
    if (!item->isSeparator()) items << item->text().section(u'\t', 0, 0);
  report.write((items.join('|') + '\n').toUtf8());
  report.close();
  QTimer::singleShot(0, import, &QAction::trigger);
  when_found<QFileDialog>(
      shown_panel,
      [](QFileDialog& panel) {
        QStringList texts;
        for (const char* name : {"lookInLabel", "fileTypeLabel"})
          if (const auto* label = panel.findChild<QLabel*>(name)) texts << label->text();
        if (const auto* buttons = panel.findChild<QDialogButtonBox*>("buttonBox"))
          if (const QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel)) texts << cancel->text();
        panel.reject();
        QFile report(qEnvironmentVariable("QUILLEX_PROBE_REPORT"));
        if (!report.open(QIODevice::Append | QIODevice::Text)) return QCoreApplication::exit(2);
        report.write((texts.join('|') + '\n').toUtf8());
        report.close();
        QCoreApplication::exit(0);
      },
      [] { QCoreApplication::exit(5); });
}

void append(const QString& line) {
  QFile report(qEnvironmentVariable("QUILLEX_PROBE_REPORT"));
  if (!report.open(QIODevice::Append | QIODevice::Text)) return QCoreApplication::exit(2);
  report.write((line + '\n').toUtf8());
}

// The words the account's status line shows at the foot of a window.
QString status_shown(const QMainWindow& window) {
  const auto* status = window.findChild<QWidget*>("syncStatusLine");
  QStringList words;
  if (status)
    for (const QLabel* label : status->findChildren<QLabel*>())
      if (label->isVisibleTo(status) && !label->text().isEmpty()) words << label->text();
  return words.join(' ');
}

QString frame_text(const QWidget& window) {
  const QRect frame = window.frameGeometry();
  return QString("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

// Where the first window opens, then the window left at another frame, or the New collection sheet over it.
void write_screen(QMainWindow& window) {
  auto* split = window.findChild<QSplitter*>();
  if (!split) return QCoreApplication::exit(2);
  append("window " + frame_text(window) + ' ' + QString::number(split->sizes().value(0)));
  const QStringList leave = qEnvironmentVariable("QUILLEX_PROBE_LEAVE").split(' ', Qt::SkipEmptyParts);
  if (leave.size() == 5) {
    window.move(leave[0].toInt(), leave[1].toInt());
    window.resize(leave[2].toInt(), leave[3].toInt());
    split->setSizes({leave[4].toInt(), window.width() - leave[4].toInt()});
    append("left " + frame_text(window) + ' ' + QString::number(split->sizes().value(0)));
    return (void)window.close();
  }
  QTimer::singleShot(0, window.findChild<QAction*>("newCollection"), &QAction::trigger);
  when_found<QDialog>([] { return shown_child<QDialog>("newCollectionSheet"); },
                      [](QDialog& sheet) {
                        int lowest = 0;
                        for (const QPushButton* button : sheet.findChildren<QPushButton*>())
                          if (button->isVisible())
                            lowest = std::max(lowest, button->mapToGlobal(button->rect().bottomLeft()).y());
                        append("sheet " + frame_text(sheet) + ' ' + QString::number(lowest));
                        QCoreApplication::exit(0);
                      },
                      [] { QCoreApplication::exit(5); });
}

int windows_shown() {
  int shown = 0;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(widget) && widget->isVisible()) ++shown;
  return shown;
}

void follow_account(QPointer<QMainWindow> window, QString status, int windows) {
  if (!window) return;
  const int shown = windows_shown();
  if (shown != windows) append("windows " + QString::number(shown));
  const QString now = status_shown(*window);
  if (now != status) append("status " + now);
  QTimer::singleShot(50, [window, now, shown] { follow_account(window, now, shown); });
}

void follow_files(int windows) {
  const int shown = windows_shown();
  if (shown != windows) append("windows " + QString::number(shown));
  if (auto* preview = shown_child<QDialog>("archivePreview")) {
    append("preview " + preview->windowTitle());
    preview->reject();
  }
  if (auto* notice = shown_child<QMessageBox>("archiveNotice")) {
    append("notice " + notice->text());
    notice->done(QMessageBox::Cancel);
  }
  QTimer::singleShot(50, [shown] { follow_files(shown); });
}

// The status line under the cards, once it counts the cards of the collection opened.
void write_status(QMainWindow& window) {
  when_found<QLabel>(
      [&window]() -> QLabel* {
        auto* row = window.findChild<QWidget*>("statusRow");
        for (QLabel* label : row ? row->findChildren<QLabel*>() : QList<QLabel*>())
          // Not the line of the demo being made ("Creating the cards (1,234)…").
          if (label->isVisible() && label->text().contains(QRegularExpression("[0-9]")) &&
              !label->text().endsWith(u'…'))
            return label;
        return nullptr;
      },
      [](QLabel& status) {
        append(status.text());
        QCoreApplication::exit(0);
      },
      [] { QCoreApplication::exit(5); });
}

// The card pane's right edge within the window, once the collection's cards are counted.
void write_pane(QMainWindow& window) {
  when_found<QWidget>(
      [&window]() -> QWidget* {
        auto* pane = window.findChild<QWidget*>("cardPane");
        auto* row = window.findChild<QWidget*>("statusRow");
        if (!pane || !pane->isVisible() || !row) return nullptr;
        for (QLabel* label : row->findChildren<QLabel*>())
          if (label->isVisible() && label->text().contains(QRegularExpression("[0-9]")) &&
              !label->text().endsWith(u'…'))
            return pane;
        return nullptr;
      },
      [&window](QWidget& pane) {
        // The layouts a resize or a fold asked for, done, as the next turn of the event loop does them.
        for (int turn = 0; turn < 3; ++turn)
          QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const int right = pane.mapTo(&window, QPoint(pane.width(), 0)).x();
        const auto* sidebar = window.findChild<QWidget*>("sidebarColumn");
        const bool stands = sidebar && sidebar->isVisibleTo(&window);
        append("pane " + QString::number(right) + ' ' + QString::number(window.width()) + ' ' +
               (stands ? "1" : "0"));
        const QString then = qEnvironmentVariable("QUILLEX_PROBE_PANE");
        if (then == "widen" || then == "toggle") {
          // Then the window made wide enough for its three columns, or its sidebar folded or unfolded by
          // the View menu's command, and the same line again.
          qputenv("QUILLEX_PROBE_PANE", "1");
          if (then == "widen")
            window.resize(window.width() + 500, window.height());
          else
            window.findChild<QAction*>("sidebar")->trigger();
          return QTimer::singleShot(0, &window, [&window] { write_pane(window); });
        }
        QCoreApplication::exit(0);
      },
      [] { QCoreApplication::exit(5); });
}

void watch() {
  QMainWindow* window = first_window();
  if (!window) return QTimer::singleShot(20, watch);
  if (qEnvironmentVariableIsSet("QUILLEX_PROBE_IMPORT")) return import_each(*window);
  if (qEnvironmentVariableIsSet("QUILLEX_PROBE_QT_TEXTS")) return write_qt_texts(*window);
  if (qEnvironmentVariableIsSet("QUILLEX_PROBE_FILES")) return follow_files(0);
  if (qEnvironmentVariableIsSet("QUILLEX_PROBE_SCREEN")) return write_screen(*window);
  if (qEnvironmentVariableIsSet("QUILLEX_PROBE_STATUS")) return write_status(*window);
  if (qEnvironmentVariableIsSet("QUILLEX_PROBE_PANE")) return write_pane(*window);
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
  if (!qEnvironmentVariable("QUILLEX_PROBE_ACCOUNT").isEmpty()) return follow_account(window, {}, 0);
  QCoreApplication::exit(0);
}

void start_watching() { QTimer::singleShot(0, watch); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(start_watching)

int main(int argc, char** argv) { return quillex::app::run_application(argc, argv); }
