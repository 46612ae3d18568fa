#pragma once

// The application's start-up and life: one process per data folder (a later launch hands its request over
// and ends), the library over Qt's scheduler and the user's settings, the collection windows, and the quit
// decision when the last window closes.
//
//   int main(int argc, char** argv) { return quillex::app::run_application(argc, argv); }

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuillexCore/platform/app_settings.hpp"

namespace quillex::app {

// The user's settings with the launch's "-key value" arguments in front: an argument is read in place of
// the stored value for this launch only and never written.
class LaunchPreferences final : public core_services::Preferences {
 public:
  LaunchPreferences(std::shared_ptr<core_services::Preferences> stored,
                    const std::vector<std::string>& arguments);

  std::optional<std::string> text(std::string_view key) const override;
  std::optional<bool> boolean(std::string_view key) const override;
  void set_text(std::string_view key, std::string value) override;
  void set_boolean(std::string_view key, bool value) override;
  void remove(std::string_view key) override;

 private:
  std::optional<std::string> argument(std::string_view key) const;

  std::shared_ptr<core_services::Preferences> stored_;
  std::vector<std::pair<std::string, std::string>> arguments_;
};

// The names the program goes by: its stored settings under "Quillex/Quillex5", the desktop entry of its
// id, and its display name, which titles every window the same way (a dialog without a title of its own is
// titled with it).
void name_application();

int run_application(int argc, char** argv);

}  // namespace quillex::app
