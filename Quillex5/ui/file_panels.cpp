#include "Quillex5/ui/file_panels.hpp"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>
#include <algorithm>

namespace quillex::app::file_panels {

namespace {

QString& last_folder() {
  static QString folder;
  return folder;
}

// Qt sizes the detail view's columns once, from samples of English texts, when it builds the panel's widgets,
// and restores the widths the user left; both come before the panel is shown.
class WholeTitles final : public QObject {
 public:
  explicit WholeTitles(QFileDialog& panel) : QObject(&panel), panel_(panel) {
    panel.installEventFilter(this);
  }

  // Reached before QDialog centres the panel, so that it is centred at its new width.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &panel_ && event->type() == QEvent::Show) fit();
    return false;
  }

 private:
  void fit() {
    auto* view = panel_.findChild<QTreeView*>("treeView");
    if (!view) return;
    QHeaderView* header = view->header();
    int length = 0;
    for (int section = 0; section < header->count(); ++section) {
      if (header->isSectionHidden(section)) continue;
      const int size = std::max(header->sectionSize(section), header->sectionSizeHint(section));
      header->resizeSection(section, size);
      length += size;
    }
    const int missing = length - view->viewport()->width();
    if (missing <= 0) return;
    const QScreen* screen = panel_.screen();
    const int room = screen ? screen->availableGeometry().width() : panel_.width() + missing;
    // The frame a window manager adds is not known before the panel is shown: a few points are left for it.
    const int frame = panel_.frameGeometry().width() - panel_.width();
    const int width = std::min(panel_.width() + missing, room - std::max(frame, 16));
    if (width > panel_.width()) panel_.resize(width, panel_.height());
  }

  QFileDialog& panel_;
};

}  // namespace

QString start_folder() {
  const QString& last = last_folder();
  return !last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath();
}

QString start_path(const QString& file_name) { return QDir(start_folder()).filePath(file_name); }

void start(QFileDialog& panel) {
  panel.setDirectory(start_folder());
  QObject::connect(&panel, &QFileDialog::filesSelected, &panel, [](const QStringList& paths) {
    if (!paths.isEmpty()) chosen(paths.front());
  });
  show_titles_whole(panel);
}

void chosen(const QString& path) {
  if (path.isEmpty()) return;
  const QFileInfo info(path);
  last_folder() = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

void show_titles_whole(QFileDialog& panel) { new WholeTitles(panel); }

}  // namespace quillex::app::file_panels
