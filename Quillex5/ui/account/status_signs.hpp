#pragma once

// The drawn sync signs and the small views built on them: a sign's outline on a 16 × 16 canvas
// (`status_sign_path`), the mark that draws it in its colour, a sign or a signed line that opens a bubble
// explaining it (with, for a problem, a button to the account settings), and the compact sync status of a
// collection window's bottom bar, which follows the account object.

#include <QFrame>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/account/cloud_sync.hpp"
#include "Quillex5/model/account/sync_line.hpp"

class QHBoxLayout;
class QLabel;
class QProgressBar;

namespace quillex::app {

// Closed subpaths filled with the non-zero rule: cut-outs run against their surrounding shape.
QPainterPath status_sign_path(StatusSign sign);
// Green when up to date, orange for changes to send and problems, the text's colour otherwise.
QColor status_sign_colour(StatusSign sign, const QPalette& palette);

class StatusSignMark final : public QWidget {
 public:
  StatusSignMark(StatusSign sign, int size, QWidget* parent = nullptr);
  void set_sign(StatusSign sign);
  StatusSign sign() const { return sign_; }
  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  StatusSign sign_;
  int size_;
};

// The bubble: the sentence, wrapped, 280 points wide, and the account button when given.
class SignBubble final : public QFrame {
 public:
  SignBubble(const std::string& words, std::function<void()> account, QWidget* parent);
  QLabel* words() const { return words_; }
  QToolButton* account_button() const { return account_; }

 private:
  QLabel* words_ = nullptr;
  QToolButton* account_ = nullptr;
};

// A sign, with words beside it or alone, whose click opens its bubble under it.
class SignedLine final : public QToolButton {
 public:
  SignedLine(QWidget* parent = nullptr);
  // No words: the sign alone (its words are its accessible name and its bubble).
  void show_sign(StatusSign sign, const std::string& words, const std::string& explanation,
                 std::function<void()> account = {});
  SignBubble* bubble() const { return bubble_; }
  StatusSignMark* mark() const { return mark_; }
  QLabel* words() const { return words_; }
  void open_bubble();

 private:
  StatusSignMark* mark_ = nullptr;
  QLabel* words_ = nullptr;
  std::string explanation_;
  std::function<void()> account_;
  // Null once the bubble is gone, even while this line is being destroyed.
  QPointer<SignBubble> bubble_;
};

// A small progress ring, indeterminate without a ratio, then "Sending data…".
class SyncSendingLabel final : public QWidget {
 public:
  explicit SyncSendingLabel(QWidget* parent = nullptr);
  void set_ratio(std::optional<double> ratio);
  QProgressBar* ring() const { return ring_; }

 private:
  QProgressBar* ring_ = nullptr;
};

// The compact sync status of a window's bottom bar, following the parts of the account it reads; `open` opens
// the account settings.
class SyncStatusLine final : public QWidget {
 public:
  SyncStatusLine(std::shared_ptr<const CloudSync> cloud, std::function<void()> open,
                 QWidget* parent = nullptr);
  const CompactStatus& status() const { return status_; }
  SignedLine* signed_line() const { return line_; }

 private:
  void refresh();

  std::shared_ptr<const CloudSync> cloud_;
  std::function<void()> open_;
  CompactStatus status_;
  // The words of the signed line last shown, once one has been.
  std::optional<std::string> told_;
  SignedLine* line_ = nullptr;
  SyncSendingLabel* sending_ = nullptr;
  QWidget* item_ = nullptr;
  QLabel* item_words_ = nullptr;
  QProgressBar* item_spinner_ = nullptr;
  QProgressBar* item_bar_ = nullptr;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
