#pragma once

// The account dialogs as sheets over their models: the connect dialog with its steps (sign in, a full
// account's devices, sign up and the account ready, the forgotten password, the change of address, the review
// of the first pass), the change of password and the devices. Each is a 520-point form whose sections have a
// header and a footer with the failure of the last request, above a row of buttons: a small progress bar
// while a request runs, Cancel (Esc) and the main action (Return). Password fields never show their text
// unless the user reveals it.

#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QToolButton>
#include <functional>
#include <memory>
#include <vector>

#include "Quillex5/model/account/account_dialogs.hpp"
#include "Quillex5/model/account/account_forms.hpp"
#include "Quillex5/model/account/connect_flow.hpp"
#include "Quillex5/model/account/review_rows.hpp"

class QFormLayout;
class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace quillex::app {

struct SheetSize;

// The badge of a sample code: the digits in white, monospaced and semibold with a little tracking, padded on
// a rounded rectangle of `colour`, drawn as paths at the screen's `scale`.
QImage code_badge(const QString& digits, const QColor& colour, const QFont& base, qreal scale);

// Takes every item out of the layout, its widgets deleted once control returns to the event loop.
void empty_layout(QLayout& layout);

// A password row: the field and the eye button that shows or hides it.
class PasswordField final : public QWidget {
 public:
  PasswordField(const std::string& title, bool shows, std::function<void(std::string)> typed,
                std::function<void(bool)> toggle, QWidget* parent = nullptr);
  QLineEdit* field() const { return field_; }
  QToolButton* eye() const { return eye_; }
  void set_shows(bool shows);

 private:
  QLineEdit* field_ = nullptr;
  QToolButton* eye_ = nullptr;
};

// The frame every account dialog shares: its form of sections and its row of buttons.
class AccountSheet : public QDialog {
 public:
  explicit AccountSheet(QWidget* parent);
  QPushButton* main_button() const { return main_; }
  QPushButton* cancel_button() const { return cancel_; }
  QProgressBar* busy() const { return busy_; }
  // What Esc and Cancel do; closing, unless a step says otherwise.
  std::function<void()> cancelled;
  void reject() override;
  void set_size(const SheetSize& size);
  // The row's buttons: Cancel with its title, and a main button (none without a title).
  void set_buttons(const std::string& cancel, const std::string& main, std::function<void()> on_main);
  void show_busy(bool busy);

 protected:
  // Empties the form and the buttons for a new step.
  void clear_content();
  QVBoxLayout* sections() const { return form_; }

 private:
  QVBoxLayout* form_ = nullptr;
  QWidget* content_ = nullptr;
  QProgressBar* busy_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* main_ = nullptr;
  QMetaObject::Connection main_action_;
};

class ReviewView;

class ConnectDialogView final : public AccountSheet {
 public:
  ConnectDialogView(std::shared_ptr<CloudSync> cloud, QWidget* parent);
  const std::shared_ptr<ConnectFlow>& flow() const { return flow_; }
  // The fields of the step shown (absent ones are null).
  QLineEdit* address_field() const { return address_; }
  PasswordField* password_field() const { return password_; }
  QLineEdit* code_field() const { return code_; }
  QLabel* failure_line() const { return failure_; }
  QLabel* code_failure_line() const { return code_failure_; }
  QLabel* lead() const { return lead_; }
  QWidget* step_content() const { return step_content_; }
  ReviewView* review() const { return review_; }
  // The links of the step shown, by their text's key.
  QPushButton* link(const std::string& key) const;

 private:
  void build();
  void refresh();
  QWidget* header(const std::string& title, const std::optional<std::string>& lead, const char* symbol);
  QPushButton* add_link(QLayout* row, const std::string& key, std::function<void()> action);
  QLabel* failure_label();
  void build_sign_in();
  void build_full();
  void build_sign_up();
  void build_ready();
  void build_forgot_address();
  void build_forgot_code();
  void build_change_address();
  void build_review();

  std::shared_ptr<ConnectFlow> flow_;
  ConnectFlow::Step built_ = ConnectFlow::Step::sign_in;
  QWidget* step_content_ = nullptr;
  QLineEdit* address_ = nullptr;
  PasswordField* password_ = nullptr;
  QLineEdit* code_ = nullptr;
  QLabel* failure_ = nullptr;
  QLabel* code_failure_ = nullptr;
  QLabel* lead_ = nullptr;
  QLabel* rule_ = nullptr;
  QLabel* verified_ = nullptr;
  QProgressBar* checking_ = nullptr;
  ReviewView* review_ = nullptr;
  std::vector<std::pair<std::string, QPushButton*>> links_;
  // The last request of the flow to move the focus that was carried out.
  std::uint64_t focused_ = 0;
  std::vector<Observers::Token> tokens_;
};

// The change of address, shown alone in its sheet or as a step of the connect dialog. Made inside the sheet
// (`parent`), so that its first field takes the keyboard at once.
class ChangeAddressView final : public QWidget {
 public:
  ChangeAddressView(std::shared_ptr<AccountSession> session, AccountSheet& sheet, QWidget* parent);
  const std::shared_ptr<ChangeAddressForm>& form() const { return form_; }
  QLineEdit* address_field() const { return address_; }
  PasswordField* password_field() const { return password_; }
  QLineEdit* code_field() const { return code_; }
  QLabel* failure_line() const { return failure_; }
  QLabel* help() const { return help_; }

 private:
  void refresh();

  std::shared_ptr<ChangeAddressForm> form_;
  AccountSheet& sheet_;
  QLineEdit* address_ = nullptr;
  PasswordField* password_ = nullptr;
  QLineEdit* code_ = nullptr;
  QLabel* failure_ = nullptr;
  QLabel* help_ = nullptr;
  QFormLayout* fields_ = nullptr;
  // The code field takes the focus once, when the code has been sent, and again when it is unlocked after
  // a check that locked it while it held the focus.
  bool code_focused_ = false;
  bool code_locked_with_focus_ = false;
  std::vector<Observers::Token> tokens_;
};

// The review before a first pass: reading the account, the two lists, the confirmation.
class ReviewView final : public QWidget {
 public:
  ReviewView(std::shared_ptr<CloudSync> cloud, AccountSheet& sheet, std::function<void()> then,
             std::function<void()> cancel);
  const std::shared_ptr<FirstPassReview>& review() const { return review_; }
  QMessageBox* confirmation() const { return confirmation_; }
  QLabel* status() const { return status_; }

 private:
  void refresh();

  std::shared_ptr<FirstPassReview> review_;
  AccountSheet& sheet_;
  std::function<void()> cancel_;
  QVBoxLayout* column_ = nullptr;
  QWidget* shown_ = nullptr;
  QLabel* status_ = nullptr;
  QMessageBox* confirmation_ = nullptr;
  bool lists_built_ = false;
  std::vector<Observers::Token> tokens_;
};

class ChangePasswordView final : public AccountSheet {
 public:
  ChangePasswordView(std::shared_ptr<AccountSession> session, QWidget* parent);
  const std::shared_ptr<ChangePasswordForm>& form() const { return form_; }
  PasswordField* current_field() const { return current_; }
  PasswordField* chosen_field() const { return chosen_; }
  QLabel* failure_line() const { return failure_; }

 private:
  void refresh();

  std::shared_ptr<ChangePasswordForm> form_;
  PasswordField* current_ = nullptr;
  PasswordField* chosen_ = nullptr;
  QLabel* failure_ = nullptr;
  std::vector<Observers::Token> tokens_;
};

// One row per device: its name, when it last synced (this device's own last pass counting) and was added, and
// Remove (or "This one").
class DeviceRows final : public QWidget {
 public:
  DeviceRows(std::shared_ptr<const SyncPasses> passes, std::function<void(const AccountDevice&)> remove,
             QWidget* parent = nullptr);
  void show_devices(const std::vector<AccountDevice>& devices);
  // The Remove button of a device, null for this one.
  QPushButton* remove_button(const std::string& id) const;

 private:
  std::shared_ptr<const SyncPasses> passes_;
  std::function<void(const AccountDevice&)> remove_;
  std::vector<std::pair<std::string, QPushButton*>> buttons_;
};

class DevicesView final : public AccountSheet {
 public:
  DevicesView(std::shared_ptr<AccountSession> session, std::shared_ptr<const SyncPasses> passes,
              QWidget* parent);
  const std::shared_ptr<DevicesList>& list() const { return list_; }
  DeviceRows* rows() const { return rows_; }
  QLabel* title() const { return title_; }

 private:
  std::shared_ptr<DevicesList> list_;
  DeviceRows* rows_ = nullptr;
  QLabel* title_ = nullptr;
  std::vector<Observers::Token> tokens_;
};

// Makes the dialog's sheet over `parent` and opens it, window-modal; it deletes itself once closed.
AccountSheet* open_account_dialog(QWidget* parent, const std::shared_ptr<CloudSync>& cloud,
                                  AccountDialog dialog);

}  // namespace quillex::app
