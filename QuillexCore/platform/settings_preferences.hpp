#pragma once

// The user defaults of the application kept in the platform's settings store (QSettings). Every write is
// flushed at once, so a value survives the process however it ends.
//
//   AppSettings settings(std::make_shared<SettingsPreferences>());          // the application's own store
//   SettingsPreferences file(SettingsPreferences::ini_file("/tmp/x.ini"));  // one INI file

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "QuillexCore/platform/app_settings.hpp"

class QSettings;

namespace quillex::core_services {

class SettingsPreferences final : public Preferences {
 public:
  // The application's standard store, named by the application's organisation and name.
  SettingsPreferences();
  // The store in one INI file at the path.
  static SettingsPreferences ini_file(const std::string& path);

  SettingsPreferences(SettingsPreferences&&) noexcept;
  SettingsPreferences& operator=(SettingsPreferences&&) noexcept;
  ~SettingsPreferences() override;

  std::optional<std::string> text(std::string_view key) const override;
  std::optional<bool> boolean(std::string_view key) const override;
  void set_text(std::string_view key, std::string value) override;
  void set_boolean(std::string_view key, bool value) override;
  void remove(std::string_view key) override;

 private:
  explicit SettingsPreferences(std::unique_ptr<QSettings> settings);

  std::unique_ptr<QSettings> settings_;
};

}  // namespace quillex::core_services
