#include "Quillex5/ui/secondary_text.hpp"

#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <utility>

#include "Quillex5/ui/colours.hpp"

namespace quillex::app {

namespace {

double luminance(const QColor& colour) {
  const auto linear = [](float channel) {
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

constexpr double readable = 3.0;

class PaletteWatch final : public QObject {
 public:
  using QObject::QObject;

  static void apply() {
    const QPalette now = QApplication::palette();
    const QPalette readable_one = with_readable_secondary_text(now);
    if (readable_one != now) QApplication::setPalette(readable_one);
  }

 protected:
  // A palette that needs no change is not set again, so the change this sends ends here.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) apply();
    return false;
  }
};

}  // namespace

double contrast_over(const QColor& colour, const QColor& under) {
  const QColor seen = colours::mixed(under, QColor::fromRgbF(colour.redF(), colour.greenF(), colour.blueF()),
                                     colour.alphaF());
  const double a = luminance(seen);
  const double b = luminance(under);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QPalette with_readable_secondary_text(QPalette palette) {
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const QColor base = palette.color(group, QPalette::Base);
    if (contrast_over(palette.color(group, QPalette::PlaceholderText), base) >= readable) continue;
    QColor derived = colours::mixed(palette.color(group, QPalette::Text), base, 0.4);
    derived.setAlphaF(1);
    palette.setColor(group, QPalette::PlaceholderText, derived);
  }
  return palette;
}

void keep_secondary_text_readable(QApplication& app) {
  app.installEventFilter(new PaletteWatch(&app));
  PaletteWatch::apply();
}

QColor readable_signal(const QColor& colour, const QColor& under, const QColor& text, double needed) {
  if (contrast_over(colour, under) >= needed) return colour;
  // Black keeps the hue as the colour darkens; a dark window's text is nearly a grey, so the colour lightens
  // and stays recognisable. The share is the smallest that reaches the floor once drawn in 8-bit channels.
  const QColor towards = luminance(text) > luminance(under) ? text : QColor(Qt::black);
  const auto at = [&](double share) {
    return QColor::fromRgba(colours::mixed(colour, towards, share).rgba());
  };
  double short_of = 0;
  double reaches = 1;
  for (int step = 0; step < 16; ++step) {
    const double middle = (short_of + reaches) / 2;
    (contrast_over(at(middle), under) >= needed ? reaches : short_of) = middle;
  }
  return at(reaches);
}

QColor signal_on_palette(const QPalette& palette, const QColor& colour, double needed) {
  // Each colour is moved just enough for its own background, all in the same direction: the one moved
  // furthest reads over all of them.
  const auto moved = [&](const QColor& shown) { return std::abs(luminance(shown) - luminance(colour)); };
  QColor shown = colour;
  for (const auto& [under, text] :
       {std::pair(QPalette::Window, QPalette::WindowText), std::pair(QPalette::Base, QPalette::Text),
        std::pair(QPalette::AlternateBase, QPalette::Text)}) {
    const QColor readable = readable_signal(colour, palette.color(under), palette.color(text), needed);
    if (moved(readable) > moved(shown)) shown = readable;
  }
  return shown;
}

QColor signal_on_window(const QWidget& widget, const QColor& colour, double needed) {
  // A label sits on its window or on a pane filled with a base colour: the colour reads over each of them.
  // They are its parent's colours, since the widget's own text colour may be the signal set before.
  return signal_on_palette(widget.parentWidget() ? widget.parentWidget()->palette() : widget.palette(),
                           colour, needed);
}

void show_in_signal_colour(QWidget& widget, const QColor& colour) {
  widget.setStyleSheet(QString("color: %1;").arg(signal_on_window(widget, colour).name()));
}

}  // namespace quillex::app
