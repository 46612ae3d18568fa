#pragma once

// The open panel of an import, whose allowed files and folders follow the import format: the files of its
// extensions, and, when it takes folders, a folder itself (a first-edition collection is one), chosen with
// Open or Return once selected; a double click still goes into a folder, as anywhere else. A format with no
// extension takes folders only. One item is chosen.
//
//   auto* panel = new ImportPanel(format, window);
//   connect(panel, &QDialog::accepted, window, [panel] { open(panel->chosen()); });
//   panel->open();

#include <QFileDialog>
#include <QString>

#include "QuillexCore/store/collection_import.hpp"

namespace quillex::app {

class ImportPanel final : public QFileDialog {
 public:
  ImportPanel(const core_services::ImportFormat& format, QWidget* parent);

  // The file or folder chosen, once accepted.
  QString chosen() const;

  void accept() override;

 private:
  bool folders_ = false;
  QString folder_;
};

}  // namespace quillex::app
