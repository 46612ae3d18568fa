#pragma once

// The one QApplication of the test program, on the offscreen platform, made by whichever test needs it
// first, its windows kept on the screen as the program's are.

#include <QApplication>
#include <QThreadPool>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "Quillex5/platform/qt_scheduler.hpp"
#include "Quillex5/ui/screen_fit.hpp"
#include "Quillex5/ui/secondary_text.hpp"
#include "Quillex5/ui/shortcut_keys.hpp"
#include "Quillex5/ui/site/site_preview.hpp"
#include "Quillex5/ui/value_wheel.hpp"

namespace quillex::app {

inline QApplication& application() {
  static int argc = 1;
  static char name[] = "quillex_app_tests";
  static char* argv[] = {name, nullptr};
  if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return *running;
  // A screen larger than any window a test opens: the windows are kept on it whole, as on a desktop.
  const auto screen =
      std::filesystem::temp_directory_path() /
      ("quillex-tests-screen-" + std::to_string(QCoreApplication::applicationPid()) + ".json");
  std::ofstream(screen) << R"({"screens": [{"name": "tests", "x": 0, "y": 0, "width": 3840, "height": 2400,)"
                           R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
  qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen.string()).c_str());
  prepare_site_preview();
  static QApplication* app = new QApplication(argc, argv);
  std::error_code ignored;
  std::filesystem::remove(screen, ignored);
  hold_wheel_to_focus(*app);
  // As the program's own application does.
  keep_windows_on_screen(*app);
  keep_secondary_text_readable(*app);
  show_native_keys();
  return *app;
}

// Removes a window test's folder once the work its window handed to the scheduler's pool has ended: a base
// that work still holds would otherwise lose its files while it closes them, and the removal would fail.
inline void remove_window_folder(const std::filesystem::path& folder) {
  QtScheduler::pool().waitForDone(30'000);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace quillex::app
