/*
 * Builds one basket row, laid out from left to right as picture or status block, texts, and remove
 * button. The constructor decides between add_result and add_status, and both append to the layout
 * it has just installed. They also collect the visible texts in texts_ in the order in which they
 * appear, which text() joins. The contents are built once and not updated, so a changed line needs
 * a new row; only the highlight switched by set_lit changes later. Handlers hold the state weakly
 * and carry their own copies of the line, scan or hit.
 */
#include "Quillex5/ui/web/web_basket_rows.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/web/web_flash.hpp"
#include "Quillex5/ui/accessible_roles.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/secondary_text.hpp"
#include "Quillex5/ui/web/web_source_views.hpp"

namespace quillex::app {
namespace {

// Highlight colour of a lit row whose outcome does not warn; paintEvent makes it translucent.
const QColor kBasketChosen{0x1e, 0x8e, 0x3e};

// What add_status draws for an outcome: an icon name and the key of a phrase. An empty sign asks
// for a spinner instead of an icon. Both are string literals, so the pointers stay valid.
struct BasketStatus {
  const char* sign;
  const char* key;
};

BasketStatus basket_status(WebScanOutcome::Kind kind) {
  switch (kind) {
    case WebScanOutcome::Kind::NotACode:
      return {"xmark", "web.scanNotACode"};
    case WebScanOutcome::Kind::Waiting:
      return {"clock", "web.scanWaiting"};
    case WebScanOutcome::Kind::Searching:
      return {"", "web.searching"};
    case WebScanOutcome::Kind::Trouble:
      return {"exclamationmark.triangle", "web.scanTrouble"};
    case WebScanOutcome::Kind::Nothing:
      return {"questionmark", "web.nothing"};
    case WebScanOutcome::Kind::Several:
      return {"list.bullet", "web.scanToChoose"};
    // These kinds have no status of their own and fall through to the empty pair below. The
    // constructor turns to a status only if the outcome carries no hit.
    case WebScanOutcome::Kind::Chosen:
    case WebScanOutcome::Kind::One:
    case WebScanOutcome::Kind::Known:
      break;
  }
  return {"", ""};
}

// The widget's font at 92 per cent of its point size; 10 points become 9.2.
QFont basket_callout(const QWidget& widget) {
  QFont font = widget.font();
  font.setPointSizeF(font.pointSizeF() * 0.92);
  return font;
}

}  // namespace

// An item takes precedence over a scan: a line with both shows the item and merely adds where its
// code came from. A line with neither gets just the remove button.
WebBasketRow::WebBasketRow(const std::shared_ptr<WebAddState>& state, const WebBasketLine& line,
                           WebThumbnails& thumbnails, const WebRowActions& actions, QWidget* parent)
    : QWidget(parent) {
  setObjectName("webBasketRow");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 3, 6, 3);
  row->setSpacing(10);
  if (line.item) {
    // The empty phrase key means no action button, so action_ stays null for a line that is
    // already chosen. The pointer to the scan reaches into line and is used only while the row is
    // being built.
    add_result(state, *line.item, line.scan ? &*line.scan : nullptr, "", thumbnails, actions);
  } else if (line.scan) {
    const WebScanOutcome outcome = state->scans().outcome(*line.scan);
    // Has to be set before add_status, which reads warns_ to colour the sign and the text.
    // paintEvent uses it later for the highlight.
    warns_ = web_outcome_warns(outcome.kind);
    // A hit gets a button whatever the outcome's kind; Known only changes the wording, while the
    // click does the same in both cases.
    if (outcome.hit && outcome.kind != WebScanOutcome::Kind::Known)
      add_result(state, *outcome.hit, &*line.scan, "web.choose", thumbnails, actions);
    else if (outcome.hit)
      add_result(state, *outcome.hit, &*line.scan, "web.scanChooseAnyway", thumbnails, actions);
    else
      add_status(state, outcome, *line.scan);
  }
  auto* remove = new QToolButton(this);
  remove->setObjectName("webLineRemove");
  remove->setAutoRaise(true);
  remove->setIcon(icons::icon("xmark.circle.fill", web_faint(*this, 0.43), 18));
  remove->setIconSize(QSize(18, 18));
  remove->setToolTip(q(phrases::text("web.scanRemove")));
  remove->setAccessibleName(remove->toolTip());
  const std::weak_ptr<WebAddState> weak = state;
  // The line is copied into the handler, since the reference given to the constructor need not
  // outlive it.
  connect(remove, &QToolButton::clicked, this, [weak, line] {
    if (const auto held = weak.lock()) held->scans().remove_line(line);
  });
  // Added after the result or status, which puts it at the right end of the row.
  row->addWidget(remove);
  remove_ = remove;
}

// own is the hit as stored in the line, and shown is what hit_to_add makes of it. The picture, the
// preview and the choice use shown, whereas WebHitLines gets own, because it looks up the
// completion under that hit's key. scan may be null, and then no origin is shown.
void WebBasketRow::add_result(const std::shared_ptr<WebAddState>& state, const bridge::WebHit& own,
                              const WebScan* scan, const std::string& choose, WebThumbnails& thumbnails,
                              const WebRowActions& actions) {
  // The cast relies on the constructor having installed a QHBoxLayout; both add methods depend on
  // that.
  auto* row = static_cast<QHBoxLayout*>(layout());
  const bridge::WebHit shown = state->completions().hit_to_add(own);
  row->addWidget(web_thumbnail(thumbnails, shown.thumbnail, {40, 56}, this));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  auto* lines = new WebHitLines(state, own, state->sources().source_name(shown.source), actions, this);
  texts->addWidget(lines);
  texts_ << lines->text();
  if (scan) texts->addWidget(origin(*scan, this));
  if (!choose.empty()) {
    action_ = new QPushButton(q(phrases::text(choose)), this);
    action_->setObjectName("webLineAction");
    action_->setAutoDefault(false);
    const std::weak_ptr<WebAddState> weak = state;
    // Captures shown, so the click chooses the same version of the hit as the row displays.
    connect(action_, &QPushButton::clicked, this, [weak, shown] {
      if (const auto held = weak.lock()) held->choice().toggle_choice(shown);
    });
    texts->addWidget(action_, 0, Qt::AlignLeft);
    texts_ << action_->text();
  }
  row->addLayout(texts, 1);
  row->addSpacing(6);
  row->addWidget(web_preview_button(shown, actions, this));
}

// Shows a scan that has no hit: a block of the same 40 by 56 pixels as a thumbnail, so that texts
// line up across rows, then the status phrase and the origin of the code.
void WebBasketRow::add_status(const std::shared_ptr<WebAddState>& state, const WebScanOutcome& outcome,
                              const WebScan& scan) {
  auto* row = static_cast<QHBoxLayout*>(layout());
  const BasketStatus status = basket_status(outcome.kind);
  auto* block = new QLabel(this);
  block->setObjectName("webStatusBlock");
  block->setFixedSize(40, 56);
  block->setAlignment(Qt::AlignCenter);
  accessible_roles::decoration(*block);
  block->setStyleSheet("QLabel { background: rgba(0, 0, 0, 18); border-radius: 3px; }");
  // Tests the first character: an empty C string starts with its terminating zero, which means a
  // spinner.
  if (*status.sign) {
    block->setPixmap(
        icons::icon(status.sign, warns_ ? kWebWarning : web_faint(*this, 0.51), 22).pixmap(22, 22));
  } else {
    auto* spinner = new QProgressBar(block);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    // The block has no layout, so the spinner is centred by hand: 6 + 28 + 6 = 40 across and 24 +
    // 8 + 24 = 56 down.
    spinner->setGeometry(6, 24, 28, 8);
  }
  row->addWidget(block);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  QLabel* said = web_text_label(phrases::text(status.key), this);
  said->setObjectName("webStatusText");
  QFont medium = said->font();
  medium.setWeight(QFont::Medium);
  said->setFont(medium);
  if (warns_) {
    QPalette palette = said->palette();
    // The warning colour goes through signal_on_window for this label instead of being set
    // directly.
    palette.setColor(QPalette::WindowText, signal_on_window(*said, kWebWarning));
    said->setPalette(palette);
  }
  texts->addWidget(said);
  texts_ << said->text();
  texts->addWidget(origin(scan, this));
  const std::weak_ptr<WebAddState> weak = state;
  // Only these two outcomes offer an action: several results are opened with show_scan and a
  // failed search is repeated with retry_scan. For the other kinds action_ stays null.
  if (outcome.kind == WebScanOutcome::Kind::Several || outcome.kind == WebScanOutcome::Kind::Trouble) {
    const bool several = outcome.kind == WebScanOutcome::Kind::Several;
    action_ = new QPushButton(q(phrases::text(several ? "web.scanShow" : "web.scanRetry")), this);
    action_->setObjectName("webLineAction");
    action_->setAutoDefault(false);
    // several is fixed when the row is built, so the click does what the button's label says even
    // if the scan has moved on since.
    connect(action_, &QPushButton::clicked, this, [weak, scan, several] {
      const auto held = weak.lock();
      if (!held) return;
      if (several)
        held->scans().show_scan(scan);
      else
        held->scans().retry_scan(scan);
    });
    texts->addWidget(action_, 0, Qt::AlignLeft);
    texts_ << action_->text();
  }
  row->addLayout(texts, 1);
  row->addSpacing(6);
}

// The code as read (its digits when it is one), and whether a scanner or the phone read it.
QWidget* WebBasketRow::origin(const WebScan& scan, QWidget* parent) {
  auto* label = new QWidget(parent);
  label->setObjectName("webScanOrigin");
  auto* row = new QHBoxLayout(label);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  auto* symbol = new QLabel(label);
  symbol->setPixmap(
      icons::icon(scan.from_phone ? "iphone" : "barcode.viewfinder", web_faint(*label, 0.51), 14)
          .pixmap(14, 14));
  row->addWidget(symbol);
  // The digits are used when a code was recognised, otherwise the raw text, so an unreadable scan
  // can still be told apart from others.
  QLabel* code = web_text_label(scan.code ? scan.code->digits : scan.text, label, true);
  QFont digits = basket_callout(*code);
  digits.setStyleHint(QFont::Monospace);
  // The style hint makes Qt fall back to another fixed-width font where no family of this name is
  // installed.
  digits.setFamily("monospace");
  code->setFont(digits);
  row->addWidget(code, 1);
  label->setToolTip(q(phrases::text(scan.from_phone ? "web.scanFromPhone" : "web.scanFromScanner")));
  // Besides building the widget this adds to texts_, so the order of the calls matters: origin is
  // called after the title or status and before the action button.
  texts_ << code->text();
  return label;
}

// Returns early if nothing changes, which saves a repaint. The row has no timer, so whoever lights
// it also has to switch it off.
void WebBasketRow::set_lit(bool lit) {
  if (lit == lit_) return;
  lit_ = lit;
  update();
}

// The highlight is painted on the row itself, and child widgets paint after their parent, so texts
// and buttons stay on top of it.
void WebBasketRow::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (!lit_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor colour = warns_ ? kWebWarning : kBasketChosen;
  // At an alpha of 0.3 the window's background still shows through.
  colour.setAlphaF(0.3F);
  QPainterPath rounded;
  rounded.addRoundedRect(QRectF(rect()), 6, 6);
  painter.fillPath(rounded, colour);
}

}  // namespace quillex::app
