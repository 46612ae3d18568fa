#include "Quillex5/ui/site/web_view.hpp"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QWidget>
#include <cstdio>

#include "QuillexCore/platform/program_files.hpp"

// Qt Gui's own setting of the context every later one shares, which QGuiApplication makes at its start for
// Qt::AA_ShareOpenGLContexts; exported by Qt Gui and declared in its private headers only.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace quillex::app {

namespace {

using Entry = decltype(&quillex_web_view);

// The shared context first: Qt WebEngine, once loaded, composes its pages with the GPU only when one exists
// (offscreen, where none can be made, it composes them itself, as at any start there).
Entry web_view_entry() {
  static const Entry entry = []() -> Entry {
    if (!QOpenGLContext::globalShareContext()) {
      auto* shared = new QOpenGLContext(qApp);
      shared->create();
      qt_gl_set_global_share_context(shared);
    }
    const std::string path = web_view_module_path();
    // Kept loaded for the life of the process, as Qt WebEngine must be.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      std::fprintf(stderr, "quillex5: the web view module cannot be loaded: %s\n", dlerror());
      return nullptr;
    }
    return reinterpret_cast<Entry>(dlsym(handle, "quillex_web_view"));
  }();
  return entry;
}

}  // namespace

QWidget* make_web_view() {
  const Entry entry = web_view_entry();
  return entry ? entry() : nullptr;
}

void show_page(QWidget& view, const QUrl& page) { view.setProperty("url", page); }

std::string web_view_module_path() {
  return core_services::program_files::installed_library(core_services::program_files::program_folder(),
                                                         QUILLEX_WEB_VIEW_NAME)
      .value_or(QUILLEX_WEB_VIEW_MODULE)
      .string();
}

}  // namespace quillex::app
