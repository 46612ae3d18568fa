#include "Quillex5/platform/qt_languages.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QProcess>
#include <QStringList>
#include <QTranslator>
#include <cstdio>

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

namespace {

// Loads Qt's own catalogue of the language for the application's life; false when there is none.
bool use_qt_texts(const std::string& language) {
  auto* catalogue = new QTranslator(QCoreApplication::instance());
  if (catalogue->load("qtbase_" + QString::fromStdString(language),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
      QCoreApplication::installTranslator(catalogue))
    return true;
  delete catalogue;
  return false;
}

}  // namespace

void use_launch_language(std::shared_ptr<core_services::Preferences> defaults) {
  const std::string language =
      AppLanguage(std::move(defaults), std::make_shared<QtLanguages>([] {})).at_launch();
  // The region first: the phrases' separators are those of the language in the system's region, as the
  // amounts and numbers of the cards are ("1.234" in English in Germany, in the status line as in a column).
  card_display::use_region(system_region());
  phrases::use_locale(system_locale(language));
  // Qt writes its own texts in English without a catalogue: nothing to say then for English.
  if (!use_qt_texts(language) && language != "en")
    std::fprintf(
        stderr,
        "quillex5: Qt's catalogue qtbase_%s.qm is missing from %s: its panels and menus stay in English\n",
        language.c_str(), QLibraryInfo::path(QLibraryInfo::TranslationsPath).toLocal8Bit().constData());
}

bool start_new_instance() {
  QStringList arguments = QCoreApplication::arguments();
  if (arguments.isEmpty()) return false;
  const QString program = QCoreApplication::applicationFilePath();
  arguments.removeFirst();
  return QProcess::startDetached(program, arguments);
}

}  // namespace quillex::app
