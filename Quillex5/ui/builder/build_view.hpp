#pragma once

// The layout builder's screen, shown in place of the card area while the window builds: a header band that
// says which layout is built, with "Discard the changes" and Done; a toolbar with the family, the layout
// kind and the buttons that add a field, a tab and a section title; and, in a scroll area, the caption and
// the canvas of the current tab; beside it, the inspector column. Delete removes the chosen items from the
// layout, Command-Delete (Control on this platform) asks to erase their fields, Escape clears the choice,
// Return outside a typed text is Done.
// The erase question comes up while the builder holds fields to erase. The screen changes the model only
// through the operations of the builder's parts, of the family rename and of the review of roles.

#include <QWidget>
#include <memory>
#include <vector>

#include "Quillex5/model/builder/builder.hpp"

class QButtonGroup;
class QComboBox;
class QLabel;
class QMessageBox;
class QPushButton;
class QScrollArea;
class QSplitter;
class QToolButton;
class QVBoxLayout;

namespace quillex::app {

class BuildGrid;
class BuildInspector;
class FamilyRenaming;
class RoleReview;

// What the builder's screen shows and acts on: the builder, the collection it builds, the chosen card the
// grid previews, and the family's rename and the review of roles it opens.
struct BuildViewParts {
  Builder& builder;
  const OpenCollection& collection;
  const ChosenCards& chosen;
  FamilyRenaming& renaming;
  RoleReview& roles;
};

class BuildView final : public QWidget {
 public:
  explicit BuildView(BuildViewParts parts, QWidget* parent = nullptr);

  BuildGrid* grid() const { return grid_; }
  BuildInspector* inspector() const { return inspector_; }
  // The screen and the inspector column, side by side.
  QSplitter* sides() const { return sides_; }
  QWidget* toolbar() const { return toolbar_; }
  QPushButton* cancel_button() const { return cancel_; }
  QPushButton* done_button() const { return done_; }
  QComboBox* family_picker() const { return families_; }
  QToolButton* kind_button(LayoutKind kind) const { return kind == LayoutKind::Wide ? wide_ : compact_; }
  QPushButton* vertical_button() const { return vertical_; }
  QToolButton* field_button() const { return field_; }
  QPushButton* tab_button() const { return tab_; }
  QPushButton* section_button() const { return section_; }
  QLabel* banner() const { return banner_; }
  QLabel* caption() const { return caption_; }
  // The erase question while it is asked.
  QMessageBox* erase_question() const { return question_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  void refresh_banner();
  void follow_erasing();
  void scroll_to_created();
  Builder& builder() const { return parts_.builder; }

  BuildViewParts parts_;
  QLabel* banner_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* done_ = nullptr;
  QComboBox* families_ = nullptr;
  QPushButton* rename_ = nullptr;
  QToolButton* wide_ = nullptr;
  QToolButton* compact_ = nullptr;
  QPushButton* vertical_ = nullptr;
  QToolButton* field_ = nullptr;
  QPushButton* tab_ = nullptr;
  QPushButton* section_ = nullptr;
  QLabel* caption_ = nullptr;
  QVBoxLayout* centring_ = nullptr;
  QWidget* stack_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  BuildGrid* grid_ = nullptr;
  BuildInspector* inspector_ = nullptr;
  QSplitter* sides_ = nullptr;
  QWidget* toolbar_ = nullptr;
  QMessageBox* question_ = nullptr;
  bool dragging_shown_ = false;
  // The banner counts the family's cards, a walk of them all: a hidden view counts them when it shows.
  bool banner_stale_ = false;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
