// The open panel of an import, after its format.
#include "Quillex5/ui/exchange/import_panel.hpp"

#include <QFileInfo>
#include <QLineEdit>
#include <QStringList>

#include "Quillex5/model/exchange/import_choices.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/ui/file_panels.hpp"
#include "Quillex5/ui/qt_text.hpp"

namespace quillex::app {

ImportPanel::ImportPanel(const core_services::ImportFormat& format, QWidget* parent)
    : QFileDialog(parent), folders_(format.folders) {
  // Qt's own panel on every desktop: a platform's panel could not choose a folder among files.
  setOption(QFileDialog::DontUseNativeDialog);
  file_panels::start(*this);
  QStringList patterns;
  for (const std::string& extension : format.extensions) patterns << q("*." + extension);
  if (patterns.isEmpty()) {
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly);
  } else {
    setFileMode(QFileDialog::ExistingFile);
    // Named by what the files are, as the desktop names them, not by their patterns alone.
    const std::string type = format.is_the_app ? phrases::text("archive.fileType")
                                               : ImportChoices::format_name(format.id).value_or(format.id);
    setNameFilter(q(type) + " (" + patterns.join(' ') + ")");
  }
}

QString ImportPanel::chosen() const {
  if (!folder_.isEmpty()) return folder_;
  const QStringList files = selectedFiles();
  return files.isEmpty() ? QString() : files.front();
}

// A file panel would go into the folder selected: a format that takes folders chooses it. ".." typed still
// goes up.
void ImportPanel::accept() {
  const auto* typed = findChild<QLineEdit*>("fileNameEdit");
  const QStringList files = selectedFiles();
  if (folders_ && fileMode() == QFileDialog::ExistingFile && files.size() == 1 &&
      QFileInfo(files.front()).isDir() && !(typed && typed->text() == QStringLiteral(".."))) {
    folder_ = files.front();
    QDialog::accept();
    return;
  }
  QFileDialog::accept();
}

}  // namespace quillex::app
