#pragma once

// The account tab of the settings and the views of a pass's progress. Signed out, the tab says why to connect
// an account (or why the session ended) and opens the connect dialog; signed in, it shows the address, where
// synchronisation stands with the button that acts on it, the checklist of a pass under way, a passing note,
// and the links to the devices and the password. Every account dialog opens as a sheet of the tab. The tab
// follows the notices of the parts of the account it shows.
// `SyncArrival` is what a window without a collection shows while a pass brings or sends collections.

#include <QDesktopServices>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "Quillex5/model/account/account_forms.hpp"
#include "Quillex5/model/account/sync_line.hpp"
#include "Quillex5/ui/account/account_dialogs.hpp"
#include "Quillex5/ui/maker_pages.hpp"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace quillex::app {

class SignedLine;

// One row per collection of the pass: its mark, its name and its words, and a bar under the current one.
class SyncChecklist final : public QWidget {
 public:
  explicit SyncChecklist(QWidget* parent = nullptr);
  void show_progress(const SyncProgress& progress);

 private:
  QVBoxLayout* rows_ = nullptr;
};

// The checklist under its title and a reassuring sentence.
class SyncArrival final : public QWidget {
 public:
  explicit SyncArrival(QWidget* parent = nullptr);
  void show_progress(const SyncProgress& progress);
  QLabel* title() const { return title_; }

 private:
  QLabel* title_ = nullptr;
  SyncChecklist* checklist_ = nullptr;
  QLabel* sentence_ = nullptr;
};

class AccountPane final : public QWidget {
 public:
  explicit AccountPane(std::shared_ptr<CloudSync> cloud, QWidget* parent = nullptr);
  // The sheet shown, while one is.
  AccountSheet* sheet() const { return sheet_; }
  void open_dialog(AccountDialog dialog);
  const SyncLine& line() const { return line_; }
  QPushButton* main_button() const { return button_; }
  QLabel* words() const { return words_; }
  QLabel* footer() const { return footer_; }
  QPushButton* unlock_button() const { return unlock_; }
  QLabel* detail() const { return detail_; }
  QLabel* images_use() const { return images_; }
  QToolButton* images_refresh() const { return images_refresh_; }
  QPushButton* link(AccountDialog dialog) const;
  // Whether the pass the user asked for shows "Looking for what's new…".
  bool pass_shown() const;
  // Asks for a pass, shown as asked for at least 0.7 seconds and until the pass ends.
  void sync_now();
  // How the contact page opens: the user's browser.
  OpenUrl open_url = &QDesktopServices::openUrl;

 private:
  void refresh();
  void run_line();

  std::shared_ptr<CloudSync> cloud_;
  // Null once the sheet is gone, even while this pane is being destroyed.
  QPointer<AccountSheet> sheet_;
  SyncLine line_;
  QWidget* signed_in_ = nullptr;
  QWidget* signed_out_ = nullptr;
  QLabel* address_ = nullptr;
  SignedLine* sign_ = nullptr;
  QWidget* spinner_ = nullptr;
  QLabel* words_ = nullptr;
  QLabel* detail_ = nullptr;
  QWidget* images_row_ = nullptr;
  QLabel* images_ = nullptr;
  QToolButton* images_refresh_ = nullptr;
  QPushButton* button_ = nullptr;
  SyncChecklist* checklist_ = nullptr;
  QLabel* note_ = nullptr;
  QPushButton* devices_ = nullptr;
  QPushButton* password_ = nullptr;
  QPushButton* edit_ = nullptr;
  QPushButton* sign_in_ = nullptr;
  QLabel* footer_ = nullptr;
  // Shown while the keyring is locked: asks it for its prompt.
  QPushButton* unlock_ = nullptr;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
