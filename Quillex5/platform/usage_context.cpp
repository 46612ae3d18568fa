// The usage count's context from Qt's system information and locale.
#include "Quillex5/platform/usage_context.hpp"

#include <QLocale>
#include <QSysInfo>

namespace quillex::app {

// Reads the system's locale afresh at each call and builds its code in two independent halves, so
// either may be missing; with neither, the locale stays an empty string.
bridge::UsageContext usage_context(std::string app_version, std::vector<std::string> features) {
  const QLocale system = QLocale::system();
  std::string locale;
  // The C locale names no human language, so it counts as none.
  if (system.language() != QLocale::C && system.language() != QLocale::AnyLanguage)
    locale = QLocale::languageToCode(system.language()).toStdString();
  if (system.territory() != QLocale::AnyTerritory)
    locale += "_" + QLocale::territoryToCode(system.territory()).toStdString();
  return {std::move(app_version), QSysInfo::productVersion().toStdString(), std::move(locale),
          std::move(features)};
}

}  // namespace quillex::app
