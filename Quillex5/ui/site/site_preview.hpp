#pragma once

// The preview of a collection's site: the site sheet's model writes the whole site with the settings shown
// (saved or not), and the written index page is shown in an embedded web view at the width of a computer or
// of a phone. Nothing is sent anywhere.

#include <QDialog>
#include <memory>
#include <optional>
#include <string>

#include "Quillex5/model/site/site_sheet_model.hpp"
#include "quillex/bridge/generated/bridge.hpp"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace quillex::app {

// Called before the application object is made: a process of the superuser runs the web view's renderer
// without Chromium's sandbox, which refuses to start as root.
void prepare_site_preview();

class SitePreviewSheet final : public QDialog {
 public:
  // Asks the sheet's model for the preview, and shows it once written.
  SitePreviewSheet(SiteSheetModel& sheet, QWidget* parent);

  // The written preview, once ready.
  const std::optional<bridge::SitePreview>& written() const { return written_; }
  QLabel* failure() const { return failure_; }
  // The web view, or an empty widget in its place when the web view module cannot be loaded.
  QWidget* view() const { return view_; }
  QTabBar* widths() const { return widths_; }

 private:
  void follow();
  void show_written(bridge::SitePreview preview);
  void show_failure(const std::string& text);
  void fit_width();

  SiteSheetModel& sheet_;
  Observers::Token token_;
  std::optional<bridge::SitePreview> written_;
  QTabBar* widths_ = nullptr;
  QPushButton* browser_ = nullptr;
  QStackedWidget* stages_ = nullptr;
  QWidget* view_ = nullptr;
  bool viewless_ = false;
  QLabel* failure_ = nullptr;
  QLabel* note_ = nullptr;
};

}  // namespace quillex::app
