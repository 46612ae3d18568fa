#pragma once

// The icon picker of families and lists: a page of symbols (the default icon, the themes of symbols, the
// older edition's drawings) and a page of the older edition's pictures, with the row of colours under them.
// Each click hands the icon and colour chosen to the caller at once; the picker stays open. The colour row
// is dimmed while a picture, which keeps its own colours, is chosen.
//
//   auto* picker = new IconPicker(list.icon, list.color, "gearshape", [&](auto icon, auto color) { ... });
//   picker->popup(anchor);

#include <QFrame>
#include <functional>
#include <optional>
#include <string>

class QPushButton;
class QScrollArea;
class QWidget;

namespace quillex::app {

class IconPicker final : public QFrame {
 public:
  using Choose =
      std::function<void(const std::optional<std::string>& icon, const std::optional<std::string>& color)>;

  // The cells are named "icon:" and their icon ("icon:" alone for the default), "color:" and their colour.
  IconPicker(std::optional<std::string> icon, std::optional<std::string> color, std::string default_symbol,
             Choose choose, QWidget* parent = nullptr);

  bool shows_pictures() const { return pictures_; }
  void show_pictures(bool pictures);
  // Shows it as a popup under the widget.
  void popup(QWidget* anchor);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void build_page();
  QWidget* build_colors();
  void pick(const std::optional<std::string>& icon, const std::optional<std::string>& color);
  void show_choice();

  std::optional<std::string> icon_;
  std::optional<std::string> color_;
  std::string default_symbol_;
  Choose choose_;
  bool pictures_ = false;
  QPushButton* symbols_tab_ = nullptr;
  QPushButton* pictures_tab_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* colors_ = nullptr;
};

}  // namespace quillex::app
