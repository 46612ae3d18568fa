// Builds a collection window in a chosen state on a demo collection of its own and saves a picture of it,
// so that the screens can be looked at without a display (QT_QPA_PLATFORM=offscreen).
//
//   quillex_screenshot --state family --out family.png [--size 1200x760]
//
// States: "family" (the first family's cards), "lists" (a folder and an empty list in it, shown), "trash"
// (the empty trash), "columns" (the first family with the header's column menu open). Exits with 1 when the
// window does not reach its state within 20 seconds or the picture cannot be written.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/library/library_links.hpp"
#include "Quillex5/platform/qt_scheduler.hpp"
#include "Quillex5/ui/window/collection_window.hpp"
#include "QuillexCore/platform/app_settings.hpp"

namespace {

using namespace quillex::app;

// Runs the event loop until `done` holds; false after 20 seconds.
bool wait_for(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > 20000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

bool show_family(CollectionWindow& window) {
  window.sidebar()->setCurrentIndex(window.sidebar()->model()->index(0, 0));
  return wait_for(
      [&] { return !window.model()->rows().loading() && window.table()->model()->rowCount() > 0; });
}

// Each state: brings the window there and answers whether it got there; `extra` may receive a popup to
// draw over the window's picture.
const std::map<std::string, std::function<bool(CollectionWindow&, QWidget*&)>>& states() {
  static const std::map<std::string, std::function<bool(CollectionWindow&, QWidget*&)>> all = {
      {"family", [](CollectionWindow& window, QWidget*&) { return show_family(window); }},
      {"lists",
       [](CollectionWindow& window, QWidget*&) {
         AppModel& model = *window.model();
         ListFolder folder = model.collection().new_folder();
         folder.name = "Shelf";
         model.save_folder(folder, std::nullopt);
         CardList list = model.collection().new_list(quillex::model::lists::ListKind::Simple);
         list.name = "To read";
         list.folder_id = folder.id;
         model.save_list(list, std::nullopt, true);
         return wait_for([&] { return model.current_list() && !model.rows().loading(); });
       }},
      {"trash",
       [](CollectionWindow& window, QWidget*&) {
         window.model()->set_sidebar_selection(SidebarItem{SidebarKind::Trash, ""});
         const SourceRows& rows = window.model()->rows();
         return wait_for(
             [&] { return rows.source() && rows.source()->kind == SourceKind::Trash && !rows.loading(); });
       }},
      {"columns",
       [](CollectionWindow& window, QWidget*& extra) {
         if (!show_family(window)) return false;
         QMenu* menu = window.table()->column_menu();
         QHeaderView* header = window.table()->horizontalHeader();
         menu->popup(header->mapToGlobal(QPoint(header->sectionViewportPosition(0) + 20, header->height())));
         extra = menu;
         return wait_for([&] { return menu->isVisible(); });
       }},
  };
  return all;
}

int fail(const std::string& why) {
  std::fprintf(stderr, "quillex_screenshot: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string state = "family";
  std::string out = "window.png";
  int width = 1200;
  int height = 760;
  for (int at = 1; at + 1 < argc; at += 2) {
    const std::string key = argv[at];
    const std::string value = argv[at + 1];
    if (key == "--state")
      state = value;
    else if (key == "--out")
      out = value;
    else if (key == "--size" && std::sscanf(value.c_str(), "%dx%d", &width, &height) != 2)
      return fail("a size reads WIDTHxHEIGHT");
  }
  const auto chosen = states().find(state);
  if (chosen == states().end()) return fail("no state named " + state);

  // Pictures are taken offscreen whether or not a display is there.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir data;
  if (!data.isValid()) return fail("no temporary folder");
  auto defaults = std::make_shared<quillex::core_services::MemoryPreferences>();
  defaults->set_text("demo", "60");
  auto scheduler = std::make_shared<QtScheduler>();
  const std::string folder = data.path().toStdString();
  auto library = std::make_shared<Library>(
      Library::Setup{folder, folder, defaults, scheduler->scheduling(), nullptr, true});
  auto link =
      std::make_shared<LibraryLink>(library, std::make_shared<quillex::core_services::AppSettings>(defaults));
  {
    CollectionWindow window(library, link, scheduler->scheduling(), std::nullopt);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.resize(width, height);
    window.show();
    window.open_initial_collection();
    if (!wait_for([&] {
          return !window.model()->collection().families().empty() && !window.model()->rows().loading();
        }))
      return fail("the demo collection did not open");
    QWidget* extra = nullptr;
    if (!chosen->second(window, extra)) return fail("the window did not reach the state " + state);
    QPixmap picture = window.grab();
    if (extra) {
      QPainter painter(&picture);
      painter.drawPixmap(window.mapFromGlobal(extra->mapToGlobal(QPoint(0, 0))), extra->grab());
    }
    QDir().mkpath(QFileInfo(QString::fromStdString(out)).absolutePath());
    if (picture.isNull() || !picture.save(QString::fromStdString(out), "PNG"))
      return fail("cannot write " + out);
    window.model()->close_collection();
  }
  std::printf("%s\n", out.c_str());
  return 0;
}
