// The status line, key field and account views of a catalogue source.
#include "Quillex5/ui/web/web_source_views.hpp"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/platform/account_callback.hpp"
#include "Quillex5/ui/accessible_roles.hpp"
#include "Quillex5/ui/colours.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/secondary_text.hpp"
#include "QuillexCore/services/web_transport_service.hpp"

namespace quillex::app {
namespace {

// A link that opens an address in the browser; its title and address are shown as plain text.
QLabel* source_link(const std::string& title, const std::string& address, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::RichText);
  label->setText(
      QStringLiteral("<a href=\"%1\">%2</a>").arg(q(address).toHtmlEscaped(), q(title).toHtmlEscaped()));
  label->setTextInteractionFlags(Qt::TextBrowserInteraction);
  label->setOpenExternalLinks(true);
  accessible_roles::link(*label);
  return label;
}

QProgressBar* source_spinner(QWidget* parent) {
  auto* spinner = new QProgressBar(parent);
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setFixedSize(16, 10);
  return spinner;
}

std::string source_named(std::string_view key, const bridge::WebSource& source) {
  return phrases::filled(key, {{"source", source.name}});
}

}  // namespace

QLabel* web_text_label(const std::string& text, QWidget* parent, bool secondary) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setText(q(text));
  if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

QColor web_faint(const QWidget& on, double opacity) {
  return colours::with_opacity(on.palette().color(QPalette::WindowText), opacity);
}

QWidget* web_signed_line(const char* sign, const std::string& text, bool warns, QWidget* parent) {
  auto* line = new QWidget(parent);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  const QColor colour = warns ? kWebWarning : web_faint(*line, 0.59);
  auto* symbol = new QLabel(line);
  symbol->setPixmap(icons::icon(sign, colour, 14).pixmap(14, 14));
  accessible_roles::decoration(*symbol);
  row->addWidget(symbol, 0, Qt::AlignTop);
  QLabel* said = web_text_label(text, line);
  QFont smaller = said->font();
  smaller.setPointSizeF(smaller.pointSizeF() * 0.92);
  said->setFont(smaller);
  QPalette palette = said->palette();
  palette.setColor(QPalette::WindowText,
                   warns ? signal_on_window(*said, kWebWarning) : palette.color(QPalette::WindowText));
  said->setPalette(palette);
  row->addWidget(said, 1);
  return line;
}

QString web_plain_tip(const QString& text) {
  return Qt::mightBeRichText(text) ? "<qt>" + text.toHtmlEscaped() + "</qt>" : text;
}

WebLineLabel::WebLineLabel(const std::string& text, QWidget* parent, bool secondary)
    : QLabel(parent), whole_(q(text)) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  if (secondary) setForegroundRole(QPalette::PlaceholderText);
  setText(whole_);
}

// The line asks for its whole text, whatever it shows now, and may shrink to nothing: its row gives the room,
// and the text is cut to what is left.
QSize WebLineLabel::sizeHint() const {
  const QMargins margins = contentsMargins();
  return {fontMetrics().horizontalAdvance(whole_) + margins.left() + margins.right() + 2 * margin(),
          QLabel::sizeHint().height()};
}

QSize WebLineLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void WebLineLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  fit();
}

void WebLineLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) fit();
}

void WebLineLabel::fit() {
  const QString shown = fontMetrics().elidedText(whole_, Qt::ElideRight, contentsRect().width());
  if (shown != text()) setText(shown);
  setToolTip(shown == whole_ ? QString() : web_plain_tip(whole_));
}

WebSourceWorld application_web_source_world(Scheduling scheduling,
                                            std::shared_ptr<core_services::Preferences> defaults) {
  const auto transport = [] { return std::make_shared<core_services::WebTransportService>(); };
  WebAccountWorld account{scheduling,
                          transport,
                          AccountCallback::maker(),
                          [](const std::string& address) { QDesktopServices::openUrl(QUrl(q(address))); },
                          [] {
                            if (QWidget* window = QApplication::activeWindow()) window->activateWindow();
                          },
                          shared_texts::app_name()};
  return {std::move(scheduling), std::move(defaults), phrases::locale().language, transport,
          std::move(account)};
}

WebSourceStateLine::WebSourceStateLine(QWidget* parent) : QWidget(parent) {
  setObjectName("webSourceState");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  icon_ = new QLabel(this);
  // The text beside says what the symbol shows.
  accessible_roles::decoration(*icon_);
  spinner_ = source_spinner(this);
  text_ = web_text_label("", this);
  row->addWidget(icon_, 0, Qt::AlignVCenter);
  row->addWidget(spinner_, 0, Qt::AlignVCenter);
  row->addWidget(text_, 1, Qt::AlignVCenter);
}

void WebSourceStateLine::show_status(const std::optional<WebSourceStatus>& status) {
  setVisible(status.has_value());
  if (!status) return;
  using Kind = WebSourceStatus::Kind;
  const bool checking = status->kind == Kind::Checking;
  spinner_->setVisible(checking);
  icon_->setVisible(!checking);
  if (!checking) {
    const auto [symbol, colour] =
        status->kind == Kind::Ready     ? std::pair("checkmark.circle.fill", QColor(0x1e, 0x8e, 0x3e))
        : status->kind == Kind::Missing ? std::pair("exclamationmark.triangle.fill", kWebWarning)
                                        : std::pair("xmark.circle.fill", QColor(0xc6, 0x28, 0x28));
    icon_->setPixmap(icons::icon(symbol, signal_on_window(*icon_, colour, kVisibleMark), 14).pixmap(14, 14));
  }
  text_->setText(q(status->text));
}

WebKeyFieldView::WebKeyFieldView(const bridge::WebSource& source, const WebSourceWorld& world,
                                 QWidget* parent)
    : QWidget(parent),
      field_(std::make_shared<WebKeyField>(source, world.scheduling, world.language, world.transport())) {
  setObjectName("webKeyField");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  status_ = new WebSourceStateLine(this);
  column->addWidget(status_);
  key_ = new QLineEdit(this);
  key_->setEchoMode(QLineEdit::Password);
  key_->setPlaceholderText(q(web_key_label(source)));
  key_->setAccessibleName(q(web_key_label(source)));
  column->addWidget(key_);
  if (source.key == bridge::WebKeyNeed::optional)
    column->addWidget(web_text_label(phrases::text("web.keyOptional"), this, true));
  if (!source.keySteps.empty()) {
    guide_button_ = new QToolButton(this);
    guide_button_->setAutoRaise(true);
    guide_button_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    guide_button_->setText(q(phrases::text("web.keyHow")));
    column->addWidget(guide_button_, 0, Qt::AlignLeft);
    guide_ = new QWidget(this);
    auto* steps = new QVBoxLayout(guide_);
    steps->setContentsMargins(0, 0, 0, 0);
    steps->setSpacing(10);
    int number = 0;
    for (const bridge::WebKeyStep& step : source.keySteps) {
      auto* row = new QHBoxLayout();
      row->setSpacing(8);
      row->addWidget(web_text_label(std::to_string(++number) + ".", guide_, true), 0, Qt::AlignTop);
      auto* texts = new QVBoxLayout();
      texts->setSpacing(4);
      texts->addWidget(web_text_label(step.text, guide_));
      if (step.link && web_link_address(step.url))
        texts->addWidget(source_link(*step.link, *step.url, guide_));
      row->addLayout(texts, 1);
      steps->addLayout(row);
    }
    column->addWidget(guide_);
    connect(guide_button_, &QToolButton::clicked, this, [this] { field_->flip_guide(); });
  } else if (web_link_address(source.keyPage)) {
    column->addWidget(source_link(phrases::text("web.keyMake"), *source.keyPage, this));
  }
  connect(key_, &QLineEdit::textEdited, this,
          [this](const QString& text) { field_->set_text(text.toStdString()); });
  token_ = field_->observe([this] { show_field(); });
  field_->appear();
}

WebKeyFieldView::~WebKeyFieldView() { field_->leave(); }

void WebKeyFieldView::show_field() {
  // The kept key comes once the keyring answered; what the user typed is already the field's text.
  if (key_->text() != q(field_->text())) key_->setText(q(field_->text()));
  status_->show_status(field_->status());
  if (guide_) {
    guide_->setVisible(field_->guide_open());
    guide_button_->setIcon(icons::icon(field_->guide_open() ? "chevron.down" : "chevron.right", {}, 12));
  }
}

WebAccountFieldView::WebAccountFieldView(bridge::WebSource source, WebSourceWorld world,
                                         std::function<void()> ticked, QWidget* parent)
    : QWidget(parent),
      source_(std::move(source)),
      world_(std::move(world)),
      ticked_(std::move(ticked)),
      calls_(world_.scheduling) {
  setObjectName("webAccountField");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  linked_row_ = new QWidget(this);
  auto* linked_line = new QHBoxLayout(linked_row_);
  linked_line->setContentsMargins(0, 0, 0, 0);
  auto* ready = new WebSourceStateLine(linked_row_);
  ready->show_status(
      WebSourceStatus{WebSourceStatus::Kind::Ready, source_named("web.accountLinked", source_)});
  unlink_ = new QPushButton(q(phrases::text("web.accountUnlink")), linked_row_);
  linked_line->addWidget(ready, 1);
  linked_line->addWidget(unlink_);
  column->addWidget(linked_row_);

  unlinked_ = new QWidget(this);
  auto* unlinked = new QVBoxLayout(unlinked_);
  unlinked->setContentsMargins(0, 0, 0, 0);
  unlinked->addWidget(web_text_label(
      phrases::filled("web.accountHow", {{"source", source_.name}, {"sourceName", source_.name}}), unlinked_,
      true));
  auto* buttons = new QHBoxLayout();
  if (web_link_address(source_.keyPage))
    buttons->addWidget(source_link(source_named("web.accountPlans", source_), *source_.keyPage, unlinked_));
  buttons->addStretch(1);
  spinner_ = source_spinner(unlinked_);
  cancel_ = new QPushButton(q(phrases::text("common.cancel")), unlinked_);
  link_ = new QPushButton(q(source_named("web.accountLink", source_)), unlinked_);
  buttons->addWidget(spinner_);
  buttons->addWidget(cancel_);
  buttons->addWidget(link_);
  unlinked->addLayout(buttons);
  waiting_ = web_text_label(phrases::text("web.accountWaiting"), unlinked_, true);
  unlinked->addWidget(waiting_);
  column->addWidget(unlinked_);
  answer_ = web_text_label("", this);
  column->addWidget(answer_);

  connect(link_, &QPushButton::clicked, this, [this] { start_link(); });
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (link_attempt_) link_attempt_->cancel();
  });
  connect(unlink_, &QPushButton::clicked, this, [this] {
    answer_text_.reset();
    unlink_web_account(calls_, source_, world_.transport());
    linked_ = false;
    show_field();
  });
  // The keyring may wait its limit: the field shows what it holds once read.
  show_field();
  read_web_account(world_.scheduling, lifetime_.guard(), source_.id, [this](std::optional<bool> kept) {
    reading_ = false;
    if (!kept) answer_text_ = phrases::text("sync.keyringSilentLine");
    linked_ = kept.value_or(false);
    show_field();
  });
}

void WebAccountFieldView::start_link() {
  answer_text_.reset();
  link_attempt_ = std::make_shared<WebAccountLink>(world_.account);
  show_field();
  const QPointer<WebAccountFieldView> view(this);
  const auto attempt = link_attempt_;
  attempt->run(source_,
               [view, attempt, defaults = world_.defaults, id = source_.id](std::optional<std::string> text) {
                 after_account_attempt(*defaults, attempt->linked(), id);
                 if (!view || view->link_attempt_ != attempt) return;
                 view->link_attempt_.reset();
                 view->linked_ = attempt->linked();
                 view->answer_text_ = text;
                 view->show_field();
                 if (view->linked_ && !text && view->ticked_) view->ticked_();
               });
}

void WebAccountFieldView::show_field() {
  linked_row_->setVisible(!reading_ && linked_);
  unlinked_->setVisible(!reading_ && !linked_);
  const bool linking = link_attempt_ != nullptr;
  spinner_->setVisible(linking);
  cancel_->setVisible(linking);
  link_->setVisible(!linking);
  waiting_->setVisible(linking);
  answer_->setVisible(answer_text_.has_value());
  answer_->setText(q(answer_text_.value_or("")));
}

WebAccountRelinkView::WebAccountRelinkView(bridge::WebSource source, WebAccountWorld world,
                                           std::shared_ptr<core_services::Preferences> defaults,
                                           std::function<void()> linked, QWidget* parent)
    : QWidget(parent),
      source_(std::move(source)),
      world_(std::move(world)),
      defaults_(std::move(defaults)),
      linked_(std::move(linked)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  spinner_ = source_spinner(this);
  waiting_ = web_text_label(phrases::text("web.accountWaiting"), this, true);
  cancel_ = new QPushButton(q(phrases::text("common.cancel")), this);
  link_ = new QPushButton(q(source_named("web.accountLink", source_)), this);
  link_->setFlat(true);
  link_->setCursor(Qt::PointingHandCursor);
  link_->setStyleSheet(QStringLiteral("color: palette(link); text-decoration: underline; text-align: left;"));
  row->addWidget(spinner_);
  row->addWidget(waiting_);
  row->addWidget(cancel_);
  row->addWidget(link_);
  row->addStretch(1);
  column->addLayout(row);
  answer_ = web_text_label("", this, true);
  column->addWidget(answer_);
  connect(link_, &QPushButton::clicked, this, [this] {
    answer_->clear();
    link_attempt_ = std::make_shared<WebAccountLink>(world_);
    show_view();
    const QPointer<WebAccountRelinkView> view(this);
    const auto attempt = link_attempt_;
    attempt->run(source_,
                 [view, attempt, defaults = defaults_, id = source_.id](std::optional<std::string> text) {
                   after_account_attempt(*defaults, attempt->linked(), id);
                   if (!view || view->link_attempt_ != attempt) return;
                   view->link_attempt_.reset();
                   view->answer_->setText(q(text.value_or("")));
                   view->show_view();
                   if (!text && view->linked_) view->linked_();
                 });
  });
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (link_attempt_) link_attempt_->cancel();
  });
  show_view();
}

void WebAccountRelinkView::show_view() {
  const bool linking = link_attempt_ != nullptr;
  spinner_->setVisible(linking);
  waiting_->setVisible(linking);
  cancel_->setVisible(linking);
  link_->setVisible(!linking);
  answer_->setVisible(!answer_->text().isEmpty());
}

}  // namespace quillex::app
