#pragma once

// The sheets of a window's exchange flows, each shown while its field of the window's `ArchiveFlow` is set:
// the CSV export question, the preview of a file about to be imported (with what a CSV holds), the progress
// of a long job with its Cancel, and the alert that ends a flow; and the import sheet while the window's
// `ImportChoices` shows it. The save panels are the platform's file dialogs, the open panel an import's own
// (import_panel.hpp); they hand the chosen paths to the flow.

#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <memory>
#include <vector>

#include "Quillex5/model/exchange/archive_flow.hpp"
#include "Quillex5/model/exchange/import_choices.hpp"
#include "Quillex5/ui/exchange_commands.hpp"
#include "QuillexCore/store/collection_import.hpp"

class QWidget;

namespace quillex::app {

class ArchiveSheets final : public QObject, public ExchangeCommands {
 public:
  ArchiveSheets(ArchiveFlow& flow, ImportChoices& choices, QWidget* window);

  QDialog* preview_sheet() const { return preview_; }
  QDialog* progress_sheet() const { return progress_; }
  QDialog* csv_export_sheet() const { return csv_export_; }
  QMessageBox* notice() const { return notice_; }
  QDialog* import_sheet() const { return import_sheet_; }

  void choose_export_file() override;
  void choose_import_file(const char* format) override;
  void ask_csv_export() override;
  void show_import_choices() override;

 private:
  void follow();
  void follow_progress();
  void follow_preview();
  void follow_notice();
  void follow_csv_export();
  void follow_import_sheet();
  void run_open_panel(const core_services::ImportFormat& format);
  void choose_csv_folder(const std::string& id, const std::string& name, bridge::CsvSeparator separator);

  ArchiveFlow& flow_;
  ImportChoices& choices_;
  QWidget* window_;
  QPointer<QDialog> progress_;
  QPointer<QProgressBar> bar_;
  QPointer<QLabel> detail_;
  QPointer<QDialog> preview_;
  QPointer<QMessageBox> notice_;
  QPointer<QDialog> csv_export_;
  QPointer<QDialog> import_sheet_;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
