// A painted choice among several, and what screen readers hear of it.
#include "Quillex5/ui/choice_tile.hpp"

#include <QAccessible>
#include <QAccessibleWidget>

#include "Quillex5/ui/qt_text.hpp"

namespace quillex::app {
namespace {

// Qt's own reading of a button says nothing of the current choice: a tile is one of a group of which one
// only is chosen, heard as a radio button, checked while it is the current one.
class ChoiceTileAccessible final : public QAccessibleWidget {
 public:
  explicit ChoiceTileAccessible(ChoiceTile* tile) : QAccessibleWidget(tile, QAccessible::RadioButton) {
    addControllingSignal(QStringLiteral("clicked(bool)"));
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = tile()->selected();
    return state;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction()) tile()->click();
  }

 private:
  ChoiceTile* tile() const { return static_cast<ChoiceTile*>(widget()); }
};

QAccessibleInterface* choice_tile_accessible(const QString&, QObject* object) {
  auto* tile = dynamic_cast<ChoiceTile*>(object);
  return tile ? new ChoiceTileAccessible(tile) : nullptr;
}

}  // namespace

ChoiceTile::ChoiceTile(const std::string& name, std::function<void()> choose, QWidget* parent)
    : QAbstractButton(parent) {
  static const bool installed = (QAccessible::installFactory(choice_tile_accessible), true);
  (void)installed;
  setAccessibleName(q(name));
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QAbstractButton::clicked, this, [choose = std::move(choose)] { choose(); });
}

void ChoiceTile::set_selected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  update();
  // The desktop's bus passes a checked state on, which screen readers speak; a selected one it drops.
  QAccessible::State changed;
  changed.checked = true;
  QAccessibleStateChangeEvent event(this, changed);
  QAccessible::updateAccessibility(&event);
}

void ChoiceTile::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  update();
}

void ChoiceTile::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  update();
}

}  // namespace quillex::app
