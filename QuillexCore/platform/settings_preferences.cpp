/*
 * Keeps preferences in an owned QSettings object, turning UTF-8 keys and texts into QString on the
 * way in and back on the way out. Reads look at the stored variant's type before they trust its
 * value, and each write or removal is followed by `sync`.
 */
#include "QuillexCore/platform/settings_preferences.hpp"

#include <QSettings>
#include <QString>
#include <QVariant>

namespace quillex::core_services {

namespace {

QString key_of(std::string_view key) {
  return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

}  // namespace

// QSettings takes its place from the names set on QCoreApplication, so those must be set before
// this runs.
SettingsPreferences::SettingsPreferences() : settings_(std::make_unique<QSettings>()) {}

SettingsPreferences::SettingsPreferences(std::unique_ptr<QSettings> settings)
    : settings_(std::move(settings)) {}

SettingsPreferences SettingsPreferences::ini_file(const std::string& path) {
  return SettingsPreferences(std::make_unique<QSettings>(QString::fromStdString(path), QSettings::IniFormat));
}

// Defaulted here because the header only declares QSettings, and the unique_ptr needs the full
// type to delete it. A moved-from object holds no store: it may only be assigned to or destroyed.
SettingsPreferences::SettingsPreferences(SettingsPreferences&&) noexcept = default;
SettingsPreferences& SettingsPreferences::operator=(SettingsPreferences&&) noexcept = default;
SettingsPreferences::~SettingsPreferences() = default;

std::optional<std::string> SettingsPreferences::text(std::string_view key) const {
  const QVariant value = settings_->value(key_of(key));
  // A value of another type, such as a boolean written in this run, reads as none instead of being
  // converted to text.
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  return value.toString().toStdString();
}

std::optional<bool> SettingsPreferences::boolean(std::string_view key) const {
  const QVariant value = settings_->value(key_of(key));
  // An absent key stays apart from a stored false, so the caller can apply its own default.
  if (!value.isValid()) return std::nullopt;
  // A settings file gives back texts; within one run the store still holds the value as written.
  if (value.typeId() == QMetaType::QString) return boolean_reading(value.toString().toStdString());
  return value.toBool();
}

void SettingsPreferences::set_text(std::string_view key, std::string value) {
  settings_->setValue(key_of(key), QString::fromStdString(value));
  settings_->sync();
}

void SettingsPreferences::set_boolean(std::string_view key, bool value) {
  settings_->setValue(key_of(key), value);
  settings_->sync();
}

void SettingsPreferences::remove(std::string_view key) {
  settings_->remove(key_of(key));
  settings_->sync();
}

}  // namespace quillex::core_services
