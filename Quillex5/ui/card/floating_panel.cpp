// The floating card panel and the follower that opens it for a window.

#include "Quillex5/ui/card/floating_panel.hpp"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "Quillex5/model/card/card_commands.hpp"
#include "Quillex5/model/card/card_edition.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/ui/accessible_roles.hpp"
#include "Quillex5/ui/card/card_pane.hpp"
#include "Quillex5/ui/card/multi_card_view.hpp"
#include "Quillex5/ui/card/window_undo.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/kept_frames.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/shortcut_keys.hpp"

namespace quillex::app {

namespace {

// Below this width the card takes its compact layout.
constexpr int panel_wide_from = 600;

}  // namespace

namespace {
// Keeps one tool window for the application and binds it to one collection window's commands at a
// time. Each window's follower turns changes of its model into present(), close_for() or
// set_aside(); the last two do nothing unless the panel shows that window's card. build() makes
// the contents for the bound card source, and refresh() brings titles and buttons up to date at
// its notices. Closing the panel by hand goes the other way and tells the model. The QPointer
// reads null if the panel is ever deleted, and shared() then makes a new one.
QPointer<FloatingPanel>& the_floating_panel() {
  static QPointer<FloatingPanel> panel;
  return panel;
}
}  // namespace

FloatingPanel& FloatingPanel::shared() {
  if (!the_floating_panel()) the_floating_panel() = new FloatingPanel;
  return *the_floating_panel();
}

FloatingPanel* FloatingPanel::existing() { return the_floating_panel(); }

FloatingPanel::FloatingPanel() : QWidget(nullptr, Qt::Tool) {
  setObjectName("floatingPanel");
  // A window of its own, titled by its card.
  accessible_roles::window(*this);
  // An open panel must not keep the application running once its last collection window has
  // closed.
  setAttribute(Qt::WA_QuitOnClose, false);
  setMinimumSize(320, 360);
  resize(520, 640);
  // Comes after the default size, which would otherwise overwrite the frame that hideEvent() kept
  // under this key.
  kept_frames::place(*this, frame_key);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The panel's own Undo and Redo work on the steps of the window whose card it shows.
  const auto take_back = [this](bool redo) {
    // The panel does not own the window's commands; once they are gone, Undo and Redo do nothing.
    if (const auto commands = commands_.lock()) window_undo::take_back(commands->writing(), redo);
  };
  undo_ = new QAction(this);
  undo_->setShortcut(QKeySequence::Undo);
  connect(undo_, &QAction::triggered, this, [take_back] { take_back(false); });
  redo_ = new QAction(this);
  redo_->setShortcut(QKeySequence::Redo);
  connect(redo_, &QAction::triggered, this, [take_back] { take_back(true); });
  // Closed from the keyboard as any other window: Ctrl+W here, Escape where no control takes it.
  auto* closing = new QAction(this);
  closing->setShortcuts(QKeySequence::Close);
  connect(closing, &QAction::triggered, this, &QWidget::close);
  // An action's shortcut works only once the action belongs to a widget.
  addActions({undo_, redo_, closing});
  connect(qApp, &QGuiApplication::applicationStateChanged, this, &FloatingPanel::application_state_changed);
}

void FloatingPanel::application_state_changed(Qt::ApplicationState state) {
  if (state != Qt::ApplicationActive) {
    // A panel already hidden is not marked, so the application's return does not open one that was
    // closed or set aside.
    if (!isVisible()) return;
    inactive_ = true;
    hide();
  } else if (inactive_) {
    inactive_ = false;
    if (card_source_ && !aside_) {
      // Coming back, the panel must not take the keyboard from the window the user returned to.
      // The attribute is lifted again so that present() can still activate it.
      setAttribute(Qt::WA_ShowWithoutActivating, true);
      show();
      setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
  }
}

void FloatingPanel::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Runs at every hide, so closing, stepping aside and an inactive application all keep the frame.
  kept_frames::keep(*this, frame_key);
}

// Compares addresses; commands that have expired lock to null and match no window.
bool FloatingPanel::shows(const CardCommands& commands) const { return commands_.lock().get() == &commands; }

void FloatingPanel::present(const std::shared_ptr<CardCommands>& commands,
                            const std::shared_ptr<StoredImages>& images) {
  if (!commands->floating_card()) return;
  // The same window asking for the same card only brings the panel forward: its views, with any
  // edition under way, are left as they are.
  if (commands_.lock() != commands || card_source_ != commands->floating_card()) {
    // The earlier window is told while commands_ still points to it, so that a close_for() from
    // its follower passes the shows() test and empties the panel before the new window is bound.
    if (const auto before = commands_.lock(); before && before != commands) before->close_floating_card();
    commands_ = commands;
    images_ = images;
    card_source_ = commands->floating_card();
    build();
  }
  // Being asked for outright ends both reasons for staying hidden.
  aside_ = false;
  inactive_ = false;
  refresh();
  show();
  raise();
  activateWindow();
}

void FloatingPanel::close_for(const CardCommands& commands) {
  if (!shows(commands)) return;
  hide();
  tokens_.clear();
  // Deleted before the source is let go, because CardView holds the source by plain reference.
  delete content_;
  content_ = nullptr;
  card_ = nullptr;
  card_source_.reset();
  commands_.reset();
  images_.reset();
  aside_ = false;
  inactive_ = false;
}

void FloatingPanel::set_aside(bool aside, const CardCommands& commands) {
  if (!shows(commands)) return;
  // Marked only when it was showing, so the end of the multi-card edition brings back nothing that
  // was already hidden.
  if (aside && isVisible()) {
    hide();
    aside_ = true;
  } else if (!aside && aside_) {
    aside_ = false;
    show();
  }
}

void FloatingPanel::build() {
  tokens_.clear();
  delete content_;
  const auto commands = commands_.lock();
  content_ = new QWidget(this);
  layout()->addWidget(content_);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // No count means one card, shown with the bar and a CardView. A count of 0 gives the label for
  // no choice, and 3 gives the view of several cards.
  const auto count = card_source_->selection_count();
  if (count) {
    column->addWidget(*count == 0
                          ? static_cast<QWidget*>(new QLabel(q(phrases::text("multi.noneChosen")), content_))
                          : new ChosenCardsView(commands, images_.lock(), content_));
    card_ = nullptr;
  } else {
    auto* bar = new QWidget(content_);
    bar->setObjectName("panelBar");
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::AlternateBase);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 6, 12, 6);
    title_ = new QLabel(bar);
    QFont font = title_->font();
    font.setBold(true);
    title_->setFont(font);
    row->addWidget(title_, 1);
    cancel_ = new QPushButton(icons::icon("xmark"), q(shared_texts::cancel()), bar);
    cancel_->setToolTip(q(phrases::text("card.cancelEditHelp")));
    connect(cancel_, &QPushButton::clicked, this, [this] { cancel_edition(*card_source_); });
    row->addWidget(cancel_);
    edit_ = new QPushButton(bar);
    edit_->setObjectName("panelEdit");
    edit_->setShortcut(key_sequences(shortcuts::Command::edit_card).front());
    connect(edit_, &QPushButton::clicked, this, [this] { card_source_->toggle_editing(); });
    row->addWidget(edit_);
    column->addWidget(bar);
    // resizeEvent() reaches only a card that exists, so the first layout is taken from the present
    // width: at the starting 520, under 600, it is compact.
    card_ = new CardView(*card_source_, width() < panel_wide_from, content_);
    column->addWidget(card_, 1);
  }
  tokens_ = card_source_->observe([this](CardNotice) { refresh(); });
  tokens_.push_back(commands->chosen().observe([this](ChosenChanges changed) {
    if (!changed.has(ChosenChange::Cards)) return;
    // Rebuilt after the notice: the views told now must not go while they are told.
    QTimer::singleShot(0, this, [this] {
      // The panel may have been emptied between the notice and this call.
      if (!card_source_) return;
      // card_ is null exactly when a count was shown. Going from one card to several gives true
      // against false, so the contents are built for the other kind.
      if (card_source_->selection_count().has_value() != (card_ == nullptr)) build();
      refresh();
    });
  }));
  // A child made after its parent was shown starts hidden, and build() can run on an open panel.
  content_->show();
}

void FloatingPanel::refresh() {
  if (!card_source_) return;
  const auto count = card_source_->selection_count();
  const std::string title = !count       ? card_source_->title()
                            : *count > 0 ? phrases::multi_chosen(*count)
                                         : phrases::text("multi.noneChosen");
  setWindowTitle(q(title));
  if (!card_) return;
  title_->setText(q(card_source_->title()));
  const bool editing = card_source_->editing_card();
  cancel_->setVisible(editing);
  edit_->setText(q(editing ? shared_texts::done() : phrases::without_access_key(phrases::text("card.edit"))));
  edit_->setIcon(icons::icon(editing ? "checkmark" : "pencil"));
  edit_->setToolTip(q(editing ? done_help(*card_source_) : shared_texts::edit_help(false)));
  // Reading, the button needs just a title; editing, it acts as Done and also needs
  // done_enabled().
  edit_->setEnabled(!card_source_->title().empty() && (!editing || done_enabled(*card_source_)));
  // The card is gone: the panel closes.
  if (card_source_->shown_card() && card_source_->title().empty())
    QTimer::singleShot(0, this, [commands = commands_] {
      // Waits until the notice is over, since closing may delete the views being told. The weak
      // copy names the window whose card went, even if the panel has passed to another by then.
      if (const auto held = commands.lock()) held->close_floating_card();
    });
}

void FloatingPanel::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Cancel))
    close();
  else
    QWidget::keyPressEvent(event);
}

void FloatingPanel::closeEvent(QCloseEvent* event) {
  // The local pointer keeps the commands alive through the call, during which close_for() may
  // reset commands_.
  if (const auto commands = commands_.lock()) commands->close_floating_card();
  QWidget::closeEvent(event);
}

void FloatingPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A width of 599 is compact and 600 is wide.
  if (card_) card_->set_compact(event->size().width() < panel_wide_from);
}

FloatingPanelFollower::FloatingPanelFollower(std::shared_ptr<CardCommands> commands,
                                             std::shared_ptr<StoredImages> images, QObject* parent)
    : QObject(parent), commands_(std::move(commands)), images_(std::move(images)) {
  tokens_ = {
      commands_->sheets().observe([this](SheetsChanges changed) {
        if (changed.has(SheetsChange::Shown)) follow();
      }),
      commands_->chosen().observe([this](ChosenChanges changed) {
        // Compared with the last known flag, so a notice that leaves it unchanged neither hides
        // nor shows the panel.
        if (changed.has(ChosenChange::MultiEdit) && multi_editing_ != commands_->chosen().multi_editing()) {
          multi_editing_ = commands_->chosen().multi_editing();
          if (FloatingPanel* panel = FloatingPanel::existing()) panel->set_aside(multi_editing_, *commands_);
        }
      })};
}

FloatingPanelFollower::~FloatingPanelFollower() {
  // The panel outlives its windows, so it must drop the card of the one going away.
  if (FloatingPanel* panel = FloatingPanel::existing()) panel->close_for(*commands_);
}

void FloatingPanelFollower::follow() {
  // Only opening may create the panel; the other paths use existing() so that closing never makes
  // one.
  if (commands_->sheets().shown(Sheet::FloatingPanel))
    FloatingPanel::shared().present(commands_, images_);
  else if (FloatingPanel* panel = FloatingPanel::existing())
    panel->close_for(*commands_);
}

}  // namespace quillex::app
