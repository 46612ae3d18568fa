// The site preview's web view, built as a module of its own that the application loads when a preview first
// opens: Qt WebEngine and the hundred libraries it brings are not loaded at every start of the program.

#include <QWebEngineView>

#include "Quillex5/ui/site/web_view.hpp"

extern "C" __attribute__((visibility("default"))) QWidget* quillex_web_view() { return new QWebEngineView; }
