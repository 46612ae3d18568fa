// The about window.
#include "Quillex5/ui/window/about_window.hpp"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Quillex5/model/illustrations/credit_line.hpp"
#include "Quillex5/model/language/app_language.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/ui/accessible_roles.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/sheet_frame.hpp"
#include "Quillex5/ui/shell_widgets.hpp"
#include "QuillexCore/platform/program_files.hpp"

namespace quillex::app {
namespace {

QLabel* credit_label(const std::string& html) {
  auto* line = new QLabel(q(html));
  line->setTextFormat(Qt::RichText);
  line->setWordWrap(true);
  // A line with a link is a Tab stop heard as a link; a line without one is only read.
  if (!html.contains("<a ")) return line;
  line->setOpenExternalLinks(true);
  line->setTextInteractionFlags(Qt::TextBrowserInteraction);
  accessible_roles::link(*line);
  return line;
}

}  // namespace

const ImageCredits& shipped_image_credits() {
  // The language of the first call holds for the whole run, so the interface language must be
  // settled before it.
  static const ImageCredits credits =
      load_image_credits(core_services::program_files::resources().string(), AppLanguage::current());
  return credits;
}

// Without a "." find gives npos, and substr then takes the whole text: "5.2.1" gives "5", and "5"
// stays "5".
std::string major_version(const std::string& version) { return version.substr(0, version.find('.')); }

const std::string& about_product_name() {
  static const std::string name =
      phrases::about_product_name(shared_texts::app_name(), major_version(QUILLEX_APP_VERSION));
  return name;
}

const std::string& about_menu_title() {
  static const std::string title = phrases::filled("about.menu", {{"app", about_product_name()}});
  return title;
}

AboutWindow::AboutWindow(const ImageCredits& shipped) {
  setObjectName("aboutWindow");
  // The menu's phrase can carry an access key mark, which has no use in a title bar, so it is
  // taken out here only.
  setWindowTitle(q(phrases::without_access_key(about_menu_title())));
  accessible_roles::window(*this);
  setMinimumSize(380, 420);
  resize(480, 640);
  auto* column = new QVBoxLayout(this);
  // No side margins, so that the dividers and the credits reach the window's edges; the credits
  // bring their own.
  column->setContentsMargins(0, 16, 0, 0);
  column->setSpacing(6);
  // The widgets here are made without a parent; adding them to a layout, or to the scroll area,
  // gives them one that deletes them.
  auto* icon = new QLabel;
  icon->setPixmap(icons::icon("books.vertical", QColor(64, 120, 220), 96).pixmap(96, 96));
  accessible_roles::decoration(*icon);
  QLabel* name = title_label(about_product_name());
  name->setObjectName("productName");
  auto* version = new QLabel(q(phrases::settings_version(QUILLEX_APP_VERSION, QUILLEX_APP_BUILD)));
  version->setObjectName("version");
  version->setForegroundRole(QPalette::PlaceholderText);
  for (QLabel* label : {icon, name, version}) column->addWidget(label, 0, Qt::AlignHCenter);
  column->addSpacing(8);
  column->addWidget(sheet_divider());

  auto* credits = new QWidget;
  credits->setObjectName("credits");
  auto* lines = new QVBoxLayout(credits);
  lines->setContentsMargins(16, 16, 16, 16);
  lines->setSpacing(6);
  lines->addWidget(title_label(phrases::text("about.imageCredits"), TitleSize::Headline));
  QLabel* intro = secondary_label(phrases::text("about.imageCreditsIntro"));
  intro->setContentsMargins(0, 0, 0, 4);
  lines->addWidget(intro);
  for (const ImageCredits::Image& image : shipped.images) {
    QLabel* line = credit_label(credit_line_html(image_credit_line(image), image.licence, image.source));
    line->setObjectName("creditLine");
    lines->addWidget(line);
  }
  for (const std::string& notice : shipped.notices) {
    // The label reads its text as markup, so a notice, which is plain text, is escaped first;
    // otherwise a "<" or "&" in it could be lost or misread.
    QLabel* line = credit_label(escaped_html(notice));
    line->setObjectName("creditNotice");
    line->setForegroundRole(QPalette::PlaceholderText);
    line->setContentsMargins(0, 4, 0, 0);
    lines->addWidget(line);
  }
  // Takes the spare height, so that a short list of credits stays at the top instead of spreading
  // out.
  lines->addStretch();
  auto* scroll = new QScrollArea;
  scroll->setWidget(credits);
  // Lets the credits follow the width of the view, so that their long lines wrap again when the
  // window is resized.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The credits are a Tab stop whose arrows and page keys scroll them, heard as a region named by their
  // heading and edged in the accent while they have the focus; Tab goes on to their links.
  scroll->setObjectName("creditsView");
  scroll->setFocusPolicy(Qt::StrongFocus);
  // The transparent border keeps its 2 pixels when there is no focus, so the credits do not shift
  // as the focus comes and goes. The selector depends on the object name set above.
  scroll->setStyleSheet(
      "QScrollArea#creditsView { border: 2px solid transparent; }"
      "QScrollArea#creditsView:focus { border-color: palette(highlight); }");
  scroll->setAccessibleName(q(phrases::text("about.imageCredits")));
  accessible_roles::panel(*scroll);
  column->addWidget(scroll, 1);
  column->addWidget(sheet_divider());
  auto* copyright = new QLabel(QString::fromUtf8(QUILLEX_APP_COPYRIGHT));
  copyright->setObjectName("copyright");
  copyright->setForegroundRole(QPalette::PlaceholderText);
  copyright->setContentsMargins(10, 10, 10, 10);
  column->addWidget(copyright, 0, Qt::AlignHCenter);
}

AboutWindow* show_about_window() {
  // The pointer turns null when the window is destroyed, so it cannot be left pointing at a
  // deleted one.
  static QPointer<AboutWindow> shown;
  return shell_widgets::show_once(shown, [] { return new AboutWindow(shipped_image_credits()); });
}

}  // namespace quillex::app
