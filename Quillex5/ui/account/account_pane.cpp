/*
 * Shows the state of the account in the settings, and the progress of a sync as a checklist that a
 * standalone arrival view uses too. The pane builds a signed-in and a signed-out half once, then
 * refresh() shows one of them and fills it from the session, the passes, the progress and the
 * reports, each of which calls refresh() when it changes. The sync row is drawn from line_, which
 * refresh() stores and the row's button later acts on, so what the user reads and what a click
 * does come from the same value. Dialogs open through one function that allows a single sheet at a
 * time.
 */
#include "Quillex5/ui/account/account_pane.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/maker/maker_services.hpp"
#include "Quillex5/ui/account/status_signs.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"

namespace quillex::app {

namespace {

QLabel* pane_text(const std::string& text, bool secondary) {
  auto* label = new QLabel(q(text));
  label->setWordWrap(true);
  if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

QPushButton* pane_link(const std::string& text) {
  auto* button = new QPushButton(q(text));
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet("QPushButton { color: palette(link); border: none; text-align: left; }");
  return button;
}

QProgressBar* small_spinner(int width) {
  auto* bar = new QProgressBar;
  // A range of 0 to 0 makes Qt draw a moving busy bar instead of a share done.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedSize(width, 8);
  return bar;
}

}  // namespace

SyncChecklist::SyncChecklist(QWidget* parent) : QWidget(parent) {
  setObjectName("syncChecklist");
  rows_ = new QVBoxLayout(this);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(8);
}

// Rebuilds every row on each call instead of updating them, so no row widget may be kept by a
// caller between two calls.
void SyncChecklist::show_progress(const SyncProgress& progress) {
  empty_layout(*rows_);
  const SyncProgress::Item* current = sync_progress_text::current(progress);
  for (const SyncProgress::Item& item : progress.items) {
    // Compares addresses, not contents: current() points into progress.items, so the loop must go
    // over references. With a copy no item would ever match. A null current leaves no row marked,
    // and a current item that has already finished is drawn as done, without a bar.
    const bool is_current = &item == current && !item.finished;
    auto* row = new QWidget;
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    // While paused, the current item shows the waiting sign in place of the spinner, but keeps its
    // stage words and its bar below.
    if (is_current && !progress.paused) {
      line->addWidget(small_spinner(14));
    } else {
      auto* sign = new SignedLine;
      const bool done = item.finished;
      sign->show_sign(done ? StatusSign::up_to_date : StatusSign::item_waits, {},
                      phrases::text(done ? "sync.signUpToDate" : "sync.signWaits"));
      line->addWidget(sign);
    }
    // Finished and current items have the normal text colour; the ones still to come are dimmed.
    auto* name = pane_text(item.name, !(item.finished || is_current));
    name->setWordWrap(false);
    line->addWidget(name, 1);
    line->addSpacing(8);
    const std::string words = item.finished ? sync_progress_text::done_text(item, progress.receiving)
                              : is_current  ? sync_progress_text::stage_text(item)
                                            : phrases::text("sync.stageWaiting");
    auto* state = pane_text(words, true);
    state->setWordWrap(false);
    state->setObjectName("itemWords");
    line->addWidget(state);
    column->addLayout(line);
    if (is_current) {
      auto* bar = new QProgressBar;
      bar->setTextVisible(false);
      bar->setFixedHeight(6);
      // The bar counts in thousandths because it takes whole numbers: a fraction of 0.4567 becomes
      // 456, the rest cut off. A stage without a known fraction gets the busy bar instead.
      if (const auto fraction = sync_progress_text::stage_fraction(item)) {
        bar->setRange(0, 1000);
        bar->setValue(static_cast<int>(*fraction * 1000));
      } else {
        bar->setRange(0, 0);
      }
      column->addWidget(bar);
    }
    rows_->addWidget(row);
  }
}

SyncArrival::SyncArrival(QWidget* parent) : QWidget(parent) {
  setObjectName("syncArrival");
  setMaximumWidth(420);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(14);
  title_ = new QLabel;
  QFont font = title_->font();
  font.setBold(true);
  title_->setFont(font);
  title_->setAlignment(Qt::AlignCenter);
  auto* box = new QWidget;
  box->setObjectName("arrivalBox");
  box->setAutoFillBackground(true);
  // The rule names the box by its object name, so the background and the round corners do not
  // spread to the widgets inside it. Renaming the box means changing this rule too.
  box->setStyleSheet("#arrivalBox { background: rgba(128, 128, 128, 0.12); border-radius: 10px; }");
  auto* inside = new QVBoxLayout(box);
  inside->setContentsMargins(12, 12, 12, 12);
  checklist_ = new SyncChecklist;
  inside->addWidget(checklist_);
  sentence_ = pane_text({}, true);
  sentence_->setAlignment(Qt::AlignCenter);
  column->addWidget(title_);
  column->addWidget(box);
  column->addWidget(sentence_);
}

// The two choices are independent: the direction picks the title and the pause picks the sentence,
// so a paused pass still says whether it receives or sends.
void SyncArrival::show_progress(const SyncProgress& progress) {
  title_->setText(q(phrases::text(progress.receiving ? "sync.receivingTitle" : "sync.sendingTitle")));
  checklist_->show_progress(progress);
  sentence_->setText(q(phrases::text(progress.paused ? "sync.paused" : "sync.reassure")));
}

// Both halves are built here whatever the session's state, so refresh() can set any widget without
// testing that it exists.
AccountPane::AccountPane(std::shared_ptr<CloudSync> cloud, QWidget* parent)
    : QWidget(parent), cloud_(std::move(cloud)) {
  setObjectName("accountPane");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);

  // A widget rather than a bare layout, because the whole half is hidden and shown in one call.
  signed_in_ = new QWidget;
  auto* in = new QVBoxLayout(signed_in_);
  in->setContentsMargins(0, 0, 0, 0);
  auto* address_row = new QHBoxLayout;
  address_row->setSpacing(12);
  auto* address_texts = new QVBoxLayout;
  address_texts->setSpacing(2);
  address_texts->addWidget(pane_text(phrases::text("settings.address"), false));
  address_ = pane_text({}, true);
  address_->setObjectName("address");
  address_->setWordWrap(false);
  address_texts->addWidget(address_);
  address_row->addLayout(address_texts, 1);
  edit_ = new QPushButton(q(phrases::text("settings.editAddress")));
  connect(edit_, &QPushButton::clicked, this, [this] { open_dialog(AccountDialog::edit_account); });
  address_row->addWidget(edit_);
  in->addLayout(address_row);

  auto* sync_row = new QHBoxLayout;
  sync_row->setSpacing(12);
  auto* sync_texts = new QVBoxLayout;
  sync_texts->setSpacing(2);
  sync_texts->addWidget(pane_text(phrases::text("settings.sync"), false));
  auto* status = new QHBoxLayout;
  status->setSpacing(5);
  sign_ = new SignedLine;
  spinner_ = small_spinner(14);
  words_ = pane_text({}, false);
  words_->setObjectName("syncWords");
  status->addWidget(sign_);
  status->addWidget(spinner_);
  status->addWidget(words_, 1);
  sync_texts->addLayout(status);
  detail_ = pane_text({}, true);
  detail_->setObjectName("syncDetail");
  detail_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Lets the user select the detail and copy it, by mouse or keyboard.
  detail_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  sync_texts->addWidget(detail_);
  // Also a widget of its own, so that the refresh button disappears together with the text when
  // there is no figure to show.
  images_row_ = new QWidget;
  auto* images = new QHBoxLayout(images_row_);
  images->setContentsMargins(0, 0, 0, 0);
  images->setSpacing(4);
  images_ = pane_text({}, true);
  images_->setObjectName("imagesUse");
  images_->setWordWrap(false);
  images->addWidget(images_);
  images_refresh_ = new QToolButton;
  images_refresh_->setObjectName("imagesRefresh");
  images_refresh_->setAutoRaise(true);
  images_refresh_->setIcon(icons::icon("arrow.clockwise", {}, 12));
  images_refresh_->setToolTip(q(phrases::text("settings.imagesRefresh")));
  images_refresh_->setAccessibleName(q(phrases::text("settings.imagesRefresh")));
  connect(images_refresh_, &QToolButton::clicked, this, [this] { cloud_->session().read_account(); });
  images->addWidget(images_refresh_);
  images->addStretch();
  sync_texts->addWidget(images_row_);
  sync_row->addLayout(sync_texts, 1);
  button_ = new QPushButton;
  button_->setObjectName("syncButton");
  // Connected once for good: run_line() looks up the action at the time of the click, so a new
  // line needs no new connection.
  connect(button_, &QPushButton::clicked, this, [this] { run_line(); });
  sync_row->addWidget(button_, 0, Qt::AlignTop);
  in->addLayout(sync_row);

  checklist_ = new SyncChecklist;
  in->addWidget(checklist_);
  note_ = pane_text({}, true);
  note_->setObjectName("note");
  in->addWidget(note_);
  auto* links = new QHBoxLayout;
  devices_ = pane_link(phrases::text("settings.devicesLink"));
  connect(devices_, &QPushButton::clicked, this, [this] { open_dialog(AccountDialog::devices); });
  password_ = pane_link(phrases::text("settings.passwordLink"));
  connect(password_, &QPushButton::clicked, this, [this] { open_dialog(AccountDialog::change_password); });
  links->addWidget(devices_);
  links->addWidget(password_);
  links->addStretch();
  in->addLayout(links);

  signed_out_ = new QWidget;
  auto* out = new QVBoxLayout(signed_out_);
  out->setContentsMargins(0, 0, 0, 0);
  auto* account_row = new QHBoxLayout;
  auto* account_texts = new QVBoxLayout;
  account_texts->setSpacing(2);
  account_texts->addWidget(pane_text(phrases::text("settings.account"), false));
  account_texts->addWidget(pane_text(phrases::text("settings.noAccount"), true));
  account_row->addLayout(account_texts, 1);
  sign_in_ = new QPushButton(q(phrases::text("settings.signInEllipsis")));
  sign_in_->setObjectName("signIn");
  connect(sign_in_, &QPushButton::clicked, this, [this] { open_dialog(AccountDialog::connect); });
  account_row->addWidget(sign_in_);
  out->addLayout(account_row);
  footer_ = pane_text({}, true);
  footer_->setObjectName("footer");
  out->addWidget(footer_);
  unlock_ = new QPushButton(q(phrases::text("sync.unlockKeyring")));
  unlock_->setObjectName("unlockKeyring");
  connect(unlock_, &QPushButton::clicked, this, [this] { cloud_->session().unlock_keyring(); });
  out->addWidget(unlock_, 0, Qt::AlignLeft);

  column->addWidget(signed_in_);
  column->addWidget(signed_out_);
  // Takes the spare height, which keeps the visible half at the top.
  column->addStretch();
  // Subscribed last, since a notification runs refresh(), which touches the widgets made above.
  // The tokens are kept in a member so that the subscriptions last beyond the constructor.
  tokens_ = {cloud_->session().observe([this](SessionChanges) { refresh(); }),
             cloud_->passes().observe([this](PassesChanges) { refresh(); }),
             cloud_->progress().observe([this](ProgressChanges) { refresh(); }),
             cloud_->reports().observe([this](ReportsChanges) { refresh(); })};
  // The first fill, as the observers only tell of later changes.
  refresh();
}

QPushButton* AccountPane::link(AccountDialog dialog) const {
  switch (dialog) {
    case AccountDialog::devices:
      return devices_;
    case AccountDialog::change_password:
      return password_;
    case AccountDialog::edit_account:
      return edit_;
    case AccountDialog::connect:
      return sign_in_;
  }
  return nullptr;
}

void AccountPane::open_dialog(AccountDialog dialog) {
  // While a sheet is up, further requests are dropped, so the links and the sync button cannot
  // stack dialogs.
  if (sheet_) return;
  sheet_ = open_account_dialog(this, cloud_, dialog);
}

// Redraws the whole pane from the current state, whichever of the four sources changed. Signed
// out, it returns before the signed-in half: the address is read without a test below that point,
// and line_ keeps its old value, which does no harm while its button is hidden.
void AccountPane::refresh() {
  const AccountSession& session = cloud_->session();
  const bool signed_in = session.email().has_value();
  signed_in_->setVisible(signed_in);
  signed_out_->setVisible(!signed_in);
  if (!signed_in) {
    const auto cause = session.signed_out_text();
    footer_->setText(q(cause.value_or(phrases::text("settings.signInHelp"))));
    // A reason for being signed out stands in the normal text colour; the general help shown
    // without one is dimmed.
    footer_->setForegroundRole(cause ? QPalette::WindowText : QPalette::PlaceholderText);
    // Offered only when the keyring answered that it is locked, and disabled while an unlock is
    // already running.
    unlock_->setVisible(session.keyring_answer() == AccountSession::KeyringAnswer::locked);
    unlock_->setEnabled(!session.unlocking());
    return;
  }
  // Cut in the middle to at most 360 pixels, so the start of the address and the end of its domain
  // stay readable; a shorter address is shown whole. The tooltip has the full text.
  address_->setText(address_->fontMetrics().elidedText(q(*session.email()), Qt::ElideMiddle, 360));
  address_->setToolTip(q(*session.email()));
  // Must be stored before the widgets below are set, since they and run_line() read it.
  line_ = SyncLine::of(*cloud_, pass_shown());
  const auto sign = line_.sign();
  sign_->setVisible(sign.has_value());
  if (sign) sign_->show_sign(sign->first, {}, sign->second);
  spinner_->setVisible(line_.mark == SyncLine::Mark::spinner);
  words_->setText(q(line_.words));
  detail_->setText(q(line_.detail.value_or("")));
  detail_->setVisible(line_.detail.has_value());
  images_->setText(q(line_.images_use.value_or("")));
  images_row_->setVisible(line_.images_use.has_value());
  button_->setText(q(line_.button));
  // The program does not update itself: on Debian the package manager does.
  button_->setEnabled(!line_.disabled && line_.action != SyncLine::Action::check_updates);
  const PassProgress& pass = cloud_->progress();
  // Both are needed: the progress may have a current pass that is not to be shown, and without one
  // there is nothing to dereference for the checklist.
  const bool progress = pass.shows() && pass.current();
  checklist_->setVisible(progress);
  if (progress) checklist_->show_progress(*pass.current());
  const std::optional<std::string>& note = cloud_->reports().note();
  note_->setText(q(note.value_or("")));
  note_->setVisible(note.has_value());
}

// Acts on the line last drawn, not on a fresh one, so a click does what the button's text said.
// Actions without a case here do nothing, among them check_updates, for which refresh() disables
// the button.
void AccountPane::run_line() {
  switch (line_.action) {
    case SyncLine::Action::sync_now:
      return sync_now();
    case SyncLine::Action::devices:
      return open_dialog(AccountDialog::devices);
    case SyncLine::Action::contact:
      open_maker_page(maker_services::address(cloud_->defaults(), maker_services::contact),
                      phrases::text("settings.contactUs"), this, open_url);
      return;
    default:
      return;
  }
}

bool AccountPane::pass_shown() const { return cloud_->passes().shows_asked(); }

void AccountPane::sync_now() { cloud_->passes().sync_now_asked(); }

}  // namespace quillex::app
