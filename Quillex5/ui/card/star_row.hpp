#pragma once

// A rating's row of stars: one Tab stop, whose ring shows the focus. A click on a star does what the field
// does with that star; Left and Down take one star off, Right and Up add one (the other way round in a
// right-to-left layout), Home and 0 clear the rating, End fills it. A screen reader hears the row as a slider
// named by its field whose value is the rating, told anew at each change, and each star as a button named by
// its place, whose press is the click.
//
//   auto* stars = new StarRow(field.id, field.stars, {.click = choose, .set = store}, parent);
//   stars->show_rating(current);   // at first and whenever the value changes

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QToolButton;

namespace quillex::app {

class StarRow final : public QWidget {
 public:
  struct Actions {
    // The star at that place, from 1, was clicked.
    std::function<void(std::int64_t)> click;
    // The keys ask for that rating, 0 for none.
    std::function<void(std::int64_t)> set;
  };

  // The stars are named "star.<id>.<place>".
  StarRow(const std::string& id, std::int64_t total, Actions actions, QWidget* parent);

  std::int64_t rating() const { return rating_; }
  std::int64_t total() const { return static_cast<std::int64_t>(stars_.size()); }
  // Lights the first `filled` stars.
  void show_rating(std::int64_t filled);
  // What the keys and a screen reader's new value do: the rating asked for, kept within the row.
  void ask(std::int64_t rating);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // The ring while the row has the focus; Qt repaints a widget as its focus comes and goes.
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void paint_stars();

  Actions actions_;
  std::vector<QToolButton*> stars_;
  std::int64_t rating_ = 0;
};

}  // namespace quillex::app
