#pragma once

// The floating card panel: one tool window for the whole application that floats over the collection
// windows and shows the floating card of the window that last asked for it, read or edited as in the card
// pane. It stands in for a hidden card pane (showing several chosen cards as the pane would), steps aside
// while its window edits several cards, and closes when its window's panel flag goes: the close button, the
// collection closing, or its card gone.
//
//   new FloatingPanelFollower(CardCommands::of(model), StoredImages::of(model), window);   // each window

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string_view>
#include <vector>

#include "Quillex5/model/card/card_commands.hpp"
#include "Quillex5/model/card/card_source.hpp"
#include "Quillex5/model/images/stored_images.hpp"
#include "QuillexCore/platform/app_settings.hpp"

class QAction;
class QLabel;
class QPushButton;
class QStackedLayout;

namespace quillex::app {

class CardView;

class FloatingPanel final : public QWidget {
 public:
  // The one panel, made on first asking.
  static FloatingPanel& shared();
  // The panel when it was made; never makes it.
  static FloatingPanel* existing();
  // The name its frame is kept under (kept_frames).
  static constexpr std::string_view frame_key = "Quillex5.FloatingCard";

  // Shows the window's floating card; the window that had the panel before loses it.
  void present(const std::shared_ptr<CardCommands>& commands, const std::shared_ptr<StoredImages>& images);
  // Empties and hides the panel when it shows that window's card.
  void close_for(const CardCommands& commands);
  // Hides the panel while that window edits several cards, and brings it back after.
  void set_aside(bool aside, const CardCommands& commands);

  CardView* card_view() const { return card_; }
  QPushButton* edit_button() const { return edit_; }
  bool shows(const CardCommands& commands) const;
  // Hidden while the application is inactive, shown again when it comes back.
  void application_state_changed(Qt::ApplicationState state);
  QAction* undo_action() const { return undo_; }
  QAction* redo_action() const { return redo_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  FloatingPanel();
  void build();
  void refresh();

  // The window's, held without ownership.
  std::weak_ptr<CardCommands> commands_;
  std::weak_ptr<StoredImages> images_;
  std::shared_ptr<FloatingCard> card_source_;
  bool aside_ = false;
  bool inactive_ = false;
  QAction* undo_ = nullptr;
  QAction* redo_ = nullptr;
  QWidget* content_ = nullptr;
  QLabel* title_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* edit_ = nullptr;
  CardView* card_ = nullptr;
  std::vector<Observers::Token> tokens_;
};

// Opens the panel while the window's flag says so, closes it when the flag goes, and steps it aside while
// the window edits several cards.
class FloatingPanelFollower final : public QObject {
 public:
  FloatingPanelFollower(std::shared_ptr<CardCommands> commands, std::shared_ptr<StoredImages> images,
                        QObject* parent);
  ~FloatingPanelFollower() override;

 private:
  void follow();

  std::shared_ptr<CardCommands> commands_;
  std::shared_ptr<StoredImages> images_;
  bool multi_editing_ = false;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
