#pragma once

// The add-from-the-web sheet over a collection window: the family picker, the search bar with its badge
// kind, badge list, chips and narrowing picker, the results pane (each source's tally and trouble, the
// results flat in the chosen order or in one section per source, further pages), the basket pane with its
// lines and the add button with its progress, the preview bubble and the choice of another film, and the
// category question of a family that has no web category. Every action goes to an operation of a part of
// the sheet's `WebAddState`, which the sheet is made over; the sheet keeps only what it shows (the decoded
// thumbnails, the bubbles, the close question, the selection of results). Texts from the web are shown as
// plain text.

#include <QDialog>
#include <QPointer>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quillex5/model/web/web_add_state.hpp"
#include "Quillex5/model/web/web_flash.hpp"
#include "Quillex5/ui/web/web_badge_views.hpp"
#include "Quillex5/ui/web/web_basket_rows.hpp"
#include "Quillex5/ui/web/web_hit_views.hpp"
#include "Quillex5/ui/web/web_phone_popover.hpp"

class QComboBox;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace quillex::app {

class SheetButtons;

class WebAddSheet final : public QDialog {
 public:
  WebAddSheet(std::shared_ptr<WebAddState> state, QWidget* parent);
  ~WebAddSheet() override;

  WebAddState& state() const { return *state_; }
  QLineEdit* search_field() const { return search_; }
  QListWidget* results_list() const { return results_; }
  // The pane's centred message, while it stands instead of the list.
  QLabel* results_message() const { return results_message_; }
  // The header's tallies, one a source, and the trouble lines under it.
  QWidget* tallies() const { return tallies_; }
  QWidget* troubles() const { return troubles_; }
  QListWidget* basket_list() const { return basket_; }
  QLabel* basket_title() const { return basket_title_; }
  QPushButton* add_button() const { return add_; }
  QPushButton* cancel_button() const { return cancel_; }
  QProgressBar* progress_bar() const { return progress_bar_; }
  QLabel* progress_text() const { return progress_; }
  QLabel* credits() const { return credits_; }
  // Chooses or removes the selected results; shown while two or more are selected.
  QPushButton* selection_button() const { return selection_; }
  QComboBox* family_picker() const { return family_; }
  QComboBox* sort_menu() const { return sort_menu_; }
  QWidget* badge_row() const { return badge_row_; }
  QComboBox* narrowing_picker() const { return narrow_; }
  // The list of badges to pick from, while a choice is open.
  WebBadgeList* badge_list() const { return badge_list_; }
  // The bubble of what a result will write, and the choice of another film, while shown.
  QWidget* preview_bubble() const { return bubble_; }
  WebFilmChoice* film_choice() const { return film_choice_; }
  // The hit a row of the results stands for; none for a header, a message or a further page.
  std::optional<bridge::WebHit> hit_at(int row) const;
  WebHitRow* hit_row(int row) const;
  // What a row of the results or of the basket says, one line a line.
  QString row_text(int row) const;
  WebBasketRow* basket_row(int row) const;
  // Opens the preview bubble of the result on that row.
  void preview(int row);
  // The context menu of the results on that row: the choice of the selection, or of the row alone.
  QMenu* results_menu(int row);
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
  void build_search_area(QVBoxLayout* area);
  QWidget* build_results_pane();
  QWidget* build_basket_pane();
  void build_bottom_bar(SheetButtons& bottom);
  QWidget* make_category_question();
  void show_body();
  void focus_body();
  void show_search_bar();
  void show_badge_list();
  void show_results();
  void show_results_head();
  void add_hit_rows(const std::vector<bridge::WebHit>& hits, const std::optional<std::string>& source_name,
                    bool named);
  void add_pane_row(QWidget* widget, const QString& text);
  void show_basket();
  void flash_settled(const std::vector<WebBasketLine>& lines);
  void show_bottom();
  void show_selection();
  std::vector<bridge::WebHit> selected_results() const;
  void open_preview(const bridge::WebHit& shown, QWidget* anchor);
  void open_film_choice(const bridge::WebHit& own, const std::vector<bridge::WebHit>& candidates,
                        const std::string& hint, QWidget* anchor);
  void take_codes();
  void follow_parts();

  std::shared_ptr<WebAddState> state_;
  std::unique_ptr<WebThumbnails> thumbnails_;
  WebRowActions actions_;
  std::vector<std::optional<bridge::WebHit>> rows_;
  // The keys selected in the results; they outlive a redraw of the list.
  std::set<std::string> selected_keys_;
  bool redrawing_ = false;
  // The flash of each code that settled while shown, by scan id, with the moment it flashes for.
  std::map<std::string, std::pair<std::int64_t, std::unique_ptr<WebFlash>>> flashes_;
  std::optional<std::string> first_line_;

  QComboBox* family_ = nullptr;
  QStackedWidget* body_ = nullptr;
  QWidget* question_ = nullptr;
  QLabel* no_source_ = nullptr;
  QWidget* main_ = nullptr;
  QComboBox* kind_ = nullptr;
  QLineEdit* search_ = nullptr;
  QProgressBar* finding_ = nullptr;
  QPushButton* search_button_ = nullptr;
  QWidget* badge_row_ = nullptr;
  QHBoxLayout* chips_ = nullptr;
  QComboBox* narrow_ = nullptr;
  QPointer<WebBadgeList> badge_list_;
  QVBoxLayout* notices_ = nullptr;
  QWidget* tallies_ = nullptr;
  QWidget* troubles_ = nullptr;
  QComboBox* sort_menu_ = nullptr;
  QLabel* results_message_ = nullptr;
  QListWidget* results_ = nullptr;
  QLabel* basket_title_ = nullptr;
  QLabel* basket_message_ = nullptr;
  QListWidget* basket_ = nullptr;
  QLabel* credits_ = nullptr;
  QProgressBar* progress_bar_ = nullptr;
  QLabel* progress_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* selection_ = nullptr;
  QPointer<QWidget> bubble_;
  QPointer<WebFilmChoice> film_choice_;
  QToolButton* phone_ = nullptr;
  QPointer<WebPhonePopover> popover_;
  std::optional<std::int64_t> phone_seen_;
  Observers::Token token_;
};

}  // namespace quillex::app
