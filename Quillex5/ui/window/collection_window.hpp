#pragma once

// One collection window over its own window model: the sidebar (families, lists in their folders and the
// trash), the search field, the card area with its panes, the place of the card pane and the status bar. The
// window only shows the model's state and hands the user's gestures to it; every rule lives in the model.

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/library/library_links.hpp"
#include "Quillex5/model/measure/measure_run.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "Quillex5/ui/browsing/sidebar_view.hpp"
#include "Quillex5/ui/table/pane_area.hpp"
#include "Quillex5/ui/table/rows_table.hpp"
#include "Quillex5/ui/window/tab_regions.hpp"

class QLabel;
class QSplitter;
class QStackedWidget;
class QLineEdit;
class QTableView;
class QTreeView;

namespace quillex::app {

class CardArea;
class EditCommands;
class CollectionPicker;
class NoCollectionView;
class SidebarFooter;
class SidebarIllustration;
class StatusRow;
class RoleProposalSheet;
class WindowToolbar;
class WindowMenus;
class WindowSheets;
class ArchiveSheets;
class BuildView;
class ErasedFieldsView;
class WindowAccountSheet;

class CollectionWindow final : public QMainWindow {
 public:
  // With `open_first`, the window opens what it shows first (`open_initial_collection`) before it makes its
  // widgets, which then start from the model's state: the collection is read while they are made.
  CollectionWindow(std::shared_ptr<Library> library, std::shared_ptr<AppLibrary> link, Scheduling scheduling,
                   std::optional<std::string> collection, bool open_first = false);
  ~CollectionWindow() override;

  const std::shared_ptr<AppModel>& model() const { return model_; }
  SidebarView* sidebar() const { return sidebar_; }
  RowsTable* table() const { return panes_->table(); }
  PaneArea* pane_area() const { return panes_; }
  QLineEdit* search_field() const { return search_; }
  QLabel* status_label() const { return status_; }
  WindowMenus* menus() const { return menus_; }
  // Undo, Redo, Edit or Done, and New Card, which the menus place.
  EditCommands* edit_commands() const { return edit_commands_; }
  CollectionPicker* picker() const { return picker_; }
  SidebarFooter* sidebar_footer() const { return footer_; }
  SidebarIllustration* sidebar_illustration() const { return illustration_; }
  WindowToolbar* toolbar() const { return toolbar_; }
  StatusRow* status_row() const { return status_row_; }
  RoleProposalSheet* role_sheet() const { return roles_; }
  WindowSheets* sheets() const { return sheets_; }
  ArchiveSheets* exchange() const { return exchange_; }
  NoCollectionView* no_collection_view() const { return no_collection_; }
  // The layout builder, shown alone while the window builds; the erased fields, in place of the card area.
  BuildView* build_view() const { return build_view_; }
  ErasedFieldsView* erased_fields_view() const { return erased_; }
  // The alert about a change not written yet, while the model holds its trouble.
  QMessageBox* save_trouble_alert() const { return trouble_; }

  // Opens what the window shows first: the demo collection asked for on an empty library, else the
  // window's own collection when no other window shows it, else the first collection no window shows.
  void open_initial_collection();

  // The layout (frame, sidebar and card pane widths, table columns) kept under `name` in the preferences:
  // given back now, before the window shows, its frame on a screen there or fitted to the nearest (a first
  // launch fits the default size to the main screen); kept each time the window is hidden.
  void keep_layout_as(std::string name);

  // Comes to the front and offers the file for import, as the File menu's Import does once a file is
  // chosen: an archive's preview, another program's file to the import of sources, or why it is refused.
  void open_file(const std::string& path);

  // Plays the measurement run on this window (asked by the "measure" setting or launch argument);
  // `ended` is told once it is over, not when it is stopped. `pace` multiplies its pauses.
  void start_measuring(std::function<void()> ended, double pace = 1.0);
  void stop_measuring();
  const std::shared_ptr<MeasureRun>& measure_run() const { return measuring_; }
  const std::shared_ptr<WindowLink>& link() const { return link_; }

  // Asked when the last collection window is about to close: whether the application may quit. A window
  // that may not close stays open with its model, which goes on writing its queued changes.
  std::function<bool()> may_quit;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // Tab and Shift+Tab walk the toolbar, the search field, the sidebar, the list, the card pane, and round.
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void make_widgets();
  void follow_model();
  void show_title();
  void show_save_trouble();
  void show_detail();
  void keep_layout() const;
  void fit_columns();

  std::shared_ptr<Library> library_;
  std::shared_ptr<AppModel> model_;
  std::shared_ptr<WindowLink> link_;
  std::optional<std::string> collection_;
  SidebarView* sidebar_ = nullptr;
  PaneArea* panes_ = nullptr;
  QLineEdit* search_ = nullptr;
  QLabel* status_ = nullptr;
  WindowMenus* menus_ = nullptr;
  EditCommands* edit_commands_ = nullptr;
  CollectionPicker* picker_ = nullptr;
  SidebarFooter* footer_ = nullptr;
  SidebarIllustration* illustration_ = nullptr;
  WindowToolbar* toolbar_ = nullptr;
  StatusRow* status_row_ = nullptr;
  RoleProposalSheet* roles_ = nullptr;
  WindowSheets* sheets_ = nullptr;
  ArchiveSheets* exchange_ = nullptr;
  NoCollectionView* no_collection_ = nullptr;
  CardArea* card_area_ = nullptr;
  QStackedWidget* central_ = nullptr;
  QSplitter* split_ = nullptr;
  QWidget* sidebar_column_ = nullptr;
  // The sidebar's width while it stood, kept with the layout while it is folded.
  int sidebar_width_ = 0;
  // Shown or folded as the user last chose with the View menu, in this window; none while the window's
  // width decides.
  std::optional<bool> sidebar_chosen_;
  std::string layout_name_;
  QStackedWidget* detail_ = nullptr;
  BuildView* build_view_ = nullptr;
  ErasedFieldsView* erased_ = nullptr;
  WindowAccountSheet* account_ = nullptr;
  QPointer<QMessageBox> trouble_;
  std::optional<TabRegions> tab_order_;
  std::vector<Observers::Token> tokens_;
  // Last, so that a run under way stops before the rest of the window goes.
  std::shared_ptr<MeasureRun> measuring_;
};

// The question before quitting while a window holds a change kept nowhere else, modal over `parent`: true
// when the user quits anyway, false when they wait.
bool ask_quit_while_saving(QWidget* parent);

// What the sidebar's views of a window over `model` are given.
SidebarParts sidebar_parts_of(const std::shared_ptr<AppModel>& model);

}  // namespace quillex::app
