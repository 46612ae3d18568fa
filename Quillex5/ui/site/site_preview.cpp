// The site preview sheet.
#include "Quillex5/ui/site/site_preview.hpp"

#include <unistd.h>

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QUrl>
#include <QVBoxLayout>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/site/site_texts.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/secondary_text.hpp"
#include "Quillex5/ui/sheet_frame.hpp"
#include "Quillex5/ui/shell_widgets.hpp"
#include "Quillex5/ui/site/web_view.hpp"

namespace quillex::app {
namespace {

// Used as both the minimum and the maximum width of the page, in Qt's device-independent pixels.
constexpr int site_phone_width = 390;

}  // namespace

void prepare_site_preview() {
  // Takes effect only for effective user id 0, and a value already in the environment, whatever it
  // is, is kept.
  if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

SitePreviewSheet::SitePreviewSheet(SiteSheetModel& sheet, QWidget* parent) : QDialog(parent), sheet_(sheet) {
  setObjectName("sitePreviewSheet");
  setWindowTitle(q(phrases::text("publish.previewTitle")));
  SheetFrame frame(*this, sheet_shapes::site_preview, sheet_sizes::site_preview);
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  frame.header().addLayout(row);
  SheetButtons header(*this, *row);
  header.lead(title_label(phrases::text("publish.previewTitle"), TitleSize::Headline));
  widths_ = new QTabBar;
  widths_->setObjectName("widths");
  widths_->addTab(q(phrases::text("publish.previewComputer")));
  widths_->addTab(q(phrases::text("publish.previewPhone")));
  // Connected after both tabs are there: adding the first one makes it current and emits
  // `currentChanged`, and fit_width() would then use `view_` before it is made.
  connect(widths_, &QTabBar::currentChanged, this, [this] { fit_width(); });
  header.trail(widths_);
  browser_ = header.button(phrases::text("publish.previewBrowser"));
  browser_->setObjectName("browser");
  // Stays off until show_written() has an index page to open.
  browser_->setEnabled(false);
  connect(browser_, &QPushButton::clicked, this, [this] {
    if (written_) QDesktopServices::openUrl(QUrl::fromLocalFile(q(written_->index)));
  });
  QPushButton* close = header.main(phrases::text("publish.close"));
  close->setObjectName("close");
  connect(close, &QPushButton::clicked, this, &QDialog::reject);

  // The pages are added in the order their numbers are used: 0 preparing, 1 the site, 2 the
  // failure. Page 0 is current from the start, so nothing has to select it.
  stages_ = new QStackedWidget;
  auto* preparing = new QWidget;
  auto* waiting = new QVBoxLayout(preparing);
  waiting->addStretch();
  auto* spinner = new QProgressBar;
  // An empty range makes Qt draw a busy bar without a percentage.
  spinner->setRange(0, 0);
  spinner->setMaximumWidth(200);
  waiting->addWidget(spinner, 0, Qt::AlignHCenter);
  waiting->addWidget(secondary_label(phrases::text("publish.previewPreparing")), 0, Qt::AlignHCenter);
  waiting->addStretch();
  stages_->addWidget(preparing);
  auto* shown = new QWidget;
  auto* centred = new QHBoxLayout(shown);
  centred->setContentsMargins(0, 0, 0, 0);
  view_ = make_web_view();
  viewless_ = view_ == nullptr;
  if (viewless_) view_ = new QWidget;
  view_->setObjectName("page");
  centred->addWidget(view_);
  stages_->addWidget(shown);
  failure_ = new QLabel;
  failure_->setObjectName("failure");
  failure_->setWordWrap(true);
  failure_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  failure_->setContentsMargins(16, 16, 16, 16);
  QPalette red = failure_->palette();
  red.setColor(QPalette::WindowText, signal_on_window(*failure_, Qt::red));
  failure_->setPalette(red);
  stages_->addWidget(failure_);
  frame.body().addWidget(stages_, 1);

  note_ = secondary_label(site_texts::preview_note(std::nullopt));
  note_->setObjectName("note");
  frame.buttons().lead(note_, 1);

  // Observing comes before asking, so that an outcome reported during write_preview() is not
  // missed. Other changes of the site sheet are ignored, as they do not touch the page shown.
  token_ = sheet_.observe([this](Changes<SiteSheetChange> changed) {
    if (changed.has(SiteSheetChange::Preview)) follow();
  });
  sheet_.write_preview();
}

// Sorts the outcome by its type: a written site, or a text for a failure. Anything else leaves the
// current stage as it is.
void SitePreviewSheet::follow() {
  const SitePreviewOutcome& preview = sheet_.preview();
  if (const auto* written = std::get_if<bridge::SitePreview>(&preview))
    show_written(*written);
  else if (const auto* failure = std::get_if<std::string>(&preview))
    show_failure(*failure);
}

void SitePreviewSheet::show_written(bridge::SitePreview preview) {
  // Stored before the check for a web view: without one the page cannot be shown here, but the
  // browser button opens it from `written_`.
  written_ = std::move(preview);
  browser_->setEnabled(true);
  note_->setText(q(site_texts::preview_note(written_->missingImages)));
  // The missing view is reported on the failure page, although the site itself was written and the
  // browser button stays enabled.
  if (viewless_) return show_failure(phrases::text("publish.previewNoView"));
  show_page(*view_, QUrl::fromLocalFile(q(written_->index)));
  stages_->setCurrentIndex(1);
  fit_width();
}

// Puts the text into the failure phrase and switches the stage; `written_` and the browser button
// are left alone.
void SitePreviewSheet::show_failure(const std::string& text) {
  failure_->setText(q(phrases::filled("publish.previewFailed", {{"error", text}})));
  stages_->setCurrentIndex(2);
}

// A phone's width is centred in the area; a computer's fills it.
void SitePreviewSheet::fit_width() {
  const bool phone = widths_->currentIndex() == 1;
  view_->setMinimumWidth(phone ? site_phone_width : 0);
  view_->setMaximumWidth(phone ? site_phone_width : QWIDGETSIZE_MAX);
  // The layout reached here is the row `view_` was added to. An empty alignment lets the view take
  // the whole width; the centring keeps a 390 wide page in the middle of, say, a 900 wide area.
  view_->parentWidget()->layout()->setAlignment(view_, phone ? Qt::AlignHCenter : Qt::Alignment());
}

}  // namespace quillex::app
