// The collection window: sidebar, search field, card area, card pane and status bar over one window model.
#include "Quillex5/ui/window/collection_window.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>

#include "Quillex5/model/browsing/family_renaming.hpp"
#include "Quillex5/model/browsing/sidebar_asks.hpp"
#include "Quillex5/model/builder/builder.hpp"
#include "Quillex5/model/card/card_commands.hpp"
#include "Quillex5/model/card/card_typed_text.hpp"
#include "Quillex5/model/images/stored_images.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/roles/role_review.hpp"
#include "Quillex5/model/shell/toolbar_items.hpp"
#include "Quillex5/model/table/group_renaming.hpp"
#include "Quillex5/model/table/trash_questions.hpp"
#include "Quillex5/model/web/scanned_for_web.hpp"
#include "Quillex5/ui/accessible_roles.hpp"
#include "Quillex5/ui/account/account_entry.hpp"
#include "Quillex5/ui/account/status_signs.hpp"
#include "Quillex5/ui/announcements.hpp"
#include "Quillex5/ui/browsing/sidebar_frame.hpp"
#include "Quillex5/ui/builder/build_view.hpp"
#include "Quillex5/ui/builder/erased_fields_view.hpp"
#include "Quillex5/ui/card/card_pane.hpp"
#include "Quillex5/ui/card/card_sheets.hpp"
#include "Quillex5/ui/card/floating_panel.hpp"
#include "Quillex5/ui/exchange/archive_sheets.hpp"
#include "Quillex5/ui/illustrations/illustration_views.hpp"
#include "Quillex5/ui/news/blog_button.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/questions.hpp"
#include "Quillex5/ui/roles/role_proposal_sheet.hpp"
#include "Quillex5/ui/screen_fit.hpp"
#include "Quillex5/ui/table/arrow_keys.hpp"
#include "Quillex5/ui/table/card_area.hpp"
#include "Quillex5/ui/table/card_questions_view.hpp"
#include "Quillex5/ui/table/group_dialogs.hpp"
#include "Quillex5/ui/table/rows_table.hpp"
#include "Quillex5/ui/web/scanner_watch.hpp"
#include "Quillex5/ui/window/edit_commands.hpp"
#include "Quillex5/ui/window/measure_screen.hpp"
#include "Quillex5/ui/window/menu_bar.hpp"
#include "Quillex5/ui/window/no_collection_view.hpp"
#include "Quillex5/ui/window/window_layout.hpp"
#include "Quillex5/ui/window/window_sheets.hpp"
#include "Quillex5/ui/window/window_toolbar.hpp"
#include "Quillex5/ui/window/window_views.hpp"

namespace quillex::app {

CollectionWindow::CollectionWindow(std::shared_ptr<Library> library, std::shared_ptr<AppLibrary> link,
                                   Scheduling scheduling, std::optional<std::string> collection,
                                   bool open_first)
    : library_(std::move(library)),
      model_(AppModel::make(std::move(link), std::move(scheduling))),
      link_(std::make_shared<WindowLink>(model_)),
      collection_(std::move(collection)) {
  if (open_first) {
    library_->windows().register_window(link_);
    open_initial_collection();
  }
  make_widgets();
  follow_model();
  if (!open_first) library_->windows().register_window(link_);
  show_title();
  // A scanner's code typed into the window opens its add-from-the-web sheet with it.
  model_->part<ScannedForWeb>().set_beep([] { QApplication::beep(); });
  ScannerWatch::shared().enroll(this,
                                {false,
                                 [weak = std::weak_ptr<AppModel>(model_)](const std::string& code) {
                                   if (const auto model = weak.lock())
                                     model->part<ScannedForWeb>().receive(code);
                                 }},
                                model_->context().scheduling);
}

CollectionWindow::~CollectionWindow() {
  // Text typed in the card's fields is written while every view of the window still stands: a field that
  // wrote it as it went would have the other views, half gone by then, rebuild on the change.
  if (const auto card = model_->chosen().shown_card()) typed_text::Fields::shared().commit(*card);
}

SidebarParts sidebar_parts_of(const std::shared_ptr<AppModel>& model) {
  return {model->collection(),
          model->rows(),
          model->sheets(),
          model->lists(),
          model->part<FamilyRenaming>(),
          model->part<WindowAppearance>(),
          model->part<Builder>(),
          model->part<SidebarAsks>(),
          SidebarCommands(model),
          ListEditing(model)};
}

void CollectionWindow::make_widgets() {
  setAttribute(Qt::WA_DeleteOnClose);
  keep_least_size(*this, {900, 560});

  model_->part<ArchiveFlow>().set_preferences(library_->defaults());
  exchange_ = new ArchiveSheets(model_->part<ArchiveFlow>(), model_->part<ImportChoices>(), this);
  SidebarParts sidebar = sidebar_parts_of(model_);
  sidebar.exchange = exchange_;
  sidebar_ = new SidebarView(sidebar);

  search_ = new QLineEdit;
  search_->setPlaceholderText(q(phrases::without_access_key(shared_texts::search())));
  accessible_roles::clear_button(*search_);

  panes_ = new PaneArea(pane_views(model_));
  // The cards, and the status bar under them alone: the sidebar and the card pane stand beside.
  status_ = new StatusText(q(model_->writing().status()));
  status_row_ = new StatusRow(model_, status_);
  auto* cards = new QWidget;
  auto* column = new QVBoxLayout(cards);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(panes_, 1);
  column->addWidget(status_row_);

  auto* split = split_ = new QSplitter;
  split->setChildrenCollapsible(false);
  // The sidebar's column: the collection picker, the list, the footer.
  auto* sidebar_column = sidebar_column_ = new QWidget;
  sidebar_column->setObjectName("sidebarColumn");
  sidebar_column->setMinimumWidth(190);
  auto* sidebar_parts = new QVBoxLayout(sidebar_column);
  sidebar_parts->setContentsMargins(0, 0, 0, 0);
  sidebar_parts->setSpacing(0);
  picker_ = new CollectionPicker(sidebar, library_, link_);
  sidebar_parts->addWidget(picker_);
  sidebar_parts->addWidget(sidebar_, 1);
  illustration_ =
      new SidebarIllustration(model_->part<WindowAppearance>(), model_->part<CollectionCovers>(), sidebar_);
  sidebar_parts->addWidget(illustration_);
  footer_ = new SidebarFooter(sidebar, [this] { return sidebar_->menu_for(QModelIndex()); });
  sidebar_parts->addWidget(footer_);
  split->addWidget(sidebar_column);
  auto* pane = new CardPane(CardCommands::of(model_), StoredImages::of(model_),
                            [this] { model_->part<Builder>().start_building(std::nullopt); });
  // Done or Cancel by the keyboard gives it back to the card's row; what the status line then says of the
  // edition's write is heard after the row, which would otherwise cut it short. Only what was said since the
  // edition opened: an earlier edition's message still on the status line was heard then.
  auto said_before_edition = std::make_shared<std::uint64_t>(0);
  pane->card_view()->set_edition_hooks(
      [this, said_before_edition] { *said_before_edition = model_->writing().writes_said(); },
      [this, said_before_edition] {
        if (!table()) return;
        table()->focus_current_row();
        const auto& said = model_->writing().said_of_write();
        if (said && model_->writing().writes_said() != *said_before_edition) announce(*table(), q(*said));
      });
  auto* area = new CardArea(cards, pane, library_->defaults());
  auto* toast = new ToastLabel(shared_part<const Writing>(model_, model_->writing()), area);
  model_->writing().set_announce([toast = QPointer(toast)](const std::string& text) {
    if (toast) toast->announce(text);
  });
  new CardQuestionsView(TrashQuestions(model_), area);
  new CardSheets(CardCommands::of(model_), area);
  new FloatingPanelFollower(CardCommands::of(model_), StoredImages::of(model_), area);
  new GroupDialogs(shared_part(model_, model_->part<GroupRenaming>()), area);
  // The detail column: the card area, or the erased fields in its place.
  detail_ = new QStackedWidget;
  detail_->addWidget(area);
  erased_ = new ErasedFieldsView(model_->part<Builder>().fields());
  detail_->addWidget(erased_);
  split->addWidget(detail_);
  split->setStretchFactor(1, 1);
  card_area_ = area;
  split->installEventFilter(this);
  // While building, the builder fills the window.
  central_ = new QStackedWidget;
  central_->addWidget(split);
  build_view_ = new BuildView({model_->part<Builder>(), model_->collection(), model_->chosen(),
                               model_->part<FamilyRenaming>(), model_->part<RoleReview>()});
  central_->addWidget(build_view_);
  setCentralWidget(central_);
  edit_commands_ = new EditCommands(*this, model_);
  menus_ = new WindowMenus(*this, model_, library_, link_, *edit_commands_);
  menus_->sidebar_shown = [this] { return !sidebar_column_->isHidden(); };
  menus_->toggle_sidebar = [this] {
    sidebar_chosen_ = sidebar_column_->isHidden();
    fit_columns();
    menus_->refresh();
  };
  no_collection_ = new NoCollectionView(model_, library_);
  panes_->set_no_collection_view(no_collection_);
  sheets_ = new WindowSheets(model_, library_, this);
  menus_->set_exchange(exchange_);
  roles_ = new RoleProposalSheet(shared_part(model_, model_->part<RoleReview>()), this);
  new ArrowKeys(PaneCards(model_), this);

  toolbar_ = new WindowToolbar(model_, search_);
  edit_commands_->set_family_anchor(toolbar_->new_card());
  addToolBar(toolbar_);
  tab_order_.emplace(*this,
                     std::vector<TabRegion>{{toolbar_}, {search_}, {sidebar_column}, {cards}, {pane, true}});
  if (library_->services().news()) toolbar_->set_news(new BlogButton(library_->services().news()));
  // The account's entries: the footer's button, the offer of the view without a collection, the sync status.
  if (const std::shared_ptr<CloudSync> cloud = library_cloud(*library_)) {
    const auto defaults = library_->defaults();
    account_ = new WindowAccountSheet(std::shared_ptr<WindowAccount>(model_, &model_->part<WindowAccount>()),
                                      cloud, defaults, this);
    footer_->set_account(cloud, [defaults] { open_account_settings(defaults); });
    no_collection_->set_account(cloud, [this] { account_->open_account(); });
    status_row_->set_sync_line(new SyncStatusLine(cloud, [this] { account_->open_account(); }));
  }
}

void CollectionWindow::follow_model() {
  connect(search_, &QLineEdit::textChanged, this,
          [this](const QString& text) { model_->showing().set_search(text.toStdString()); });

  tokens_ = {
      model_->rows().observe([this](RowsChanges changed) {
        if (changed.has(RowsChange::Search)) {
          const QString text = q(model_->rows().search());
          if (search_->text() != text) search_->setText(text);
        }
        if (changed.has(RowsChange::SearchAsked)) search_->setFocus();
      }),
      model_->writing().observe([this](WritingChanges changed) {
        if (changed.has(WritingChange::Status)) status_->setText(q(model_->writing().status()));
        if (changed.has(WritingChange::Trouble)) show_save_trouble();
      }),
      model_->collection().observe([this](CollectionChanges changed) {
        if (!changed.has(CollectionChange::Opened)) return;
        if (model_->collection().id()) collection_ = model_->collection().id();
        show_title();
      }),
      model_->sheets().observe([this](SheetsChanges) { show_detail(); }),
      model_->rows().observe([this](RowsChanges) { show_detail(); }),
      library_->collections.observe([this] {
        show_title();
        if (!model_->collection().id() && !model_->sheets().busy()) open_initial_collection();
      }),
  };
  show_detail();
  // Back at the computer the morning after, the window shows the day it is: a sleep may have held its
  // hourly look. The library looks at its trashes then too, at most once an hour however many windows ask,
  // so that a program left running for weeks still erases what passed its delay.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) return;
    model_->look_at_day();
    library_->trash().check();
  });
  model_->set_bring_to_front([window = QPointer<CollectionWindow>(this)] {
    if (!window) return;
    window->show();
    window->raise();
    window->activateWindow();
  });
}

void CollectionWindow::keep_layout_as(std::string name) {
  layout_name_ = std::move(name);
  const auto& defaults = library_->defaults();
  const std::optional<WindowLayout> kept =
      defaults ? read_window_layout(defaults->text(layout_name_).value_or("")) : std::nullopt;
  // The content's size with room for the frame around it, as the window manager will frame it (made now,
  // so that a platform that knows its frames before it shows a window tells them).
  winId();
  const QMargins around = decoration(*this);
  const auto framed = [&around](int x, int y, int width, int height) {
    return screen_place::Box{x, y, width + around.left() + around.right(),
                             height + around.top() + around.bottom()};
  };
  std::optional<screen_place::Box> frame;
  if (kept && kept->x && kept->y && kept->width && kept->height)
    frame = framed(*kept->x, *kept->y, *kept->width, *kept->height);
  // The content 1200 by 760 where the screen has room for it.
  place_window(*this, frame, framed(0, 0, 1200, 760));
  if (!kept) return;
  if (kept->sidebar) split_->setSizes({*kept->sidebar, std::max(1, width() - *kept->sidebar)});
  if (kept->card) card_area_->propose_width(*kept->card);
  if (!kept->columns.empty()) panes_->table()->set_column_widths(kept->columns);
}

void CollectionWindow::keep_layout() const {
  const auto& defaults = library_->defaults();
  if (layout_name_.empty() || !defaults) return;
  const QRect content = geometry();
  const QPoint corner = frameGeometry().topLeft();
  defaults->set_text(
      layout_name_,
      window_layout_text({corner.x(), corner.y(), content.width(), content.height(),
                          sidebar_column_->isHidden() ? sidebar_width_ : split_->sizes().value(0),
                          static_cast<int>(card_area_->card_width()), panes_->table()->column_widths()}));
}

// A window narrower than its three columns (a small screen, a large scale or font) folds its sidebar rather
// than cut the card pane off at its right edge, and unfolds it once it is wide enough again.
void CollectionWindow::fit_columns() {
  // Before the window shows, its splitter has no width of its own yet.
  if (!split_->isVisible()) return;
  const double sidebar =
      std::max(sidebar_column_->minimumWidth(), sidebar_column_->minimumSizeHint().width()) +
      split_->handleWidth();
  const double area = card_area_->least_width();
  const bool stands =
      sidebar_stands(split_->width(), {sidebar, area - least_card_width, least_card_width}, sidebar_chosen_);
  // Folded, the area has the whole width; narrower than its least, its cards yield to the pane.
  card_area_->set_room(split_->width() - (stands ? static_cast<int>(sidebar) : 0));
  if (stands == !sidebar_column_->isHidden()) return;
  if (!stands) sidebar_width_ = split_->sizes().value(0);
  sidebar_column_->setVisible(stands);
  if (stands && sidebar_width_ > 0)
    split_->setSizes({sidebar_width_, std::max(1, split_->width() - sidebar_width_)});
}

bool CollectionWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == split_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest ||
                            event->type() == QEvent::Show))
    fit_columns();
  return QMainWindow::eventFilter(watched, event);
}

void CollectionWindow::hideEvent(QHideEvent* event) {
  QMainWindow::hideEvent(event);
  // Closed, or the program quitting: the layout the user left is the one the next launch opens.
  if (!event->spontaneous()) keep_layout();
}

void CollectionWindow::open_file(const std::string& path) {
  model_->bring_to_front();
  model_->part<ArchiveFlow>().open(path, std::nullopt);
}

void CollectionWindow::show_detail() {
  // While building, the builder fills the window and the sidebar cannot be shown.
  const bool building = model_->sheets().shown(Sheet::Building);
  central_->setCurrentWidget(building ? static_cast<QWidget*>(build_view_) : central_->widget(0));
  detail_->setCurrentWidget(model_->rows().shows_erased_fields() ? static_cast<QWidget*>(erased_)
                                                                 : card_area_);
  card_area_->show_pane(toolbar_items::shows_card_pane(*model_));
  toolbar_->setVisible(!building);
}

void CollectionWindow::show_title() {
  const auto entry = model_->collection_entry();
  setWindowTitle(q(entry ? entry->name : shared_texts::app_name()));
}

void CollectionWindow::show_save_trouble() {
  const auto& trouble = model_->writing().save_trouble();
  if (!trouble) {
    if (trouble_) trouble_->close();
    return;
  }
  if (!trouble_) {
    trouble_ = new QMessageBox(QMessageBox::Warning, q(phrases::text("save.troubleTitle")),
                               q(phrases::text("save.troubleTitle")), QMessageBox::Ok, this);
    trouble_->setAttribute(Qt::WA_DeleteOnClose);
    connect(trouble_, &QMessageBox::finished, this, [this] { model_->writing().dismiss_save_trouble(); });
  }
  trouble_->setInformativeText(q(phrases::filled("save.troubleText", {{"error", *trouble}})));
  read_texts_with_box(*trouble_);
  trouble_->open();
}

bool ask_quit_while_saving(QWidget* parent) {
  return ask_destructive_question(
      {phrases::text("save.quitTitle"), phrases::text("save.quitText"), phrases::text("save.quitAnyway"),
       phrases::text("save.quitWait"), QMessageBox::Critical},
      parent);
}

void CollectionWindow::start_measuring(std::function<void()> ended, double pace) {
  stop_measuring();
  const std::string report = (std::filesystem::path(library_->data_folder()) / "measure.txt").string();
  measuring_ = MeasureRun::start(
      {model_, std::make_shared<WindowMeasureScreen>(this, model_), report, std::move(ended), pace});
}

void CollectionWindow::stop_measuring() {
  if (measuring_) measuring_->stop();
}

void CollectionWindow::open_initial_collection() {
  quillex::app::open_initial_collection(*library_, model_, collection_);
}

bool CollectionWindow::focusNextPrevChild(bool next) {
  if (QWidget* to = tab_order_ ? tab_order_->next(next) : nullptr) {
    to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
  return QMainWindow::focusNextPrevChild(next);
}

void CollectionWindow::closeEvent(QCloseEvent* event) {
  const auto others = std::ranges::count_if(QApplication::topLevelWidgets(), [this](QWidget* widget) {
    return widget != this && widget->isVisible() && dynamic_cast<CollectionWindow*>(widget);
  });
  if (others == 0 && may_quit && !may_quit()) return event->ignore();
  stop_measuring();
  model_->close_collection();
  library_->windows().keep_while_writing(link_, model_);
  QMainWindow::closeEvent(event);
}

}  // namespace quillex::app
