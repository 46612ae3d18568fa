/*
 * Paints the contents of the statistics cards and builds the cards that frame them. Each content
 * derives from PaintedContent and works out its layout from the current report and the width.
 * content_height measures what draw then paints, so the two must change together. While painting,
 * draw registers rectangles through add_hit; the mouse handlers look them up to set the hovered
 * key, the tooltip and the cursor, and to choose cards. A changed key causes a repaint, in which
 * draw reads it back through hovered(). Contents that move pass their state to keep_moving at each
 * paint, which keeps frames coming until they settle.
 */
#include "Quillex5/ui/statistics/stats_cards.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/roles/role_review.hpp"
#include "Quillex5/model/statistics/statistics_cards.hpp"
#include "Quillex5/model/statistics/statistics_formats.hpp"
#include "Quillex5/model/statistics/stats_motion.hpp"
#include "Quillex5/ui/accessible_roles.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/secondary_text.hpp"

namespace quillex::app {
namespace {

using namespace statistics_cards;
using statistics_formats::format_count;
using Measure = Statistics::Measure;

// Despite the name, `points` is the final point size, not a factor: callers multiply the base size
// themselves. Family and other traits come from `base`.
QFont scaled_font(const QFont& base, double points, int weight = QFont::Normal) {
  QFont font = base;
  font.setPointSizeF(points);
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

// The painter path of a value curve over `area`, its points evenly spaced.
QPainterPath curve_path(const std::vector<double>& values, const QRectF& area, double top) {
  // Needs at least two values, because the spacing divides by the count minus one. Three values
  // over a width of 100 stand at 0, 50 and 100 from the left edge.
  QPainterPath path;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double x =
        area.left() + area.width() * static_cast<double>(i) / static_cast<double>(values.size() - 1);
    // y grows downwards, so heights are taken off the bottom. A `top` of zero or less lays the
    // whole curve flat on the bottom instead of dividing by it.
    const double y = area.bottom() - area.height() * (top > 0 ? values[i] / top : 0);
    if (i == 0)
      path.moveTo(x, y);
    else
      path.lineTo(x, y);
  }
  return path;
}

// Fills the area under a curve with the accent fading downwards, then strokes it.
void draw_area_curve(QPainter& painter, const std::vector<double>& values, const QRectF& area, double top,
                     const QColor& accent, double opacity) {
  // A single value has no line to draw, and curve_path could not space it.
  if (values.size() < 2) return;
  const QPainterPath line = curve_path(values, area, top);
  QPainterPath fill = line;
  // The copy is led down to the bottom right, along the base and closed. `line` stays open, so the
  // stroke at the end follows only the curve and not the sides or the base.
  fill.lineTo(area.right(), area.bottom());
  fill.lineTo(area.left(), area.bottom());
  fill.closeSubpath();
  // The gradient spans the area and not the curve's own height, so a low curve starts in the paler
  // part of it.
  QLinearGradient gradient(area.topLeft(), area.bottomLeft());
  QColor from = accent, to = accent;
  from.setAlphaF(static_cast<float>(opacity));
  to.setAlphaF(0.02f);
  gradient.setColorAt(0, from);
  gradient.setColorAt(1, to);
  painter.fillPath(fill, gradient);
  painter.setPen(QPen(accent, 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(line);
}

// A horizontal capsule track with its filled share.
void draw_share(QPainter& painter, const QRectF& track, double share, const QColor& fill,
                const QColor& base) {
  // The track is `base` at 15 % opacity; a corner radius of half the height gives the round ends.
  QColor faint = base;
  faint.setAlphaF(0.15f);
  painter.setPen(Qt::NoPen);
  painter.setBrush(faint);
  painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  // A share of zero leaves the bare track. Shares above 1 are cut to the full track below.
  if (share <= 0) return;
  painter.setBrush(fill);
  painter.drawRoundedRect(
      QRectF(track.left(), track.top(), track.width() * std::clamp(share, 0.0, 1.0), track.height()),
      track.height() / 2, track.height() / 2);
}

// Callers pass what remains after other columns, which can fall below zero in a narrow card; such
// widths count as 0.
QString elided(const QFontMetrics& metrics, const std::string& text, int width) {
  return metrics.elidedText(q(text), Qt::ElideRight, std::max(width, 0));
}

// The sparkline is painted by the hero: this empty child stands over it so that a screen reader finds a
// chart there, named by what it shows.
class SparklineMark final : public QWidget {
 public:
  // The static initialiser installs the accessibility factory once per process, when the first
  // mark is made; the comma expression only gives it a value to store.
  explicit SparklineMark(QWidget* parent) : QWidget(parent) {
    static const bool installed = (QAccessible::installFactory(accessible), true);
    (void)installed;
    setObjectName("heroSparkline");
    // The mark lies above the painted curve, so pointer events have to pass through it to the
    // content underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(q(phrases::text("stats.curveLabel")));
    // Hidden until the first paint has found room for a curve and calls place.
    hide();
  }
  // Runs within each paint of the hero, so the geometry is set only when it differs. An invalid
  // rectangle, which is what a layout without a curve holds, hides the mark from screen readers
  // too.
  void place(const QRect& area) {
    if (geometry() != area) setGeometry(area);
    setVisible(area.isValid());
  }

 private:
  // Qt asks this factory about other objects as well, so null is returned for whatever is not a
  // mark. The class has no meta-object of its own, so the class name Qt passes could not tell it
  // from a plain widget; the cast can.
  static QAccessibleInterface* accessible(const QString&, QObject* object) {
    auto* mark = dynamic_cast<SparklineMark*>(object);
    return mark ? new QAccessibleWidget(mark, QAccessible::Chart) : nullptr;
  }
};

// --- Hero: the figures side by side when they fit, else in a grid, and the sparkline beside or below.
class HeroContent final : public PaintedContent {
 public:
  explicit HeroContent(StatsParts parts)
      : PaintedContent(std::move(parts)), sparkline_(new SparklineMark(this)) {}

 private:
  // One layout, used by both content_height and draw. `figures` follows the order of hero_figures,
  // and an invalid `curve` means that none is shown.
  struct Placed {
    std::vector<QRect> figures;
    QRect curve;
    int height = 0;
  };
  static constexpr int kSpacing = 28;
  // Room for a number line of 36, a gap of 2 and a caption of 16, as draw divides it.
  static constexpr int kFigureHeight = 54;

  // Counts and amounts are set at 22.5 points in bold, the other kinds at 19.5 in demi-bold.
  // Measuring and drawing both take the font from here, so widths match what is painted.
  QFont number_font(const Figure& figure) const {
    const bool plain = figure.kind == Figure::Kind::Count || figure.kind == Figure::Kind::Amount;
    return scaled_font(font(), (plain ? 30 : 26) * 0.75, plain ? QFont::Bold : QFont::DemiBold);
  }
  QFont caption_font() const { return scaled_font(font(), font().pointSizeF() * 0.85); }
  // The arrow tells a gain from a loss without relying on the colour. The text is a parameter
  // because draw passes the rolling value, while figure_width measures the final one.
  static QString number_text(Figure::Kind kind, const std::string& text) {
    const QString arrow = kind == Figure::Kind::Gain ? "↗ " : kind == Figure::Kind::Loss ? "↘ " : "";
    return arrow + q(text);
  }
  static QString number_text(const Figure& figure) { return number_text(figure.kind, figure.text); }
  // The width a figure wants: its number and its caption on one line each.
  int figure_width(const Figure& figure) const {
    return std::max(QFontMetrics(number_font(figure)).horizontalAdvance(number_text(figure)),
                    QFontMetrics(caption_font()).horizontalAdvance(q(figure.caption))) +
           4;
  }

  // Tries three arrangements in turn: figures in a row with the curve at the right, the row with
  // the curve below, and a grid with the curve below.
  Placed place(int width) const {
    Placed placed;
    // Without a report the layout is empty and its height is 0, so the content takes no room.
    if (!parts_.statistics->report()) return placed;
    const auto figures = hero_figures(report(), currency());
    const bool curve = has_curve(report());
    std::vector<int> widths;
    int total = 0;
    for (const auto& figure : figures) {
      widths.push_back(figure_width(figure));
      total += widths.back();
    }
    // Gaps stand only between figures: widths of 100, 120 and 80 give 300 + 2 * 28 = 356. With no
    // figures the sum is negative, so the row branch is taken and the search for the widest figure
    // never meets an empty list.
    total += static_cast<int>(figures.size() - 1) * kSpacing;
    int bottom = 0;
    if (width >= total) {
      int x = 0;
      for (const int w : widths) {
        placed.figures.emplace_back(x, 0, w, kFigureHeight);
        x += w + kSpacing;
      }
      bottom = kFigureHeight;
      // The curve fits beside the row only with a further gap and its own 180: a row of 356 needs
      // a width of 564. Returning here skips the placing below the figures.
      if (curve && width >= total + kSpacing + 180) {
        placed.curve = QRect(width - 180, 0, 180, 56);
        placed.height = std::max(bottom, 56);
        return placed;
      }
    } else {
      // In a grid the captions wrap onto a second line.
      const int widest = *std::ranges::max_element(widths);
      // Two columns are used when half the width, less the gap, holds the widest figure. The
      // demand is capped at 260, since long captions can wrap. At a width of 400 a half is 186: a
      // widest figure of 150 gives two columns, one of 220 gives a single column.
      const int columns = (width - kSpacing) / 2 >= std::min(widest, 260) ? 2 : 1;
      const int column_width = (width - (columns - 1) * kSpacing) / columns;
      const int height = kFigureHeight + QFontMetrics(caption_font()).height();
      for (std::size_t i = 0; i < figures.size(); ++i) {
        const int row = static_cast<int>(i) / columns, column = static_cast<int>(i) % columns;
        placed.figures.emplace_back(column * (column_width + kSpacing), row * (height + 12), column_width,
                                    height);
        // After the loop this is the lower edge of the last row, even if that row is not full.
        bottom = row * (height + 12) + height;
      }
    }
    // Reached only when the curve did not fit beside the figures; it then takes the whole width,
    // 12 below them.
    if (curve) {
      placed.curve = QRect(0, bottom + 12, width, 56);
      bottom += 12 + 56;
    }
    placed.height = bottom;
    return placed;
  }

  int content_height(int width) const override { return place(width).height; }

  void draw(QPainter& painter, int width) override {
    const Placed placed = place(width);
    const auto figures = hero_figures(report(), currency());
    // Each figure counts up from nothing when it first shows, then rolls to each new value.
    rolling_.resize(figures.size());
    bool moving = false;
    // Both bounds are needed: without a report, place returns no rectangles, while hero_figures
    // still runs on the empty report.
    for (std::size_t i = 0; i < figures.size() && i < placed.figures.size(); ++i) {
      const Figure& figure = figures[i];
      const QRect at = placed.figures[i];
      // The target is set before moving and at are asked, so that both answer for the value of
      // this paint.
      rolling_[i].go(figure.value, now(), kFigureRoll, calm());
      moving = moving || rolling_[i].moving(now());
      // The text is made from the value of this moment, not from figure.text, which holds only the
      // final one.
      const QString number =
          number_text(figure.kind, figure_text(figure.kind, rolling_[i].at(now()), currency()));
      QColor colour = palette().text().color();
      if (figure.kind == Figure::Kind::Gain) colour = signal(QColor(52, 168, 83));
      if (figure.kind == Figure::Kind::Loss) colour = signal(QColor(217, 48, 37));
      painter.setPen(colour);
      painter.setFont(number_font(figure));
      // drawText clips to its rectangle. The extra 60 lets a number run past its place, for
      // instance in a grid column narrower than the number.
      painter.drawText(QRect(at.left(), at.top(), at.width() + 60, 36), Qt::AlignLeft | Qt::AlignBottom,
                       number);
      painter.setPen(secondary());
      painter.setFont(caption_font());
      // In a row 54 high this leaves 16 for the caption; in the grid it is one caption line more.
      painter.drawText(QRect(at.left(), at.top() + 38, at.width(), at.height() - 38),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, q(figure.caption));
    }
    if (placed.curve.isValid()) {
      std::vector<double> values;
      // Starting from 0 means a curve without positive values gives a top of 0, which curve_path
      // draws flat.
      double top = 0;
      for (const auto& point : statistics_formats::thin(report().curve, 60)) {
        values.push_back(point.value);
        top = std::max(top, point.value);
      }
      painter.setRenderHint(QPainter::Antialiasing);
      // The inset keeps the stroke, which is 2 wide, inside the curve's rectangle at its edges.
      draw_area_curve(painter, values, QRectF(placed.curve).adjusted(1, 2, -1, -1), top, accent(), 0.35);
    }
    sparkline_->place(placed.curve);
    // Reported once for all figures together, so that one still rolling keeps the frames going
    // after the others have settled.
    keep_moving(moving);
  }

  SparklineMark* sparkline_;
  // Kept between paints and matched to the figures by position, not by kind. If the order of the
  // figures changes, a number rolls on from the value that stood in its place.
  std::vector<MovingValue> rolling_;
};

// --- Remarks: tiles of short sentences in as many columns of 230 points as fit.
class RemarksContent final : public PaintedContent {
 public:
  using PaintedContent::PaintedContent;

 private:
  static constexpr int kSymbol = 20;
  // Worked out once for each report and hour (the loans' elapsed times), not at each measure and drawing:
  // a month's remark holds the ids of a twelfth of the cards.
  const std::vector<Remark>& current() const {
    // The cache key pairs the report's generation with the clock's time divided by 3,600,000:
    // times 7,199,999 and 7,200,000 fall into hours 1 and 2, so the remarks are renewed between
    // them. The returned reference shows the cached list, which a later call may replace.
    const auto& report = statistics().report();
    if (!report) {
      // The key is dropped together with the list, so that a later report is worked out even if
      // its generation and hour equal the former ones.
      worked_out_.reset();
      remarks_.clear();
      return remarks_;
    }
    const std::int64_t now = parts_.scheduling.clock->now();
    const std::pair<std::int64_t, std::int64_t> key{statistics().generation(), now / 3'600'000};
    if (worked_out_ != key) {
      remarks_ = remarks(*report, statistics().report_cards(), now);
      // Stored after the remarks are made, so an exception while making them leaves the old key
      // and the next call tries again.
      worked_out_ = key;
    }
    return remarks_;
  }
  int columns(int width, std::size_t count) const {
    // A tile of 230 and its gap of 10 make 240; adding 10 to the width accounts for the last tile,
    // which has no gap. A width of 710 gives 720 / 240 = 3 columns of 230. There is at least one
    // column and never more than there are remarks.
    return std::clamp((width + 10) / 240, 1, std::max(1, static_cast<int>(count)));
  }
  // The text width must match the rectangle draw uses: the tile less 12 on both sides and 34 for
  // the symbol. The 1000 is only room to measure in, and 64 is the least height a tile gets.
  int tile_height(const Remark& remark, int tile_width) const {
    const QRect text = fontMetrics().boundingRect(QRect(0, 0, tile_width - 12 * 2 - 34, 1000),
                                                  Qt::TextWordWrap, q(remark.text));
    return std::max(64, text.height() + 24);
  }
  int content_height(int width) const override {
    const auto& found = current();
    if (found.empty()) return 0;
    const int k = columns(width, found.size());
    const int tile_width = (width - (k - 1) * 10) / k;
    int height = 0, row = 0;
    // Steps a whole row at a time; the row takes the height of its tallest tile. Five remarks in
    // three columns make rows of 3 and 2, and the inner bound stops at the end of the list. The
    // gap of 10 is counted before each row but the first.
    for (std::size_t i = 0; i < found.size(); i += static_cast<std::size_t>(k)) {
      row = 0;
      for (std::size_t j = i; j < std::min(found.size(), i + static_cast<std::size_t>(k)); ++j)
        row = std::max(row, tile_height(found[j], tile_width));
      height += row + (i == 0 ? 0 : 10);
    }
    return height;
  }
  void draw(QPainter& painter, int width) override {
    const auto& found = current();
    if (found.empty()) return;
    painter.setRenderHint(QPainter::Antialiasing);
    const int k = columns(width, found.size());
    const int tile_width = (width - (k - 1) * 10) / k;
    int y = 0;
    for (std::size_t i = 0; i < found.size(); i += static_cast<std::size_t>(k)) {
      // The row's height has to be known before its first tile is painted, because shorter tiles
      // are stretched to it.
      int row = 0;
      for (std::size_t j = i; j < std::min(found.size(), i + static_cast<std::size_t>(k)); ++j)
        row = std::max(row, tile_height(found[j], tile_width));
      for (std::size_t j = i; j < std::min(found.size(), i + static_cast<std::size_t>(k)); ++j) {
        const QRect tile(static_cast<int>(j - i) * (tile_width + 10), y, tile_width, row);
        QColor back = accent();
        back.setAlphaF(hovered() == found[j].id ? 0.14f : 0.08f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(back);
        painter.drawRoundedRect(tile, 10, 10);
        // The remark's own symbol, drawn rather than set in a font that may lack its glyph.
        icons::icon(found[j].symbol, accent(), kSymbol)
            .paint(&painter, QRect(tile.left() + 12 + (24 - kSymbol) / 2, tile.top() + 12, kSymbol, kSymbol));
        painter.setPen(palette().text().color());
        painter.setFont(font());
        painter.drawText(tile.adjusted(12 + 34, 12, -12, -12),
                         Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, q(found[j].text));
        // The whole tile is the target, and a click chooses the cards whose ids the remark holds.
        add_hit({tile, found[j].id, found[j].cards, q(phrases::text("stats.chooseTheseHelp")), {}});
      }
      y += row + 10;
    }
  }

  // Empty while nothing is cached. Both members are mutable because content_height, a const
  // method, fills the cache when it runs before the first paint.
  mutable std::optional<std::pair<std::int64_t, std::int64_t>> worked_out_;
  mutable std::vector<Remark> remarks_;
};

// --- Calendar: a heat grid of months by year, the most recent year on top.
class CalendarContent final : public PaintedContent {
 public:
  using PaintedContent::PaintedContent;

 private:
  // The height of a cell only; its width follows the content's width.
  static constexpr int kCell = 13;
  // Counts a caption line, one row for the month initials and one for each year, at 16 a row, then
  // a line for the earlier years if there are some. Three years make 4 * 16 = 64 between caption
  // and note.
  int content_height(int) const override {
    const auto grid = calendar(report());
    const int line = fontMetrics().height();
    if (report().months.empty()) return line * 2 + 6;
    return line + 6 + (kCell + 3) * (static_cast<int>(grid.years.size()) + 1) +
           (grid.earlier > 0 ? line + 4 : 0);
  }
  void draw(QPainter& painter, int width) override {
    const int line = fontMetrics().height();
    std::string caption = phrases::text("stats.clickMonth");
    const auto grid = calendar(report());
    const int year_width = fontMetrics().horizontalAdvance("0000") + 6;
    // Takes off the year column and twelve gaps of 3. With a width of 420 and a year column of 36,
    // a cell is (420 - 36 - 36) / 12 = 29 wide. Below 12 the cells stop shrinking.
    const int cell_width = std::max(12, (width - year_width - 12 * 3) / 12);
    const std::string& over = hovered();
    // The hovered key was written by the grid below as year, dash and month: 2021-7 is read back
    // as 2021 and 7. The month's summary then replaces the caption's hint, so the card needs no
    // extra room for it.
    if (!over.empty()) {
      const auto dash = over.find('-');
      const std::int64_t year = std::stoll(over.substr(0, dash)), month = std::stoll(over.substr(dash + 1));
      caption = month_hover(month_of(report(), year, month), month_label(year, month), currency());
    }
    painter.setPen(secondary());
    painter.drawText(QRect(0, 0, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                     elided(fontMetrics(), caption, width));
    if (report().months.empty()) {
      draw_note(painter, line + 6, width, q(phrases::text("stats.noDatedCards")));
      return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    int y = line + 6;
    // The smaller font stays on the painter for the initials and the years; the note at the end
    // sets the normal one again.
    QFont small = scaled_font(font(), font().pointSizeF() * 0.8);
    painter.setFont(small);
    static const char* initials[] = {"J", "F", "M", "A", "M", "J", "J", "A", "S", "O", "N", "D"};
    for (int m = 0; m < 12; ++m)
      painter.drawText(QRect(year_width + m * (cell_width + 3), y, cell_width, kCell), Qt::AlignCenter,
                       initials[m]);
    y += kCell + 3;
    static const float opacities[] = {0.1f, 0.22f, 0.4f, 0.6f, 0.8f, 1.0f};
    for (const std::int64_t year : grid.years) {
      painter.setPen(secondary());
      painter.drawText(QRect(0, y, year_width - 6, kCell), Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(year));
      for (int m = 1; m <= 12; ++m) {
        const auto* entry = month_of(report(), year, m);
        // The level indexes the six opacities above, so heat_level has to stay within 0 to 5.
        // Level 0 is painted in the secondary colour and the others in the accent.
        const int level = heat_level(entry, grid.most);
        QColor colour = level == 0 ? secondary() : accent();
        colour.setAlphaF(opacities[level]);
        const QRect cell(year_width + (m - 1) * (cell_width + 3), y, cell_width, kCell);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRoundedRect(cell, 3, 3);
        const std::string key = std::to_string(year) + "-" + std::to_string(m);
        if (over == key) {
          QColor outline = palette().text().color();
          outline.setAlphaF(0.6f);
          painter.setPen(QPen(outline, 1.5));
          painter.setBrush(Qt::NoBrush);
          // The inset is half the pen's 1.5, so the outline lies inside the cell and does not
          // reach its neighbours.
          painter.drawRoundedRect(QRectF(cell).adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
        }
        // A month without an entry still gets a hit, so it shows its summary when hovered, but its
        // empty positions leave nothing to choose.
        add_hit({cell, key, {}, {}, {}, entry ? entry->cards : Statistics::CardPositions{}});
      }
      y += kCell + 3;
    }
    if (grid.earlier > 0) {
      painter.setFont(font());
      draw_note(painter, y + 4, width, q(phrases::stats_years_before(grid.earlier)));
    }
  }
};

// --- Curve: the value month by month, the price paid dashed, an axis of amounts and a label under the
// pointer.
class CurveContent final : public PaintedContent {
 public:
  using PaintedContent::PaintedContent;

 private:
  // Holds the plot and, below it, the years: the plot is one text line shorter than this.
  static constexpr int kChart = 210;
  int content_height(int) const override {
    return has_curve(report()) ? fontMetrics().height() + 8 + kChart : fontMetrics().height() * 2;
  }
  void draw(QPainter& painter, int width) override {
    const auto& curve = report().curve;
    if (!has_curve(report())) {
      draw_note(painter, 0, width, q(phrases::text("stats.curveNeedsMonths")));
      return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const int line = fontMetrics().height();
    // Moves right past each legend entry, so the second starts where the first text ends, whatever
    // the language.
    int x = 0;
    for (const auto& [colour, key] :
         {std::pair{accent(), "stats.legendValue"}, std::pair{secondary(), "stats.chartPaid"}}) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(colour);
      painter.drawRoundedRect(QRectF(x, line / 2.0 - 1.5, 14, 3), 1, 1);
      painter.setPen(secondary());
      const QString text = q(phrases::text(key));
      painter.drawText(QRect(x + 19, 0, width, line), Qt::AlignLeft | Qt::AlignVCenter, text);
      x += 19 + fontMetrics().horizontalAdvance(text) + 14;
    }
    // The hit keys further down are indices into this thinned list, not into the report's curve.
    const auto points = statistics_formats::thin(curve, 120);
    // Values and prices paid share one scale, so their heights can be compared. Starting from 1
    // keeps the divisions by `top` valid when all amounts are zero.
    double top = 1;
    for (const auto& point : points) top = std::max({top, point.value, point.paid});
    // Leaves a tenth of headroom: a highest amount of 500 gives a top of 550 and grid lines at 0,
    // 137.5, 275, 412.5 and 550.
    top *= 1.1;
    // The axis is as wide as its top amount, and the plot gets the rest of the width.
    const int axis =
        fontMetrics().horizontalAdvance(q(statistics_formats::format_amount(top, currency()))) + 8;
    const QRectF plot(0, line + 8, width - axis, kChart - line);
    QColor grid = secondary();
    grid.setAlphaF(0.2f);
    for (int i = 0; i <= 4; ++i) {
      const double y = plot.bottom() - plot.height() * i / 4.0;
      painter.setPen(grid);
      painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
      painter.setPen(secondary());
      painter.drawText(QRectF(plot.right() + 4, y - line / 2.0, axis, line), Qt::AlignLeft | Qt::AlignVCenter,
                       q(statistics_formats::format_amount(top * i / 4.0, currency())));
    }
    std::vector<double> values, paid;
    for (const auto& point : points) {
      values.push_back(point.value);
      paid.push_back(point.paid);
    }
    draw_area_curve(painter, values, plot, top, accent(), 0.3);
    QPen dashed(secondary(), 1.5);
    // Qt counts dash lengths in pen widths, so dividing by the pen's 1.5 gives dashes 4 long with
    // gaps of 3.
    dashed.setDashPattern({4 / 1.5, 3 / 1.5});
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(curve_path(paid, plot, top));
    painter.setPen(secondary());
    painter.drawText(QRectF(plot.left(), plot.bottom() + 2, 80, line), Qt::AlignLeft,
                     QString::number(points.front().year));
    painter.drawText(QRectF(plot.right() - 80, plot.bottom() + 2, 80, line), Qt::AlignRight,
                     QString::number(points.back().year));
    // One band per drawn point; the label names the month of the whole curve under the pointer.
    const double band = plot.width() / static_cast<double>(points.size() - 1);
    // Each band is centred on its point: in a plot 600 wide with 61 points a band is 10, and point
    // 30 answers from 295 to 305. Rounding to whole pixels can make neighbours overlap; hit_at
    // then takes the earlier one.
    for (std::size_t i = 0; i < points.size(); ++i) {
      const double cx = plot.left() + band * static_cast<double>(i);
      add_hit({QRectF(cx - band / 2, plot.top(), band, plot.height()).toAlignedRect(),
               std::to_string(i),
               {},
               {},
               {}});
    }
    if (hovered().empty()) return;
    const std::size_t at = std::stoul(hovered());
    // The hovered key outlives a change of the report, so it may name an index that a shorter
    // curve no longer has.
    if (at >= points.size()) return;
    const auto& point = points[at];
    const double cx = plot.left() + band * static_cast<double>(at);
    QColor rule = palette().text().color();
    rule.setAlphaF(0.25f);
    painter.setPen(rule);
    painter.drawLine(QPointF(cx, plot.top()), QPointF(cx, plot.bottom()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent());
    painter.drawEllipse(QPointF(cx, plot.bottom() - plot.height() * point.value / top), 4, 4);
    const QString label = q(phrases::filled(
        "stats.curveHover", {{"month", statistics_formats::month_name(point.month)},
                             {"year", std::to_string(point.year)},
                             {"value", statistics_formats::format_amount(point.value, currency())},
                             {"paid", statistics_formats::format_amount(point.paid, currency())}}));
    const int label_width = fontMetrics().horizontalAdvance(label) + 12;
    // Holds the label's centre at least 110 from both sides: in a plot 600 wide, a point at 20
    // puts it at 110 and one at 590 at 490. The inner max keeps the upper bound from falling below
    // the lower one in a narrow plot, which std::clamp does not allow.
    const double centre = std::clamp(cx, plot.left() + 110, std::max(plot.left() + 110, plot.right() - 110));
    const QRectF box(centre - label_width / 2.0, plot.top() + 10 - line / 2.0 - 2, label_width, line + 4);
    // The pen is still off from the dot above, so the box has no outline and only hides the curve
    // behind the label.
    painter.setBrush(palette().window().color());
    painter.drawRoundedRect(box, 5, 5);
    painter.setPen(palette().text().color());
    painter.drawText(box, Qt::AlignCenter, label);
  }
};

// --- A list of labelled bars with their counts, and a last bar for the other values.
class BarListContent final : public PaintedContent {
 public:
  // One class serves two cards: `people` selects the report's people, with a header line, instead
  // of its split values, which can have a bar for the rest.
  BarListContent(StatsParts parts, bool people) : PaintedContent(std::move(parts)), people_(people) {}

 private:
  const std::vector<bridge::StatisticsCount>& bars() const {
    return people_ ? report().people : report().split;
  }
  std::int64_t others() const { return people_ ? 0 : report().splitOthers; }
  int header() const { return people_ ? fontMetrics().height() + 6 : 0; }
  int content_height(int) const override {
    if (bars().empty()) return fontMetrics().height() * 2;
    const auto rows = static_cast<int>(bars().size()) + (others() > 0 ? 1 : 0);
    // No gap follows the last row, hence the 6 taken off. Six rows with a text line of 16 need 6 *
    // 22 - 6 = 126, plus the header.
    return header() + rows * (fontMetrics().height() + 6) - 6;
  }
  void draw(QPainter& painter, int width) override {
    if (bars().empty()) {
      draw_note(painter, 0, width, q(phrases::text(people_ ? "stats.noOne" : "stats.noValues")));
      return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    if (people_) draw_note(painter, 0, width, q(phrases::stats_people_count(report().peopleCount)), false);
    const double scale = bar_scale(bars(), others());
    // The bars grow from nothing when the list first shows, then follow each change of the counts.
    std::vector<double> shares;
    // The shares are listed in the order in which the rows are painted, the bars first and the
    // others last; `index` below pairs them by that order alone.
    for (const auto& bar : bars()) shares.push_back(static_cast<double>(bar.count) / scale);
    if (others() > 0) shares.push_back(static_cast<double>(others()) / scale);
    // The new shares are given before the lengths are read, so that this paint already moves
    // towards them.
    lengths_.follow(shares, now(), calm());
    const std::vector<double> drawn = lengths_.at(now());
    keep_moving(lengths_.moving(now()));
    std::size_t index = 0;
    const int line = fontMetrics().height();
    int y = header();
    // Each call takes the next length and moves `y` on by one row, so the calls must follow the
    // order of `shares`.
    const auto row = [&](const std::string& label, std::int64_t count,
                         const Statistics::CardPositions& cards) {
      const QRect whole(0, y, width, line);
      painter.setPen(palette().text().color());
      painter.drawText(QRect(0, y, 130, line), Qt::AlignLeft | Qt::AlignVCenter,
                       elided(fontMetrics(), label, 130));
      // Columns are 130 for the label, 8 of gap, the bar, and 52 at the right for the count. A
      // width of 400 leaves 210 for the bar.
      const QRectF area(138, y + (line - 14) / 2.0, std::max(0, width - 138 - 52), 14);
      // At least 3 long, so that a small count, or a bar that has just begun to grow, can still be
      // seen.
      const double length = std::max(3.0, drawn[index++] * area.width());
      QColor fill = accent();
      fill.setAlphaF(cards.empty() ? 0.35f : hovered() == label ? 1.0f : 0.8f);
      // A row without cards to choose, such as the one for the others, is grey and does not react
      // to the pointer.
      if (cards.empty()) fill = QColor(secondary().red(), secondary().green(), secondary().blue(), 90);
      painter.setPen(Qt::NoPen);
      painter.setBrush(fill);
      painter.drawRoundedRect(QRectF(area.left(), area.top(), length, area.height()), 4, 4);
      painter.setPen(secondary());
      painter.drawText(QRect(width - 48, y, 48, line), Qt::AlignRight | Qt::AlignVCenter,
                       q(format_count(count)));
      // The key is the label, and the whole row answers, not only the bar. The tooltip offers the
      // choice only where there are cards; otherwise it states the label and the count.
      add_hit({whole,
               label,
               {},
               q(cards.empty() ? phrases::common_label_value(label, format_count(count))
                               : phrases::stats_row_choose_help(count, label)),
               {},
               cards});
      y += line + 6;
    };
    for (const auto& bar : bars()) row(bar.label, bar.count, bar.cards);
    if (others() > 0) row(phrases::text("stats.others"), others(), {});
  }

  bool people_;
  // Kept between paints, so the bars move on from the lengths they have reached.
  BarLengths lengths_;
};

// --- Series: how many numbers of each series are there, and which are missing.
class SeriesContent final : public PaintedContent {
 public:
  using PaintedContent::PaintedContent;

 private:
  // The name line, 3 of gap, a track of 6 and, if numbers are missing, another 3 and a line. With
  // a line of 16 that is 25 or 44. The offsets in draw follow the same sums: the missing numbers
  // start at line + 12.
  int row_height(const SeriesRow& row) const {
    return fontMetrics().height() + 3 + 6 + (row.missing.empty() ? 0 : 3 + fontMetrics().height());
  }
  int content_height(int) const override {
    const auto rows = series_rows(report());
    if (rows.empty()) return fontMetrics().height() * 2;
    int height = fontMetrics().height() + 8;
    for (const auto& row : rows) height += row_height(row) + 8;
    // Takes off the gap after the last row. With a line of 16, one row of 25 and one of 44 give 24
    // + 33 + 52 - 8 = 101.
    return height - 8;
  }
  void draw(QPainter& painter, int width) override {
    const auto rows = series_rows(report());
    if (rows.empty()) {
      draw_note(painter, 0, width, q(phrases::text("stats.noSeries")));
      return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const int line = fontMetrics().height();
    draw_note(painter, 0, width, q(series_header(report())), false);
    int y = line + 8;
    for (const auto& row : rows) {
      const QRect whole(0, y, width, row_height(row));
      // Painted before the row's texts and track, which would otherwise lie under the tint.
      if (hovered() == row.name) {
        QColor back = accent();
        back.setAlphaF(0.06f);
        painter.fillRect(whole, back);
      }
      // The figures at the right are measured first, and the name is shortened to what they leave.
      const int figures = fontMetrics().horizontalAdvance(q(row.figures));
      painter.setPen(palette().text().color());
      painter.drawText(QRect(0, y, width - figures - 6, line), Qt::AlignLeft | Qt::AlignVCenter,
                       elided(fontMetrics(), row.name, width - figures - 6));
      painter.setPen(secondary());
      painter.drawText(QRect(0, y, width, line), Qt::AlignRight | Qt::AlignVCenter, q(row.figures));
      QColor fill = accent();
      // A series that lacks numbers has a paler bar than a complete one.
      if (!row.complete) fill.setAlphaF(0.7f);
      draw_share(painter, QRectF(0, y + line + 3, width, 6), row.share, fill, secondary());
      if (!row.missing.empty()) {
        painter.setPen(secondary());
        painter.drawText(QRect(0, y + line + 12, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                         elided(fontMetrics(), row.missing, width));
      }
      add_hit({whole, row.name, {}, q(row.help), {}, row.positions});
      y += row_height(row) + 8;
    }
  }
};

// --- Decades: a column per decade, the busiest (or the one under the pointer) with its count above.
class DecadesContent final : public PaintedContent {
 public:
  using PaintedContent::PaintedContent;

 private:
  static constexpr int kHeight = 180;
  // The y domain's headroom over the top count, where the annotation stands.
  static constexpr double kHeadroom = 1.15;

  int content_height(int) const override {
    return report().decades.empty() ? fontMetrics().height() * 2 : kHeight;
  }
  // A text centred on `centre` as far as the content's width allows, so that the first and last columns'
  // texts stay whole.
  QRectF text_rect(const QString& text, double centre, double top, int width) const {
    // With a width of 300, a text 40 wide centred on 10 starts at 0, and one centred on 295 starts
    // at 260. A text wider than the content starts at 0 and keeps its beginning.
    const double wide = fontMetrics().horizontalAdvance(text) + 2;
    const double left = std::clamp(centre - wide / 2, 0.0, std::max(0.0, width - wide));
    return {left, top, wide, static_cast<double>(fontMetrics().height())};
  }
  void draw(QPainter& painter, int width) override {
    const auto& decades = report().decades;
    if (decades.empty()) {
      draw_note(painter, 0, width, q(phrases::text("stats.noYears")));
      return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const int line = fontMetrics().height();
    const std::size_t top = top_decade(report());
    // Counting at least 1 avoids a division by zero when all the counts are 0. With the headroom,
    // the tallest bar fills 1 / 1.15 of the plot, about 87 %.
    const double domain = static_cast<double>(std::max<std::int64_t>(decades[top].count, 1)) * kHeadroom;
    // The plot starts low enough that the annotation over the tallest bar stays inside the content.
    const double bottom = kHeight - line - 4;
    const double annotation = line + 2;
    // Solves for the start at which the tallest bar's top lies one annotation below the content's
    // top. With a line of 16, the headroom of about 20.9 already holds the 18 needed, so the plot
    // starts at 0; with a line of 24 it is 19.8 against 26, and the plot starts near 7.1.
    const double start = std::max(0.0, (annotation - bottom * (1 - 1 / kHeadroom)) / (1 / kHeadroom));
    const QRectF plot(0, start, width, bottom - start);
    const double band = plot.width() / static_cast<double>(decades.size());
    const std::size_t step = decade_label_step(decades.size());
    QColor grid = secondary();
    grid.setAlphaF(0.2f);
    painter.setPen(grid);
    for (int i = 1; i <= 3; ++i) {
      const double y = plot.bottom() - plot.height() * i / 3.0;
      painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    for (std::size_t i = 0; i < decades.size(); ++i) {
      const auto& decade = decades[i];
      const double height = plot.height() * static_cast<double>(decade.count) / domain;
      // A bar takes 70 % of its band, with 15 % free on both sides: six decades over 300 give
      // bands of 50 and bars of 35.
      const QRectF bar(band * static_cast<double>(i) + band * 0.15, plot.bottom() - height, band * 0.7,
                       height);
      QColor fill = accent();
      fill.setAlphaF(hovered().empty() || hovered() == decade.label ? 1.0f : 0.45f);
      painter.setPen(Qt::NoPen);
      painter.setBrush(fill);
      painter.drawRoundedRect(bar, 4, 4);
      // Only one count is written at a time: the hovered column's replaces the busiest one's.
      const bool annotated = hovered().empty() ? i == top : hovered() == decade.label;
      painter.setPen(secondary());
      if (annotated) {
        const QString count = q(format_count(decade.count));
        painter.drawText(text_rect(count, bar.center().x(), bar.top() - annotation, width), Qt::AlignCenter,
                         count);
      }
      // Labels start at the first decade and skip as many as decade_label_step says; the step must
      // be at least 1 for the remainder to be defined.
      if (i % step == 0) {
        const QString label = q(decade.label);
        painter.drawText(text_rect(label, bar.center().x(), plot.bottom() + 4, width), Qt::AlignCenter,
                         label);
      }
      // The target is the band over the full height, so a low or empty column can be pointed at as
      // easily as a tall one.
      add_hit({QRectF(band * static_cast<double>(i), 0, band, kHeight).toAlignedRect(),
               decade.label,
               {},
               q(phrases::text("stats.clickColumn")),
               {},
               decade.cards});
    }
  }
};

// --- Top: the most valuable cards, with their rank, what was paid and their value.
class TopContent final : public PaintedContent {
 public:
  using PaintedContent::PaintedContent;

 private:
  // Counts the report's entries without building the rows, which relies on top_rows giving one row
  // for each entry.
  int content_height(int) const override {
    const auto count = static_cast<int>(report().top.size());
    return count == 0 ? fontMetrics().height() * 2 : count * (fontMetrics().height() + 6) - 6;
  }
  void draw(QPainter& painter, int width) override {
    const auto rows = top_rows(report(), currency());
    if (rows.empty()) {
      draw_note(painter, 0, width, q(phrases::text("stats.noCardValue")));
      return;
    }
    const int line = fontMetrics().height();
    int y = 0;
    const QFont bold = scaled_font(font(), font().pointSizeF(), QFont::DemiBold);
    for (const auto& row : rows) {
      painter.setFont(bold);
      painter.setPen(secondary());
      painter.drawText(QRect(0, y, 16, line), Qt::AlignCenter, q(row.rank));
      // Measured in the bold font it is painted in; the normal font's metrics would place the next
      // column wrongly.
      const int value = QFontMetrics(bold).horizontalAdvance(q(row.value));
      painter.setPen(palette().text().color());
      painter.drawText(QRect(0, y, width, line), Qt::AlignRight | Qt::AlignVCenter, q(row.value));
      painter.setFont(font());
      // `right` is the edge still free and moves left with each column. With a width of 400, a
      // value of 60 and a price of 50, it goes from 330 to 270, and the title gets 270 - 32 = 238.
      // Without a price the title takes that room too.
      int right = width - value - 10;
      if (row.paid) {
        const int paid = fontMetrics().horizontalAdvance(q(*row.paid));
        painter.setPen(secondary());
        painter.drawText(QRect(right - paid, y, paid, line), Qt::AlignRight | Qt::AlignVCenter, q(*row.paid));
        right -= paid + 10;
      }
      painter.setPen(hovered() == row.card ? accent() : palette().text().color());
      painter.drawText(QRect(26, y, right - 26 - 6, line), Qt::AlignLeft | Qt::AlignVCenter,
                       elided(fontMetrics(), row.title, right - 32));
      // The card's id is both the hover key and the only card a click chooses.
      add_hit({QRect(0, y, width, line), row.card, {row.card}, q(phrases::text("stats.chooseThisHelp")), {}});
      y += line + 6;
    }
  }
};

// --- Loans: who has which card, the overdue ones marked, and a link choosing all of them past six.
class LoansContent final : public PaintedContent {
 public:
  using PaintedContent::PaintedContent;

 private:
  int content_height(int) const override {
    const auto n = report().loans.size();
    if (n == 0) return fontMetrics().height() * 2;
    // The rows shown, the header line and, if all_lent gives one, the link. Six shown loans with a
    // link make 8 rows, which at a line of 16 is 8 * 22 - 6 = 170.
    const int rows = static_cast<int>(std::min(n, loan_row_count)) + 1 + (all_lent(report()) ? 1 : 0);
    return rows * (fontMetrics().height() + 6) - 6;
  }
  void draw(QPainter& painter, int width) override {
    const auto& loans = report().loans;
    if (loans.empty()) {
      draw_note(painter, 0, width, q(phrases::text("stats.noLoans")));
      return;
    }
    const int line = fontMetrics().height();
    draw_note(painter, 0, width, q(loans_header(report())), false);
    int y = line + 6;
    // Loan times are measured against the scheduling clock, not against now(), which gives the
    // time of the animation frames.
    for (const auto& row : loan_rows(report(), parts_.scheduling.clock->now())) {
      painter.setPen(palette().text().color());
      painter.setFont(scaled_font(font(), font().pointSizeF(), QFont::Medium));
      painter.drawText(QRect(0, y, 80, line), Qt::AlignLeft | Qt::AlignVCenter,
                       elided(fontMetrics(), row.borrower, 80));
      painter.setFont(font());
      // Elapsed time, late mark and title are placed from the right edge inwards, so a row without
      // the first two gives their room to the title.
      int right = width;
      if (row.elapsed) {
        const int w = fontMetrics().horizontalAdvance(q(*row.elapsed));
        painter.setPen(secondary());
        painter.drawText(QRect(right - w, y, w, line), Qt::AlignRight | Qt::AlignVCenter, q(*row.elapsed));
        right -= w + 8;
      }
      if (row.late) {
        const QString late = "⚠ " + q(phrases::text("stats.late"));
        const int w = fontMetrics().horizontalAdvance(late);
        painter.setPen(signal(QColor(230, 126, 34)));
        painter.drawText(QRect(right - w, y, w, line), Qt::AlignRight | Qt::AlignVCenter, late);
        right -= w + 8;
      }
      painter.setPen(secondary());
      painter.drawText(QRect(88, y, right - 88 - 6, line), Qt::AlignLeft | Qt::AlignVCenter,
                       elided(fontMetrics(), row.title, right - 94));
      add_hit({QRect(0, y, width, line), row.card, {row.card}, q(phrases::text("stats.chooseThisHelp")), {}});
      y += line + 6;
    }
    if (const auto lent = all_lent(report())) {
      const QString text = q(lent->text);
      painter.setPen(accent());
      painter.drawText(QRect(0, y, width, line), Qt::AlignLeft | Qt::AlignVCenter, text);
      // Only the text itself answers and not the whole line, as for a link. The hit holds the ids
      // of all the lent cards.
      add_hit({QRect(0, y, fontMetrics().horizontalAdvance(text), line), "all", lent->cards, {}, {}});
    }
  }
};

// --- Fill: the counted fields some cards leave empty, the least filled first.
class FillContent final : public PaintedContent {
 public:
  using PaintedContent::PaintedContent;

 private:
  // These rows come from filled() and not from the report, so this content does not go through
  // report() at all.
  int content_height(int) const override {
    const auto rows = fill_rows(statistics().filled());
    return rows.empty() ? fontMetrics().height() * 2
                        : static_cast<int>(rows.size()) * (fontMetrics().height() + 6) - 6;
  }
  void draw(QPainter& painter, int width) override {
    const auto rows = fill_rows(statistics().filled());
    if (rows.empty()) {
      draw_note(painter, 0, width, q(phrases::text("stats.allFilled")));
      return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const int line = fontMetrics().height();
    int y = 0;
    for (const auto& row : rows) {
      painter.setPen(palette().text().color());
      painter.drawText(QRect(0, y, 130, line), Qt::AlignLeft | Qt::AlignVCenter,
                       elided(fontMetrics(), row.label, 130));
      QColor fill = accent();
      fill.setAlphaF(0.75f);
      draw_share(painter, QRectF(138, y + (line - 6) / 2.0, std::max(0, width - 138 - 52), 6), row.share,
                 fill, secondary());
      painter.setPen(secondary());
      painter.drawText(QRect(width - 48, y, 48, line), Qt::AlignRight | Qt::AlignVCenter, q(row.percent));
      // Has neither cards, positions nor an action, so it brings up the tooltip while the cursor
      // stays an arrow and a click does nothing.
      add_hit({QRect(0, y, width, line), row.label, {}, q(row.help), {}});
      y += line + 6;
    }
  }
};

}  // namespace

PaintedContent::PaintedContent(StatsParts parts)
    : parts_(std::move(parts)), frames_(parts_.scheduling, [this] {
        // Runs at each frame: it asks for a repaint and returns whether to go on. update only
        // schedules the paint, so moved_ is what the previous paint reported. A hidden content
        // stops its frames; its next paint starts them again if something still moves.
        update();
        return moved_ && isVisible();
      }) {
  // Without a meta-object of its own, the content is found by its name.
  setObjectName("statsContent");
  // Without tracking, Qt sends move events only while a button is held, and hovering would show
  // nothing.
  setMouseTracking(true);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Tells the layout that the height depends on the width, as texts wrap and columns change.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

std::int64_t PaintedContent::now() const { return frames_.now(); }

// Motion is left out if either this content is set still or MotionFrames asks for calm.
bool PaintedContent::calm() const { return still_ || MotionFrames::calm(); }

// A paint has to call this with false as well: that is what makes the frame callback end the
// sequence.
void PaintedContent::keep_moving(bool moving) {
  moved_ = moving;
  if (moving) frames_.start();
}

// Stands in with an empty report while there is none, so that contents can read it without a null
// check. The reference is to the report held now and should not be kept beyond the current call.
const Statistics::Report& PaintedContent::report() const {
  static const Statistics::Report none = Statistics::empty_report();
  const auto& held = statistics().report();
  return held ? *held : none;
}

std::string PaintedContent::currency() const { return parts_.currency(); }

QColor PaintedContent::accent() const { return palette().highlight().color(); }
QColor PaintedContent::secondary() const { return palette().placeholderText().color(); }
// Fits a fixed colour to the palette, passing the base colour that StatsCard paints behind the
// content.
QColor PaintedContent::signal(const QColor& colour) const {
  return readable_signal(colour, palette().base().color(), palette().text().color());
}

int PaintedContent::draw_note(QPainter& painter, int y, int width, const QString& text,
                              bool secondary_style) {
  painter.setPen(secondary_style ? secondary() : palette().text().color());
  // Measures the wrapped text first, within a height of 1000, then paints it and returns the
  // height used. It works with the font set on the painter, so callers set that beforehand.
  const QRect used = painter.boundingRect(QRect(0, y, width, 1000), Qt::TextWordWrap | Qt::AlignLeft, text);
  painter.drawText(QRect(0, y, width, used.height()), Qt::TextWordWrap | Qt::AlignLeft, text);
  return used.height();
}

void PaintedContent::paintEvent(QPaintEvent*) {
  // Rebuilt at each paint, so the hits match what is on the screen. Without the clearing,
  // rectangles of earlier layouts would pile up and be found first.
  hits_.clear();
  QPainter painter(this);
  painter.setFont(font());
  draw(painter, width());
}

// The first match wins, so where rectangles overlap the order of add_hit decides. The pointer
// leads into hits_ and holds only until the next paint.
const PaintedContent::Hit* PaintedContent::hit_at(QPoint point) const {
  for (const Hit& hit : hits_)
    if (hit.rect.contains(point)) return &hit;
  return nullptr;
}

void PaintedContent::mouseMoveEvent(QMouseEvent* event) {
  const Hit* hit = hit_at(event->position().toPoint());
  const std::string key = hit ? hit->key : std::string();
  // The hand shows under the same three conditions on which mousePressEvent acts; a new kind of
  // click needs both places changed.
  setCursor(hit && (!hit->cards.empty() || !hit->positions.empty() || hit->action) ? Qt::PointingHandCursor
                                                                                   : Qt::ArrowCursor);
  setToolTip(hit ? hit->help : QString());
  // Moves within one hit change nothing on the screen, so only a new key asks for a repaint.
  if (key != hovered_) {
    hovered_ = key;
    update();
  }
}

void PaintedContent::mousePressEvent(QMouseEvent* event) {
  const Hit* hit = event->button() == Qt::LeftButton ? hit_at(event->position().toPoint()) : nullptr;
  if (!hit) return;
  // An action comes before positions, and positions before ids; only the first of them found is
  // carried out.
  if (hit->action) return hit->action();
  // The list is copied before the call, so that it does not depend on hits_, which a paint clears.
  if (!hit->positions.empty())
    return statistics().choose_positions(Statistics::CardPositions(hit->positions));
  if (!hit->cards.empty()) statistics().choose_cards(std::vector<std::string>(hit->cards));
}

void PaintedContent::leaveEvent(QEvent*) {
  // If nothing was hovered, there is no highlight to remove and no need to repaint.
  if (hovered_.empty()) return;
  hovered_.clear();
  update();
}

// The title is a function so that refresh can read it anew. `measures` decides which field menus
// the card offers and which caption it shows. `content` joins the layout below and thereby becomes
// a child the card deletes.
StatsCard::StatsCard(StatsParts parts, std::function<QString()> title,
                     std::vector<Statistics::Measure> measures, QWidget* content)
    : parts_(std::move(parts)),
      title_text_(std::move(title)),
      measures_(std::move(measures)),
      content_(content) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(10);
  auto* header = new QHBoxLayout;
  title_ = new QLabel;
  title_->setFont(scaled_font(font(), font().pointSizeF() * 1.1, QFont::DemiBold));
  header->addWidget(title_);
  header->addStretch(1);
  // A card without measures gets no menu button, so menu_button_ must be tested before use, as
  // refresh does.
  if (!measures_.empty()) {
    menu_button_ = new QToolButton;
    menu_button_->setObjectName("fieldMenu");
    menu_button_->setText("⋯");
    menu_button_->setAutoRaise(true);
    menu_button_->setPopupMode(QToolButton::InstantPopup);
    accessible_roles::menu_button(*menu_button_);
    menu_button_->setToolTip(q(phrases::text("stats.whichField")));
    auto* menu = new QMenu(menu_button_);
    // The menu is filled each time it is about to open, so its choices and ticks are those of that
    // moment.
    connect(menu, &QMenu::aboutToShow, this, [this] { fill_menu(); });
    menu_button_->setMenu(menu);
    header->addWidget(menu_button_);
  }
  column->addLayout(header);
  caption_ = new QLabel;
  caption_->setWordWrap(true);
  caption_->setForegroundRole(QPalette::PlaceholderText);
  caption_->setFont(scaled_font(font(), font().pointSizeF() * 0.85));
  column->addWidget(caption_);
  column->addWidget(content_);
  // Comes last because it uses the title, the caption and the button made above.
  refresh();
}

void StatsCard::refresh() {
  // Set before the button's accessible name, which is built from the title's text.
  title_->setText(title_text_());
  if (menu_button_)
    menu_button_->setAccessibleName(
        q(phrases::filled("stats.tileField", {{"tile", title_->text().toStdString()}})));
  const auto caption = parts_.statistics->caption(measures_);
  caption_->setVisible(caption.has_value());
  if (caption) caption_->setText(q(*caption));
  // A new report can change the number of rows, so the layout must ask for the height again; a
  // repaint alone would keep the old size.
  content_->updateGeometry();
  content_->update();
}

void StatsCard::fill_menu() {
  QMenu* menu = menu_button_->menu();
  // The entries of the previous opening go first, otherwise each opening would add another set.
  menu->clear();
  for (const FieldMenu& fields : field_menus(*parts_.statistics, measures_)) {
    QMenu* sub = menu->addMenu(q(fields.title));
    for (const FieldChoice& choice : fields.choices) {
      // The measure and the choice are captured by value, since the lists they come from are gone
      // by the time an entry is clicked.
      QAction* entry = sub->addAction(q(choice.title), this, [this, measure = fields.measure, choice] {
        parts_.statistics->choose_fields(measure, choice.label);
      });
      entry->setCheckable(true);
      entry->setChecked(choice.checked);
      // The role's field stands apart from the labels.
      if (!choice.label) sub->addSeparator();
    }
  }
  menu->addSeparator();
  menu->addAction(q(phrases::text("roles.titleEllipsis")), this,
                  [this] { parts_.review->propose(parts_.review->source_families()); });
}

void StatsCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor border = palette().mid().color();
  border.setAlphaF(0.6f);
  painter.setPen(QPen(border, 1));
  painter.setBrush(palette().base());
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// The new content has no parent yet, so the caller owns it until it is handed to a StatsCard or
// another parent.
PaintedContent* make_stats_content(StatsContentKind kind, const StatsParts& parts) {
  switch (kind) {
    case StatsContentKind::Hero:
      return new HeroContent(parts);
    case StatsContentKind::Remarks:
      return new RemarksContent(parts);
    case StatsContentKind::Calendar:
      return new CalendarContent(parts);
    case StatsContentKind::Curve:
      return new CurveContent(parts);
    case StatsContentKind::Series:
      return new SeriesContent(parts);
    case StatsContentKind::People:
      return new BarListContent(parts, true);
    case StatsContentKind::Decades:
      return new DecadesContent(parts);
    case StatsContentKind::Split:
      return new BarListContent(parts, false);
    case StatsContentKind::Top:
      return new TopContent(parts);
    case StatsContentKind::Loans:
      return new LoansContent(parts);
    case StatsContentKind::Fill:
      return new FillContent(parts);
  }
  // Reached only for a value outside the enumeration. The switch has no default, so compilers can
  // warn when a new kind lacks its case.
  return nullptr;
}

}  // namespace quillex::app
