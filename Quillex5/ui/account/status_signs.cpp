/*
 * Draws the sync signs as vector outlines and builds the status views from them. An outline and a
 * colour meet when a mark paints itself; a clickable line puts words beside the mark and opens a
 * popup with the longer explanation. The status line at the end holds three alternative views and
 * shows one of them or none. Account notices lead to the same refresh, which reads the compact
 * status afresh and passes it down to the view it selects.
 */
#include "Quillex5/ui/account/status_signs.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>
#include <initializer_list>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/ui/accessible_roles.hpp"
#include "Quillex5/ui/announcements.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/secondary_text.hpp"

namespace quillex::app {

namespace {

// The end point comes first, then the two control points, whereas cubicTo takes the end last.
struct SignCurve {
  QPointF to, first, second;
};

// The first point is read unconditionally, so the list must not be empty. The order of the points
// matters: it decides whether the shape adds to or cuts into what surrounds it.
void add_polygon(QPainterPath& path, std::initializer_list<QPointF> points) {
  auto point = points.begin();
  path.moveTo(*point);
  for (++point; point != points.end(); ++point) path.lineTo(*point);
  path.closeSubpath();
}

// Each curve starts where the previous one ended, and the last returns to `from`.
void add_curves(QPainterPath& path, QPointF from, std::initializer_list<SignCurve> curves) {
  path.moveTo(from);
  for (const SignCurve& curve : curves) path.cubicTo(curve.first, curve.second, curve.to);
  path.closeSubpath();
}

// A circle of radius 7.5 about (8, 8) in four quarter curves, running clockwise on screen. The
// controls lie about 0.5523 of the radius from the quarter points: 7.5 × 0.5523 = 4.142, hence
// 12.142 and 3.858.
void add_disc(QPainterPath& path) {
  add_curves(path, {8, 0.5},
             {{{15.5, 8}, {12.142, 0.5}, {15.5, 3.858}},
              {{8, 15.5}, {15.5, 12.142}, {12.142, 15.5}},
              {{0.5, 8}, {3.858, 15.5}, {0.5, 12.142}},
              {{8, 0.5}, {0.5, 3.858}, {3.858, 0.5}}});
}

void add_ring(QPainterPath& path) {
  add_curves(path, {8, 1},
             {{{15, 8}, {11.866, 1}, {15, 4.134}},
              {{8, 15}, {15, 11.866}, {11.866, 15}},
              {{1, 8}, {4.134, 15}, {1, 11.866}},
              {{8, 1}, {1, 4.134}, {4.134, 1}}});
  // The inner circle, radius 5.6, runs anticlockwise against the outer one of radius 7. Inside it
  // the windings cancel to zero, which leaves a band 1.4 wide.
  add_curves(path, {8, 2.4},
             {{{2.4, 8}, {4.907, 2.4}, {2.4, 4.907}},
              {{8, 13.6}, {2.4, 11.093}, {4.907, 13.6}},
              {{13.6, 8}, {11.093, 13.6}, {13.6, 11.093}},
              {{8, 2.4}, {13.6, 4.907}, {11.093, 2.4}}});
}

}  // namespace

QPainterPath status_sign_path(StatusSign sign) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  switch (sign) {
    case StatusSign::up_to_date:
      add_disc(path);
      // Anticlockwise inside the clockwise disc, so the tick becomes a hole. Reversing its points
      // would fill it in and leave a plain disc.
      add_polygon(path, {{3.9, 8.4}, {7.05, 11.7}, {12.1, 5.8}, {10.7, 4.6}, {7, 8.9}, {5.2, 7.1}});
      break;
    case StatusSign::to_send:
      add_disc(path);
      add_polygon(path, {{8, 3.4},
                         {4, 7.4},
                         {5.3, 8.7},
                         {7.05, 6.95},
                         {7.05, 12.4},
                         {8.95, 12.4},
                         {8.95, 6.95},
                         {10.7, 8.7},
                         {12, 7.4}});
      break;
    case StatusSign::offline:
      path.moveTo(0.222, 5.622);
      path.cubicTo(4.518, 1.326, 11.482, 1.326, 15.778, 5.622);
      path.lineTo(14.576, 6.824);
      path.cubicTo(10.944, 3.192, 5.056, 3.192, 1.424, 6.824);
      path.closeSubpath();
      path.moveTo(3.333, 8.733);
      path.cubicTo(5.911, 6.155, 10.089, 6.155, 12.667, 8.733);
      path.lineTo(11.465, 9.935);
      path.cubicTo(9.551, 8.021, 6.449, 8.021, 4.535, 9.935);
      path.closeSubpath();
      add_curves(path, {8, 11.9},
                 {{{9.5, 13.4}, {8.828, 11.9}, {9.5, 12.572}},
                  {{8, 14.9}, {9.5, 14.228}, {8.828, 14.9}},
                  {{6.5, 13.4}, {7.172, 14.9}, {6.5, 14.228}},
                  {{8, 11.9}, {6.5, 12.572}, {7.172, 11.9}}});
      // The slash runs clockwise like the arcs and the dot, so it merges with them where they
      // cross. An odd-even fill would punch gaps at the crossings.
      add_polygon(path, {{3.22, 0.89}, {14.02, 14.09}, {12.78, 15.11}, {1.98, 1.91}});
      break;
    case StatusSign::attention:
      path.moveTo(6.9, 1.9);
      path.cubicTo(7.4, 1, 8.6, 1, 9.1, 1.9);
      path.lineTo(15.2, 12.9);
      path.cubicTo(15.7, 13.8, 15.1, 14.8, 14.1, 14.8);
      path.lineTo(1.9, 14.8);
      path.cubicTo(0.9, 14.8, 0.3, 13.8, 0.8, 12.9);
      path.closeSubpath();
      // The bar and the dot below it run anticlockwise within the clockwise triangle, so both are
      // cut out.
      add_polygon(path, {{7.1, 5.2}, {7.4, 10.2}, {8.6, 10.2}, {8.9, 5.2}});
      add_curves(path, {8, 11.1},
                 {{{7, 12.1}, {7.45, 11.1}, {7, 11.55}},
                  {{8, 13.1}, {7, 12.65}, {7.45, 13.1}},
                  {{9, 12.1}, {8.55, 13.1}, {9, 12.65}},
                  {{8, 11.1}, {9, 11.55}, {8.55, 11.1}}});
      break;
    case StatusSign::server_waits:
      add_ring(path);
      // The hands lie wholly in the ring's hole, where the winding is zero, so they are filled.
      add_polygon(path, {{7.3, 3.9}, {8.7, 3.9}, {8.7, 7.6}, {11.6, 7.6}, {11.6, 9}, {7.3, 9}});
      break;
    case StatusSign::item_waits:
      add_ring(path);
      break;
  }
  return path;
}

QColor status_sign_colour(StatusSign sign, const QPalette& palette) {
  switch (sign) {
    case StatusSign::up_to_date:
      return signal_on_palette(palette, QColor(0x28, 0xa7, 0x45), kVisibleMark);
    case StatusSign::to_send:
    case StatusSign::attention:
      return signal_on_palette(palette, QColor(0xf0, 0x8c, 0x00), kVisibleMark);
    // The offline sign and both waiting signs end here, as would a new sign without a case of its
    // own.
    default:
      return palette.color(QPalette::PlaceholderText);
  }
}

StatusSignMark::StatusSignMark(StatusSign sign, int size, QWidget* parent)
    : QWidget(parent), sign_(sign), size_(size) {
  // The mark only repeats what the button that holds it says in words: screen readers pass over it.
  accessible_roles::decoration(*this);
  setFixedSize(size, size);
}

void StatusSignMark::set_sign(StatusSign sign) {
  sign_ = sign;
  update();
}

// Centres the largest square that fits and scales the 16-unit canvas to it. At 13 pixels the
// factor is 0.8125, so the disc's 15 units become about 12.2 pixels. Translating before scaling
// keeps the offset in widget pixels. The palette is read at each paint, so the colour follows its
// changes.
void StatusSignMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal side = std::min(width(), height());
  painter.translate((width() - side) / 2, (height() - side) / 2);
  painter.scale(side / 16.0, side / 16.0);
  painter.fillPath(status_sign_path(sign_), status_sign_colour(sign_, palette()));
}

SignBubble::SignBubble(const std::string& words, std::function<void()> account, QWidget* parent)
    : QFrame(parent, Qt::Popup) {
  setObjectName("signBubble");
  setFrameShape(QFrame::StyledPanel);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(10);
  words_ = new QLabel(q(words));
  words_->setWordWrap(true);
  // The bubble's 280 less the left and right margins of 14 each: 252 for the text.
  words_->setFixedWidth(280 - 28);
  column->addWidget(words_);
  // With an empty function there is no button, and account_button() stays null.
  if (account) {
    account_ = new QToolButton;
    account_->setText(q(phrases::text("settings.openAccount")));
    connect(account_, &QToolButton::clicked, this, [this, account = std::move(account)] {
      // Closing only schedules the deletion through the event loop, so the captured function is
      // still alive for the call that follows.
      close();
      account();
    });
    column->addWidget(account_, 0, Qt::AlignLeft);
  }
  setAttribute(Qt::WA_DeleteOnClose);
}

SignedLine::SignedLine(QWidget* parent) : QToolButton(parent) {
  setAutoRaise(true);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 0, 2, 0);
  row->setSpacing(5);
  mark_ = new StatusSignMark(StatusSign::up_to_date, 13);
  words_ = new QLabel;
  row->addWidget(mark_);
  row->addWidget(words_);
  connect(this, &QToolButton::clicked, this, [this] { open_bubble(); });
}

void SignedLine::show_sign(StatusSign sign, const std::string& words, const std::string& explanation,
                           std::function<void()> account) {
  mark_->set_sign(sign);
  words_->setText(q(words));
  // Hidden rather than left empty, so that a sign alone takes no spacing for a label.
  words_->setVisible(!words.empty());
  // A bubble already open keeps its old text; the next one opened takes this.
  explanation_ = explanation;
  account_ = std::move(account);
  setAccessibleName(q(words.empty() ? explanation : words));
  // A tool button's own size hint comes from its text and icon, both unset here, and ignores the
  // layout. The minimum size makes room for the mark and words, and is taken after the label is
  // shown or hidden because that changes the hint.
  setMinimumSize(layout()->sizeHint());
  updateGeometry();
}

void SignedLine::open_bubble() {
  bubble_ = new SignBubble(explanation_, account_, this);
  // Sized before it is shown, then placed in global coordinates, since a popup is a window of its
  // own: its top left corner meets the line's bottom left.
  bubble_->adjustSize();
  bubble_->move(mapToGlobal(QPoint(0, height())));
  bubble_->show();
}

SyncSendingLabel::SyncSendingLabel(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(5);
  ring_ = new QProgressBar;
  ring_->setTextVisible(false);
  ring_->setFixedSize(40, 8);
  row->addWidget(ring_);
  row->addWidget(new QLabel(q(phrases::text("sync.sendingChanges"))));
  set_ratio(std::nullopt);
}

void SyncSendingLabel::set_ratio(std::optional<double> ratio) {
  // A range of 0 to 0 puts the bar in its busy state. With a ratio it counts thousandths: 0.375
  // shows as 375 of 1000.
  ring_->setRange(0, ratio ? 1000 : 0);
  if (ratio) ring_->setValue(static_cast<int>(*ratio * 1000));
}

SyncStatusLine::SyncStatusLine(std::shared_ptr<const CloudSync> cloud, std::function<void()> open,
                               QWidget* parent)
    : QWidget(parent), cloud_(std::move(cloud)), open_(std::move(open)) {
  setObjectName("syncStatusLine");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  line_ = new SignedLine;
  sending_ = new SyncSendingLabel;
  item_ = new QWidget;
  auto* item_row = new QHBoxLayout(item_);
  item_row->setContentsMargins(0, 0, 0, 0);
  item_row->setSpacing(6);
  item_spinner_ = new QProgressBar;
  item_spinner_->setRange(0, 0);
  item_spinner_->setTextVisible(false);
  item_spinner_->setFixedSize(24, 8);
  item_words_ = new QLabel;
  item_bar_ = new QProgressBar;
  item_bar_->setTextVisible(false);
  item_bar_->setRange(0, 1000);
  item_bar_->setFixedSize(54, 8);
  item_row->addWidget(item_spinner_);
  item_row->addWidget(item_words_);
  item_row->addWidget(item_bar_);
  row->addWidget(line_);
  row->addWidget(sending_);
  row->addWidget(item_);
  // The notices' details are ignored: whichever part changed, the whole status is read again.
  tokens_ = {cloud_->session().observe([this](SessionChanges) { refresh(); }),
             cloud_->passes().observe([this](PassesChanges) { refresh(); }),
             cloud_->progress().observe([this](ProgressChanges) { refresh(); }),
             cloud_->reports().observe([this](ReportsChanges) { refresh(); })};
  // Fills the views before any notice arrives.
  refresh();
}

void SyncStatusLine::refresh() {
  status_ = CompactStatus::of(*cloud_);
  // The three views share one row, so visibility is settled for all of them first; for `nothing`
  // all stay hidden.
  line_->setVisible(status_.kind == CompactStatus::Kind::signed_line);
  sending_->setVisible(status_.kind == CompactStatus::Kind::sending);
  item_->setVisible(status_.kind == CompactStatus::Kind::item);
  switch (status_.kind) {
    case CompactStatus::Kind::signed_line:
      line_->show_sign(status_.sign, status_.words, status_.explanation,
                       status_.account ? open_ : std::function<void()>{});
      // A new state of the sync is told to a screen reader as it shows; the one found at the start is not.
      if (told_ && *told_ != status_.words) announce(*this, q(status_.words));
      // Kept while the sending or item view shows, so returning to the same words afterwards is
      // silent.
      told_ = status_.words;
      break;
    case CompactStatus::Kind::sending:
      sending_->set_ratio(status_.ratio);
      break;
    case CompactStatus::Kind::item:
      item_spinner_->setVisible(!status_.paused);
      item_words_->setText(q(status_.words));
      // Without a fraction the bar is hidden and keeps its old value unseen.
      item_bar_->setVisible(status_.fraction.has_value());
      if (status_.fraction) item_bar_->setValue(static_cast<int>(*status_.fraction * 1000));
      break;
    case CompactStatus::Kind::nothing:
      break;
  }
}

}  // namespace quillex::app
