#pragma once

// The card pane of a collection window and the view of one card: the card laid out on its family's grid, its
// tabs, the editors or reading views in its cells, and the bar of an edition with Cancel and Done.
//
// What shows follows the card source: the same card view serves the window's pane and a floating card. Its
// views are rebuilt, after the current event, whenever the card is read anew, or the card, the edit state,
// the kind of layout or (while reading) what the card holds changes; an editor going away commits its typed
// text.

#include <QLayout>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/card/card_commands.hpp"
#include "Quillex5/model/card/card_geometry.hpp"
#include "Quillex5/model/card/card_source.hpp"
#include "Quillex5/model/images/stored_images.hpp"
#include "Quillex5/model/window/card_display.hpp"

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QTabBar;

namespace quillex::app {

class ChosenCardsView;

// The grid of one card page: each widget in its cell, columns sharing the width, rows as tall as their cells
// need.
class CardGridLayout final : public QLayout {
 public:
  CardGridLayout(std::int64_t columns, double spacing, QWidget* parent = nullptr);
  ~CardGridLayout() override;

  void add(QWidget* widget, GridCell cell);

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override;

 private:
  std::vector<double> rows(double width) const;

  CardGridMetrics metrics_;
  std::vector<std::pair<QLayoutItem*, GridCell>> items_;
};

// The bar shown above a card being edited.
class EditionBar final : public QWidget {
 public:
  EditionBar(CardSource& source, QWidget* parent = nullptr);
  QPushButton* cancel_button() const { return cancel_; }
  QPushButton* done_button() const { return done_; }

 private:
  void refresh();

  CardSource& source_;
  QPushButton* cancel_ = nullptr;
  QPushButton* done_ = nullptr;
  std::vector<Observers::Token> tokens_;
};

// One card of any card source, in the wide or the compact kind.
class CardView final : public QWidget {
 public:
  CardView(CardSource& source, bool compact, QWidget* parent = nullptr);
  ~CardView() override;

  void set_compact(bool compact);
  // The tab bar; nothing when the card shows one page.
  QTabBar* tabs() const { return tabs_; }
  // The editors and reading views now shown.
  std::vector<QWidget*> cells() const;
  // What follows an edition's opening; and where the keyboard goes back when the card, being edited with the
  // keyboard inside it or on what holds it, is read again: the card's row in its list. Nothing: the keyboard
  // stays in the view.
  void set_edition_hooks(std::function<void()> opened, std::function<void()> give_back) {
    opened_ = std::move(opened);
    give_back_focus_ = std::move(give_back);
  }

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Shape {
    std::optional<std::string> card;
    bool editing = false;
    bool compact = false;
    CardLayout layout;
    std::vector<Field> fields;
    // While reading, what the card holds shows; while editing, editors keep their own state.
    std::optional<CardValues> values;
    std::optional<CardItems> items;
    std::optional<std::string> family;
    std::optional<CardTabChoice> tab;
    bool operator==(const Shape&) const = default;
    // The same page of the same card in the same mode: built again, it stays where it was scrolled.
    bool same_page(const Shape& other) const {
      return card == other.card && editing == other.editing && compact == other.compact && tab == other.tab;
    }
  };
  // Where the page stood: how far it was scrolled, and the name of the field's input that had the keyboard.
  struct Place {
    int scrolled = 0;
    QString focus;
  };
  Shape shape() const;
  void schedule();
  void rebuild();
  QWidget* page(const card_display::Pages& pages, std::size_t tab);
  Place place() const;
  void restore(const Place& place);
  // Editing has begun: the card's first input takes the keyboard, unless a field was asked for.
  void focus_first_input();

  CardSource& source_;
  std::function<void()> opened_;
  std::function<void()> give_back_focus_;
  bool compact_ = false;
  bool scheduled_ = false;
  // The card was read anew: its views are built again even when they would show the same.
  bool reread_ = false;
  std::optional<Shape> built_;
  QWidget* content_ = nullptr;
  QScrollArea* page_ = nullptr;
  QTabBar* tabs_ = nullptr;
  std::vector<Observers::Token> tokens_;
};

// The right-hand pane of a collection window: the chosen card, or what stands for several or none. Its menu's
// Customize runs `customize`, which opens the builder on the family of the card.
class CardPane final : public QWidget {
 public:
  CardPane(std::shared_ptr<CardCommands> commands, std::shared_ptr<StoredImages> images,
           std::function<void()> customize, QWidget* parent = nullptr);
  ~CardPane() override;

  CardSource& source() { return commands_->pane_card(); }
  CardView* card_view() const { return card_; }
  EditionBar* edition_bar() const { return bar_; }
  ChosenCardsView* chosen_cards() const { return several_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void show_state();

  std::shared_ptr<CardCommands> commands_;
  std::function<void()> customize_;
  QStackedLayout* stack_ = nullptr;
  QWidget* none_ = nullptr;
  ChosenCardsView* several_ = nullptr;
  QWidget* one_ = nullptr;
  CardView* card_ = nullptr;
  EditionBar* bar_ = nullptr;
  double width_ = 800;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
