#pragma once

// The sheets of a collection window, each shown while its flag of the window model is set and clearing it
// when it closes, however it closes: the new collection sheet, the collections sheet, the new family sheet
// and the add-from-the-web sheet, and the family rename dialog, shown while the model asks a family's
// rename. Any view (the menus, the sidebar, the view without a collection) opens a sheet by setting the
// model, never by holding a dialog of its own. A new family sheet and an add-from-the-web sheet do not
// outlive the collection they were opened for.

#include <QObject>
#include <QPointer>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/window/app_model.hpp"

class QDialog;
class QWidget;

namespace quillex::app {

class AppearanceSheetDialog;

class WindowSheets final : public QObject {
 public:
  WindowSheets(std::shared_ptr<AppModel> model, std::shared_ptr<Library> library, QWidget* window);

  // The sheet shown for that flag, if any.
  QDialog* sheet(Sheet which) const;
  // The family rename dialog, while it is shown.
  QDialog* family_rename() const { return rename_; }
  // The appearance sheet, while the model asks it.
  AppearanceSheetDialog* appearance() const;

 private:
  void follow();
  QDialog* make(Sheet which);
  void follow_rename();
  void follow_appearance();

  std::shared_ptr<AppModel> model_;
  std::shared_ptr<Library> library_;
  QWidget* window_;
  std::map<Sheet, QPointer<QDialog>> shown_;
  QPointer<QDialog> rename_;
  QPointer<AppearanceSheetDialog> appearance_;
  std::optional<std::string> collection_;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
