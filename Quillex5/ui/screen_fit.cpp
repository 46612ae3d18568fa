// Windows kept whole on their screen.
#include "Quillex5/ui/screen_fit.hpp"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace quillex::app {
namespace {

// Room for a title bar and borders before the window manager has told theirs: a little more than the usual
// desktops' (openbox's title bar is 22 pixels high, GNOME's and KDE's about 30 and 36).
constexpr QMargins kUnframedDecoration{4, 36, 4, 4};

// Set on a window that `place_window` placed before the window manager framed it.
constexpr const char* kFitOnceFramed = "quillexFitOnceFramed";

screen_place::Box box(const QRect& rect) { return {rect.x(), rect.y(), rect.width(), rect.height()}; }

std::vector<screen_place::Box> available_areas() {
  std::vector<screen_place::Box> areas;
  for (const QScreen* screen : QGuiApplication::screens()) areas.push_back(box(screen->availableGeometry()));
  return areas;
}

// The window given the frame: its content the frame less its decoration, its frame's corner at the frame's.
void give_frame(QWidget& window, const screen_place::Box& frame) {
  const QMargins around = decoration(window);
  window.resize(frame.width - around.left() - around.right(), frame.height - around.top() - around.bottom());
  window.move(frame.x, frame.y);
}

bool framed(const QWidget& window) {
  const QWindow* handle = window.windowHandle();
  return handle && !handle->frameMargins().isNull();
}

class ScreenFit final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Resize && type != QEvent::Move) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !widget->isWindow()) return false;
    const bool placed = widget->property(kFitOnceFramed).isValid();
    // A dialog nobody has placed is centred over its window by its own show, after this: moved now, from the
    // screen's corner where it still stands, it would count as placed and stay there. Its centring moves it,
    // and that move is fitted.
    const bool centred_next = type == QEvent::Show && !widget->testAttribute(Qt::WA_Moved);
    if (qobject_cast<QDialog*>(widget) && !placed && !centred_next) fit(*widget);
    if (type == QEvent::Show && decoration(*widget) != QMargins() && !framed(*widget))
      fit_when_framed(widget);
    return false;
  }

 private:
  // Sheets, questions, panels and the dialogs that grow in place, and a window `place_window` placed, once
  // framed. A collection window is then the user's to place and size, as the window manager lets them (the
  // measurement run sizes it past the screen on purpose); the settings window fits itself to its tab and the
  // screen.
  static void fit(QWidget& widget) {
    if (!widget.isVisible() || !widget.screen()) return;
    if (widget.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
    const screen_place::Box frame = frame_of(widget);
    const screen_place::Box fitted = screen_place::within(frame, box(widget.screen()->availableGeometry()));
    if (fitted != frame) give_frame(widget, fitted);
  }

  // A placed window, now framed, put where its frame was meant to stand with the content it was meant to
  // have, fitted with its real frame: a guess larger than the real frame has made it smaller than that.
  static void place_framed(QWidget& widget, const QRect& meant) {
    if (!widget.screen()) return;
    const QMargins around = decoration(widget);
    const screen_place::Box frame{meant.x(), meant.y(), meant.width() + around.left() + around.right(),
                                  meant.height() + around.top() + around.bottom()};
    give_frame(widget, screen_place::within(frame, box(widget.screen()->availableGeometry())));
  }

  // A window manager frames a window after it shows, without always moving its content (its title bar may
  // then stand above the screen): the window is looked at again until its frame is known, for two seconds at
  // most, then fitted with it.
  static void fit_when_framed(QPointer<QWidget> widget, int tries = 100) {
    if (!widget || !widget->isVisible()) return;
    if (framed(*widget)) {
      const QVariant placed = widget->property(kFitOnceFramed);
      widget->setProperty(kFitOnceFramed, QVariant());
      if (placed.isValid()) return place_framed(*widget, placed.toRect());
      if (qobject_cast<QDialog*>(widget.data())) fit(*widget);
      return;
    }
    if (tries > 0) QTimer::singleShot(20, widget, [widget, tries] { fit_when_framed(widget, tries - 1); });
  }
};

}  // namespace

void keep_windows_on_screen(QApplication& app) {
  static ScreenFit* installed = nullptr;
  if (installed) return;
  installed = new ScreenFit(&app);
  app.installEventFilter(installed);
}

QMargins decoration(const QWidget& window) {
  const QWindow* handle = window.windowHandle();
  const QMargins framed = handle ? handle->frameMargins() : QMargins();
  const QString platform = QGuiApplication::platformName();
  if (!framed.isNull() || platform == "offscreen" || platform == "minimal" ||
      window.windowFlags().testFlag(Qt::FramelessWindowHint))
    return framed;
  return kUnframedDecoration;
}

screen_place::Box frame_of(const QWidget& window) {
  const QMargins around = decoration(window);
  const QRect content = window.geometry();
  return box(content.marginsAdded(around));
}

void place_window(QWidget& window, const std::optional<screen_place::Box>& kept,
                  const screen_place::Box& preferred) {
  const QScreen* primary = QGuiApplication::primaryScreen();
  const QList<QScreen*> screens = QGuiApplication::screens();
  const auto at = static_cast<std::size_t>(std::max<qsizetype>(0, screens.indexOf(primary)));
  const screen_place::Box frame = screen_place::opening(kept, preferred, available_areas(), at);
  give_frame(window, frame);
  // Its frame guessed so far: placed again once the window manager tells it, at the corner and with the
  // content it was left with (on the screen it now stands on), since a guess larger than the real frame
  // may have moved it and made it smaller.
  const QWindow* handle = window.windowHandle();
  if (handle && decoration(window) == handle->frameMargins()) return;
  const QMargins guess = decoration(window);
  const screen_place::Box& meant = kept ? *kept : frame;
  const screen_place::Box& size = kept ? *kept : preferred;
  window.setProperty(kFitOnceFramed, QRect(meant.x, meant.y, size.width - guess.left() - guess.right(),
                                           size.height - guess.top() - guess.bottom()));
}

void place_over(QWidget& window, const QWidget* owner) {
  const QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  // The size its show would give it.
  if (!window.testAttribute(Qt::WA_Resized)) window.adjustSize();
  const screen_place::Box area = box(screen->availableGeometry());
  const screen_place::Box placed =
      screen_place::centred_over(frame_of(window), owner ? frame_of(*owner) : area, area);
  give_frame(window, placed);
}

void keep_least_size(QWidget& window, QSize least) {
  const auto apply = [&window, least] {
    const QScreen* screen = window.screen();
    if (!screen) return window.setMinimumSize(least);
    const QMargins around = decoration(window);
    const QSize room = screen->availableGeometry().size().shrunkBy(around);
    window.setMinimumSize(least.boundedTo(room.expandedTo({0, 0})));
  };
  // Its native window made first, so that a platform that knows its frame before showing it tells it.
  window.winId();
  apply();
  QWindow* handle = window.windowHandle();
  if (!handle) return;
  QObject::connect(handle, &QWindow::screenChanged, &window, apply);
}

}  // namespace quillex::app
