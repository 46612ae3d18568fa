#pragma once

// The fixture of window tests that need one collection window over a demo collection of its own: a fresh data
// folder whose library makes a demo of `cards` cards, the window shown offscreen at the given size and opened
// on it, and the folder removed once the window's work has ended. The library's resources are the data folder
// itself (none), unless given; its texts are English, unless another locale is given.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/library/library_links.hpp"
#include "Quillex5/model/site/site_publication.hpp"
#include "Quillex5/platform/qt_scheduler.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/ui/window/collection_window.hpp"
#include "QuillexCore/platform/app_settings.hpp"

namespace quillex::app {

class DemoWindowTest : public ::testing::Test {
 protected:
  DemoWindowTest(const std::string& name, int cards, int width, int height, std::string resources = {},
                 phrases::Locale locale = {})
      : folder_(std::filesystem::temp_directory_path() /
                ("quillex-" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(++made_))) {
    application();
    phrases::use_locale(std::move(locale));
    defaults_->set_text("demo", std::to_string(cards));
    if (resources.empty()) resources = folder_.string();
    library_ = std::make_shared<Library>(Library::Setup{folder_.string(), std::move(resources), defaults_,
                                                        scheduler_->scheduling(), nullptr, true});
    SitePublication::install(*library_);
    link_ = std::make_shared<LibraryLink>(library_, std::make_shared<core_services::AppSettings>(defaults_));
    window_ = std::make_unique<CollectionWindow>(library_, link_, scheduler_->scheduling(), std::nullopt);
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    window_->resize(width, height);
    window_->show();
    window_->open_initial_collection();
  }
  ~DemoWindowTest() override {
    window_.reset();
    library_.reset();
    remove_window_folder(folder_);
  }
  AppModel& model() { return *window_->model(); }

  inline static int made_ = 0;
  std::filesystem::path folder_;
  std::shared_ptr<core_services::MemoryPreferences> defaults_ =
      std::make_shared<core_services::MemoryPreferences>();
  std::shared_ptr<QtScheduler> scheduler_ = std::make_shared<QtScheduler>();
  std::shared_ptr<Library> library_;
  std::shared_ptr<LibraryLink> link_;
  std::unique_ptr<CollectionWindow> window_;
};

}  // namespace quillex::app
