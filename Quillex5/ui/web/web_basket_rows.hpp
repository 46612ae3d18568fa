#pragma once

// One line of the add-from-the-web basket: a chosen result (with the code it came from), or a code read that
// has not become one, shown by its outcome: its one result with "Choose" (or "Choose anyway" when the
// collection already holds it), or its status with "Show" or "Try again". Every line can be removed, and a
// line whose code has just settled flashes, in orange when its outcome warns.

#include <QWidget>
#include <memory>

#include "Quillex5/model/web/web_add_state.hpp"
#include "Quillex5/ui/web/web_hit_views.hpp"

class QPushButton;

namespace quillex::app {

class WebBasketRow final : public QWidget {
 public:
  WebBasketRow(const std::shared_ptr<WebAddState>& state, const WebBasketLine& line,
               WebThumbnails& thumbnails, const WebRowActions& actions, QWidget* parent);
  // The line's texts, one a line.
  QString text() const { return texts_.join('\n'); }
  // "Choose", "Choose anyway", "Show" or "Try again"; none on an item line or a line that only waits.
  QPushButton* action_button() const { return action_; }
  QWidget* remove_button() const { return remove_; }
  void set_lit(bool lit);
  bool lit() const { return lit_; }
  bool warns() const { return warns_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void add_result(const std::shared_ptr<WebAddState>& state, const bridge::WebHit& own, const WebScan* scan,
                  const std::string& choose, WebThumbnails& thumbnails, const WebRowActions& actions);
  void add_status(const std::shared_ptr<WebAddState>& state, const WebScanOutcome& outcome,
                  const WebScan& scan);
  QWidget* origin(const WebScan& scan, QWidget* parent);

  QStringList texts_;
  QPushButton* action_ = nullptr;
  QWidget* remove_ = nullptr;
  bool lit_ = false;
  bool warns_ = false;
};

}  // namespace quillex::app
