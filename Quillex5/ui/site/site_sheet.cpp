// The site sheet: its three panes, its status block and its bottom bar.
#include "Quillex5/ui/site/site_sheet.hpp"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QUrl>
#include <QVBoxLayout>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/site/site_texts.hpp"
#include "Quillex5/ui/field_hint.hpp"
#include "Quillex5/ui/file_panels.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/secondary_text.hpp"
#include "Quillex5/ui/sheet_frame.hpp"
#include "Quillex5/ui/site/site_fields_sheet.hpp"
#include "Quillex5/ui/site/site_preview.hpp"

namespace quillex::app {
namespace {

std::string site_text(const char* key) { return phrases::text(key); }

// A path with the home folder written "~".
QString site_shown_path(const std::string& path) {
  // With the home folder "/home/u", "/home/u/site" becomes "~/site" and "/home/u" becomes "~",
  // while "/home/user/site" stays whole because the match asks for the slash.
  const QString home = QDir::homePath();
  QString shown = q(path);
  if (shown == home || shown.startsWith(home + "/")) shown.replace(0, home.size(), "~");
  return shown;
}

void site_set_text(QLineEdit& field, const std::string& text) {
  // setText moves the cursor to the end and drops the undo history, so it is skipped when nothing
  // differs; otherwise a refresh during typing in the middle of a field would throw the cursor
  // about.
  if (field.text() != q(text)) field.setText(q(text));
}

QLabel* site_callout(const std::string& text, const char* name) {
  QLabel* label = secondary_label(text);
  label->setObjectName(name);
  return label;
}

// Starts empty: its text and mostly its colour come later, from the code that knows the state, and
// it wraps since those texts can be long.
QLabel* site_warning(const char* name) {
  auto* label = new QLabel;
  label->setObjectName(name);
  label->setWordWrap(true);
  return label;
}

void site_ink(QLabel& label, const QColor& color) {
  // Works on a copy of the label's palette, so the other colour roles stay as they were.
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, color);
  label.setPalette(palette);
}

// A success, warning or failure in its colour, darkened on a light sheet or lightened on a dark one until it
// reads.
void site_color(QLabel& label, const QColor& color) { site_ink(label, signal_on_window(label, color)); }

// The order of the choices in the transfer box. An index there is an index here, in both
// directions: index 1 stores sftp, and sftp selects index 1. Reordering this array reorders the
// box with it.
constexpr bridge::SiteTransfer site_transfers[] = {bridge::SiteTransfer::ftps, bridge::SiteTransfer::sftp,
                                                   bridge::SiteTransfer::ftp};

std::string site_transfer_title(bridge::SiteTransfer transfer) {
  switch (transfer) {
    case bridge::SiteTransfer::ftps:
      return site_text("publish.ftps");
    case bridge::SiteTransfer::sftp:
      return site_text("publish.sftp");
    case bridge::SiteTransfer::ftp:
      return site_text("publish.ftp");
  }
  // Reached only by a value outside the three cases above.
  return "";
}

// A pane of the sheet: its one section at the top, with the sheet's margins.
QWidget* site_pane(QGroupBox* section) {
  auto* pane = new QWidget;
  auto* outer = new QVBoxLayout(pane);
  outer->setContentsMargins(20, 8, 20, 8);
  outer->addWidget(section);
  outer->addStretch();
  return pane;
}

// The panes' stack, as tall as its tallest pane so that the sheet opens at one size for all panes, but as
// small as the shown pane alone: the scroll area around it then scrolls only a pane that needs it.
class PaneStack final : public QStackedWidget {
 public:
  // The hints below depend on the current pane, so a switch has to make the scroll area ask for
  // them again; without this it would keep the sizes of the pane before.
  PaneStack() { connect(this, &QStackedWidget::currentChanged, this, &QWidget::updateGeometry); }
  QSize minimumSizeHint() const override {
    const QWidget* shown = currentWidget();
    return shown ? shown->minimumSizeHint() : QSize();
  }
  // Wrapped labels make a pane's height depend on its width, so this too is asked of the shown
  // pane alone. In Qt, -1 means that the height does not depend on the width.
  int heightForWidth(int width) const override {
    const QWidget* shown = currentWidget();
    return shown ? shown->heightForWidth(width) : -1;
  }
};

}  // namespace

// Makes all the widgets first, then observes, loads and fills them. From then on data goes round
// one way: a control writes to the model, the model reports a change, and refresh() copies the
// model's state to the controls.
SiteSheet::SiteSheet(std::unique_ptr<SiteSheetModel> sheet, QWidget* parent)
    : QDialog(parent), sheet_(std::move(sheet)) {
  setObjectName("siteSheet");
  setWindowTitle(q(site_text("publish.tabs")));
  SheetFrame frame(*this, sheet_shapes::site, sheet_sizes::site);
  frame.header().addLayout(make_header());
  QVBoxLayout* layout = &frame.body();

  panes_ = new QTabBar;
  panes_->setObjectName("panes");
  panes_->setDrawBase(false);
  panes_->setExpanding(false);
  // The tabs are made blank, as refresh() writes their titles. Their indexes are used as SitePane
  // values, so their number and order have to agree with that enumeration.
  for (int tab = 0; tab < 3; ++tab) panes_->addTab({});
  auto* tabs = new QHBoxLayout;
  tabs->addStretch();
  tabs->addWidget(panes_);
  tabs->addStretch();
  layout->addLayout(tabs);

  stack_ = new PaneStack;
  // The panes go in by the same numbering as the tabs, because refresh() selects tab and pane with
  // one number: content 0, online 1, options 2.
  stack_->addWidget(make_content_pane());
  stack_->addWidget(make_online_pane());
  stack_->addWidget(make_options_pane());
  auto* scroll = new QScrollArea;
  // Tab goes to the controls inside, the scroll following it.
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(stack_);
  layout->addWidget(scroll, 1);
  layout->addWidget(make_footer());

  // Connected after the tabs are added, since the first one added becomes current and would
  // otherwise call set_pane() while the sheet is still being built.
  connect(panes_, &QTabBar::currentChanged, this,
          [this](int index) { sheet_->set_pane(static_cast<SitePane>(index)); });
  // Two sources feed the one refresh(): the sheet's model, for settings and lists, and its
  // publication, for the trial and the progress.
  tokens_ = {sheet_->observe([this](Changes<SiteSheetChange>) { refresh(); }),
             sheet_->publication().observe([this](Changes<SitePublicationChange>) { refresh(); })};
  // Loading comes after observing, so that what it reports reaches refresh(); the call that
  // follows fills the sheet even when nothing was reported.
  sheet_->load();
  refresh();
}

// Title, lead and notice share a column that takes the spare width, with the preview button at the
// top right. The title is empty here, and refresh() writes it and shows or hides the notice.
QHBoxLayout* SiteSheet::make_header() {
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  title_ = title_label("", TitleSize::Headline);
  title_->setObjectName("title");
  column->addWidget(title_);
  column->addWidget(secondary_label(site_text("publish.lead")));
  notice_ = site_warning("notice");
  site_color(*notice_, QColor(230, 126, 34));
  column->addWidget(notice_);
  row->addLayout(column, 1);
  preview_ = new QPushButton(q(site_text("publish.preview")));
  preview_->setObjectName("preview");
  connect(preview_, &QPushButton::clicked, this, &SiteSheet::open_preview);
  row->addWidget(preview_, 0, Qt::AlignTop);
  return row;
}

QWidget* SiteSheet::make_content_pane() {
  auto* box = new QGroupBox(q(site_text("publish.shown")));
  auto* column = new QVBoxLayout(box);
  everything_ = new QRadioButton(q(site_text("publish.everything")));
  everything_->setObjectName("everything");
  some_lists_ = new QRadioButton(q(site_text("publish.someLists")));
  some_lists_->setObjectName("someLists");
  // The group is exclusive, so checking one of the two buttons unchecks the other.
  auto* choice = new QButtonGroup(box);
  choice->addButton(everything_);
  choice->addButton(some_lists_);
  // One connection serves both buttons: choosing `some_lists_` unchecks `everything_`, whose
  // `toggled` then comes with false. `toggled` also fires when code sets the button, hence the
  // blockers in refresh_content().
  connect(everything_, &QRadioButton::toggled, this, [this](bool on) {
    sheet_->edit([on](bridge::SiteSettings& settings) { settings.everything = on; });
  });
  column->addWidget(everything_);
  column->addWidget(some_lists_);
  count_ = site_callout("", "cardCount");
  column->addWidget(count_);
  // An empty holder; refresh_lists() puts the rows in it and finds the ticks again among its
  // children.
  lists_ = new QWidget;
  lists_->setObjectName("lists");
  lists_layout_ = new QVBoxLayout(lists_);
  lists_layout_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(lists_);
  auto* hidden_row = new QHBoxLayout;
  hidden_ = site_callout("", "hiddenFields");
  hidden_row->addWidget(hidden_, 1);
  auto* choose = new QPushButton(q(site_text("publish.chooseFields")));
  choose->setObjectName("chooseFields");
  connect(choose, &QPushButton::clicked, this, &SiteSheet::choose_fields);
  hidden_row->addWidget(choose, 0, Qt::AlignTop);
  column->addLayout(hidden_row);
  lists_help_ = site_callout(site_text("publish.listsHelp"), "listsHelp");
  column->addWidget(lists_help_);
  return site_pane(box);
}

// Holds the rows of both destinations at once; refresh_online() shows the folder's or the
// server's, so what was entered for the other one is kept while it is hidden.
QWidget* SiteSheet::make_online_pane() {
  auto* box = new QGroupBox(q(site_text("publish.online")));
  auto* column = new QVBoxLayout(box);

  auto* destinations = new QHBoxLayout;
  destination_ = new QButtonGroup(box);
  const std::pair<const char*, bridge::SiteDestination> choices[] = {
      {"publish.toServer", bridge::SiteDestination::server},
      {"publish.toThisDevice", bridge::SiteDestination::folder}};
  for (const auto& [key, destination] : choices) {
    auto* button = new QPushButton(q(site_text(key)));
    button->setCheckable(true);
    button->setObjectName(destination == bridge::SiteDestination::server ? "toServer" : "toFolder");
    // The enumeration's value is the button's id: the click handler turns it back into a
    // destination, and refresh_online() finds the button by it.
    destination_->addButton(button, static_cast<int>(destination));
    destinations->addWidget(button);
  }
  destinations->addStretch();
  // `idClicked` comes from clicks and not from setChecked, so refresh_online() can check a button
  // without writing the settings again.
  connect(destination_, &QButtonGroup::idClicked, this, [this](int id) {
    sheet_->edit([id](bridge::SiteSettings& settings) {
      settings.destination = static_cast<bridge::SiteDestination>(id);
    });
  });
  column->addLayout(destinations);

  folder_rows_ = new QWidget;
  auto* folder_column = new QVBoxLayout(folder_rows_);
  folder_column->setContentsMargins(0, 0, 0, 0);
  auto* folder_form = new QFormLayout;
  auto* folder_row = new QHBoxLayout;
  folder_path_ = new QLabel;
  folder_path_->setObjectName("folderPath");
  // A label guesses by default whether its text is rich; a path with characters that look like
  // markup has to appear as it is.
  folder_path_->setTextFormat(Qt::PlainText);
  folder_row->addWidget(folder_path_, 1);
  auto* choose_folder = new QPushButton(q(site_text("publish.chooseFolder")));
  choose_folder->setObjectName("chooseFolder");
  connect(choose_folder, &QPushButton::clicked, this, &SiteSheet::choose_folder);
  folder_row->addWidget(choose_folder);
  folder_form->addRow(q(site_text("publish.folder")), folder_row);
  folder_column->addLayout(folder_form);
  folder_column->addWidget(secondary_label(site_text("publish.folderHelp")));
  column->addWidget(folder_rows_);

  server_rows_ = new QWidget;
  auto* server_column = new QVBoxLayout(server_rows_);
  server_column->setContentsMargins(0, 0, 0, 0);
  auto* form = new QFormLayout;
  transfer_ = new QComboBox;
  transfer_->setObjectName("transfer");
  for (const bridge::SiteTransfer transfer : site_transfers)
    transfer_->addItem(q(site_transfer_title(transfer)));
  // `activated` is sent for a choice by the user and not for setCurrentIndex, so refresh_online()
  // needs no blocker for this box or for the sign-in box.
  connect(transfer_, &QComboBox::activated, this, [this](int index) {
    sheet_->edit(
        [index](bridge::SiteSettings& settings) { settings.server.transfer = site_transfers[index]; });
  });
  form->addRow(q(site_text("publish.protocol")), transfer_);
  ftp_warning_ = site_warning("ftpWarning");
  ftp_warning_->setText(q(site_text("publish.ftpWarning")));
  site_color(*ftp_warning_, QColor(230, 126, 34));
  form->addRow(ftp_warning_);
  // Makes a line edit, stores it in the member passed by reference and adds its row. The helper
  // runs only within this method, so it may capture locals by reference; the inner connection
  // outlives it and therefore copies `write`.
  auto text_field = [&](QLineEdit*& field, const char* name, const char* label,
                        std::function<void(bridge::SiteSettings&, const std::string&)> write) {
    field = new QLineEdit;
    field->setObjectName(name);
    // `textEdited` reports typing but not setText, so filling the field from the settings does not
    // come back as an edit.
    connect(field, &QLineEdit::textEdited, this, [this, write](const QString& text) {
      sheet_->edit([&](bridge::SiteSettings& settings) { write(settings, text.toStdString()); });
    });
    form->addRow(q(site_text(label)), field);
  };
  text_field(host_, "host", "publish.host",
             [](auto& settings, const auto& text) { settings.server.host = text; });
  // Shows three outcomes: "2222" is stored; an empty field, or a whole number too large for a port
  // such as "70000", clears the port; text that is no whole number, such as "22x", leaves the
  // stored port as it was.
  text_field(port_, "port", "publish.port", [](auto& settings, const std::string& text) {
    bool whole = false;
    const uint value = q(text).toUInt(&whole);
    if (text.empty() || (whole && value > 65535))
      settings.server.port.reset();
    else if (whole)
      settings.server.port = static_cast<std::uint16_t>(value);
  });
  text_field(user_, "user", "publish.user",
             [](auto& settings, const auto& text) { settings.server.user = text; });
  // Index 0 is the password and index 1 the key; the handler below and refresh_online() both rely
  // on that order.
  sign_in_ = new QComboBox;
  sign_in_->setObjectName("signIn");
  sign_in_->addItems({q(site_text("publish.password")), q(site_text("publish.byKey"))});
  connect(sign_in_, &QComboBox::activated, this, [this](int index) {
    sheet_->edit([index](bridge::SiteSettings& settings) {
      settings.server.authentication =
          index == 1 ? bridge::SiteAuthentication::key : bridge::SiteAuthentication::password;
    });
  });
  form->addRow(q(site_text("publish.signIn")), sign_in_);
  // The form finds a row by the widget in it, so this is the handle refresh_online() uses to show
  // or hide the sign-in row with its label.
  sign_in_row_ = sign_in_;
  key_row_ = new QWidget;
  auto* key_line = new QHBoxLayout(key_row_);
  key_line->setContentsMargins(0, 0, 0, 0);
  key_path_ = new QLabel;
  key_path_->setObjectName("keyPath");
  key_line->addWidget(key_path_, 1);
  auto* choose_key = new QPushButton(q(site_text("publish.chooseKey")));
  choose_key->setObjectName("chooseKey");
  connect(choose_key, &QPushButton::clicked, this, &SiteSheet::choose_key);
  key_line->addWidget(choose_key);
  form->addRow(q(site_text("publish.keyFile")), key_row_);
  secret_ = new QLineEdit;
  secret_->setObjectName("secret");
  secret_->setEchoMode(QLineEdit::Password);
  // The secret goes to the model by its own call and not through edit(), so it is not written into
  // the site settings here.
  connect(secret_, &QLineEdit::textEdited, this,
          [this](const QString& text) { sheet_->set_secret(text.toStdString()); });
  secret_label_ = new QLabel;
  // Its label, a password's or a passphrase's, names it.
  secret_label_->setBuddy(secret_);
  form->addRow(secret_label_, secret_);
  text_field(server_folder_, "serverFolder", "publish.serverFolder",
             [](auto& settings, const auto& text) { settings.server.folder = text; });
  // Has to stay the first item of `server_column`: refresh_online() reaches the form as item 0 of
  // that layout and casts it to a QFormLayout.
  server_column->addLayout(form);
  server_column->addWidget(secondary_label(site_text("publish.hostDetails")));

  auto* trial_row = new QHBoxLayout;
  try_ = new QPushButton(q(site_text("publish.tryConnection")));
  try_->setObjectName("tryConnection");
  connect(try_, &QPushButton::clicked, this, [this] { sheet_->try_connection(); });
  trial_row->addWidget(try_, 0, Qt::AlignTop);
  trying_ = site_callout(site_text("publish.trying"), "trying");
  trial_row->addWidget(trying_);
  trial_ = site_warning("trial");
  trial_row->addWidget(trial_, 1);
  server_column->addLayout(trial_row);
  trial_folders_ = new QWidget;
  // Left empty here; refresh_online() fills it with one button per folder that a trial found.
  trial_folders_->setLayout(new QHBoxLayout);
  trial_folders_->layout()->setContentsMargins(0, 0, 0, 0);
  server_column->addWidget(trial_folders_);
  column->addWidget(server_rows_);

  auto* address_form = new QFormLayout;
  address_ = new QLineEdit;
  address_->setObjectName("address");
  connect(address_, &QLineEdit::textEdited, this, [this](const QString& text) {
    sheet_->edit([&](bridge::SiteSettings& settings) {
      // An emptied field is stored as no address and not as an empty text, because
      // refresh_online() shows the prompt only when there is no address.
      settings.address = text.isEmpty() ? std::nullopt : std::optional(text.toStdString());
    });
  });
  address_form->addRow(q(site_text("publish.address")), address_);
  column->addLayout(address_form);
  column->addWidget(site_callout(site_text("publish.addressHelp"), "addressHelp"));

  return site_pane(box);
}

QWidget* SiteSheet::make_options_pane() {
  auto* box = new QGroupBox(q(site_text("publish.options")));
  auto* form = new QFormLayout(box);
  language_ = new QComboBox;
  language_->setObjectName("language");
  // Each item carries its language code as data, so the handler and refresh() go by the code and
  // not by the translated name or the position.
  for (const std::string& code : bridge::siteLanguages())
    language_->addItem(q(site_texts::language_name(code)), q(code));
  connect(language_, &QComboBox::activated, this, [this](int index) {
    const std::string code = language_->itemData(index).toString().toStdString();
    sheet_->edit([&](bridge::SiteSettings& settings) { settings.language = code; });
  });
  form->addRow(q(site_text("publish.language")), language_);
  indexable_ = new QCheckBox(q(site_text("publish.indexable")));
  indexable_->setObjectName("indexable");
  // `toggled` fires for setChecked as well, so refresh() blocks this box's signals while it sets
  // the tick.
  connect(indexable_, &QCheckBox::toggled, this, [this](bool on) {
    sheet_->edit([on](bridge::SiteSettings& settings) { settings.indexable = on; });
  });
  form->addRow(indexable_);
  form->addRow(secondary_label(site_text("publish.indexableHelp")));
  return site_pane(box);
}

// The status block stands above the row of buttons. All its parts are made once, and
// refresh_status() decides which of them are seen.
QWidget* SiteSheet::make_footer() {
  auto* footer = new QWidget;
  auto* column = new QVBoxLayout(footer);
  column->setContentsMargins(20, 4, 20, 16);
  column->setSpacing(10);

  status_ = new QWidget;
  status_->setObjectName("status");
  auto* status = new QVBoxLayout(status_);
  status->setContentsMargins(0, 0, 0, 0);
  status->setSpacing(4);
  progress_ = new QProgressBar;
  progress_->setObjectName("progress");
  progress_->setTextVisible(false);
  status->addWidget(progress_);
  step_ = site_callout("", "step");
  // Gives the step the ordinary text colour, so that it stands out from the secondary texts around
  // it.
  site_color(*step_, palette().color(QPalette::WindowText));
  status->addWidget(step_);
  goes_on_ = site_callout(site_text("publish.goesOn"), "goesOn");
  status->addWidget(goes_on_);
  outcome_ = site_warning("outcome");
  status->addWidget(outcome_);
  auto* places = new QHBoxLayout;
  place_ = new QPushButton;
  place_->setObjectName("place");
  // Reads the report at the moment of the click instead of keeping a place from the last refresh,
  // and does nothing if the publication is no longer Done or has no place.
  connect(place_, &QPushButton::clicked, this, [this] {
    const auto* done = std::get_if<SitePublication::Done>(&sheet_->publication().state());
    const auto& settings = sheet_->publication().settings();
    if (!done || !settings) return;
    if (const auto where = site_texts::place(done->report, *settings))
      QDesktopServices::openUrl(settings->destination == bridge::SiteDestination::folder
                                    ? QUrl::fromLocalFile(q(*where))
                                    : QUrl(q(*where)));
  });
  places->addWidget(place_);
  copy_address_ = new QPushButton(q(site_text("publish.copyAddress")));
  copy_address_->setObjectName("copyAddress");
  // Goes by the same checks as the button before it. refresh_status() offers it only for a server,
  // since a site in a folder has a path and no web address.
  connect(copy_address_, &QPushButton::clicked, this, [this] {
    const auto* done = std::get_if<SitePublication::Done>(&sheet_->publication().state());
    const auto& settings = sheet_->publication().settings();
    if (!done || !settings) return;
    if (const auto where = site_texts::place(done->report, *settings))
      QApplication::clipboard()->setText(QUrl(q(*where)).toString());
  });
  places->addWidget(copy_address_);
  places->addStretch();
  status->addLayout(places);
  column->addWidget(status_);

  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  column->addLayout(row);
  SheetButtons bar(*this, *row);
  message_ = site_warning("message");
  bar.lead(message_, 1);
  stop_ = bar.button(site_text("publish.stop"));
  stop_->setObjectName("stop");
  connect(stop_, &QPushButton::clicked, this, [this] { sheet_->publication().stop(); });
  // The label made here does not last: refresh_status() writes it again for each state.
  close_ = bar.cancel();
  close_->setObjectName("close");
  save_ = bar.button(phrases::text("common.save"));
  save_->setObjectName("save");
  connect(save_, &QPushButton::clicked, this, &SiteSheet::save_and_close);
  publish_ = bar.button(site_text("publish.publish"));
  publish_->setObjectName("publish");
  connect(publish_, &QPushButton::clicked, this, [this] { sheet_->publish(); });
  // A message that wraps over several lines makes the row taller; the buttons then stay together
  // at its lower edge.
  for (QPushButton* button : {stop_, close_, save_, publish_}) row->setAlignment(button, Qt::AlignBottom);
  return footer;
}

// Copies the whole state of the model and the publication to the widgets, whatever has changed. It
// has to be free of side effects on the model: a control that reports changes made by code is
// blocked while it is set, or a refresh would cause edits and further refreshes.
void SiteSheet::refresh() {
  title_->setText(q(sheet_->title()));
  notice_->setVisible(sheet_->notice().has_value());
  notice_->setText(q("⚠ " + sheet_->notice().value_or("")));
  preview_->setEnabled(sheet_->preview_enabled());
  // Setting the current tab emits `currentChanged`, which would call set_pane() again. The stack
  // below is not blocked, because its own signal has to update its geometry.
  const QSignalBlocker quiet(panes_);
  for (int tab = 0; tab < 3; ++tab)
    panes_->setTabText(tab, q(sheet_->pane_title(static_cast<SitePane>(tab))));
  panes_->setCurrentIndex(static_cast<int>(sheet_->pane()));
  stack_->setCurrentIndex(static_cast<int>(sheet_->pane()));
  refresh_content();
  refresh_online();
  const auto& settings = sheet_->settings();
  {
    const QSignalBlocker quiet_language(language_);
    // findData gives -1 for a code that is not in the box, which leaves the box without a
    // selection.
    language_->setCurrentIndex(language_->findData(q(settings.language)));
    const QSignalBlocker quiet_indexable(indexable_);
    indexable_->setChecked(settings.indexable);
  }
  refresh_status();
}

void SiteSheet::refresh_content() {
  const auto& settings = sheet_->settings();
  {
    const QSignalBlocker quiet_all(everything_);
    const QSignalBlocker quiet_some(some_lists_);
    everything_->setChecked(settings.everything);
    // Both calls are needed. An exclusive group refuses to uncheck its checked button, so going
    // from everything to some lists happens here: checking `some_lists_` is what unchecks
    // `everything_`.
    some_lists_->setChecked(!settings.everything);
  }
  // The number of cards appears only when the whole collection is published and the count is
  // known; until then the label stays hidden and its old text does no harm.
  count_->setVisible(settings.everything && sheet_->card_count().has_value());
  if (sheet_->card_count()) count_->setText(q(phrases::common_cards(*sheet_->card_count())));
  lists_->setVisible(!settings.everything);
  lists_help_->setVisible(!settings.everything);
  refresh_lists();
  hidden_->setText(q(sheet_->hidden_summary()));
}

// The rows of the list tree are made again only when the tree changed; their ticks follow the settings.
void SiteSheet::refresh_lists() {
  const auto lines = sheet_->list_lines();
  // Making the rows again would lose the keyboard focus and rebuild the tree at each tick, so the
  // lines last shown are kept for comparison.
  if (lines != shown_lines_) {
    shown_lines_ = lines;
    // Taking an item out of a layout hands it to the caller and does not delete its widget, so
    // both are deleted here. takeAt(0) gives null once the layout is empty, which ends the loop.
    while (QLayoutItem* item = lists_layout_->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    for (const SiteListLine& line : lines) {
      QWidget* row = nullptr;
      if (line.is_folder) {
        const QColor faint = palette().color(QPalette::PlaceholderText);
        row = icons::icon_label("folder", faint, q(line.name), faint, lists_);
      } else {
        auto* tick = new QCheckBox(q(line.name));
        tick->setProperty("listId", q(line.id));
        // The id is copied into the lambda because `line` ends with the loop, while the tick lives
        // until the tree is made again.
        connect(tick, &QCheckBox::toggled, this,
                [this, id = line.id](bool on) { sheet_->tick_list(id, on); });
        row = tick;
      }
      // Depth becomes indentation, 18 pixels a level: a list at depth 2 starts at 36, one at depth
      // 0 at the edge.
      row->setContentsMargins(18 * line.depth, 0, 0, 0);
      lists_layout_->addWidget(row);
    }
  }
  // Runs even when the rows were kept, because a change of settings can move the ticks alone.
  // Folder rows are not among them, as they carry no tick made here.
  for (auto* tick : lists_->findChildren<QCheckBox*>()) {
    const QSignalBlocker quiet(tick);
    tick->setChecked(sheet_->list_ticked(tick->property("listId").toString().toStdString()));
  }
}

void SiteSheet::refresh_online() {
  const auto& settings = sheet_->settings();
  const auto& server = settings.server;
  const bool to_folder = settings.destination == bridge::SiteDestination::folder;
  destination_->button(static_cast<int>(settings.destination))->setChecked(true);
  folder_rows_->setVisible(to_folder);
  server_rows_->setVisible(!to_folder);
  folder_path_->setText(settings.folder ? site_shown_path(*settings.folder)
                                        : q(site_text("publish.noFolder")));
  folder_path_->setForegroundRole(settings.folder ? QPalette::WindowText : QPalette::PlaceholderText);

  // The position in `site_transfers` is the index in the box: ftps gives 0, sftp 1 and ftp 2.
  transfer_->setCurrentIndex(
      static_cast<int>(std::ranges::find(site_transfers, server.transfer) - site_transfers));
  const bool sftp = server.transfer == bridge::SiteTransfer::sftp;
  // The settings can still say key after the transfer was changed from SFTP to another one. Asking
  // for both makes the key row disappear and the secret's label read as a password again.
  const bool by_key = sftp && server.authentication == bridge::SiteAuthentication::key;
  ftp_warning_->setVisible(server.transfer == bridge::SiteTransfer::ftp);
  site_set_text(*host_, server.host);
  show_hint(*host_, site_text("publish.hostPrompt"), server.host.empty());
  // Without a stored port the field is cleared only when the user is elsewhere. During typing, a
  // text that cleared the port, such as "70000", therefore stays in the field to be corrected.
  if (server.port)
    site_set_text(*port_, std::to_string(*server.port));
  else if (!port_->hasFocus())
    port_->clear();
  // The hint is the default port of the chosen transfer, so it changes with the transfer box; it
  // gives way as soon as the field holds text, stored or not.
  show_hint(*port_, std::to_string(bridge::siteDefaultPort(server.transfer)),
            !server.port && port_->text().isEmpty());
  site_set_text(*user_, server.user);
  sign_in_->setCurrentIndex(server.authentication == bridge::SiteAuthentication::key ? 1 : 0);
  // Relies on the form being the first item of the server rows' layout, as make_online_pane() adds
  // it.
  auto* form = static_cast<QFormLayout*>(server_rows_->layout()->itemAt(0)->layout());
  form->setRowVisible(sign_in_row_, sftp);
  form->setRowVisible(key_row_, by_key);
  key_path_->setText(server.keyFile ? site_shown_path(*server.keyFile) : q(site_text("publish.noKeyChosen")));
  key_path_->setForegroundRole(server.keyFile ? QPalette::WindowText : QPalette::PlaceholderText);
  secret_label_->setText(q(site_text(by_key ? "publish.passphrase" : "publish.password")));
  site_set_text(*secret_, sheet_->secret());
  // The secret is marked as optional for a key only, where it is the passphrase.
  show_hint(*secret_, site_text("publish.optional"), by_key && sheet_->secret().empty());
  site_set_text(*server_folder_, server.folder);
  show_hint(*server_folder_, site_text("publish.serverFolderPrompt"), server.folder.empty());
  site_set_text(*address_, settings.address.value_or(""));
  show_hint(*address_, site_text("publish.addressPrompt"), !settings.address);

  const auto& trial = sheet_->publication().trial();
  try_->setEnabled(sheet_->trial_enabled());
  trying_->setVisible(std::holds_alternative<SitePublication::Trying>(trial));
  // Hidden first and shown again by the two branches that have a result, so a trial that is
  // running or was not made shows none.
  trial_->setVisible(false);
  const auto* found = std::get_if<SitePublication::Found>(&trial);
  if (found) {
    // The most telling result wins: a site already there, then folders to choose from, then the
    // plain success. With no site and two folders found, the text is "publish.tryFolders" and two
    // buttons follow.
    const bool there = found->trial.siteGenerator.has_value();
    trial_->setText(q("✔ " + site_text(there                               ? "publish.trySiteThere"
                                       : !found->trial.siteFolders.empty() ? "publish.tryFolders"
                                                                           : "publish.tryOk")));
    site_color(*trial_, QColor(39, 174, 96));
    trial_->setVisible(true);
  } else if (const auto* failed = std::get_if<SitePublication::Failed>(&trial)) {
    trial_->setText(q(site_texts::problem_text(failed->problem, settings)));
    site_color(*trial_, Qt::red);
    trial_->setVisible(true);
  }
  QLayout* folders = trial_folders_->layout();
  while (QLayoutItem* item = folders->takeAt(0)) {
    // deleteLater and not delete: a click on one of these buttons edits the settings, which can
    // lead to a refresh while that button is still sending its signal.
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  trial_folders_->setVisible(found && !found->trial.siteFolders.empty());
  if (found)
    for (const std::string& name : found->trial.siteFolders) {
      auto* button = new QPushButton(q(name));
      // `name` is copied because the trial that holds it may be replaced before the click. The
      // click writes the folder into the settings, and the field above follows from them.
      connect(button, &QPushButton::clicked, this,
              [this, name] { sheet_->edit([&](bridge::SiteSettings& s) { s.server.folder = name; }); });
      folders->addWidget(button);
    }
}

// Two questions decide what is shown: whether the publication is this sheet's own, and whether one
// is running at all. The status block needs the first, the publish button looks at the second, and
// the stop button needs both.
void SiteSheet::refresh_status() {
  SitePublication& publication = sheet_->publication();
  const bool ours = sheet_->shows_our_publication();
  const bool running = publication.running();
  // The result is described with the publication's own settings when it has them, as those in the
  // sheet may have been edited in the meantime.
  const bridge::SiteSettings& settings =
      publication.settings() ? *publication.settings() : sheet_->settings();
  const bool to_folder = settings.destination == bridge::SiteDestination::folder;
  const auto& state = publication.state();
  status_->setVisible(ours && !std::holds_alternative<SitePublication::Idle>(state));
  const auto* run = std::get_if<SitePublication::Running>(&state);
  for (QWidget* part : std::initializer_list<QWidget*>{progress_, step_, goes_on_})
    part->setVisible(run != nullptr);
  // Also true when idle, but then the whole status block is hidden.
  outcome_->setVisible(run == nullptr);
  place_->setVisible(false);
  copy_address_->setVisible(false);
  if (run) {
    // A measured bar needs a known total, which is used only in the sending step. With 30 of 120
    // files sent the range is 0 to 120 and the value 30; in other steps the range 0 to 0 makes the
    // bar a busy one.
    const bool counted =
        run->progress && run->progress->step == bridge::PublishStep::sending && run->progress->filesTotal > 0;
    progress_->setRange(0, counted ? static_cast<int>(run->progress->filesTotal) : 0);
    if (counted) progress_->setValue(static_cast<int>(run->progress->filesDone));
    step_->setText(q(site_texts::step_text(run->progress, to_folder)));
  } else if (const auto* done = std::get_if<SitePublication::Done>(&state)) {
    const auto report = site_texts::report_text(done->report, settings);
    outcome_->setText(q((report.informational ? "✔ " : "⚠ ") + report.text));
    site_color(*outcome_, report.informational ? QColor(39, 174, 96) : QColor(230, 126, 34));
    // The place buttons were hidden above and come back only here, for a finished publication that
    // has a place.
    if (site_texts::place(done->report, settings)) {
      place_->setText(q(site_texts::place_button(settings)));
      place_->setVisible(true);
      copy_address_->setVisible(!to_folder);
    }
  } else if (const auto* failed = std::get_if<SitePublication::Failed>(&state)) {
    // Stopping arrives as a failure too, but it was asked for, so it gets the information sign and
    // the faint colour instead of red.
    const bool cancelled = std::holds_alternative<bridge::PublishProblem::Cancelled>(failed->problem.value);
    outcome_->setText(q((cancelled ? "ℹ " : "✖ ") + site_texts::problem_text(failed->problem, settings)));
    if (cancelled)
      site_ink(*outcome_, palette().color(QPalette::PlaceholderText));
    else
      site_color(*outcome_, Qt::red);
  }

  if (const auto message = sheet_->message()) {
    message_->setText(q(message->first));
    // The second part of the message tells an error, in red, from a plain remark, in the faint
    // colour.
    if (message->second)
      site_color(*message_, Qt::red);
    else
      site_ink(*message_, palette().color(QPalette::PlaceholderText));
    message_->setVisible(true);
  } else {
    message_->setVisible(false);
  }
  // While the sheet's own publication runs, stop takes the place of save and publish, and close
  // becomes the default button instead of publish. When the running one is not this sheet's, save
  // and publish stay visible and publish is disabled.
  const bool stopping = ours && running;
  stop_->setVisible(stopping);
  save_->setVisible(!stopping);
  publish_->setVisible(!stopping);
  publish_->setEnabled(!running && !sheet_->saving());
  save_->setEnabled(!sheet_->saving());
  // Once the publication is this sheet's own there is nothing left to cancel by closing, so the
  // button says close.
  close_->setText(q(ours ? site_text("publish.close") : shared_texts::cancel()));
  (stopping ? close_ : publish_)->setDefault(true);
  (stopping ? publish_ : close_)->setDefault(false);
}

void SiteSheet::save_and_close() {
  // The sheet closes from the callback and only after a successful save; a failed one leaves it
  // open with the settings still in it.
  sheet_->save([this](bool saved) {
    if (saved) accept();
  });
}

void SiteSheet::choose_folder() {
  QFileDialog panel(this, q(site_text("publish.chooseFolder")), file_panels::start_folder());
  panel.setFileMode(QFileDialog::Directory);
  panel.setOption(QFileDialog::ShowDirsOnly);
  file_panels::fit_qt_panel(panel);
  // Covers both a dismissed panel and an empty choice; the settings keep the folder they had.
  if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
  const QString chosen = panel.selectedFiles().front();
  file_panels::chosen(chosen);
  sheet_->edit([&](bridge::SiteSettings& settings) { settings.folder = chosen.toStdString(); });
}

void SiteSheet::choose_key() {
  // Starts in the usual folder for SSH keys when there is one, else in the home folder.
  const QString ssh = QDir::home().filePath(".ssh");
  QFileDialog dialog(this, q(site_text("publish.chooseKey")), QDir(ssh).exists() ? ssh : QDir::homePath());
  dialog.setFileMode(QFileDialog::ExistingFile);
  // Qt's file dialog leaves out hidden entries by default, and ".ssh" is one, so they are asked
  // for here.
  dialog.setFilter(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  file_panels::fit_qt_panel(dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const std::string chosen = dialog.selectedFiles().front().toStdString();
  sheet_->edit([&](bridge::SiteSettings& settings) { settings.server.keyFile = chosen; });
}

void SiteSheet::choose_fields() {
  // One fields sheet at a time. The sheet is deleted on closing, so `fields_` has to read as null
  // afterwards for the next click to open a new one.
  if (fields_) return;
  fields_ = new SiteFieldsSheet(*sheet_, this);
  fields_->setAttribute(Qt::WA_DeleteOnClose);
  // Returns at once; the ticks reach this sheet through the model they share, not through a result
  // of the dialog.
  fields_->open();
}

void SiteSheet::open_preview() {
  // Needs a collection to write a site from, and, as with the fields sheet, opens no second
  // preview while `previewing_` is set.
  if (previewing_ || !sheet_->collection_id()) return;
  previewing_ = new SitePreviewSheet(*sheet_, this);
  previewing_->setAttribute(Qt::WA_DeleteOnClose);
  previewing_->open();
}

}  // namespace quillex::app
