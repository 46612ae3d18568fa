#include "Quillex5/ui/file_panels.hpp"

#include <QDir>
#include <QFileInfo>

namespace quillex::app::file_panels {

namespace {

QString& last_folder() {
  static QString folder;
  return folder;
}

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
}

void chosen(const QString& path) {
  if (path.isEmpty()) return;
  const QFileInfo info(path);
  last_folder() = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

}  // namespace quillex::app::file_panels
