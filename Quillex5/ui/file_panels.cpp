#include "Quillex5/ui/file_panels.hpp"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QTreeView>
#include <algorithm>
#include <utility>

namespace quillex::app::file_panels {

namespace {

QString& last_folder() {
  static QString folder;
  return folder;
}

// Qt sizes the detail view's columns once, from samples of English texts, when it builds the panel's widgets,
// and restores the widths the user left; both come before the panel is shown. Its folder and file type
// choices stand beside their labels without being their buddies, so a screen reader heard them unnamed.
class QtPanel final : public QObject {
 public:
  explicit QtPanel(QFileDialog& panel) : QObject(&panel), panel_(panel) { panel.installEventFilter(this); }

  // Reached before QDialog centres the panel, so that it is centred at its new width.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &panel_ && event->type() == QEvent::Show) {
      fit();
      name_choices();
    }
    return false;
  }

 private:
  void name_choices() {
    for (const auto& [label, choice] :
         {std::pair{"lookInLabel", "lookInCombo"}, std::pair{"fileTypeLabel", "fileTypeCombo"}}) {
      auto* text = panel_.findChild<QLabel*>(label);
      auto* box = panel_.findChild<QComboBox*>(choice);
      if (text && box && !text->buddy()) text->setBuddy(box);
    }
  }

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
  fit_qt_panel(panel);
}

void chosen(const QString& path) {
  if (path.isEmpty()) return;
  const QFileInfo info(path);
  last_folder() = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

void fit_qt_panel(QFileDialog& panel) { new QtPanel(panel); }

}  // namespace quillex::app::file_panels
