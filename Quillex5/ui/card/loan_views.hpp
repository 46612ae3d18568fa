#pragma once

// Loans on screen: the mark of a late loan, the editor of a card's loan field, and the sheet that lends the
// chosen cards. The editor writes the card it was shown for through the window model, one undoable step per
// commit; the sheet lends through the window model's loan rewrite, which reports on the status line.

#include <QDialog>
#include <QLocale>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quillex5/model/card/card_commands.hpp"
#include "Quillex5/model/card/card_source.hpp"
#include "Quillex5/model/card/loan.hpp"

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace quillex::app {

// The locale's short date with its year written whole ("12/25/2026", not "12/25/26"), so that the century of
// a loan years old is never in doubt.
QString whole_year_date_format(const QLocale& locale);

// "Overdue", in orange, after the text of a late loan.
QWidget* late_label(QWidget* parent);

class LoanEditor final : public QWidget {
 public:
  LoanEditor(CardSource& source, Field field, QWidget* parent = nullptr);
  ~LoanEditor() override;

  QLineEdit* borrower() const { return borrower_; }
  QDateEdit* lent_on() const { return lent_; }
  QDateEdit* back_on() const { return back_; }
  QPushButton* add_back() const { return add_back_; }
  QPushButton* returned() const { return returned_; }
  // Writes the draft when its value differs from the one last read or written, and drops its kept draft.
  void commit();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow_stored();
  void keep();
  void show_draft();
  std::string today() const;

  CardSource& source_;
  Field field_;
  Loan draft_;
  Loan original_;
  std::optional<std::string> card_;
  std::string kept_as_;
  QTimer keeping_;
  bool updating_ = false;
  QLineEdit* borrower_ = nullptr;
  QWidget* lent_box_ = nullptr;
  QDateEdit* lent_ = nullptr;
  QWidget* back_box_ = nullptr;
  QDateEdit* back_ = nullptr;
  QPushButton* add_back_ = nullptr;
  QPushButton* returned_ = nullptr;
  std::vector<Observers::Token> tokens_;
};

// Shown while the window model holds cards to lend; it closes itself by letting them go.
class LendSheet final : public QDialog {
 public:
  LendSheet(std::shared_ptr<CardCommands> commands, std::set<std::string> cards, QWidget* parent = nullptr);

  QLineEdit* borrower() const { return borrower_; }
  QDateEdit* lent_on() const { return lent_; }
  QCheckBox* has_back() const { return has_back_; }
  QDateEdit* back_on() const { return back_; }
  QPushButton* lend_button() const { return lend_; }

  void done(int result) override;

 private:
  void lend();

  std::shared_ptr<CardCommands> commands_;
  std::set<std::string> cards_;
  QLineEdit* borrower_ = nullptr;
  QDateEdit* lent_ = nullptr;
  QCheckBox* has_back_ = nullptr;
  QDateEdit* back_ = nullptr;
  QPushButton* lend_ = nullptr;
};

}  // namespace quillex::app
