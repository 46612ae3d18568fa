// The settings window and its General tab.
#include "Quillex5/ui/settings/settings_window.hpp"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <mutex>
#include <vector>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/news/usage_count.hpp"
#include "Quillex5/model/settings/currencies.hpp"
#include "Quillex5/model/settings/settings_sizing.hpp"
#include "Quillex5/model/window/card_display.hpp"
#include "Quillex5/platform/qt_languages.hpp"
#include "Quillex5/ui/accessible_roles.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/sheet_frame.hpp"
#include "Quillex5/ui/shell_widgets.hpp"

namespace quillex::app {
namespace {

// One registered tab. `make` is kept as a function because the page needs the preferences, which
// are known only when the window is built.
struct SettingsTab {
  std::string tag;
  std::string label;
  std::string symbol;
  SettingsTabMaker make;
};

// The tabs added after General, in the order they were registered. Being local to the function,
// the vector is built at its first use, so a registration may run at any moment of start-up.
std::vector<SettingsTab>& later_tabs() {
  static std::vector<SettingsTab> tabs;
  return tabs;
}

// Null until the application sets it; GeneralSettings then falls back to its own QtLanguages,
// whose callback does nothing.
std::shared_ptr<LanguagePlatform>& settings_languages() {
  static std::shared_ptr<LanguagePlatform> languages;
  return languages;
}

// Empty until it is set, so it is tested before each call: calling an empty std::function throws.
std::function<void()>& usage_switched() {
  static std::function<void()> switched;
  return switched;
}

QWidget* footer(const std::string& text) { return secondary_label(text); }

}  // namespace

// Builds the tab from top to bottom with the stored values already in the controls, and connects
// the signals only afterwards, so that filling the controls writes nothing back to the settings.
// `defaults` is copied into both members, not moved, because the usage check further down still
// reads it.
GeneralSettings::GeneralSettings(std::shared_ptr<core_services::Preferences> defaults,
                                 std::shared_ptr<LanguagePlatform> languages)
    : settings_(std::make_shared<core_services::AppSettings>(defaults)),
      language_choice_(defaults, languages ? std::move(languages) : std::make_shared<QtLanguages>([] {})) {
  setObjectName("generalSettings");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 16);
  column->setSpacing(6);

  auto* form = new QFormLayout;
  language_ = new QComboBox;
  language_->setObjectName("language");
  // The first entry carries an empty string in place of a code: it stands for following the
  // system, and the handler below turns it into no choice at all.
  language_->addItem(q(phrases::filled("settings.languageMac",
                                       {{"language", language_choice_.name(language_choice_.system())}})),
                     QString());
  for (const std::string& code : AppLanguage::available())
    language_->addItem(q(language_choice_.name(code)), q(code));
  const auto chosen = language_choice_.chosen();
  // findData gives -1 for a stored code that is not in the list, and max turns that into 0, the
  // system's entry.
  language_->setCurrentIndex(chosen ? std::max(0, language_->findData(q(*chosen))) : 0);
  form->addRow(q(phrases::text("settings.language")), language_);
  column->addLayout(form);
  next_launch_ = new QWidget;
  auto* next = new QHBoxLayout(next_launch_);
  next->setContentsMargins(0, 0, 0, 0);
  next->addWidget(footer(phrases::text("settings.languageNextLaunch")), 1);
  auto* relaunch = new QPushButton(q(phrases::text("settings.languageRelaunch")));
  relaunch->setObjectName("relaunch");
  next->addWidget(relaunch);
  column->addWidget(next_launch_);
  column->addWidget(footer(phrases::text("settings.languageHelp")));
  column->addSpacing(14);

  auto* prices = new QFormLayout;
  currency_ = new QComboBox;
  currency_->setObjectName("currency");
  currency_->addItem(
      q(phrases::filled("settings.currencyDefault",
                        {{"currency", currency_label(core_services::AppSettings::default_currency())}})),
      QString());
  // A separator takes an index of its own. With 3 common currencies the default is at 0, the
  // separators at 1 and 5, and the other currencies start at 6, so entries are found by their data
  // and not by position.
  currency_->insertSeparator(currency_->count());
  for (const std::string& code : common_currencies()) currency_->addItem(q(currency_label(code)), q(code));
  currency_->insertSeparator(currency_->count());
  for (const std::string& code : other_currencies()) currency_->addItem(q(currency_label(code)), q(code));
  currency_->setCurrentIndex(std::max(0, currency_->findData(q(settings_->currency_choice()))));
  prices->addRow(q(phrases::text("settings.currency")), currency_);
  example_ = new QLabel;
  example_->setObjectName("example");
  prices->addRow(q(phrases::text("settings.example")), example_);
  column->addLayout(prices);
  column->addWidget(footer(phrases::text("settings.currencyHelp")));
  column->addSpacing(14);

  usage_ = new QCheckBox(q(phrases::text("usage.count")));
  usage_->setObjectName("usage");
  usage_->setChecked(settings_->usage_counting());
  column->addWidget(usage_);
  column->addWidget(footer(phrases::text("usage.help")));
  if (const std::optional<std::string> unavailable = UsageCount::unavailable(*defaults)) {
    usage_unavailable_ = secondary_label(*unavailable);
    usage_unavailable_->setObjectName("usageUnavailable");
    column->addWidget(usage_unavailable_);
  }
  column->addStretch();

  // `activated` comes only from the user's choice, not from setCurrentIndex, so selecting an entry
  // in code stores nothing.
  connect(language_, &QComboBox::activated, this, [this](int index) {
    const QString code = language_->itemData(index).toString();
    language_choice_.choose(code.isEmpty() ? std::nullopt : std::optional(code.toStdString()));
    show_language();
  });
  connect(relaunch, &QPushButton::clicked, this, [this] { language_choice_.relaunch(); });
  connect(currency_, &QComboBox::activated, this, [this](int index) {
    // The default entry stores an empty string here, where the language passes nullopt.
    settings_->set_currency_choice(currency_->itemData(index).toString().toStdString());
    show_example();
  });
  // Unlike `activated`, `toggled` also fires when code changes the box, which is why setChecked
  // comes before this connection. The setting is written before the callback runs, so the callback
  // already finds the new value.
  connect(usage_, &QCheckBox::toggled, this, [this](bool on) {
    settings_->set_usage_counting(on);
    // The callback is looked up at each toggle, so one set after the window was made is used too.
    if (usage_switched()) usage_switched()();
  });
  show_language();
  show_example();
}

// Runs once at construction and after each choice, since choosing another language can make a
// relaunch necessary and choosing the first one again can make it needless.
void GeneralSettings::show_language() { next_launch_->setVisible(language_choice_.relaunch_needed()); }

// Reads the currency in effect from the settings, not from the combo box, so the choice has to be
// stored before this is called.
void GeneralSettings::show_example() {
  example_->setText(q(card_display::format_price(1234.5, settings_->currency(), true)));
}

// Builds the tab bar and the pages, then restores the tab kept. The order matters: a QTabBar makes
// its first tab current as it is added and emits currentChanged, so connecting before the tabs
// exist would overwrite the stored tag with "general".
SettingsWindow::SettingsWindow(std::shared_ptr<core_services::Preferences> defaults,
                               std::shared_ptr<LanguagePlatform> languages)
    : defaults_(std::move(defaults)) {
  setObjectName("settingsWindow");
  setWindowTitle(q(phrases::text("settings.title")));
  accessible_roles::window(*this);
  setMinimumWidth(settings_sizing::least_width);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(0);
  // A bar over the pages, only the page shown in the column: the window's layout then measures that page
  // alone, where a tab widget would count the highest of them.
  tabs_ = new QTabBar;
  tabs_->setDocumentMode(true);
  tabs_->setExpanding(false);
  column->addWidget(tabs_);
  column->addWidget(sheet_divider());
  general_ = new GeneralSettings(defaults_, std::move(languages));
  // Keeps `pages_` in step with the bar: the page at position n belongs to the tab at index n,
  // which `page` and `show_page` rely on. The page is hidden before it joins the column, so that
  // it takes no room until its tab is shown.
  const auto add = [&](QWidget* page, const std::string& tag, const std::string& symbol,
                       const std::string& label) {
    const int at = tabs_->addTab(icons::icon(symbol), q(label));
    tabs_->setTabData(at, q(tag));
    pages_.push_back(page);
    page->hide();
    column->addWidget(page, 1);
  };
  add(general_, "general", "gearshape", phrases::text("settings.general"));
  for (const SettingsTab& tab : later_tabs()) add(tab.make(defaults_), tab.tag, tab.symbol, tab.label);
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    defaults_->set_text(tab_key, tabs_->tabData(index).toString().toStdString());
    show_page();
  });
  // A stored tag that no tab carries leaves the first tab current.
  show_tab(defaults_->text(tab_key).value_or("general"));
  // The width is set before the last fit, because the height of wrapped text depends on it.
  resize(settings_sizing::opening_width, height());
  // Called directly as well, since no signal comes when the kept tab is already the current one.
  show_page();
}

// Null when the bar has no current tab, whose index is then -1.
QWidget* SettingsWindow::page() const {
  const int at = tabs_->currentIndex();
  return at >= 0 && at < static_cast<int>(pages_.size()) ? pages_[static_cast<std::size_t>(at)] : nullptr;
}

void SettingsWindow::show_tab(const std::string& tag) {
  for (int at = 0; at < tabs_->count(); ++at)
    if (tabs_->tabData(at).toString().toStdString() == tag) tabs_->setCurrentIndex(at);
}

// Goes through all the pages, so that the one shown before is hidden in the same pass, and fits
// the window last, when the layout sees only the new page. The least height of the sources is
// worked out again each time, from the screen the window is on now.
void SettingsWindow::show_page() {
  QWidget* shown = page();
  for (int at = 0; at < tabs_->count(); ++at) {
    QWidget* one = pages_[static_cast<std::size_t>(at)];
    // The list of sources takes a good part of the screen.
    if (tabs_->tabData(at).toString() == QStringLiteral("sources"))
      one->setMinimumHeight(settings_sizing::sources_least_height(
          screen() ? std::optional(screen()->availableGeometry().height()) : std::nullopt));
    one->setVisible(one == shown);
  }
  fit_height();
}

// Wrapped labels make the height depend on the width, so the layout is asked for its height at the
// present width when it supports that, and for its size hint otherwise. The result is never below
// the layout's minimum: a wanted 400 with a minimum of 520 gives 520.
int SettingsWindow::content_height(bool measure_again) {
  QLayout& column = *layout();
  if (measure_again) column.invalidate();
  const int wanted =
      column.hasHeightForWidth() ? column.totalHeightForWidth(width()) : column.totalSizeHint().height();
  return std::max(wanted, column.totalMinimumSize().height());
}

// The window keeps its width, takes the height of the tab shown, which the user cannot change, and stands
// whole on the screen.
void SettingsWindow::fit_height() {
  // Without a page there is nothing to measure.
  if (!page()) return;
  // Remembered so that `event` can tell a real change of content from the layout request that this
  // fit itself causes.
  const int content = fitted_content_ = content_height();
  const QRect frame = frameGeometry();
  // The title bar and borders, zero while the window has no frame. With a frame 640 high around a
  // window of 600 it is 40, and a fitted frame of 500 then gives the window 460.
  const int decoration = frame.height() - height();
  std::optional<settings_sizing::Frame> visible;
  if (screen()) {
    const QRect area = screen()->availableGeometry();
    visible = settings_sizing::Frame{area.x(), area.y(), area.width(), area.height()};
  }
  const auto fitted = settings_sizing::fitted({frame.x(), frame.y(), frame.width(), frame.height()}, content,
                                              decoration, visible);
  // A fixed height sets the minimum and the maximum together, so the user can drag only the width.
  setFixedHeight(fitted.height - decoration);
  resize(fitted.width - (frame.width() - width()), fitted.height - decoration);
  // Before the window is shown its place is left to the window manager.
  if (isVisible()) move(fitted.x, fitted.y);
}

void SettingsWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  fit_height();
  // The window manager frames the window once it is shown: it fits again with its decoration.
  QTimer::singleShot(0, this, [this] { fit_height(); });
}

// The tab's content changed (an account signed in or removed, a line shown or hidden): its new height is the
// window's.
bool SettingsWindow::event(QEvent* event) {
  // The base class handles the event first, and its answer is returned whether or not the window
  // is fitted again. When the measured height equals the one last fitted nothing happens, which
  // ends the round of layout requests.
  const bool handled = QWidget::event(event);
  // The layout has just measured itself again: measuring once more would ask for another layout.
  if (event->type() == QEvent::LayoutRequest && page() && isVisible() &&
      content_height(false) != fitted_content_)
    fit_height();
  return handled;
}

// Takes effect only in a window built afterwards, since the constructor reads the list once.
void add_settings_tab(std::string tag, std::string label, std::string symbol, SettingsTabMaker make) {
  later_tabs().push_back({std::move(tag), std::move(label), std::move(symbol), std::move(make)});
}

// Read when the window is made, so it has to be set before the first `show_settings_window`.
void set_settings_languages(std::shared_ptr<LanguagePlatform> languages) {
  settings_languages() = std::move(languages);
}

void set_settings_usage_switched(std::function<void()> switched) { usage_switched() = std::move(switched); }

// QPointer turns null by itself when the window is deleted, so a later call does not meet a
// dangling pointer. `defaults` is moved only if the lambda runs and a window is really made.
SettingsWindow* show_settings_window(std::shared_ptr<core_services::Preferences> defaults) {
  static QPointer<SettingsWindow> shown;
  return shell_widgets::show_once(
      shown, [&] { return new SettingsWindow(std::move(defaults), settings_languages()); });
}

}  // namespace quillex::app
