#include "Quillex5/ui/focus_ring.hpp"

#include <QApplication>
#include <QEvent>
#include <QFocusFrame>
#include <QPainter>
#include <QToolButton>
#include <QWidget>

namespace quillex::app::focus_ring {
namespace {

constexpr int ring_width = 2;
constexpr const char* ringed_property = "quillexFocusRing";

// Qt's focus frame already follows its widget's geometry and stacking, lets clicks through and is left out
// of the accessible tree; this one draws the ring just inside the widget's own edge, so that it is seen
// whatever lies around the widget (a window's edge, a neighbour), and is shown only while the widget has the
// focus.
class Ring final : public QFocusFrame {
 public:
  explicit Ring(QWidget& widget) : QFocusFrame(&widget) {
    setWidget(&widget);
    follow();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Qt's own frame maps the widget into its old parent once it has left it (a toolbar letting its buttons
    // go as it closes): the ring follows the widget into its new parent, or lets it go.
    if (QWidget* target = widget(); watched == target && event->type() == QEvent::ParentChange) {
      setWidget(nullptr);
      if (target->parentWidget()) setWidget(target);
      follow();
      return false;
    }
    const bool handled = QFocusFrame::eventFilter(watched, event);
    if (watched == widget()) {
      switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::EnabledChange:
        case QEvent::StyleChange:
          follow();
          break;
        default:
          break;
      }
    }
    return handled;
  }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), ring_width));
    painter.setBrush(Qt::NoBrush);
    const double half = ring_width / 2.0;
    painter.drawRoundedRect(QRectF(ringed()).adjusted(half, half, -half, -half), 3, 3);
  }

 private:
  // The widget's place in the frame's own coordinates.
  QRect ringed() const {
    const QWidget* target = widget();
    if (!target || !parentWidget() || !parentWidget()->isAncestorOf(target)) return {};
    return {target->mapTo(parentWidget(), QPoint(0, 0)) - pos(), target->size()};
  }

  void follow() {
    const QWidget* target = widget();
    setVisible(target && target->isVisible() && target->hasFocus());
    // Qt's own mask keeps only a band outside the widget, where the ring is not drawn.
    const QRect inner = ringed();
    setMask(QRegion(inner) -
            QRegion(inner.adjusted(ring_width + 1, ring_width + 1, -ring_width - 1, -ring_width - 1)));
  }
};

// Qt's frame lies in the widget's parent: a widget made before it is placed gets its ring once it is.
class Placing final : public QObject {
 public:
  explicit Placing(QWidget& widget) : QObject(&widget), widget_(widget) { widget.installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &widget_ && event->type() == QEvent::ParentChange && widget_.parentWidget()) {
      widget_.removeEventFilter(this);
      new Ring(widget_);
      deleteLater();
    }
    return false;
  }

 private:
  QWidget& widget_;
};

// Whether the last press the application received came from the keyboard.
class LastPress final : public QObject {
 public:
  bool by_keys = false;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::ShortcutOverride:
        by_keys = true;
        break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::TouchBegin:
      case QEvent::TabletPress:
        by_keys = false;
        break;
      default:
        break;
    }
    return false;
  }
};

}  // namespace

void show_around(QWidget& widget) {
  if (widget.parentWidget())
    new Ring(widget);
  else
    new Placing(widget);
}

void ring_flat_buttons() {
  static const bool connected = [] {
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
      auto* button = qobject_cast<QToolButton*>(now);
      if (!button || !button->autoRaise() || button->property(ringed_property).toBool()) return;
      button->setProperty(ringed_property, true);
      show_around(*button);
    });
    return true;
  }();
  (void)connected;
}

void cue_after_keys() {
  static LastPress* const last = [] {
    auto* press = new LastPress;
    press->setParent(qApp);
    qApp->installEventFilter(press);
    QObject::connect(qApp, &QApplication::focusChanged, press, [press](QWidget*, QWidget* now) {
      if (!now || !press->by_keys) return;
      QWidget* window = now->window();
      if (window->testAttribute(Qt::WA_KeyboardFocusChange)) return;
      window->setAttribute(Qt::WA_KeyboardFocusChange);
      now->update();
    });
    return press;
  }();
  (void)last;
}

}  // namespace quillex::app::focus_ring
