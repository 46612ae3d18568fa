#pragma once

// Several chosen cards: the view the card pane shows for them (how many, their families, the button that
// edits them all), and the editor sheet with one row per shared field. The rows only prepare the window's
// pending edit; the sheet's Apply writes it to every chosen card at once, as one undo step.

#include <QDialog>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "Quillex5/model/card/card_commands.hpp"
#include "Quillex5/model/card/multi_field.hpp"
#include "Quillex5/model/images/stored_images.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QProgressBar;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace quillex::app {

class FlowLayout;
class StarRow;
class PatchworkPicture;

// What the card pane shows for two chosen cards or more.
class ChosenCardsView final : public QWidget {
 public:
  ChosenCardsView(std::shared_ptr<CardCommands> commands, std::shared_ptr<StoredImages> images,
                  QWidget* parent = nullptr);
  QPushButton* edit_button() const { return edit_; }
  // The pile of the chosen cards' images; hidden when none has one.
  PatchworkPicture* pile() const { return pile_; }

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void refresh();

  std::shared_ptr<CardCommands> commands_;
  QLabel* symbol_ = nullptr;
  PatchworkPicture* pile_ = nullptr;
  QLabel* count_ = nullptr;
  QVBoxLayout* families_ = nullptr;
  QPushButton* edit_ = nullptr;
  std::vector<Observers::Token> tokens_;
};

// One field of the chosen cards in the editor: what they hold, and the change prepared for all of them.
class MultiFieldRow final : public QWidget {
 public:
  MultiFieldRow(std::shared_ptr<CardCommands> commands, Field field, QWidget* parent = nullptr);
  QLineEdit* text_input() const { return text_; }
  // The input of a long text field.
  QPlainTextEdit* long_input() const { return lines_; }
  QLineEdit* tag_input() const { return new_tag_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Return in the add field adds its tag and goes no further: the sheet's Return applies the edit. Return
  // in a long text starts a new line, so there Ctrl+Return applies the edit.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  multi_field::Row row() const;
  void change(const std::function<void(MultiEdit&)>& change);
  void refresh();
  void refresh_tags();
  QLayout* build_editor();

  std::shared_ptr<CardCommands> commands_;
  Field field_;
  multi_field::Editor editor_;
  std::int64_t shown_tags_ = 40;
  QLabel* label_ = nullptr;
  QLabel* changed_ = nullptr;
  QToolButton* clear_ = nullptr;
  QLineEdit* text_ = nullptr;
  QPlainTextEdit* lines_ = nullptr;
  // Set while the row itself empties its long text input, which is no typing to stage.
  bool emptying_ = false;
  QComboBox* choice_ = nullptr;
  QCheckBox* check_ = nullptr;
  QLabel* differs_ = nullptr;
  StarRow* stars_ = nullptr;
  QWidget* tags_ = nullptr;
  FlowLayout* chips_ = nullptr;
  QPushButton* more_ = nullptr;
  QLineEdit* new_tag_ = nullptr;
  std::vector<Observers::Token> tokens_;
};

// The sheet that edits every chosen card at once.
class MultiCardDetail final : public QDialog {
 public:
  explicit MultiCardDetail(std::shared_ptr<CardCommands> commands, QWidget* parent = nullptr);
  QPushButton* apply_button() const { return apply_; }
  const std::vector<MultiFieldRow*>& rows() const { return rows_; }

 protected:
  void reject() override;

 private:
  void refresh_header();
  void rebuild();
  MultiFieldRow* add_row(const Field& field, QLayout& layout, QWidget* parent);
  void add_layout(QVBoxLayout& column);

  std::shared_ptr<CardCommands> commands_;
  QLabel* title_ = nullptr;
  QLabel* families_ = nullptr;
  QLabel* changed_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* apply_ = nullptr;
  QLabel* failure_ = nullptr;
  QLineEdit* search_ = nullptr;
  QWidget* content_ = nullptr;
  std::vector<MultiFieldRow*> rows_;
  std::int64_t built_generation_ = -1;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
