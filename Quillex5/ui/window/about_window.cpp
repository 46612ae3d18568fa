// The about window.
#include "Quillex5/ui/window/about_window.hpp"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/window/shell_widgets.hpp"

namespace quillex::app {
namespace {

// The third-party works the application ships, one line each.
constexpr const char* shipped_credits[] = {
    "Bootstrap Icons, by The Bootstrap Authors: MIT licence",
};

}  // namespace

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

AboutWindow::AboutWindow() {
  setObjectName("aboutWindow");
  setWindowTitle(q(about_menu_title()));
  setMinimumSize(380, 420);
  resize(480, 640);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 16, 0, 0);
  column->setSpacing(6);
  auto* icon = new QLabel;
  icon->setPixmap(icons::icon("books.vertical", QColor(64, 120, 220), 96).pixmap(96, 96));
  auto* name = new QLabel(q(about_product_name()));
  name->setObjectName("productName");
  QFont big = name->font();
  big.setPointSizeF(big.pointSizeF() * 1.4);
  big.setBold(true);
  name->setFont(big);
  auto* version = new QLabel(q(phrases::settings_version(QUILLEX_APP_VERSION, QUILLEX_APP_BUILD)));
  version->setObjectName("version");
  version->setForegroundRole(QPalette::PlaceholderText);
  for (QLabel* label : {icon, name, version}) column->addWidget(label, 0, Qt::AlignHCenter);
  column->addSpacing(8);
  column->addWidget(shell_widgets::divider());

  auto* credits = new QWidget;
  credits->setObjectName("credits");
  auto* lines = new QVBoxLayout(credits);
  lines->setContentsMargins(16, 16, 16, 16);
  lines->setSpacing(8);
  auto* heading = new QLabel(q(phrases::text("about.imageCredits")));
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  lines->addWidget(heading);
  auto* intro = new QLabel(q(phrases::text("about.imageCreditsIntro")));
  intro->setWordWrap(true);
  lines->addWidget(intro);
  for (const char* credit : shipped_credits) {
    auto* line = new QLabel(QString::fromUtf8(credit));
    line->setWordWrap(true);
    lines->addWidget(line);
  }
  lines->addStretch();
  auto* scroll = new QScrollArea;
  scroll->setWidget(credits);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  column->addWidget(scroll, 1);
  column->addWidget(shell_widgets::divider());
  auto* copyright = new QLabel(QString::fromUtf8(QUILLEX_APP_COPYRIGHT));
  copyright->setObjectName("copyright");
  copyright->setForegroundRole(QPalette::PlaceholderText);
  copyright->setContentsMargins(10, 10, 10, 10);
  column->addWidget(copyright, 0, Qt::AlignHCenter);
}

AboutWindow* show_about_window() {
  static QPointer<AboutWindow> shown;
  return shell_widgets::show_once(shown, [] { return new AboutWindow; });
}

}  // namespace quillex::app
