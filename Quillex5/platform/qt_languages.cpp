#include "Quillex5/platform/qt_languages.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <QCoreApplication>
#include <QLocale>
#include <QProcess>
#include <QStringList>

#include "Quillex5/model/window/card_display.hpp"

namespace quillex::app {

std::vector<std::string> QtLanguages::preferred_languages() const {
  std::vector<std::string> languages;
  for (const QString& language : QLocale::system().uiLanguages()) languages.push_back(language.toStdString());
  return languages;
}

std::string QtLanguages::native_name(std::string_view code) const {
  // ICU names a language alone ("en": "English"), where Qt names the language of its main region ("American
  // English").
  const icu::Locale locale = icu::Locale::createCanonical(std::string(code).c_str());
  const auto utf8 = [](const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
  };
  icu::UnicodeString language;
  icu::UnicodeString whole;
  // A code ICU does not know is named by itself, which is no name.
  if (locale.isBogus() || utf8(locale.getDisplayLanguage(locale, language)) == locale.getLanguage())
    return {};
  return utf8(locale.getDisplayName(locale, whole));
}

phrases::Locale system_locale(const std::string& language) { return card_display::conventions(language); }

std::string system_region() {
  const QLocale system = QLocale::system();
  // The POSIX locale names no region.
  if (system.language() == QLocale::C || system.territory() == QLocale::AnyTerritory) return {};
  return QLocale::territoryToCode(system.territory()).toStdString();
}

void use_launch_language(std::shared_ptr<core_services::Preferences> defaults) {
  const std::string language =
      AppLanguage(std::move(defaults), std::make_shared<QtLanguages>([] {})).at_launch();
  phrases::use_locale(system_locale(language));
}

bool start_new_instance() {
  QStringList arguments = QCoreApplication::arguments();
  if (arguments.isEmpty()) return false;
  const QString program = QCoreApplication::applicationFilePath();
  arguments.removeFirst();
  return QProcess::startDetached(program, arguments);
}

}  // namespace quillex::app
