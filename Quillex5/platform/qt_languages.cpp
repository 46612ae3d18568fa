#include "Quillex5/platform/qt_languages.hpp"

#include <QCoreApplication>
#include <QLocale>
#include <QProcess>
#include <QStringList>

namespace quillex::app {

std::vector<std::string> QtLanguages::preferred_languages() const {
  std::vector<std::string> languages;
  for (const QString& language : QLocale::system().uiLanguages()) languages.push_back(language.toStdString());
  return languages;
}

std::string QtLanguages::native_name(std::string_view code) const {
  const QLocale locale(QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size())));
  // An unknown code gives the C locale, whose name is no name of that code.
  if (locale.language() == QLocale::C) return {};
  return locale.nativeLanguageName().toStdString();
}

phrases::Locale system_locale(const std::string& language) {
  const QLocale locale = QLocale::system();
  phrases::Locale conventions;
  conventions.language = language;
  conventions.grouping = locale.groupSeparator().toStdString();
  conventions.minus = locale.negativeSign().toStdString();
  conventions.decimal = locale.decimalPoint().toStdString();
  return conventions;
}

bool start_new_instance() {
  QStringList arguments = QCoreApplication::arguments();
  if (arguments.isEmpty()) return false;
  const QString program = QCoreApplication::applicationFilePath();
  arguments.removeFirst();
  return QProcess::startDetached(program, arguments);
}

}  // namespace quillex::app
