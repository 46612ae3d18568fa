/*
 * Builds the account sheets: signing in with its follow-up steps, changing the password and
 * listing the devices. Behind each sheet stands a model object: the fields hand it what is typed,
 * it tells its changes, and a refresh writes its state back into the widgets. AccountSheet gives
 * the shared frame, with one content column, a busy bar, and a Cancel and a main button whose
 * texts and actions are set by whatever is shown. ConnectDialogView throws its content away and
 * builds it anew when the flow changes step; two of its steps are views that drive the sheet's
 * buttons themselves. Widgets must exist before the first refresh, and observers are set before a
 * load starts, so that its answer is heard.
 */
#include "Quillex5/ui/account/account_dialogs.hpp"

#include <QBuffer>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/ui/accessible_roles.hpp"
#include "Quillex5/ui/announcements.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/questions.hpp"
#include "Quillex5/ui/secondary_text.hpp"
#include "Quillex5/ui/sheet_frame.hpp"

namespace quillex::app {

namespace {

// The red of failures and erasures, the orange of warnings and the green of a step done, as they were chosen;
// each is shown darker or lighter where it would not read.
const QColor kFailureRed(0xd7, 0x00, 0x15);
const QColor kWarningOrange(0xf0, 0x8c, 0x00);
const QColor kDoneGreen(0x28, 0xa7, 0x45);

// Plain text is forced because addresses, device names and error texts pass through here: a "<b>"
// in one of them is shown as typed and not taken as markup. The secondary look is a palette role
// and not a fixed colour, so it follows the theme.
QLabel* account_text(const std::string& text, bool secondary = false) {
  auto* label = new QLabel(q(text));
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

// A sentence that shows the sample code as a badge: the sentence is asked for with a marker in the code's
// place, a no-break space keeps the badge from starting a line alone, and a screen reader reads the sentence
// with the digits written out.
QLabel* code_sentence(const std::function<std::string(std::string_view)>& sentence) {
  // U+E000 is a private-use character, so it stands for no letter of a sentence, and HTML escaping
  // leaves it as it is.
  const QString marker(QChar(0xE000));
  QString text = q(sentence(marker.toStdString())).toHtmlEscaped();
  // Only a space directly before the marker is exchanged; a sentence that begins with the code, or
  // puts a bracket before it, stays as it is.
  text.replace(" " + marker, QString(QChar(0x00A0)) + marker);
  auto* label = new QLabel;
  const QString digits = q(account_forms::sample_code());
  // Drawn at the label's own pixel ratio, so that the badge is as sharp as the text around it.
  const QImage badge =
      code_badge(digits, QPalette().color(QPalette::Highlight), label->font(), label->devicePixelRatioF());
  // The bare digits are the fallback: when no badge could be drawn, the sentence still shows its
  // code as text.
  QString inline_badge = digits;
  if (!badge.isNull()) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    badge.save(&buffer, "PNG");
    // The tag needs the size in logical units, not in pixels: a badge of 148 by 40 pixels at a
    // ratio of 2 is written as 74 by 20. With the pixel size it would show twice as large.
    const QSizeF size = badge.deviceIndependentSize();
    inline_badge = QStringLiteral(
                       "<img src=\"data:image/png;base64,%1\" width=\"%2\" height=\"%3\" "
                       "style=\"vertical-align: middle\">")
                       .arg(QString::fromLatin1(png.toBase64()))
                       .arg(qRound(size.width()))
                       .arg(qRound(size.height()));
  }
  // The badge goes in after the escaping above; put in earlier, its own tag would be escaped and
  // shown as text.
  text.replace(marker, inline_badge);
  label->setText(text);
  label->setTextFormat(Qt::RichText);
  label->setWordWrap(true);
  label->setForegroundRole(QPalette::PlaceholderText);
  label->setObjectName("codeSentence");
  label->setAccessibleName(q(sentence(account_forms::sample_code())));
  return label;
}

// A new failure is told to a screen reader as it shows: the focus stays in the field being answered.
void show_failure(QLabel* label, const std::optional<std::string>& failure) {
  // A step without this line passes null, which lets refresh call here without asking which step
  // is shown.
  if (!label) return;
  const QString said = failure ? q(*failure) : QString();
  // Decided before the label is changed, as it compares with what was shown until now. The same
  // failure at a second refresh is not announced again, but one that was cleared and comes back
  // is, because the label was hidden in between. isHidden() looks at the label's own flag, so a
  // sheet that is not on screen yet does not count as a hidden label.
  const bool fresh = failure && (label->isHidden() || label->text() != said);
  label->setText(said);
  label->setVisible(failure.has_value());
  if (fresh) announce(*label, said);
}

// Puts the model's text into a field only when it differs, so that typing keeps its cursor.
void keep_text(QLineEdit* field, const std::string& text) {
  // setText() moves the cursor to the end, which would disturb someone typing in the middle. It
  // does not emit textEdited either, so a text from the model is not sent back to the model.
  if (field && field->text() != q(text)) field->setText(q(text));
}

QLabel* rule_label() {
  auto* label = new QLabel;
  label->setObjectName("passwordRule");
  return label;
}

// Runs at each refresh and so follows the typing: the mark turns from a circle to a tick as soon
// as password_fits() accepts the text, and back again when it no longer does. Null is let through
// for the steps that show no rule.
void show_rule(QLabel* label, const std::string& password) {
  if (!label) return;
  const bool met = account_forms::password_fits(password);
  label->setText((met ? QStringLiteral("✔ ") : QStringLiteral("○ ")) +
                 q(account_forms::password_rule_text()));
  QPalette palette = label->palette();
  // The grey is taken from the application's palette. The label's own palette may still hold the
  // green of an earlier call, but only under WindowText, which is overwritten here either way.
  palette.setColor(QPalette::WindowText,
                   met ? signal_on_window(*label, kDoneGreen) : QPalette().color(QPalette::PlaceholderText));
  label->setPalette(palette);
}

// Starts hidden and empty; show_failure() fills and shows it. The caller gives it another object
// name where a step has two such lines.
QLabel* failure_line_label() {
  auto* label = new QLabel;
  label->setObjectName("failureLine");
  label->setWordWrap(true);
  show_in_signal_colour(*label, kFailureRed);
  label->hide();
  return label;
}

// Listens to textEdited, which Qt emits for the user's edits but not for setText(), so that
// refreshing the field does not call back into the model.
QLineEdit* address_edit(std::function<void(std::string)> typed) {
  auto* field = new QLineEdit;
  field->setObjectName("address");
  field->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
  QObject::connect(field, &QLineEdit::textEdited, field,
                   [typed = std::move(typed)](const QString& text) { typed(text.toStdString()); });
  return field;
}

// The digits hint speaks to on-screen keyboards and filters nothing, so letters and spaces can
// reach the callback too. The view it gets points into a temporary string that is gone when the
// call returns: whoever wants to keep the text must copy it.
QLineEdit* code_edit(std::function<void(std::string_view)> typed) {
  auto* field = new QLineEdit;
  field->setObjectName("code");
  field->setPlaceholderText(q(phrases::text("signup.codeField")));
  field->setInputMethodHints(Qt::ImhDigitsOnly);
  QObject::connect(field, &QLineEdit::textEdited, field,
                   [typed = std::move(typed)](const QString& text) { typed(text.toStdString()); });
  return field;
}

}  // namespace

// Draws the digits in white on a rounded plate. The result carries its pixel ratio, so callers can
// ask for its size in logical units; it is null when no image could be made.
QImage code_badge(const QString& digits, const QColor& colour, const QFont& base, qreal scale) {
  QFont font = base;
  font.setFamily(QStringLiteral("monospace"));
  font.setStyleHint(QFont::Monospace);
  font.setWeight(QFont::DemiBold);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
  const QFontMetricsF metrics(font);
  // The margins here match the drawing below: 7 on either side of the digits, 1 above and 1 below.
  // Digits 60 wide and 18 high give a plate of 74 by 20, and at a scale of 2 an image of 148 by 40
  // pixels.
  const QSizeF size(metrics.horizontalAdvance(digits) + 14, metrics.height() + 2);
  QImage image((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return image;
  // Set before the painter is opened, so that everything below is drawn in logical units and
  // scaled by Qt.
  image.setDevicePixelRatio(scale);
  // A new QImage holds undefined pixels, and the corners outside the rounded plate are not
  // painted, so they must be cleared first.
  image.fill(Qt::transparent);
  QPainterPath back;
  back.addRoundedRect(QRectF(QPointF(0, 0), size), 5, 5);
  QPainterPath figures;
  // addText() takes the baseline, not the top of the text; hence the ascent is added to the margin
  // of 1.
  figures.addText(7, 1 + metrics.ascent(), font, digits);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(back, colour);
  painter.fillPath(figures, Qt::white);
  return image;
}

// The field does not keep the shown or hidden state for itself. A press on the eye only asks
// through toggle; the owner changes its model and comes back with set_shows(), which lets two
// fields share one state.
PasswordField::PasswordField(const std::string& title, bool shows, std::function<void(std::string)> typed,
                             std::function<void(bool)> toggle, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  field_ = new QLineEdit;
  field_->setObjectName("password");
  field_->setAccessibleName(q(title));
  field_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
  eye_ = new QToolButton;
  eye_->setAutoRaise(true);
  // Tab reaches the eye after its field, and Space shows or hides the password.
  eye_->setFocusPolicy(Qt::TabFocus);
  row->addWidget(field_);
  row->addWidget(eye_);
  connect(field_, &QLineEdit::textEdited, this,
          [typed = std::move(typed)](const QString& text) { typed(text.toStdString()); });
  // Passes the state that is wanted, not the present one: while the field shows dots its echo mode
  // is Password, the comparison is true, and the owner is asked to show the text.
  connect(eye_, &QToolButton::clicked, this,
          [this, toggle = std::move(toggle)] { toggle(field_->echoMode() != QLineEdit::Normal); });
  set_shows(shows);
}

// Changes the look alone and does not call toggle, so a refresh may call it as often as it likes.
// Icon, tooltip and accessible name tell what the next press will do: a shown password has the
// crossed eye and the offer to hide it.
void PasswordField::set_shows(bool shows) {
  field_->setEchoMode(shows ? QLineEdit::Normal : QLineEdit::Password);
  eye_->setIcon(icons::icon(shows ? "eye.slash" : "eye"));
  const QString help = q(phrases::text(shows ? "settings.hidePassword" : "settings.showPassword"));
  eye_->setToolTip(help);
  eye_->setAccessibleName(help);
}

// The sheet deletes itself once closed, so it must be made with new, and a pointer to it is good
// only until then. It blocks its parent window, not the whole application.
AccountSheet::AccountSheet(QWidget* parent) : QDialog(parent) {
  setWindowModality(Qt::WindowModal);
  setAttribute(Qt::WA_DeleteOnClose);
  SheetFrame frame(*this, sheet_shapes::account, sheet_sizes::account);
  // The dialog keeps to the size its content asks for, so it grows and shrinks by itself as steps
  // change and failure lines come and go.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  content_ = new QWidget;
  form_ = new QVBoxLayout(content_);
  form_->setContentsMargins(0, 0, 0, 0);
  form_->setSpacing(frame.body().spacing());
  frame.body().addWidget(content_);
  set_size(sheet_sizes::account);
  busy_ = new QProgressBar;
  // A range from 0 to 0 makes Qt show a bar that moves without a measure, as the length of the
  // work is not known.
  busy_->setRange(0, 0);
  busy_->setTextVisible(false);
  busy_->setFixedSize(40, 8);
  busy_->hide();
  frame.buttons().trail(busy_);
  cancel_ = frame.buttons().cancel();
  cancel_->setObjectName("cancel");
  main_ = frame.buttons().main("");
  main_->setObjectName("main");
}

// Fixes the width of the content to what the sheet leaves inside its margins: a least width of 480
// with 20 on either side would give 440. The height stays free, so wrapped texts can take the
// lines they need. content_ must exist before the call.
void AccountSheet::set_size(const SheetSize& size) {
  size_sheet(*this, size);
  const QMargins inside = sheet_shapes::account.body;
  content_->setFixedWidth(size.least.width() - inside.left() - inside.right());
}

// Escape and closing the window come through here as well, so a step that sets cancelled decides
// for them too. It may go back a step and leave the sheet open; without it the sheet simply
// closes.
void AccountSheet::reject() {
  if (cancelled) return cancelled();
  QDialog::reject();
}

// Only widgets lying directly in the layout are removed. Those inside a nested layout would stay
// behind, which is why the callers here add each block as one widget.
void empty_layout(QLayout& layout) {
  while (QLayoutItem* item = layout.takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Hidden at once but deleted later: the call may come from a press on a button inside this
      // very widget, which must outlive its own signal. Hiding keeps the old content from showing
      // beside the new until then.
      widget->hide();
      widget->deleteLater();
    }
    // takeAt() hands the item over to the caller, and deleting it does not delete its widget.
    delete item;
  }
}

void AccountSheet::clear_content() { empty_layout(*form_); }

// An empty text hides its button, so one call describes the whole row: an empty main text leaves
// only Cancel, an empty cancel text only the main button. Whether the main button is enabled is
// not touched here, so it keeps its last state until someone sets it.
void AccountSheet::set_buttons(const std::string& cancel, const std::string& main,
                               std::function<void()> on_main) {
  cancel_->setText(q(cancel));
  cancel_->setVisible(!cancel.empty());
  main_->setText(q(main));
  main_->setVisible(!main.empty());
  // The earlier action is cut off first. Some views call this at each refresh, and without the
  // line one press would run the action once for every refresh so far.
  disconnect(main_action_);
  if (on_main) main_action_ = connect(main_, &QPushButton::clicked, this, std::move(on_main));
}

void AccountSheet::show_busy(bool busy) { busy_->setVisible(busy); }

// The order counts: the callbacks and observers are in place before the flow hears that it
// appeared, and the content is built after that, from the step the flow then stands at.
ConnectDialogView::ConnectDialogView(std::shared_ptr<CloudSync> cloud, QWidget* parent)
    : AccountSheet(parent), flow_(ConnectFlow::make(std::move(cloud))) {
  setObjectName("connectDialog");
  flow_->dismiss = [this] { QDialog::accept(); };
  flow_->confirm_switch = [this](const std::string& address) {
    return ask_destructive_question({phrases::text("settings.switchAccountTitle"),
                                     phrases::filled("settings.switchAccountWarning", {{"address", address}}),
                                     phrases::text("settings.switchAccountConfirm"),
                                     {},
                                     QMessageBox::Critical},
                                    this);
  };
  // The step is built again when it changed, whichever part tells first.
  const auto follow = [this] {
    // Building comes before refreshing, as refresh() reaches for widgets of the flow's present
    // step, some without a null check. With the old step still built it would use pointers that
    // are null.
    if (flow_->step() != built_) build();
    refresh();
  };
  // The forgotten-password part tells its changes on its own, so both are observed, and both lead
  // to the same function.
  tokens_ = {flow_->observe([follow](ConnectChanges) { follow(); }),
             flow_->forgotten().observe([follow](ForgottenChanges) { follow(); })};
  // finished is emitted for accept and reject alike, so the flow hears of the end whichever way
  // the sheet closes.
  connect(this, &QDialog::finished, this, [this] { flow_->disappeared(); });
  flow_->appeared();
  build();
  refresh();
}

// Looks among the links of the step now built, by the key of their phrase; null when this step has
// no such link.
QPushButton* ConnectDialogView::link(const std::string& key) const {
  for (const auto& [name, button] : links_)
    if (name == key) return button;
  return nullptr;
}

// Does more than return a block: it also titles the window after the step and sets lead_, which
// refresh() may change later. A null symbol leaves the image out and lets the texts start at the
// edge.
QWidget* ConnectDialogView::header(const std::string& title, const std::optional<std::string>& lead,
                                   const char* symbol) {
  auto* block = new QWidget;
  auto* row = new QHBoxLayout(block);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(14);
  if (symbol) {
    auto* image = new QLabel;
    image->setPixmap(icons::icon(symbol, {}, 36).pixmap(36, 36));
    accessible_roles::decoration(*image);
    row->addWidget(image, 0, Qt::AlignVCenter);
  }
  auto* texts = new QVBoxLayout;
  texts->setSpacing(6);
  QLabel* headline = title_label(title);
  headline->setObjectName("title");
  window()->setWindowTitle(headline->text());
  texts->addWidget(headline);
  // Made even when there is no lead, only hidden, so that refresh() can fill it in when a lead
  // appears while the step is shown.
  lead_ = account_text(lead.value_or(""));
  lead_->setObjectName("lead");
  lead_->setVisible(lead.has_value());
  texts->addWidget(lead_);
  row->addLayout(texts, 1);
  return block;
}

QPushButton* ConnectDialogView::add_link(QLayout* row, const std::string& key, std::function<void()> action) {
  auto* button = new QPushButton(q(phrases::text(key)));
  button->setFlat(true);
  // Buttons in a dialog are auto-default unless told otherwise, so Return could press a focused or
  // nearby link in place of the main button.
  button->setAutoDefault(false);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet("QPushButton { color: palette(link); border: none; text-align: left; }");
  connect(button, &QPushButton::clicked, this, std::move(action));
  row->addWidget(button);
  // Noted under its key for link() and for refresh(), which locks and hides the links of the code
  // step together.
  links_.emplace_back(key, button);
  return button;
}

// Keeps the label in failure_, where refresh() finds it; a step calls this once at most, or the
// first label would no longer be filled.
QLabel* ConnectDialogView::failure_label() {
  failure_ = failure_line_label();
  return failure_;
}

// Takes down the old step and builds the one the flow stands at. The pointers are set to null
// because their widgets are about to be deleted; each builder then fills in those it has, and the
// helpers called by refresh() skip the rest.
void ConnectDialogView::build() {
  clear_content();
  links_.clear();
  address_ = nullptr;
  password_ = nullptr;
  code_ = nullptr;
  failure_ = nullptr;
  code_failure_ = nullptr;
  lead_ = nullptr;
  rule_ = nullptr;
  verified_ = nullptr;
  checking_ = nullptr;
  review_ = nullptr;
  // Noted before the builder runs, so that a change told while it works finds the step already
  // taken and does not start a second build inside the first.
  built_ = flow_->step();
  step_content_ = new QWidget;
  step_content_->setObjectName("step");
  sections()->addWidget(step_content_);
  // The default for each step, set before the builder so that it can put its own in place. It
  // names QDialog::reject() because the sheet's own reject() would call cancelled again, without
  // end.
  cancelled = [this] { QDialog::reject(); };
  switch (built_) {
    case ConnectFlow::Step::sign_in:
      return build_sign_in();
    case ConnectFlow::Step::full:
      return build_full();
    case ConnectFlow::Step::sign_up:
      return build_sign_up();
    case ConnectFlow::Step::ready:
      return build_ready();
    case ConnectFlow::Step::forgot_address:
      return build_forgot_address();
    case ConnectFlow::Step::forgot_code:
      return build_forgot_code();
    case ConnectFlow::Step::change_address:
      return build_change_address();
    case ConnectFlow::Step::review:
      return build_review();
  }
}

// The address and the password live in the flow, not in the fields, so what was typed can be
// filled in again by refresh() when the step is rebuilt.
void ConnectDialogView::build_sign_in() {
  auto* column = new QVBoxLayout(step_content_);
  column->addWidget(header(flow_->sign_in_title(), flow_->sign_in_lead(), "person.crop.circle"));
  auto* fields = new QFormLayout;
  address_ = address_edit([this](std::string text) { flow_->set_address(std::move(text)); });
  password_ = new PasswordField(
      phrases::text("settings.password"), flow_->shows(),
      [this](std::string text) { flow_->set_password(std::move(text)); },
      [this](bool shows) { flow_->set_shows(shows); });
  fields->addRow(q(phrases::text("settings.address")), address_);
  fields->addRow(q(phrases::text("settings.password")), password_);
  column->addLayout(fields);
  column->addWidget(failure_label());
  auto* links = new QHBoxLayout;
  add_link(links, "settings.forgotPassword", [this] { flow_->go(ConnectFlow::Step::forgot_address); });
  links->addStretch();
  // The second link depends on the account: someone signed in is offered a change of address,
  // anyone else a new account.
  if (flow_->signed_in()) {
    add_link(links, "settings.changeAddressLink",
             [this] { flow_->go_keeping_password(ConnectFlow::Step::change_address); });
  } else {
    links->addWidget(account_text(phrases::text("connect.noAccountYet"), true));
    add_link(links, "signup.open", [this] { flow_->go(ConnectFlow::Step::sign_up); });
  }
  column->addLayout(links);
  set_buttons(shared_texts::cancel(), phrases::text("settings.signIn"), [this] { flow_->submit_sign_in(); });
  address_->setFocus();
}

// There is no main button here: pressing the button of a device's row signs in with that device's
// id. The rows are filled once, from the devices that came with the refusal, and refresh() does
// not touch them.
void ConnectDialogView::build_full() {
  auto* column = new QVBoxLayout(step_content_);
  column->addWidget(header(phrases::text("devices.fullTitle"), phrases::text("devices.fullNote"), nullptr));
  auto* rows = new DeviceRows(part_of(flow_->cloud(), &CloudSync::passes),
                              [this](const AccountDevice& device) { flow_->sign_in(device.id); });
  rows->setObjectName("deviceRows");
  rows->show_devices(flow_->cloud()->access().refused_devices());
  column->addWidget(rows);
  column->addWidget(failure_label());
  set_buttons(shared_texts::cancel(), {}, {});
}

// Two form layouts are used instead of one, so that the note on the address can run the full width
// between the two fields.
void ConnectDialogView::build_sign_up() {
  auto* column = new QVBoxLayout(step_content_);
  column->addWidget(
      header(phrases::text("signup.title"), phrases::text("signup.lead"), "person.crop.circle.badge.plus"));
  auto* fields = new QFormLayout;
  address_ = address_edit([this](std::string text) { flow_->set_address(std::move(text)); });
  fields->addRow(q(phrases::text("signup.addressField")), address_);
  column->addLayout(fields);
  column->addWidget(account_text(phrases::text("signup.addressNote"), true));
  auto* second = new QFormLayout;
  password_ = new PasswordField(
      phrases::text("signup.passwordField"), flow_->shows(),
      [this](std::string text) { flow_->set_password(std::move(text)); },
      [this](bool shows) { flow_->set_shows(shows); });
  second->addRow(q(phrases::text("signup.passwordField")), password_);
  column->addLayout(second);
  column->addWidget(failure_label());
  rule_ = rule_label();
  column->addWidget(rule_);
  auto* links = new QHBoxLayout;
  add_link(links, "settings.alreadyAccount",
           [this] { flow_->go_keeping_password(ConnectFlow::Step::sign_in); });
  links->addStretch();
  column->addLayout(links);
  set_buttons(shared_texts::cancel(), phrases::text("signup.create"), [this] { flow_->create_account(); });
  // Cancel goes back to the sign-in and leaves the sheet open; build() sets the closing default
  // again for that step.
  cancelled = [this] { flow_->back_to_sign_in(); };
  address_->setFocus();
}

// Nothing is left to cancel, so only Done is shown. Escape still works through the default set in
// build() and closes the sheet as well.
void ConnectDialogView::build_ready() {
  auto* column = new QVBoxLayout(step_content_);
  column->addWidget(header(phrases::text("connect.readyTitle"), flow_->ready_address(), "checkmark.circle"));
  set_buttons({}, shared_texts::done(), [this] { QDialog::accept(); });
}

void ConnectDialogView::build_forgot_address() {
  auto* column = new QVBoxLayout(step_content_);
  column->addWidget(header(phrases::text("connect.forgotTitle"),
                           phrases::filled("connect.forgotStep", {{"step", "1"}}), nullptr));
  auto* fields = new QFormLayout;
  address_ = address_edit([this](std::string text) { flow_->set_address(std::move(text)); });
  fields->addRow(q(phrases::text("settings.address")), address_);
  column->addLayout(fields);
  column->addWidget(failure_label());
  column->addWidget(
      code_sentence([this](std::string_view code) { return flow_->forgotten().code_intro(code); }));
  set_buttons(shared_texts::cancel(), phrases::text("signup.send"),
              [this] { flow_->forgotten().send_code(); });
  cancelled = [this] { flow_->back_to_sign_in(); };
  address_->setFocus();
}

// Code and new password share one step: refresh() keeps the password locked until the code is
// verified. No field takes the focus here, as the model asks for it and refresh() gives it.
void ConnectDialogView::build_forgot_code() {
  auto* column = new QVBoxLayout(step_content_);
  column->addWidget(header(phrases::text("connect.forgotTitle"),
                           phrases::filled("connect.forgotStep", {{"step", "2"}}), nullptr));
  auto* code_row = new QHBoxLayout;
  code_row->setSpacing(6);
  checking_ = new QProgressBar;
  checking_->setRange(0, 0);
  checking_->setTextVisible(false);
  checking_->setFixedSize(24, 8);
  verified_ = new QLabel(QStringLiteral("✔ ") + q(phrases::text("connect.forgotCodeVerified")));
  show_in_signal_colour(*verified_, kDoneGreen);
  code_ = code_edit([this](std::string_view text) { flow_->forgotten().set_code(text); });
  // The bar, the tick and the field share one row; refresh() shows the first two in turn, and
  // neither while a code is still to be typed.
  code_row->addWidget(checking_);
  code_row->addWidget(verified_);
  code_row->addWidget(code_, 1);
  auto* fields = new QFormLayout;
  fields->addRow(q(phrases::text("signup.codeField")), code_row);
  column->addLayout(fields);
  code_failure_ = failure_line_label();
  // Renamed because this step has two failure lines: this one for the code, the one further down
  // for the flow's own failures.
  code_failure_->setObjectName("codeFailure");
  column->addWidget(code_failure_);
  auto* sent = code_sentence([this](std::string_view code) { return flow_->forgotten().code_sent(code); });
  // Replaces the name given by code_sentence(); refresh() finds the sentence by it, as no member
  // points to it.
  sent->setObjectName("codeSent");
  column->addWidget(sent);
  auto* links = new QHBoxLayout;
  add_link(links, "signup.resend", [this] { flow_->forgotten().resend_code(); });
  links->addStretch();
  add_link(links, "signup.otherAddress", [this] { flow_->forgotten().use_another_address(); });
  column->addLayout(links);
  auto* second = new QFormLayout;
  password_ = new PasswordField(
      phrases::text("connect.newPassword"), flow_->shows(),
      [this](std::string text) { flow_->set_password(std::move(text)); },
      [this](bool shows) { flow_->set_shows(shows); });
  second->addRow(q(phrases::text("connect.newPassword")), password_);
  column->addLayout(second);
  column->addWidget(failure_label());
  column->addWidget(account_text(account_forms::new_password_help(), true));
  set_buttons(shared_texts::cancel(), phrases::text("connect.saveAndConnect"),
              [this] { flow_->forgotten().save_new_password(); });
  cancelled = [this] { flow_->back_to_sign_in(); };
}

// The view brings its own heading, buttons and cancelling and sets them on this sheet. The margins
// are zero because the view's layout already has its own.
void ConnectDialogView::build_change_address() {
  auto* column = new QVBoxLayout(step_content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(
      new ChangeAddressView(part_of(flow_->cloud(), &CloudSync::session), *this, step_content_));
}

// As with the change of address, the view drives the sheet's buttons itself. The flow is told of
// the end through one of the two callbacks, finished or cancelled.
void ConnectDialogView::build_review() {
  auto* column = new QVBoxLayout(step_content_);
  column->setContentsMargins(0, 0, 0, 0);
  review_ = new ReviewView(
      flow_->cloud(), *this, [this] { flow_->review_finished(); }, [this] { flow_->review_cancelled(); });
  column->addWidget(review_);
}

// Writes the flow's whole state into whatever widgets the step has. It may run at any change and
// any number of times, so it must not disturb typing, announce a failure twice or move the focus
// without being asked.
void ConnectDialogView::refresh() {
  const ConnectFlow& flow = *flow_;
  const ForgottenPassword& forgotten = flow.forgotten();
  keep_text(address_, flow.address());
  if (password_) {
    keep_text(password_->field(), flow.password());
    password_->set_shows(flow.shows());
  }
  keep_text(code_, forgotten.code());
  show_failure(failure_, flow.failure());
  show_failure(code_failure_, forgotten.code_failure());
  show_rule(rule_, flow.password());
  show_busy(flow.busy());
  switch (flow.step()) {
    case ConnectFlow::Step::sign_in:
      main_button()->setEnabled(flow.can_sign_in());
      // The lead of the sign-in can change while the step is shown, so it is read again here and
      // not only when the step is built.
      if (lead_) {
        const auto lead = flow.sign_in_lead();
        lead_->setText(q(lead.value_or("")));
        lead_->setVisible(lead.has_value());
      }
      break;
    case ConnectFlow::Step::sign_up:
      main_button()->setEnabled(flow.can_create());
      break;
    case ConnectFlow::Step::forgot_address:
      main_button()->setEnabled(forgotten.can_send_code());
      break;
    case ConnectFlow::Step::forgot_code: {
      main_button()->setEnabled(forgotten.can_save_new_password());
      checking_->setVisible(forgotten.checking_code());
      verified_->setVisible(!forgotten.checking_code() && forgotten.code_verified());
      // The two fields open one after the other: the code is open while nothing runs and it is not
      // verified, the password once it is. During the check both are locked, so the code cannot
      // change under it.
      code_->setEnabled(!flow.busy() && !forgotten.checking_code() && !forgotten.code_verified());
      password_->setEnabled(!flow.busy() && forgotten.code_verified());
      for (const auto& [key, button] : links_) {
        // While a code is checked the links are locked, and once it is verified they go away, as a
        // new code or another address no longer has a use.
        button->setEnabled(!flow.busy() && !forgotten.checking_code());
        button->setVisible(!forgotten.code_verified());
      }
      if (QWidget* sent = step_content_->findChild<QWidget*>("codeSent"))
        sent->setVisible(!forgotten.code_verified());
      // focus_asked() is compared with the request served last, so each request moves the focus
      // once. Without this, any refresh, even one set off by a keystroke, would pull the focus
      // back.
      if (forgotten.focus_asked() != focused_) {
        using Focus = ForgottenPassword::Focus;
        QWidget* target = forgotten.focus() == Focus::code           ? static_cast<QWidget*>(code_)
                          : forgotten.focus() == Focus::new_password ? password_->field()
                                                                     : nullptr;
        // A field still locked takes the focus at the refresh that unlocks it.
        if (!target || target->isEnabled()) {
          // A request that names no field counts as served too. One whose field is locked is not
          // noted, so the next refresh tries it again.
          focused_ = forgotten.focus_asked();
          if (target) target->setFocus();
        }
      }
      break;
    }
    default:
      break;
  }
  if (flow.step() == ConnectFlow::Step::full && failure_) show_failure(failure_, flow.failure());
}

// Works inside a sheet that belongs to someone else: it keeps a reference to it and sets its
// buttons, its busy bar and its cancelling, so the sheet must outlive the view.
ChangeAddressView::ChangeAddressView(std::shared_ptr<AccountSession> session, AccountSheet& sheet,
                                     QWidget* parent)
    : QWidget(parent), form_(std::make_shared<ChangeAddressForm>(std::move(session))), sheet_(sheet) {
  setObjectName("changeAddress");
  form_->dismiss = [&sheet] { sheet.accept(); };
  auto* column = new QVBoxLayout(this);
  column->addWidget(title_label(phrases::text("connect.changeAddressTitle")));
  auto* fields = fields_ = new QFormLayout;
  address_ = address_edit([this](std::string text) { form_->set_address(std::move(text)); });
  password_ = new PasswordField(
      phrases::text("settings.password"), false,
      [this](std::string text) { form_->set_password(std::move(text)); },
      [this](bool shows) { form_->set_shows(shows); });
  code_ = code_edit([this](std::string_view text) { form_->set_code(text); });
  fields->addRow(q(phrases::text("connect.newAddress")), address_);
  fields->addRow(q(phrases::text("settings.password")), password_);
  fields->addRow(q(phrases::text("signup.codeField")), code_);
  column->addLayout(fields);
  failure_ = failure_line_label();
  column->addWidget(failure_);
  help_ = account_text({}, true);
  help_->setObjectName("help");
  column->addWidget(help_);
  // The qualified call goes past AccountSheet::reject(), which would call this function again
  // without end.
  sheet_.cancelled = [&sheet] { sheet.QDialog::reject(); };
  tokens_.push_back(form_->changed.observe([this] { refresh(); }));
  refresh();
  address_->setFocus();
}

// One form serves two stages, told apart by code_sent(): first the address and the password are
// shown, then the code alone. The rows are hidden and not removed, so the fields keep their text.
void ChangeAddressView::refresh() {
  const ChangeAddressForm& form = *form_;
  keep_text(address_, form.address());
  keep_text(password_->field(), form.password());
  keep_text(code_, form.code());
  password_->set_shows(form.shows());
  fields_->setRowVisible(address_, !form.code_sent());
  fields_->setRowVisible(password_, !form.code_sent());
  fields_->setRowVisible(code_, form.code_sent());
  // Locked while it is checked, the code field hands the keyboard on; it takes it back once unlocked, so
  // that a refused code is typed again where it was.
  if (form.busy() && sheet_.focusWidget() == code_) code_locked_with_focus_ = true;
  // Comes after the focus was looked at: Qt takes the focus from a field as it is disabled, so a
  // line later there would be nothing left to note.
  code_->setEnabled(!form.busy());
  // The flag is read and cleared in one go, so the focus comes back once for each lock and later
  // refreshes leave it where the user put it.
  if (!form.busy() && std::exchange(code_locked_with_focus_, false)) code_->setFocus();
  show_failure(failure_, form.failure());
  help_->setText(q(form.help()));
  // Once the code is sent the main text is empty and the button goes away: the code needs no
  // button, as each edit reaches the form through set_code().
  sheet_.set_buttons(shared_texts::cancel(), form.code_sent() ? std::string() : phrases::text("signup.send"),
                     [this] { form_->send_code(); });
  sheet_.main_button()->setEnabled(form.can_send_code());
  sheet_.show_busy(form.busy());
  // The code field gets the focus a single time, when it first appears. If it is still locked at
  // that moment, the flag stays unset and a later refresh does it.
  if (form.code_sent() && !code_focused_ && code_->isEnabled()) {
    code_focused_ = true;
    code_->setFocus();
  }
}

namespace {

// A side of the review: its heading (an icon, the side's name, its count) and one row per collection.
QWidget* review_side(const char* symbol, const std::string& title, const std::string& line,
                     const std::vector<ReviewRow>& rows, bool device_side) {
  auto* side = new QWidget;
  side->setObjectName(device_side ? "deviceSide" : "accountSide");
  auto* column = new QVBoxLayout(side);
  column->setContentsMargins(0, 0, 0, 0);
  auto* heading = new QHBoxLayout;
  heading->setSpacing(12);
  auto* image = new QLabel;
  // The account's symbol has the highlight colour and the computer's the default one, so the two
  // sides differ at a glance.
  image->setPixmap(
      icons::icon(symbol, device_side ? QColor() : QPalette().color(QPalette::Highlight), 44).pixmap(44, 44));
  accessible_roles::decoration(*image);
  heading->addWidget(image);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  names->addWidget(title_label(title, TitleSize::Third));
  names->addWidget(account_text(line, true));
  heading->addLayout(names, 1);
  column->addLayout(heading);
  // An empty side says so in words; a heading with nothing below it could be taken for a list
  // still loading.
  if (rows.empty()) column->addWidget(account_text(phrases::text("review.none"), true));
  for (const ReviewRow& row : rows) {
    auto* line_row = new QHBoxLayout;
    auto* label = new QVBoxLayout;
    label->setSpacing(0);
    label->addWidget(account_text(row.name));
    if (const std::string detail = review_rows::detail(row); !detail.empty())
      label->addWidget(account_text(detail, true));
    line_row->addLayout(label, 1);
    auto* outcome = new QLabel(q(review_rows::outcome_text(row, device_side)));
    outcome->setObjectName("outcome");
    outcome->setWordWrap(true);
    // A long outcome wraps at this width and leaves the rest of the row to the name, which takes
    // the stretch.
    outcome->setMaximumWidth(260);
    switch (row.outcome) {
      // The symbol shows where the collection goes, not where it is: a row of the computer's side
      // has the cloud, a row of the account's side the laptop.
      case ReviewRow::Outcome::copied: {
        auto* mark = new QLabel;
        mark->setPixmap((device_side ? icons::icon("cloud.fill", QPalette().color(QPalette::Highlight), 18)
                                     : icons::icon("laptop", {}, 18))
                            .pixmap(18, 18));
        accessible_roles::decoration(*mark);
        line_row->addWidget(mark, 0, Qt::AlignVCenter);
        break;
      }
      case ReviewRow::Outcome::already:
        outcome->setForegroundRole(QPalette::PlaceholderText);
        break;
      case ReviewRow::Outcome::to_trash:
        show_in_signal_colour(*outcome, kWarningOrange);
        break;
      case ReviewRow::Outcome::erased:
        show_in_signal_colour(*outcome, kFailureRed);
        break;
    }
    line_row->addWidget(outcome, 0, Qt::AlignRight | Qt::AlignVCenter);
    column->addLayout(line_row);
  }
  return side;
}

}  // namespace

ReviewView::ReviewView(std::shared_ptr<CloudSync> cloud, AccountSheet& sheet, std::function<void()> then,
                       std::function<void()> cancel)
    : review_(std::make_shared<FirstPassReview>(std::move(cloud))),
      sheet_(sheet),
      cancel_(std::move(cancel)) {
  setObjectName("review");
  review_->then = std::move(then);
  // Takes cancel_ and not the parameter cancel, which was moved from in the initialiser list and
  // can no longer be relied on.
  review_->ended_elsewhere = cancel_;
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  QLabel* title = title_label(phrases::text("review.title"), TitleSize::Third);
  column_->addWidget(title);
  // The sheet is titled by the step it shows, not by the sign-in before it.
  sheet_.setWindowTitle(title->text());
  column_->addWidget(account_text(phrases::text("review.lead")));
  status_ = account_text(phrases::text("review.loading"), true);
  status_->setObjectName("reviewStatus");
  column_->addWidget(status_);
  // Observed and drawn once before load(): the sheet shows the loading text at once, and an answer
  // that came during the call would be heard.
  tokens_.push_back(review_->changed.observe([this] { refresh(); }));
  refresh();
  review_->load();
}

// Passes through three states: without sides it shows the loading text or the failure; with sides
// for the first time it builds the lists; after that it changes only the button and the question.
void ReviewView::refresh() {
  const FirstPassReview& review = *review_;
  // The review is ended first and the owner told after, as the owner may then go to another step
  // and take this view down.
  sheet_.cancelled = [this] {
    review_->end_here();
    cancel_();
  };
  if (!review.sides()) {
    status_->setText(review.failure() ? q(phrases::filled("review.failed", {{"error", *review.failure()}}))
                                      : q(phrases::text("review.loading")));
    // While loading, the main text is empty and the button hidden; after a failure the same button
    // offers to try again.
    sheet_.set_buttons(shared_texts::cancel(),
                       review.failure() ? phrases::text("review.retry") : std::string(),
                       [this] { review_->retry(); });
    // The button is shared with the step before, which may have left it disabled, so it is enabled
    // here by hand.
    sheet_.main_button()->setEnabled(true);
    return;
  }
  // The lists are built once, from the first sides that arrive. A later refresh does not redraw
  // the rows, so a change to the sides after this point would not be seen.
  if (!lists_built_) {
    lists_built_ = true;
    // The sheet takes the size of the review only now that there are lists to show; loading and
    // failing keep the size it had.
    sheet_.set_size(sheet_sizes::account_review);
    status_->hide();
    const ReviewSides& sides = *review.sides();
    if (review_rows::nothing_in_common(sides)) {
      auto* warning = account_text(phrases::text("review.nothingInCommon"));
      warning->setObjectName("nothingInCommon");
      show_in_signal_colour(*warning, kWarningOrange);
      column_->addWidget(warning);
    }
    // A computer without a host name is called "Linux", so that the line does not begin with a
    // bare dot.
    const QString computer =
        QSysInfo::machineHostName().isEmpty() ? QStringLiteral("Linux") : QSysInfo::machineHostName();
    column_->addWidget(review_side("laptop", phrases::text("review.device"),
                                   computer.toStdString() + " · " +
                                       phrases::review_count(static_cast<std::int64_t>(sides.device.size())),
                                   sides.device, true));
    column_->addWidget(review_side(
        "cloud.fill", phrases::text("review.account"),
        review.address() + " · " + phrases::review_count(static_cast<std::int64_t>(sides.account.size())),
        sides.account, false));
    auto* result = account_text(review_rows::result_text(sides));
    result->setObjectName("reviewResult");
    column_->addWidget(result);
    // The note is added only if at least one collection of this computer is to be copied.
    if (std::any_of(sides.device.begin(), sides.device.end(),
                    [](const ReviewRow& row) { return row.outcome == ReviewRow::Outcome::copied; }))
      column_->addWidget(account_text(phrases::text("review.keepOn"), true));
  }
  sheet_.set_buttons(shared_texts::cancel(), phrases::text("review.sync"), [this] { review_->ask(); });
  sheet_.main_button()->setEnabled(!review.confirming());
  // A refresh can come while the question is open, and the review is then still confirming. The
  // pointer keeps a second question from opening over the first.
  if (review.confirming() && !confirmation_) {
    // The pass cannot be undone: the question answers Cancel to Return.
    confirmation_ = open_destructive_question({phrases::text("review.confirmTitle"),
                                               review_rows::confirm_message(*review.sides()),
                                               phrases::text("review.sync"),
                                               {},
                                               QMessageBox::Question},
                                              this, [this](bool chosen) {
                                                // Cleared before the answer is handed on: confirm()
                                                // may lead straight to another refresh, which must
                                                // not take the answered question for an open one.
                                                confirmation_ = nullptr;
                                                review_->confirm(chosen);
                                              });
  }
}

// Both fields report to the same form, and the eye of either sets the one state they share, so the
// two passwords are shown or hidden together.
ChangePasswordView::ChangePasswordView(std::shared_ptr<AccountSession> session, QWidget* parent)
    : AccountSheet(parent), form_(std::make_shared<ChangePasswordForm>(std::move(session))) {
  setObjectName("changePassword");
  form_->dismiss = [this] { QDialog::accept(); };
  auto* section = new QWidget;
  auto* column = new QVBoxLayout(section);
  column->addWidget(title_label(phrases::text("settings.passwordTitle"), TitleSize::Third));
  // The sheet is a window titled by its heading.
  setWindowTitle(q(phrases::text("settings.passwordTitle")));
  auto* fields = new QFormLayout;
  current_ = new PasswordField(
      phrases::text("connect.currentPassword"), false,
      [this](std::string text) { form_->set_current(std::move(text)); },
      [this](bool shows) { form_->set_shows(shows); });
  chosen_ = new PasswordField(
      phrases::text("connect.newPassword"), false,
      [this](std::string text) { form_->set_chosen(std::move(text)); },
      [this](bool shows) { form_->set_shows(shows); });
  fields->addRow(q(phrases::text("connect.currentPassword")), current_);
  fields->addRow(q(phrases::text("connect.newPassword")), chosen_);
  column->addLayout(fields);
  failure_ = failure_line_label();
  column->addWidget(failure_);
  column->addWidget(account_text(account_forms::new_password_help(), true));
  sections()->addWidget(section);
  set_buttons(shared_texts::cancel(), phrases::text("common.save"), [this] { form_->save(); });
  tokens_.push_back(form_->changed.observe([this] { refresh(); }));
  refresh();
  current_->field()->setFocus();
}

// Reads everything from the form, so the fields, the failure line and the buttons agree after each
// change. keep_text() leaves a field alone that already holds the form's text, so typing is not
// interrupted.
void ChangePasswordView::refresh() {
  keep_text(current_->field(), form_->current());
  keep_text(chosen_->field(), form_->chosen());
  current_->set_shows(form_->shows());
  chosen_->set_shows(form_->shows());
  show_failure(failure_, form_->failure());
  main_button()->setEnabled(form_->can_save());
  show_busy(form_->busy());
}

DeviceRows::DeviceRows(std::shared_ptr<const SyncPasses> passes,
                       std::function<void(const AccountDevice&)> remove, QWidget* parent)
    : QWidget(parent), passes_(std::move(passes)), remove_(std::move(remove)) {
  // A layout made with a widget as its parent installs itself there, so no pointer is kept and
  // layout() finds it below.
  new QVBoxLayout(this);
  layout()->setContentsMargins(0, 0, 0, 0);
}

// Builds the rows anew each time instead of comparing them with the old ones. It may be called
// from a press inside a row, as empty_layout() puts off the deletion.
void DeviceRows::show_devices(const std::vector<AccountDevice>& devices) {
  empty_layout(*layout());
  // These pointers lead to buttons that are now waiting to be deleted, so they must be dropped
  // together with the rows.
  buttons_.clear();
  // Read once for the whole list, so that the rows measure their time from the same moment.
  const std::int64_t now = passes_->status_inputs().now;
  for (const AccountDevice& device : devices) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel;
    name->setObjectName("deviceName");
    // QLabel does not shorten text by itself; a name wider than 320 would otherwise widen the row.
    // The end is cut and an ellipsis put there.
    name->setText(name->fontMetrics().elidedText(q(device.name), Qt::ElideRight, 320));
    texts->addWidget(name);
    texts->addWidget(account_text(review_rows::device_sync_text(device, passes_->last_sync(), now), true));
    if (const auto added = review_rows::device_added_text(device, devices))
      texts->addWidget(account_text(*added, true));
    line->addLayout(texts, 1);
    // The device in use has a note in place of a button, so it cannot be removed from here, and
    // remove_button() gives null for its id.
    if (device.current) {
      line->addWidget(account_text(phrases::text("devices.current"), true));
    } else {
      auto* remove = new QPushButton(q(phrases::text("ios.deviceRemove")));
      remove->setAutoDefault(false);
      show_in_signal_colour(*remove, kFailureRed);
      // The device is captured by value: the press comes long after this call, when the caller's
      // list may have been replaced and a reference would point to nothing.
      connect(remove, &QPushButton::clicked, this, [this, device] { remove_(device); });
      line->addWidget(remove);
      buttons_.emplace_back(device.id, remove);
    }
    layout()->addWidget(row);
  }
}

// Null for an id that is not listed, as well as for the current device, which has no button.
QPushButton* DeviceRows::remove_button(const std::string& id) const {
  for (const auto& [device, button] : buttons_)
    if (device == id) return button;
  return nullptr;
}

// The rows start empty and are filled by the observer, when the list tells a change. The title
// follows the list too, so heading and window title are set again each time.
DevicesView::DevicesView(std::shared_ptr<AccountSession> session, std::shared_ptr<const SyncPasses> passes,
                         QWidget* parent)
    : AccountSheet(parent), list_(std::make_shared<DevicesList>(std::move(session))) {
  setObjectName("devices");
  auto* section = new QWidget;
  auto* column = new QVBoxLayout(section);
  title_ = title_label(list_->title(), TitleSize::Third);
  column->addWidget(title_);
  // The sheet is a window titled by its heading.
  setWindowTitle(title_->text());
  rows_ =
      new DeviceRows(std::move(passes), [this](const AccountDevice& device) { list_->remove(device.id); });
  column->addWidget(rows_);
  column->addWidget(account_text(phrases::text("devices.note"), true));
  sections()->addWidget(section);
  set_buttons({}, shared_texts::done(), [this] { QDialog::accept(); });
  tokens_.push_back(list_->changed.observe([this] {
    title_->setText(q(list_->title()));
    setWindowTitle(title_->text());
    rows_->show_devices(list_->devices());
  }));
  // Last, so that the observer is already there when the list answers.
  list_->load();
}

// open() returns at once and does not wait for an answer. The sheet deletes itself when closed, so
// the pointer returned must not be used after that. Connecting and editing the account open the
// same sheet, whose flow decides which step and links it shows.
AccountSheet* open_account_dialog(QWidget* parent, const std::shared_ptr<CloudSync>& cloud,
                                  AccountDialog dialog) {
  AccountSheet* sheet = nullptr;
  switch (dialog) {
    case AccountDialog::connect:
    case AccountDialog::edit_account:
      sheet = new ConnectDialogView(cloud, parent);
      break;
    case AccountDialog::change_password:
      sheet = new ChangePasswordView(part_of(cloud, &CloudSync::session), parent);
      break;
    case AccountDialog::devices:
      sheet =
          new DevicesView(part_of(cloud, &CloudSync::session), part_of(cloud, &CloudSync::passes), parent);
      break;
  }
  sheet->open();
  return sheet;
}

}  // namespace quillex::app
