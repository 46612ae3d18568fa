#pragma once

// The small views of a catalogue source: its one-line status, the key field of a source that takes the
// user's key, the account field of a source reached through a linked account (in the sources settings), and
// the account's re-link button (in the add-from-the-web sheet, under a source that asks for its account).
// Each is thin over its model (web_key_field.hpp, web_account_link.hpp).

#include <QColor>
#include <QLabel>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quillex5/model/web/web_account_link.hpp"
#include "Quillex5/model/web/web_key_field.hpp"

class QLabel;
class QLineEdit;
class QPushButton;
class QProgressBar;
class QToolButton;
class QVBoxLayout;

namespace quillex::app {

// What the views of a source reach: the scheduling of their calls, the transport of a key check, and the
// world of an account link.
struct WebSourceWorld {
  Scheduling scheduling;
  std::shared_ptr<core_services::Preferences> defaults;
  std::string language;
  std::function<WebCalls::Transport()> transport;
  WebAccountWorld account;
};
// The application's: Qt's event loop, libcurl, the system browser and the loopback listener.
WebSourceWorld application_web_source_world(Scheduling scheduling,
                                            std::shared_ptr<core_services::Preferences> defaults);

// The orange of the web sheet's warnings.
inline const QColor kWebWarning{0xd9, 0x6c, 0x00};

// The widget's text colour at that opacity, from 0 to 1: a faint sign or ground that reads on a dark palette
// as on a light one, where black would vanish into a dark window.
QColor web_faint(const QWidget& on, double opacity);

// A wrapping text shown as plain text, in the secondary colour when asked.
QLabel* web_text_label(const std::string& text, QWidget* parent, bool secondary = false);

// A sign and a wrapping text in a smaller font, in orange when it warns.
QWidget* web_signed_line(const char* sign, const std::string& text, bool warns, QWidget* parent);

// A tooltip that shows a text from the web as it is: one that would read as markup is escaped.
QString web_plain_tip(const QString& text);

// One line of plain text that ends in "…" when it is wider than its room, the whole text then in its tooltip.
class WebLineLabel final : public QLabel {
 public:
  WebLineLabel(const std::string& text, QWidget* parent, bool secondary);
  const QString& whole() const { return whole_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void fit();
  QString whole_;
};

// An icon (a spinner while checking) and a wrapping sentence.
class WebSourceStateLine final : public QWidget {
 public:
  explicit WebSourceStateLine(QWidget* parent);
  void show_status(const std::optional<WebSourceStatus>& status);
  QLabel* text() const { return text_; }

 private:
  QLabel* icon_ = nullptr;
  QProgressBar* spinner_ = nullptr;
  QLabel* text_ = nullptr;
};

class WebKeyFieldView final : public QWidget {
 public:
  WebKeyFieldView(const bridge::WebSource& source, const WebSourceWorld& world, QWidget* parent);
  ~WebKeyFieldView() override;
  WebKeyField& field() const { return *field_; }
  QLineEdit* key() const { return key_; }
  WebSourceStateLine* status() const { return status_; }
  QToolButton* guide_button() const { return guide_button_; }
  QWidget* guide() const { return guide_; }

 private:
  void show_field();

  std::shared_ptr<WebKeyField> field_;
  WebSourceStateLine* status_ = nullptr;
  QLineEdit* key_ = nullptr;
  QToolButton* guide_button_ = nullptr;
  QWidget* guide_ = nullptr;
  Observers::Token token_;
};

class WebAccountFieldView final : public QWidget {
 public:
  WebAccountFieldView(bridge::WebSource source, WebSourceWorld world, std::function<void()> ticked,
                      QWidget* parent);
  QPushButton* link_button() const { return link_; }
  QPushButton* cancel_button() const { return cancel_; }
  QPushButton* unlink_button() const { return unlink_; }
  QLabel* answer() const { return answer_; }
  bool linked() const { return linked_; }
  bool linking() const { return link_attempt_ != nullptr; }
  // Whether the keyring is still asked whether an account is kept.
  bool reading() const { return reading_; }

 private:
  void start_link();
  void show_field();

  bridge::WebSource source_;
  WebSourceWorld world_;
  std::function<void()> ticked_;
  WebCalls calls_;
  bool reading_ = true;
  bool linked_ = false;
  std::shared_ptr<WebAccountLink> link_attempt_;
  std::optional<std::string> answer_text_;
  QWidget* linked_row_ = nullptr;
  QWidget* unlinked_ = nullptr;
  QPushButton* link_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* unlink_ = nullptr;
  QProgressBar* spinner_ = nullptr;
  QLabel* waiting_ = nullptr;
  QLabel* answer_ = nullptr;
  Lifetime lifetime_;
};

class WebAccountRelinkView final : public QWidget {
 public:
  WebAccountRelinkView(bridge::WebSource source, WebAccountWorld world,
                       std::shared_ptr<core_services::Preferences> defaults, std::function<void()> linked,
                       QWidget* parent);
  QPushButton* link_button() const { return link_; }
  QPushButton* cancel_button() const { return cancel_; }
  QLabel* answer() const { return answer_; }

 private:
  void show_view();

  bridge::WebSource source_;
  WebAccountWorld world_;
  std::shared_ptr<core_services::Preferences> defaults_;
  std::function<void()> linked_;
  std::shared_ptr<WebAccountLink> link_attempt_;
  QPushButton* link_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QProgressBar* spinner_ = nullptr;
  QLabel* waiting_ = nullptr;
  QLabel* answer_ = nullptr;
};

}  // namespace quillex::app
