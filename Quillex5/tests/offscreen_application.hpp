#pragma once

// The one QApplication of the test program, on the offscreen platform, made by whichever test needs it
// first.

#include <QApplication>

#include "Quillex5/ui/site/site_preview.hpp"

namespace quillex::app {

inline QApplication& application() {
  static int argc = 1;
  static char name[] = "quillex_app_tests";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return *running;
  prepare_site_preview();
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace quillex::app
