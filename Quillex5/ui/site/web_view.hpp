#pragma once

// A web view that shows a page of this computer, from the web view module loaded at the first call. Before
// loading it, the application's OpenGL context that web views share is made, as Qt makes it at the start of
// a program that asks for one: neither it nor Qt WebEngine is set up before the first window's rows are
// shown.

#include <QUrl>
#include <optional>
#include <string>

class QWidget;

extern "C" {
// The module's one entry: a new web view without a parent.
QWidget* quillex_web_view();
}

namespace quillex::app {

// A new web view; nothing when the module cannot be loaded (why is said once on standard error).
QWidget* make_web_view();
// Shows the page at `page` in a view from `make_web_view`.
void show_page(QWidget& view, const QUrl& page);
// The module's installed place, or its place in the build folder.
std::string web_view_module_path();

}  // namespace quillex::app
