#pragma once

// The site sheet of a collection window: what the site shows (content), where it goes (online) and in which
// language (options), with the preview, the private-fields sheet, the status of this collection's
// publication, and the bottom bar that saves, publishes and stops. The widgets only show `SiteSheetModel`
// and the shared `SitePublication` and call their operations.

#include <QDialog>
#include <QPointer>
#include <memory>
#include <vector>

#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/site/site_sheet_model.hpp"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;
class QWidget;

namespace quillex::app {

class SiteSheet final : public QDialog {
 public:
  // Over the sheet's model the window made for it, which goes with the sheet.
  SiteSheet(std::unique_ptr<SiteSheetModel> sheet, QWidget* parent);

  SiteSheetModel& sheet() { return *sheet_; }
  QTabBar* panes() const { return panes_; }
  QPushButton* publish_button() const { return publish_; }
  QPushButton* save_button() const { return save_; }
  QPushButton* stop_button() const { return stop_; }
  QPushButton* preview_button() const { return preview_; }
  QLabel* status_text() const { return step_; }
  QLabel* outcome_text() const { return outcome_; }
  QDialog* fields_sheet() const { return fields_; }
  QDialog* preview_sheet() const { return previewing_; }

 private:
  QHBoxLayout* make_header();
  QWidget* make_content_pane();
  QWidget* make_online_pane();
  QWidget* make_options_pane();
  QWidget* make_footer();
  void refresh();
  void refresh_content();
  void refresh_online();
  void refresh_status();
  void refresh_lists();
  void choose_folder();
  void choose_key();
  void choose_fields();
  void open_preview();
  void save_and_close();

  std::unique_ptr<SiteSheetModel> sheet_;
  std::vector<Observers::Token> tokens_;

  QLabel* title_ = nullptr;
  QLabel* notice_ = nullptr;
  QPushButton* preview_ = nullptr;
  QTabBar* panes_ = nullptr;
  QStackedWidget* stack_ = nullptr;

  // Content.
  QRadioButton* everything_ = nullptr;
  QRadioButton* some_lists_ = nullptr;
  QLabel* count_ = nullptr;
  QWidget* lists_ = nullptr;
  QVBoxLayout* lists_layout_ = nullptr;
  std::vector<SiteListLine> shown_lines_;
  QLabel* hidden_ = nullptr;
  QLabel* lists_help_ = nullptr;

  // Online.
  QButtonGroup* destination_ = nullptr;
  QWidget* folder_rows_ = nullptr;
  QLabel* folder_path_ = nullptr;
  QWidget* server_rows_ = nullptr;
  QComboBox* transfer_ = nullptr;
  QLabel* ftp_warning_ = nullptr;
  QLineEdit* host_ = nullptr;
  QLineEdit* port_ = nullptr;
  QLineEdit* user_ = nullptr;
  QWidget* sign_in_row_ = nullptr;
  QComboBox* sign_in_ = nullptr;
  QWidget* key_row_ = nullptr;
  QLabel* key_path_ = nullptr;
  QLabel* secret_label_ = nullptr;
  QLineEdit* secret_ = nullptr;
  QLineEdit* server_folder_ = nullptr;
  QPushButton* try_ = nullptr;
  QLabel* trying_ = nullptr;
  QLabel* trial_ = nullptr;
  QWidget* trial_folders_ = nullptr;
  QLineEdit* address_ = nullptr;

  // Options.
  QComboBox* language_ = nullptr;
  QCheckBox* indexable_ = nullptr;

  // Status block and bottom bar.
  QWidget* status_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* step_ = nullptr;
  QLabel* goes_on_ = nullptr;
  QLabel* outcome_ = nullptr;
  QPushButton* place_ = nullptr;
  QPushButton* copy_address_ = nullptr;
  QLabel* message_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* close_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* publish_ = nullptr;

  QPointer<QDialog> fields_;
  QPointer<QDialog> previewing_;
};

}  // namespace quillex::app
