#pragma once

// The about window: the application's name and major version, its exact version and build, the credits of
// the pictures it ships (a line each, its licence a link to the picture's source where it has one, then the
// notices), and its copyright line. One window for the application.

#include <QWidget>
#include <string>

#include "Quillex5/model/illustrations/image_credits.hpp"

namespace quillex::app {

// The version text up to its first "." (the whole text without one).
std::string major_version(const std::string& version);
// "Quillex 5": the display name and the major version of this build.
const std::string& about_product_name();
// "About Quillex 5": the menu item's and the window's title.
const std::string& about_menu_title();

class AboutWindow final : public QWidget {
 public:
  explicit AboutWindow(const ImageCredits& credits);
};

// The credits beside the program's collection models in the interface language, read once per run; empty
// when missing or not in shape.
const ImageCredits& shipped_image_credits();

// Shows the one about window, made at the first call, and brings it forward.
AboutWindow* show_about_window();

}  // namespace quillex::app
