#pragma once

// The badges of the add-from-the-web sheet: the list in which the user picks one author or series among
// those the sources found for a name (with a field to search another name when the list did not come from
// the search field, each source's trouble with the re-link of its account, the further pages of each
// source), and the chip of a chosen badge with its remove button. Every action is an operation of the
// `WebAddState`; names from the web are plain text.

#include <QFrame>
#include <functional>
#include <memory>
#include <string>

#include "Quillex5/model/web/web_account_link.hpp"
#include "Quillex5/model/web/web_add_state.hpp"

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QToolButton;
class QVBoxLayout;

namespace quillex::app {

class WebBadgeList final : public QFrame {
 public:
  WebBadgeList(const std::shared_ptr<WebAddState>& state, const WebBadgeChoice& choice,
               WebAccountWorld relink, QWidget* parent);
  const std::string& choice_id() const { return choice_id_; }
  // Shows the choice again as the model holds it now; the filter field keeps its text and focus.
  void show_choice(const WebBadgeChoice& choice);
  QLineEdit* filter() const { return filter_; }
  QListWidget* badges() const { return list_; }
  QLabel* message() const { return message_; }
  // Picks the badge on that row, as a click does; false for a row of further pages.
  bool take(int row);

 protected:
  // A list shown as a popover and closed without a badge (a click outside, Escape) ends its choice.
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::weak_ptr<WebAddState> state_;
  std::string choice_id_;
  WebAccountWorld relink_;
  std::vector<bridge::WebBadge> shown_;
  bool taken_ = false;
  QProgressBar* spinner_ = nullptr;
  QLineEdit* filter_ = nullptr;
  QVBoxLayout* troubles_ = nullptr;
  QListWidget* list_ = nullptr;
  QLabel* message_ = nullptr;
};

class WebBadgeChip final : public QFrame {
 public:
  WebBadgeChip(const bridge::WebBadge& badge, std::function<void()> remove, QWidget* parent);
  QToolButton* remove_button() const { return remove_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QToolButton* remove_ = nullptr;
};

}  // namespace quillex::app
