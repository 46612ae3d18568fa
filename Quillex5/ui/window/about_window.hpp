#pragma once

// The about window: the application's name and major version, its exact version and build, the credits of
// what it ships that others made, and its copyright line. One window for the application.

#include <QWidget>
#include <string>

namespace quillex::app {

// The version text up to its first "." (the whole text without one).
std::string major_version(const std::string& version);
// "Quillex 5": the display name and the major version of this build.
const std::string& about_product_name();
// "About Quillex 5": the menu item's and the window's title.
const std::string& about_menu_title();

class AboutWindow final : public QWidget {
 public:
  AboutWindow();
};

// Shows the one about window, made at the first call, and brings it forward.
AboutWindow* show_about_window();

}  // namespace quillex::app
