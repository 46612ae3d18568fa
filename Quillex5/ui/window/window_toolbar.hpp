#pragma once

// The toolbar of a collection window and the row of its status bar. The toolbar's groups stand or go with
// the model: the new-card item (a click makes a card, its menu offers the new card and adding from the web),
// the empty-trash item while the trash is shown, the search field, the card's edit button while the card pane
// is shown, the card pane's switch with the open-in-panel button, and the news. The status bar holds the
// split button, the status line, the account's sync line and the grouping's text.

#include <QLabel>
#include <QToolBar>
#include <QToolButton>
#include <memory>
#include <vector>

#include "Quillex5/model/window/app_model.hpp"

class QHBoxLayout;
class QLineEdit;
class QMainWindow;

namespace quillex::app {

class WindowToolbar final : public QToolBar {
 public:
  // `search` is the window's search field, placed here.
  WindowToolbar(std::shared_ptr<AppModel> model, QLineEdit* search);

  QToolButton* new_card() const { return new_card_; }
  QToolButton* empty_trash() const { return empty_trash_; }
  QToolButton* edit() const { return edit_; }
  QToolButton* card_pane() const { return card_pane_; }
  QToolButton* open_in_panel() const { return open_in_panel_; }
  // Places the news button last.
  void set_news(QWidget* news);
  // Whether an item's group stands now.
  bool shows(QWidget* item) const;

  void refresh();

 private:
  QAction* place(QWidget* item);

  std::shared_ptr<AppModel> model_;
  QToolButton* new_card_ = nullptr;
  QAction* new_card_entry_ = nullptr;
  QToolButton* empty_trash_ = nullptr;
  QToolButton* edit_ = nullptr;
  QToolButton* card_pane_ = nullptr;
  QToolButton* open_in_panel_ = nullptr;
  QWidget* news_ = nullptr;
  std::vector<std::pair<QWidget*, QAction*>> placed_;
  std::vector<Observers::Token> tokens_;
};

// A text of the status bar on one line: shortened at its end, as drawn, when the bar is narrower than it;
// its tooltip then reads it whole (as its accessible name always does).
class StatusText final : public QLabel {
 public:
  explicit StatusText(const QString& text = {}, QWidget* parent = nullptr);
  QSize minimumSizeHint() const override;
  // The text does not fit the label's width and is drawn shortened.
  bool cut() const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

// The status bar under the card area, on the bar's background below a line, while the model has it stand.
class StatusRow final : public QWidget {
 public:
  StatusRow(std::shared_ptr<AppModel> model, QLabel* status);

  QToolButton* split() const { return split_; }
  QLabel* second() const { return second_; }
  // The account's sync line, between the status and the second text.
  void set_sync_line(QWidget* line);

  void refresh();

 private:
  std::shared_ptr<AppModel> model_;
  QHBoxLayout* row_ = nullptr;
  QToolButton* split_ = nullptr;
  QLabel* second_ = nullptr;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
