/*
 * Keeps a window's geometry as base64 text in one shared preferences object, which `keep_in` sets
 * and the other two functions read at each call. `place` reads back what `keep` wrote, so both
 * need the same name. With no preferences or no kept text, `place` leaves the window centred.
 */
#include "Quillex5/ui/kept_frames.hpp"

#include <QByteArray>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "QuillexCore/platform/app_settings.hpp"

namespace quillex::app::kept_frames {
namespace {

std::shared_ptr<core_services::Preferences>& frame_defaults() {
  // Made on first use and null until `keep_in` fills it.
  static std::shared_ptr<core_services::Preferences> defaults;
  return defaults;
}

}  // namespace

void keep_in(std::shared_ptr<core_services::Preferences> defaults) { frame_defaults() = std::move(defaults); }

void place(QWidget& window, std::string_view name) {
  // Centred first, so that a kept frame replaces the centred one.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    window.move(screen->availableGeometry().center() - window.rect().center());
  if (const auto& defaults = frame_defaults())
    if (const auto kept = defaults->text(name))
      window.restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*kept)));
}

void keep(const QWidget& window, std::string_view name) {
  if (const auto& defaults = frame_defaults())
    defaults->set_text(name, window.saveGeometry().toBase64().toStdString());
}

}  // namespace quillex::app::kept_frames
