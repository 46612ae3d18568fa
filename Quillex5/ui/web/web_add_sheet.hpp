#pragma once

// The add-from-the-web sheet over a collection window: the family picker, the search bar with its badge
// kind and badge chips, the results pane (each source's hits with their thumbnails, marks and troubles, and
// its further page), the basket pane with its lines and the add button, the preview bubble of a result, and
// the category question of a family that has no web category. Every action goes to the sheet's
// `WebAddState`; the sheet keeps only what it shows (the decoded thumbnails, the bubble, the close question).
// Texts from the web are shown as plain text.

#include <QDialog>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Quillex5/model/web/web_add_state.hpp"
#include "Quillex5/ui/web/web_phone_popover.hpp"

class QComboBox;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace quillex::app {

class WebAddSheet final : public QDialog {
 public:
  WebAddSheet(std::shared_ptr<AppModel> model, WebAddServices services, QWidget* parent);
  ~WebAddSheet() override;

  WebAddState& state() const { return *state_; }
  QLineEdit* search_field() const { return search_; }
  QListWidget* results_list() const { return results_; }
  QListWidget* basket_list() const { return basket_; }
  QPushButton* add_button() const { return add_; }
  // Chooses or removes the selected results; shown while two or more are selected.
  QPushButton* selection_button() const { return selection_; }
  QComboBox* family_picker() const { return family_; }
  QWidget* badge_row() const { return badge_row_; }
  // The bubble of what a result will write, while it is shown.
  QWidget* preview_bubble() const { return bubble_; }
  // The hit a row of the results stands for; none for a source's line.
  std::optional<bridge::WebHit> hit_at(int row) const;
  // Opens the preview bubble of the result on that row.
  void preview(int row);
  // The menu of a result's completion, and of a basket line; none when it offers nothing.
  QMenu* completion_menu(int row);
  // The context menu of the results on that row: the selection's choice, then the row's completion.
  QMenu* results_menu(int row);
  QMenu* scan_menu(int row);
  // The phone's button and its popover, while it was shown.
  QToolButton* phone_button() const { return phone_; }
  WebPhonePopover* phone_popover() const { return popover_; }
  void show_phone();
  // Closes at once when nothing would be lost, else asks first.
  void close_or_ask();

 protected:
  // Escape asks as the Cancel button does.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void show_body();
  void show_search_bar();
  void show_results();
  void show_basket();
  void show_bottom();
  void show_selection();
  std::vector<bridge::WebHit> selected_results() const;
  QImage thumbnail(const std::optional<std::string>& address);
  QWidget* make_category_question();
  void take_codes();

  std::shared_ptr<AppModel> model_;
  std::shared_ptr<WebAddState> state_;
  WebSort sort_ = WebSort::Image;
  QHash<QString, QImage> decoded_;
  std::vector<std::optional<bridge::WebHit>> rows_;
  // The keys selected in the results; they outlive a redraw of the list.
  std::set<std::string> selected_keys_;
  bool redrawing_ = false;

  QLabel* title_ = nullptr;
  QComboBox* family_ = nullptr;
  QStackedWidget* body_ = nullptr;
  QWidget* question_ = nullptr;
  QLabel* no_source_ = nullptr;
  QWidget* main_ = nullptr;
  QComboBox* kind_ = nullptr;
  QLineEdit* search_ = nullptr;
  QPushButton* search_button_ = nullptr;
  QWidget* badge_row_ = nullptr;
  QHBoxLayout* chips_ = nullptr;
  QVBoxLayout* notices_ = nullptr;
  QComboBox* sort_menu_ = nullptr;
  QListWidget* results_ = nullptr;
  QListWidget* badge_list_ = nullptr;
  QLabel* basket_title_ = nullptr;
  QListWidget* basket_ = nullptr;
  QLabel* progress_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* selection_ = nullptr;
  QPointer<QWidget> bubble_;
  QToolButton* phone_ = nullptr;
  QPointer<WebPhonePopover> popover_;
  std::optional<std::int64_t> phone_seen_;
  Observers::Token token_;
  Observers::Token queued_;
};

}  // namespace quillex::app
