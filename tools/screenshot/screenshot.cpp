// Builds a collection window in a chosen state and saves a picture of it, so that the screens can be looked
// at without a display (QT_QPA_PLATFORM=offscreen). Every state but "no-collection" runs on a demo collection
// of its own, made in a temporary data folder; "no-collection" keeps that folder empty.
//
//   quillex_screenshot --state family --out family.png [--size 1200x760]
//
// The states are those of the list of screens (Quillex5/model/testing/screens.json) that have a picture;
// `--help` lists them. Exits with 2, writing nothing, on an argument or state it does not know, and
// with 1 when the window does not reach its state within 20 seconds or the picture cannot be written.

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Quillex5/model/browsing/family_renaming.hpp"
#include "Quillex5/model/browsing/list_members.hpp"
#include "Quillex5/model/builder/builder.hpp"
#include "Quillex5/model/card/card_commands.hpp"
#include "Quillex5/model/card/card_rows.hpp"
#include "Quillex5/model/card/loans.hpp"
#include "Quillex5/model/exchange/archive_flow.hpp"
#include "Quillex5/model/exchange/import_choices.hpp"
#include "Quillex5/model/illustrations/appearance.hpp"
#include "Quillex5/model/images/card_images.hpp"
#include "Quillex5/model/language/app_language.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/library/library_links.hpp"
#include "Quillex5/model/library/new_items.hpp"
#include "Quillex5/model/maker/maker_services.hpp"
#include "Quillex5/model/news/blog_news.hpp"
#include "Quillex5/model/roles/role_review.hpp"
#include "Quillex5/model/site/site_publication.hpp"
#include "Quillex5/model/statistics/source_statistics.hpp"
#include "Quillex5/model/table/pane_settings.hpp"
#include "Quillex5/model/testing/screen_list.hpp"
#include "Quillex5/model/web/web_category.hpp"
#include "Quillex5/model/web/web_phone_relay.hpp"
#include "Quillex5/model/web/web_sources.hpp"
#include "Quillex5/platform/qt_scheduler.hpp"
#include "Quillex5/ui/account/account_dialogs.hpp"
#include "Quillex5/ui/account/account_entry.hpp"
#include "Quillex5/ui/account/account_pane.hpp"
#include "Quillex5/ui/account/held_deletions_alert.hpp"
#include "Quillex5/ui/browsing/list_editor.hpp"
#include "Quillex5/ui/browsing/sidebar_frame.hpp"
#include "Quillex5/ui/browsing/sidebar_view.hpp"
#include "Quillex5/ui/builder/build_grid.hpp"
#include "Quillex5/ui/builder/build_inspector.hpp"
#include "Quillex5/ui/builder/build_view.hpp"
#include "Quillex5/ui/builder/erased_fields_view.hpp"
#include "Quillex5/ui/card/card_fields.hpp"
#include "Quillex5/ui/card/card_pane.hpp"
#include "Quillex5/ui/card/floating_panel.hpp"
#include "Quillex5/ui/card/loan_views.hpp"
#include "Quillex5/ui/card/multi_card_view.hpp"
#include "Quillex5/ui/card/tags_field.hpp"
#include "Quillex5/ui/exchange/archive_sheets.hpp"
#include "Quillex5/ui/illustrations/appearance_sheet.hpp"
#include "Quillex5/ui/illustrations/illustration_views.hpp"
#include "Quillex5/ui/images/image_viewer.hpp"
#include "Quillex5/ui/images/image_wells.hpp"
#include "Quillex5/ui/images/patchwork_view.hpp"
#include "Quillex5/ui/news/blog_button.hpp"
#include "Quillex5/ui/roles/role_proposal_sheet.hpp"
#include "Quillex5/ui/settings/settings_window.hpp"
#include "Quillex5/ui/site/site_preview.hpp"
#include "Quillex5/ui/site/site_sheet.hpp"
#include "Quillex5/ui/statistics/stats_cards.hpp"
#include "Quillex5/ui/statistics/stats_view.hpp"
#include "Quillex5/ui/table/card_area.hpp"
#include "Quillex5/ui/table/gallery_view.hpp"
#include "Quillex5/ui/table/group_bubble.hpp"
#include "Quillex5/ui/table/pane_area.hpp"
#include "Quillex5/ui/table/rows_table.hpp"
#include "Quillex5/ui/table/thumbnail_grid.hpp"
#include "Quillex5/ui/web/web_add_sheet.hpp"
#include "Quillex5/ui/web/web_sources_settings.hpp"
#include "Quillex5/ui/window/about_window.hpp"
#include "Quillex5/ui/window/collection_window.hpp"
#include "Quillex5/ui/window/new_items_sheets.hpp"
#include "Quillex5/ui/window/no_collection_view.hpp"
#include "Quillex5/ui/window/window_sheets.hpp"
#include "Quillex5/ui/window/window_toolbar.hpp"
#include "QuillexCore/platform/app_settings.hpp"
#include "QuillexCore/platform/program_files.hpp"
#include "QuillexCore/services/web_transport_service.hpp"

namespace {

using namespace quillex::app;
using quillex::app::testing::ListedScreen;
using quillex::app::testing::read_screen_list;
using quillex::app::testing::screen_list_path;

// Runs the event loop until `done` holds; false after 20 seconds.
bool wait_for(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  // The condition is tested before the first turn of the loop, so one that holds already costs
  // nothing. It is called again every few milliseconds, so it must bear repeating; some states use
  // that and act again at each try, as "tags-field" does with its typing.
  while (!done()) {
    // The limit is looked at between two tries only: a condition that itself blocks is not cut
    // short.
    if (clock.elapsed() > 20000) return false;
    // Answers of background work and repaints come through the event loop, so without this call
    // most conditions here would never change. The short sleep after it keeps the wait from using
    // a whole processor.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

// Selects the sidebar's row of all cards and waits until the rows are computed and the table has
// at least one. Many states start here and then take the first shown row without a test of their
// own, which is sound only because this answer was true.
bool show_family(CollectionWindow& window) {
  window.sidebar()->setCurrentIndex(
      window.sidebar()->tree()->find(QString::fromStdString(shared_texts::all_cards())));
  return wait_for(
      [&] { return !window.model()->rows().loading() && window.table()->model()->rowCount() > 0; });
}

// Opens the layout builder on the first family, its items previewing the first card's values, its second
// field made six cells wide beside the first and a section title added on the second tab.
bool show_builder(CollectionWindow& window) {
  if (!show_family(window)) return false;
  AppModel& model = *window.model();
  // A card is chosen, and its values awaited, before the builder opens: the builder's items
  // preview the values of the chosen card, and the picture would show them empty otherwise.
  model.set_selected_cards({model.rows().shown().front().id});
  if (!wait_for([&] { return !model.chosen().values().empty(); })) return false;
  Builder& builder = model.part<Builder>();
  builder.start_building(std::nullopt);
  if (!wait_for([&] { return window.build_view()->isVisible(); })) return false;
  builder.edits().resize_item(0, 0, 6, 2);
  builder.edits().resize_item(0, 1, 6, 1);
  // The layout is copied after both resizes, so the copy that is changed and saved holds the new
  // sizes. A copy taken before them would put the former sizes back when saved.
  builder.edits().save_layout([&] {
    CardLayout layout = builder.build_layout();
    layout.place(0, 1, 6, 0);
    return layout;
  }());
  // The section is added only if a tab was made. The states "builder-tab" and "builder-section"
  // count on this second tab, and the latter on the section title being its first item.
  if (const auto tab = builder.edits().add_tab()) builder.edits().add_section(*tab);
  // The grid gives a null rectangle until it has laid the item out. Waiting for it lets the states
  // that follow use item and cell rectangles at once, as "builder-drag" does.
  return wait_for([&] { return !window.build_view()->grid()->item_rect(1).isNull(); });
}

// The builder's inspector column made that wide.
bool inspector_width(CollectionWindow& window, int width) {
  QSplitter* sides = window.build_view()->sides();
  // Before the first layout the splitter may be narrower than the width asked for, and the first
  // size below would then be negative.
  if (!wait_for([&] { return sides->width() > width; })) return false;
  // The inspector takes its width from the other side: in a splitter 1000 wide, a width of 300
  // asks for 700 and 300. The wait is for the exact width, so a width outside what the inspector
  // allows ends in false after the time limit. The callers pass its own narrowest and widest.
  sides->setSizes({sides->width() - width, width});
  return wait_for([&] { return window.build_view()->inspector()->width() == width; });
}

// The builder with its first field and its long text erased (whose examples are cut) and the erased fields
// view shown.
bool show_erased_fields(CollectionWindow& window) {
  if (!show_builder(window)) return false;
  Builder& builder = window.model()->part<Builder>();
  const auto& fields = window.model()->collection().fields();
  // The first field of the long text type is looked for by type and not by label, so the state
  // does not depend on the demo's wording. Without such a field the state is not reached.
  const auto long_text = std::ranges::find(fields, std::string("longText"), &Field::type_name);
  if (long_text == fields.end()) return false;
  // Both ids are copied into the argument before the call, as the erasing may change the fields
  // that `long_text` points into. The two must be different fields, for the wait below counts
  // exactly two erased.
  builder.fields().erase_fields({builder.build_layout().tabs[0].items[0].content.text, long_text->id});
  // The builder is left before the sidebar moves to the erased fields, so that their view can take
  // the place of the builder.
  builder.reset_building();
  window.model()->set_sidebar_selection(SidebarItem{SidebarKind::ErasedFields, ""});
  return wait_for([&] {
    return window.erased_fields_view()->isVisible() && builder.fields().erased_fields().size() == 2;
  });
}

// Shows the statistics of the first family's cards, found by `search` when given, once computed.
bool show_statistics(CollectionWindow& window, const std::optional<std::string>& search) {
  if (!show_family(window)) return false;
  AppModel& model = *window.model();
  if (search) {
    model.showing().set_search(*search);
    // The wait is for an empty result, so `search` must be a text that no card holds. A search
    // that finds a card would run into the time limit and fail the state.
    if (!wait_for([&] { return !model.rows().loading() && model.rows().shown().empty(); })) return false;
  }
  auto& statistics = model.part<SourceStatistics>();
  statistics.set_shown(true);
  // Both are needed: the report is computed apart from the pane, and the pane may still show
  // something else when the report is there.
  if (!wait_for(
          [&] { return statistics.report() && window.pane_area()->shown() == PaneArea::Shown::Statistics; }))
    return false;
  // Drawn once, the figures roll and the bars grow: the picture waits for them to settle.
  window.grab();
  return wait_for([&] { return !window.pane_area()->statistics()->moving(); });
}

// A language model that gives the series role to the field labelled "Série", and no role to the others.
class SuggestingModel final : public quillex::core_services::RoleModel::LanguageModel {
 public:
  // No reason given means that the model can be used, so the review offers to ask it.
  std::optional<quillex::core_services::RoleModel::Unavailable> unavailable() const override {
    return std::nullopt;
  }
  std::expected<std::string, std::string> respond(
      const std::string&, const std::string& prompt,
      const quillex::core_services::RoleModel::AnswerFormat&) override {
    // The match is on the exact wording of the prompt. If that sentence of the prompt changes,
    // each field gets "aucun" and the "roles-model" picture shows no suggestion, without any
    // error.
    return std::string(prompt.find("Le champ : « Série »") != std::string::npos ? "series" : "aucun");
  }
};

// Whether the card pane shows the single chosen card, all its cells built as editors or as reading views.
bool card_shown(CollectionWindow& window, bool editing) {
  // The pane has no meta-object of its own: it is found by its name.
  const auto* pane = dynamic_cast<const CardPane*>(window.findChild<QWidget*>("cardPane"));
  // The edition bar tells the two modes apart: it must be visible when `editing` is true and
  // hidden when it is false, so a pane still changing from one mode to the other is not taken for
  // ready.
  if (!pane || !pane->card_view()->isVisible() || pane->edition_bar()->isVisible() != editing) return false;
  // No cells at all counts as not shown: all_of is true of an empty list and would otherwise let
  // an unbuilt page pass.
  const std::vector<QWidget*> cells = pane->card_view()->cells();
  // A page built after the pane showed is shown at the next layout: its cells must be visible to be drawn.
  return !cells.empty() && std::ranges::all_of(cells, [&](QWidget* cell) {
    return cell->isVisible() && (editing ? dynamic_cast<FieldEditor*>(cell) != nullptr
                                         : dynamic_cast<FieldReader*>(cell) != nullptr);
  });
}

// Chooses the first card of the first family and waits for the card pane to show it.
bool show_first_card(CollectionWindow& window) {
  if (!show_family(window)) return false;
  AppModel& model = *window.model();
  // `front` is allowed here because show_family answers true only with rows in the table. The id
  // is copied into the selection, so rows computed again later do not matter.
  model.set_selected_cards({model.rows().shown().front().id});
  return wait_for([&] { return card_shown(window, false); });
}

// A widget of that class the window shows now, if any (the card's views have no meta-object of their own).
template <class Widget>
Widget* shown_widget(CollectionWindow& window) {
  // The search goes down the tree of objects, which includes dialogs that have the window as
  // parent. A dialog made without that parent is not found. With several visible widgets of the
  // class, the first in the tree is answered.
  for (QWidget* widget : window.findChildren<QWidget*>())
    if (auto* found = dynamic_cast<Widget*>(widget); found && found->isVisible()) return found;
  return nullptr;
}

// The first dialog of that kind the window shows.
template <class Dialog>
Dialog* shown_dialog(CollectionWindow& window) {
  Dialog* found = nullptr;
  // The answer of the wait is not needed: `found` holds the dialog when it came and is null when
  // the time ran out. Callers must test it before use.
  wait_for([&] { return (found = shown_widget<Dialog>(window)) != nullptr; });
  return found;
}

// Chooses the first three cards of the first family and waits for the card pane to show them.
bool choose_three(CollectionWindow& window) {
  if (!show_family(window)) return false;
  AppModel& model = *window.model();
  // Three rows are read without a test, so the collection must have at least three cards shown;
  // show_family promises only one.
  const auto& rows = model.rows().shown();
  model.set_selected_cards({rows[0].id, rows[1].id, rows[2].id});
  // Two things come at different times, the view in the window and the families of the chosen
  // cards in the model. Later steps, such as lending or editing several cards, use both.
  return wait_for([&] { return shown_widget<ChosenCardsView>(window) && model.chosen().families(); });
}

// The lend sheet of the first three cards, "Ann" typed as the borrower; none when it did not show.
LendSheet* lend_three(CollectionWindow& window) {
  if (!choose_three(window)) return nullptr;
  // The sheet is opened by telling the model which cards are to be lent, not through a button;
  // shown_dialog then waits for the window to follow.
  window.model()->chosen().set_lending(window.model()->chosen().selected());
  auto* sheet = shown_dialog<LendSheet>(window);
  if (sheet) sheet->borrower()->setText("Ann");
  return sheet;
}

// A photo-like picture as JPEG bytes: a gradient of the hue with a few shapes over it.
std::string sample_photo(int hue, int width, int height) {
  // `hue` must lie from 0 to 359, as the first colour uses it as it is; the others turn around the
  // circle from it. A hue of 275 gives 315 for the end of the gradient, 95 for the disc and 295
  // for the ground. Callers stay in that range, so photos with different hues are easy to tell
  // apart.
  QImage image(width, height, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient sky(0, 0, width, height);
  sky.setColorAt(0, QColor::fromHsv(hue, 120, 250));
  sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 200, 120));
  painter.fillRect(image.rect(), sky);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor::fromHsv((hue + 180) % 360, 160, 230));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(QPointF(width * 0.7, height * 0.35), width * 0.12, width * 0.12);
  painter.setBrush(QColor::fromHsv((hue + 20) % 360, 180, 70));
  painter.drawRect(QRectF(0, height * 0.72, width, height * 0.28));
  // The drawing is ended before the image is encoded, so that nothing is still held by the
  // painter.
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 88);
  return bytes.toStdString();
}

// The widgets of a class without a meta-object of its own, found by their C++ type.
template <class Widget>
std::vector<Widget*> widgets_in(QWidget& window) {
  // Like shown_widget, but answers every visible one, in the order of the tree, and may start from
  // any widget, such as one page of the card. Hidden widgets are left out, so an empty list may
  // only mean that the page is not shown yet.
  std::vector<Widget*> found;
  for (QWidget* widget : window.findChildren<QWidget*>())
    if (auto* typed = dynamic_cast<Widget*>(widget); typed && typed->isVisible()) found.push_back(typed);
  return found;
}

// Whether the card pane shows its cover and six photos, all read.
bool pictures_shown(CollectionWindow& window) {
  // The cover and the six photos make 7. The count is exact, so one more visible stored picture
  // anywhere in the window would keep this false; it is meant for windows whose table shows no
  // pictures.
  const auto pictures = widgets_in<StoredPicture>(window);
  return pictures.size() == 7 &&
         std::ranges::all_of(pictures, [](StoredPicture* picture) { return picture->shown(); });
}

// The first card with a cover and a gallery of six photos, the gallery field added to its family.
bool show_illustrated_card(CollectionWindow& window) {
  if (!show_first_card(window)) return false;
  AppModel& model = *window.model();
  const std::string family = model.collection().families().front().id;
  {
    // The line is put together as the store keeps it, with the family it belongs to. Its key in
    // the table, "photos", becomes the id of the field, by which the waits below look for it.
    quillex::core_services::JSONValue::Object line;
    line.set("familyId", family);
    line.set("label", "Photos");
    line.set("type", "gallery");
    line.set("rank", 200);
    line.set("updatedAt", "2026-01-01T00:00:00.000Z");
    line.set("updatedBy", "pc-screenshot");
    quillex::core_services::LineState lines;
    lines.tables["fields"]["photos"] = quillex::core_services::JSONValue(line);
    model.collection().store()->put_lines(lines);
  }
  // The line went straight into the store, behind the model's back, so the model has to read the
  // family again before the field exists for it.
  model.reread_family();
  if (!wait_for([&] {
        return std::ranges::any_of(model.collection().fields(),
                                   [](const Field& field) { return field.id == "photos"; });
      }))
    return false;
  // The result is dereferenced without a test: both labels must be among the fields. "Photos" was
  // just added and awaited; "Couverture" comes from the demo collection and must keep that label.
  const auto by_label = [&](const std::string& label) {
    return *std::ranges::find(model.collection().fields(), label, &Field::label);
  };
  const std::string card = *model.chosen().shown_card();
  card_images::put_images(model, {ImageInput::data(sample_photo(200, 1400, 2000))}, by_label("Couverture"),
                          card, model.collection().id());
  // The cover has to be stored before the photos are given, so that two image tasks do not run at
  // once and the second wait speaks of the photos alone.
  if (!wait_for([&] { return !model.sheets().busy(); })) return false;
  std::vector<ImageInput> photos;
  // The hues go 0, 55, 110, 165, 220 and 275, so the six photos differ at a glance and their order
  // can be seen in the picture.
  for (int k = 0; k < 6; ++k) photos.push_back(ImageInput::data(sample_photo(k * 55, 1600, 1100)));
  card_images::put_images(model, std::move(photos), by_label("Photos"), card, model.collection().id());
  return wait_for([&] {
    // The items are looked up anew at each try, since the chosen card may be read again meanwhile
    // and an iterator kept from before would no longer hold. Six items in the model come first,
    // then the seven pictures on the screen.
    const auto items = model.chosen().items().find("photos");
    if (model.sheets().busy() || items == model.chosen().items().end() || items->second.size() != 6)
      return false;
    return pictures_shown(window);
  });
}

// The pointer entering the widget, as the offscreen platform never moves it.
void hover_over(QWidget& widget) {
  // The event is sent straight to the widget and handled before the call returns. The point (5, 5)
  // must lie inside the widget, and its global form is given too, as a real pointer would have it.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(&widget, &enter);
}

// The illustrated card edited, with a drag of one of its gallery's photos entering its cover well, or its
// gallery well over the trailing half of the second thumbnail.
bool drag_over_well(CollectionWindow& window, bool gallery_well) {
  if (!show_illustrated_card(window)) return false;
  window.model()->part<CardCommands>().edit_command();
  // The editors are new widgets, which read their pictures again, so both the mode and the
  // pictures are awaited before the wells are looked up. Wells found before the change of mode
  // could be gone by now.
  if (!wait_for([&] { return card_shown(window, true) && pictures_shown(window); })) return false;
  const auto galleries = widgets_in<GalleryWell>(window);
  const auto covers = widgets_in<ImageWell>(window);
  // The second thumbnail is used for the point and the first for what is dragged, hence at least
  // two.
  if (galleries.empty() || covers.empty() || galleries.front()->thumbnails().size() < 2) return false;
  GalleryWell* gallery = galleries.front();
  QWidget* well = gallery_well ? static_cast<QWidget*>(gallery) : covers.front();
  // The well may lie below the visible part of the card, where a drag over it would not be in the
  // picture.
  for (auto* page : window.findChildren<QScrollArea*>("cardPage")) page->ensureWidgetVisible(well, 10, 10);
  const QRect second = gallery->thumbnails()[1]->geometry();
  // For the gallery the point is 5 pixels inside the right edge of the second thumbnail, thus in
  // its trailing half; the leading half would mean another place for the drop. For the cover, a
  // point near its corner is enough.
  const QPoint at = gallery_well ? QPoint(second.right() - 5, second.center().y()) : QPoint(20, 20);
  // The event only borrows the data, so this pointer must own it until the event has been handled.
  std::unique_ptr<QMimeData> data(image_mime(gallery->thumbnails()[0]->name(), std::nullopt, "Image.jpg"));
  QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(well, &enter);
  // Only the entry of the drag is sent, with no drop and no leave after it, so the well keeps the
  // look it has under a drag. An event that was not accepted means that the well refused the drag
  // and would show nothing.
  return enter.isAccepted();
}

// A cover on each of the first cards of the first family, each of its own hue; then the first family is
// shown again, its pane a grid.
bool show_covered_grid(CollectionWindow& window, int covers) {
  if (!show_family(window)) return false;
  AppModel& model = *window.model();
  const auto cover = std::ranges::find(model.collection().fields(), std::string("Couverture"), &Field::label);
  if (cover == model.collection().fields().end()) return false;
  // Stops at the number asked for or at the last row, whichever comes first, so asking for more
  // covers than there are cards does no harm.
  for (int k = 0; k < covers && k < static_cast<int>(model.rows().shown().size()); ++k) {
    // The id is copied, as storing an image may compute the rows again and leave a reference into
    // them hanging.
    const std::string card = model.rows().shown()[static_cast<std::size_t>(k)].id;
    // Widths go 400, 520, 640 and again, all 600 high, so the grid shows covers both taller and
    // wider than a square. The hues step by 37: the eleventh cover, with k at 10, has 370 % 360,
    // which is 10, still different from the first.
    card_images::put_images(model, {ImageInput::data(sample_photo(k * 37 % 360, 400 + k % 3 * 120, 600))},
                            *cover, card, model.collection().id());
    // Each cover is awaited before the next is given: the task must be over and the rows must know
    // the image, or the grid would be made with some cards bare.
    if (!wait_for([&] { return !model.sheets().busy() && model.rows().images().contains(card); }))
      return false;
  }
  pane_settings::set_pane_view(model, quillex::model::views::PaneView::Grid, 0);
  auto* pane = window.pane_area()->pane(0);
  // The pane makes its grid when the view changes, so the pointer is null at first and is asked
  // for again at each try.
  return wait_for([&] { return pane->grid() && pane->grid()->isVisible() && !model.rows().loading(); });
}

// Whether the grid painted every tile it shows with its thumbnail.
bool grid_pictures_loaded(ThumbnailGrid& grid) {
  // The repaint is done before the count is read, as it is by painting that the tiles ask for
  // their thumbnails. Reading the count first could give 0 for a grid that has not asked for
  // anything yet.
  grid.viewport()->repaint();
  return grid.pictures().loading() == 0;
}

// A dialog placed in the middle of the window, to be drawn over its picture.
QWidget* centred(CollectionWindow& window, QWidget* dialog) {
  // The size is settled first, since the place is worked out from it: a dialog 400 wide over a
  // window 1200 wide goes to x = 400. The top is always 60 pixels down. Sheets whose content
  // changes later need to be sized again by their caller.
  dialog->adjustSize();
  dialog->move(window.mapToGlobal(QPoint((window.width() - dialog->width()) / 2, 60)));
  return dialog;
}

// A dialog of its own size centred on the window, as the desktop places it: the offscreen screen, smaller
// than a large sheet, would push it to its corner.
QWidget* over(CollectionWindow& window, QWidget* dialog) {
  // Unlike `centred`, this keeps the dialog's size and centres it in height as well. The top is
  // held at 0 at least: a sheet 900 high over a window 760 high would otherwise start 70 pixels
  // above the picture.
  dialog->move(window.mapToGlobal(
      QPoint((window.width() - dialog->width()) / 2, std::max(0, (window.height() - dialog->height()) / 2))));
  return dialog;
}

// The site sheet of the window, shown, with the site's texts among the resources for its publication.
SiteSheet* open_site_sheet(CollectionWindow& window) {
  // The link is made before the sheet is shown and before any publication, which finds the texts
  // under the data folder. Its result is not looked at here.
  QFile::link(QUILLEX_SOURCE_DIR "/shared/strings",
              QString::fromStdString(window.model()->context().library->data_folder()) + "/strings");
  window.model()->sheets().show(Sheet::EditingSite, true);
  // The cast gives null both when the window has no such sheet and when it is of another class;
  // the return below answers null in these cases and when the sheet does not show in time.
  auto* sheet = dynamic_cast<SiteSheet*>(window.sheets()->sheet(Sheet::EditingSite));
  return sheet && wait_for([&] { return sheet->isVisible(); }) ? sheet : nullptr;
}

// The site sheet, its site set to go into a folder of the data folder.
SiteSheet* open_site_sheet_to_folder(CollectionWindow& window) {
  auto* sheet = open_site_sheet(window);
  if (!sheet) return nullptr;
  const std::string out = window.model()->context().library->data_folder() + "/published";
  // The folder is made before it becomes the destination, so that the publication has a place to
  // write. It lies in the data folder and goes away with it at the end of the run.
  QDir().mkpath(QString::fromStdString(out));
  sheet->sheet().edit([&](quillex::bridge::SiteSettings& settings) {
    settings.destination = quillex::bridge::SiteDestination::folder;
    settings.folder = out;
  });
  return sheet;
}

// Opens a sheet of the window through its model, as the menus do, and answers it once shown.
QDialog* open_sheet(CollectionWindow& window, Sheet which) {
  // The sheet is asked for right after the model was told, with no wait: callers must test the
  // pointer and, where it matters, wait until it is visible.
  window.model()->sheets().show(which, true);
  return window.sheets()->sheet(which);
}

// The new collection sheet, shown with the model card of that row chosen.
bool new_collection_chosen(CollectionWindow& window, QWidget*& extra, int row) {
  // The cast is tied to the sheet kind asked for, and a null stays null through it, which the next
  // line tests.
  auto* sheet = static_cast<NewCollectionSheet*>(open_sheet(window, Sheet::CreatingCollection));
  if (!sheet) return false;
  sheet->choose(row);
  extra = sheet;
  // The button becomes usable when the choice can be made into a collection, so the wait covers a
  // row that needs time to be taken in.
  return wait_for([&] { return sheet->isVisible() && sheet->create_button()->isEnabled(); });
}

// The new family sheet, shown with the row of that tag chosen.
bool new_family_chosen(CollectionWindow& window, QWidget*& extra, const std::string& tag) {
  auto* sheet = static_cast<NewFamilySheet*>(open_sheet(window, Sheet::CreatingFamily));
  if (!sheet) return false;
  // The tag joins the id of a model and the key of one of its families, as in "books/author", so
  // the models in the data folder must hold both.
  sheet->choose(tag);
  extra = sheet;
  return wait_for([&] { return sheet->isVisible(); });
}

std::shared_ptr<quillex::core_services::Preferences>& shown_defaults() {
  // Null until `main` fills it, before any window is built. The reference is given out so that
  // `main` can set it; the states then read and write the same preferences as the library, which
  // live in memory.
  static std::shared_ptr<quillex::core_services::Preferences> defaults;
  return defaults;
}

std::shared_ptr<quillex::core_services::Preferences> window_defaults(CollectionWindow&) {
  // The window plays no part: there is one set of preferences for the whole run.
  return shown_defaults();
}

// Two collection models of the resources, so that the sheets that offer them have some to show.
void write_models(const QString& resources) {
  QDir().mkpath(resources + "/models/en");
  QDir().mkpath(resources + "/models/images");
  // A file that cannot be opened is passed over without a word; the sheets then offer fewer
  // models, and the states that choose one of them are not reached.
  const auto write = [&](const QString& name, const char* text) {
    QFile file(resources + "/models/en/" + name);
    if (file.open(QIODevice::WriteOnly)) file.write(text);
  };
  // The index and the files are tied by id: "books" is described here and read from books.json.
  // The states "new-family" and "new-family-built" need its "author" family, and the second also
  // its name, "Author", so these texts cannot change alone.
  write("index.json",
        R"([{"id":"books","name":"Books","families":["Book","Author","Series","Publisher"],"samples":12},)"
        R"({"id":"stamps","name":"Stamps","families":["Stamp"],"samples":0}])");
  write("books.json",
        R"({"id":"books","name":"Books","state":{"families":{"book":{"name":"Book"},)"
        R"("author":{"name":"Author"}},"fields":{"t":{"familyId":"book","label":"Title","type":"text"},)"
        R"("b":{"familyId":"author","label":"Born","type":"text"}}}})");
  write("stamps.json", R"({"id":"stamps","name":"Stamps","state":{"families":{"stamp":{"name":"Stamp"}},)"
                       R"("fields":{"c":{"familyId":"stamp","label":"Country","type":"text"}}}})");
}

// The first family shown, its collection given that illustration and frame.
bool show_appearance(CollectionWindow& window, const std::string& illustration, IllustrationFrame frame) {
  if (!show_family(window)) return false;
  AppModel& model = *window.model();
  // An illustration that the library refuses ends the state at once, without the 20 seconds of a
  // wait.
  if (!model.context().library->set_illustration(illustration, frame, *model.collection().id())) return false;
  IllustrationFrameView* view = window.sidebar_illustration()->frame_view();
  // Laid out: the foot of the sidebar as high as its frame.
  return wait_for([&] {
    // An empty view or one not yet as high as its width asks for would give a cut picture. The
    // height is compared with heightForWidth at the present width, so it follows the width of the
    // sidebar.
    return !view->draws_nothing() && window.sidebar_illustration()->isVisible() &&
           window.sidebar_illustration()->height() >= view->heightForWidth(view->width());
  });
}

// The demo collection exported as an archive beside the data folder, the export's notice closed; its path.
std::string exported_demo(CollectionWindow& window) {
  ArchiveFlow& flow = window.model()->part<ArchiveFlow>();
  // No open collection gives an empty path, which the caller takes as a failure.
  const auto collection = flow.open_collection();
  if (!collection) return "";
  // The suffix is added to the folder's own name, so the archive is written beside that folder and
  // not in it.
  const std::string file = window.model()->context().library->importing_folder() + "-demo.quillex";
  flow.start_export(collection->first, collection->second, file);
  // The end of the export is known by its notice. It is closed afterwards, so that it does not
  // stand in the way of the sheet that the state is about.
  if (!wait_for([&] { return flow.notice().has_value(); })) return "";
  flow.close_notice(false);
  return file;
}

// The sheet of the window's exchange flows that `which` gives, once shown.
bool exchange_sheet(CollectionWindow& window, QWidget*& extra, QWidget* (*which)(ArchiveSheets&)) {
  auto* sheets = window.exchange();
  if (!sheets) return false;
  // `which` is asked again at each try, as the sheet may be made only after some work in the
  // background. It is a plain function pointer, so the lambdas given for it can capture nothing.
  if (!wait_for([&] { return which(*sheets) && which(*sheets)->isVisible(); })) return false;
  extra = centred(window, which(*sheets));
  return true;
}

// How the tool brings a window to a state of the list of screens; what the state shows and how its library is
// made are the list's.
struct State {
  // Must equal an id of the list of screens: listed_states compares the two sets and refuses to go
  // on when either has a name that the other lacks.
  const char* name;
  // Brings the window there and answers whether it got there; `extra` may receive a popup to draw over the
  // window's picture.
  std::function<bool(CollectionWindow&, QWidget*&)> reach;
};

// The shipped model that the state of a model's card makes a collection from (--model).
std::string& shown_model() {
  // Set from the command line before any state runs. Only show_model_card reads it, so --model
  // changes nothing in other states.
  static std::string id = "05_MODELE_books";
  return id;
}

// The models the library read from the resources.
std::vector<AppLibrary::ModelEntry>& shown_models() {
  // Empty until `main` has made the library, whose resources are read from the temporary folder.
  static std::vector<AppLibrary::ModelEntry> models;
  return models;
}

// A collection made by the window from the shipped model of --model with its sample cards, its first card
// read in the card pane.
bool show_model_card(CollectionWindow& window) {
  AppModel& model = *window.model();
  const auto& models = shown_models();
  const auto entry = std::ranges::find(models, shown_model(), &AppLibrary::ModelEntry::id);
  // An unknown --model is found out here and not with the arguments, so it ends with 1 and not
  // with 2.
  if (entry == models.end()) return false;
  create_collection(model, entry->name, 0, creation_from_model(*entry, entry->name, true));
  // The demo collection is open when the making starts. The name is compared so that the demo,
  // which has families too, is not taken for the new collection.
  if (!wait_for([&] {
        const auto open = model.collection_entry();
        return open && open->name == entry->name && !model.collection().families().empty();
      }))
    return false;
  // As wide as the window lets the card pane be, so that a large --size shows the wide layout.
  if (auto* area = dynamic_cast<CardArea*>(window.findChild<QWidget*>("cardArea"))) area->propose_width(900);
  return show_first_card(window);
}

// The sources as the pictures show them, answered in the process: Open Library finds three works, two with
// covers, and the BnF is down.
class CannedSources final : public quillex::core_services::CurlWebTransport {
 public:
  std::expected<quillex::boundary::WebResponse, quillex::boundary::WebUnreachable> send(
      const quillex::boundary::WebRequest& request) override {
    // The answers depend on the address alone, and for one source on the body: the class adds no
    // state of its own. The tests run from top to bottom and the first that fits answers, so a
    // special case must stand before the general one of the same host.
    if (request.url.starts_with("https://openlibrary.org/search.json?"))
      return quillex::boundary::WebResponse{
          200,
          {},
          R"({"numFound":30,"start":0,"docs":[)"
          R"({"key":"/works/OL1W","title":"Dune","author_name":["Frank Herbert"],"first_publish_year":1965,"cover_i":1,"publisher":["Chilton Books"]},)"
          R"({"key":"/works/OL2W","title":"Dune Messiah","author_name":["Frank Herbert"],"first_publish_year":1969,"cover_i":2},)"
          R"({"key":"/works/OL3W","title":"Children of Dune","author_name":["Frank Herbert"],"first_publish_year":1976})"
          R"(]})"};
    if (request.url.starts_with("https://covers.openlibrary.org/"))
      return quillex::boundary::WebResponse{200, {{"Content-Type", "image/jpeg"}}, cover(request.url)};
    // Must stay above the next test, which fits each address of this host: the film search gets
    // its record, and every other search finds the source down.
    if (request.url.starts_with("https://catalogue.bnf.fr/") &&
        request.url.find("Alien") != std::string::npos)
      return quillex::boundary::WebResponse{200, {}, film()};
    if (request.url.starts_with("https://catalogue.bnf.fr/"))
      return quillex::boundary::WebResponse{500, {}, "down"};
    // Two films of TMDB bear the BnF film's title: the one completing it, and another to change it for.
    if (request.url.starts_with("https://api.themoviedb.org/3/search/movie"))
      return quillex::boundary::WebResponse{
          200,
          {},
          R"({"page":1,"total_pages":1,"results":[)"
          R"({"id":348,"title":"Alien","release_date":"1979-05-25","poster_path":"/1-alien.jpg"},)"
          R"({"id":8077,"title":"Alien","release_date":"2003-10-29","poster_path":"/2-alien.jpg"}]})"};
    // Whatever the number at the end of the address, the details are those of the first of the two
    // films.
    if (request.url.starts_with("https://api.themoviedb.org/3/movie/"))
      return quillex::boundary::WebResponse{
          200,
          {},
          R"({"id":348,"title":"Alien","release_date":"1979-05-25","poster_path":"/1-alien.jpg",)"
          R"("credits":{"crew":[{"job":"Director","name":"Ridley Scott"}]}})"};
    if (request.url.find("/t/p/") != std::string::npos)
      return quillex::boundary::WebResponse{200, {{"Content-Type", "image/jpeg"}}, cover(request.url)};
    // One address serves all the calls of this source, so the call is told apart by its name in
    // the body.
    if (request.url.starts_with("https://api.bdgest.com/") &&
        request.body.find("chercher_auteurs") != std::string::npos)
      return quillex::boundary::WebResponse{200, {}, authors()};
    // A request that was not foreseen gets 404 and never goes out to the network, so the pictures
    // do not depend on a connection.
    return quillex::boundary::WebResponse{404, {}, ""};
  }

 private:
  // Three authors of BDGest, a further page after them.
  static std::string authors() {
    // The second page announced here is what lets the list show that more can be had. The third
    // author lacks roles and the second lacks dates, so the rows show how missing facts are
    // handled.
    const std::string lines =
        R"({"page":1,"pages":2,"lignes":[{"id":55,"nom":"Jacobs, Edgar P.","roles":["scénario","dessin"],)"
        R"("pays":"BELGIQUE","date_naissance":"1904","date_deces":"1987","nb_albums":32},)"
        R"({"id":56,"nom":"Sente, Yves","roles":["scénario"],"pays":"BELGIQUE","nb_albums":48},)"
        R"({"id":57,"nom":"Van Hamme, Jean","pays":"BELGIQUE","date_naissance":"1939","nb_albums":210}]})";
    // The lines travel as a string inside the answer, JSON within JSON. They are wrapped through
    // Qt's objects, which escape the inner quotes; joined by hand, they would break the outer
    // text.
    QJsonObject text{{"type", "text"}, {"text", QString::fromStdString(lines)}};
    QJsonObject result{{"content", QJsonArray{text}}};
    return QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"id", 1}, {"result", result}})
        .toJson(QJsonDocument::Compact)
        .toStdString();
  }
  // The BnF's record of a film on DVD, as the connectors' tests have it.
  static std::string film() {
    QFile file(QStringLiteral(QUILLEX_SOURCE_DIR "/core/tests/connectors/fixtures/bnf/film.xml"));
    // Without the file the answer has an empty body and holds no film, and web_films then ends at
    // its time limit.
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
  }
  static std::string cover(const std::string& url) {
    QImage image(120, 180, QImage::Format_RGB32);
    // The two colours go by "/1-" in the address: the first book's cover and the first film's
    // poster are orange, the others blue. Two covers side by side can thus be told apart.
    image.fill(url.find("/1-") != std::string::npos ? QColor(0xc8, 0x7f, 0x3a) : QColor(0x3a, 0x6f, 0xc8));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, "DUNE");
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes.toStdString();
  }
};

// A web sheet shown over the window.
WebAddSheet* shown_web_sheet(CollectionWindow& window, WebAddServices services) {
  // The sheet is made here and not by the window, so that it gets the canned services and not
  // those of the application. The window is its parent, which keeps it alive until it is closed or
  // the window goes.
  auto* sheet = new WebAddSheet(std::make_shared<WebAddState>(window.model(), std::move(services)), &window);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->show();
  return static_cast<WebAddSheet*>(over(window, sheet));
}

// The sheet over the first family, made a family of books, searched for "Dune".
WebAddSheet* web_searched(CollectionWindow& window) {
  AppModel& model = *window.model();
  if (!wait_for([&] { return !model.collection().families().empty(); })) return nullptr;
  // The family must have its category before the sheet is made, or the sheet would first ask for
  // it, as the state "web-category" shows.
  set_web_category(model, "book", model.collection().families().front().id);
  WebAddServices services{
      shown_defaults(), [](const std::string&) { return std::optional<std::string>(); }, "en",
      std::make_shared<quillex::core_services::WebTransportService>(std::make_unique<CannedSources>())};
  WebAddSheet* sheet = shown_web_sheet(window, services);
  sheet->search_field()->setText("Dune");
  // The query is given to the state as well: setText changes the field but does not emit
  // textEdited, the signal of a user's typing.
  sheet->state().searching().set_query("Dune");
  sheet->state().submit();
  const WebAddState& state = sheet->state();
  // none_of is true of an empty list, so the end of loading alone could hold too early. The two
  // thumbnails make it certain that the answers are in: of the three works, two have a cover.
  if (!wait_for([&] {
        return std::ranges::none_of(state.searching().results(),
                                    [](const WebResults& entry) { return entry.loading; }) &&
               state.completions().thumbnails().size() == 2;
      }))
    return nullptr;
  return sheet;
}

// The sheet over the first family, made a family of films, searched for "Alien" and shown by source: the
// BnF's film completed by TMDB, TMDB's own results under it.
WebAddSheet* web_films(CollectionWindow& window) {
  AppModel& model = *window.model();
  if (!wait_for([&] { return !model.collection().families().empty(); })) return nullptr;
  set_web_category(model, "video", model.collection().families().front().id);
  // Written before the sheet is made, so that it opens with its results sorted by source.
  shown_defaults()->set_text("webSort", "source");
  WebAddServices services{
      shown_defaults(),
      [](const std::string& source) {
        // Only TMDB gets a key here, and any text will do since the transport does not look at it.
        // Sources that need a key and have none stay as they are without an account.
        return source == "tmdb" ? std::optional<std::string>("a-key") : std::optional<std::string>();
      },
      "en", std::make_shared<quillex::core_services::WebTransportService>(std::make_unique<CannedSources>())};
  WebAddSheet* sheet = shown_web_sheet(window, services);
  sheet->search_field()->setText("Alien");
  sheet->state().searching().set_query("Alien");
  sheet->state().submit();
  const WebAddState& state = sheet->state();
  // Four things in turn: some results, none still loading, at least one completion begun, and none
  // still asking. The two tests for emptiness are needed because none_of holds for an empty list,
  // before the work has started.
  if (!wait_for([&] {
        return !state.searching().results().empty() &&
               std::ranges::none_of(state.searching().results(),
                                    [](const WebResults& entry) { return entry.loading; }) &&
               !state.completions().fills().empty() &&
               std::ranges::none_of(state.completions().fills(), [](const auto& fill) {
                 return fill.second.step == WebFill::Step::Asking;
               });
      }))
    return nullptr;
  return sheet;
}

// The news button of the window's toolbar over a feed of three posts, the newest not seen yet: its link
// differs from the one kept. Without its service, the button reads nothing.
BlogButton* news_button(CollectionWindow& window, bool served = true) {
  // The scheduler and the news below are static, so they outlive this function: work that was
  // scheduled, and the button in the toolbar, go on using them after it returns.
  static const auto scheduler = std::make_shared<QtScheduler>();
  auto defaults = std::make_shared<quillex::core_services::MemoryPreferences>();
  // The link kept is that of the second post and the newest post has another, so the button wears
  // its mark of something new.
  defaults->set_text(BlogNews::last_seen_key, "https://news.quillex.app/en/p/2");
  if (served) defaults->set_text(maker_services::news.key, "https://news.quillex.app");
  static std::vector<std::shared_ptr<BlogNews>> kept;
  const auto news = kept.emplace_back(BlogNews::make(
      {scheduler->scheduling(), defaults, "en", [](const std::string& url) -> std::optional<std::string> {
         if (url.ends_with("/blog.json")) return R"({"languages":["fr","en"],"default_language":"fr"})";
         return "<rss><channel>"
                "<item><title>Ten years of cataloguing: what your collections taught us</title>"
                "<link>https://news.quillex.app/en/p/3</link><pubDate>Tue, 10 Jun 2025 09:41 "
                "+0000</pubDate></item>"
                "<item><title>Galleries of cards, at last</title><link>https://news.quillex.app/en/p/2</link>"
                "<pubDate>Mon, 12 May 2025 08:00 +0000</pubDate></item>"
                "<item><title>Welcome to the blog</title><link>https://news.quillex.app/en/p/1</link></item>"
                "</channel></rss>";
       }}));
  news->start();
  // Without its service nothing is read, so there are no posts to wait for; the button is shown
  // all the same.
  if (served && !wait_for([&] { return news->posts().size() == 3; })) return nullptr;
  auto* button = new BlogButton(news);
  window.toolbar()->addWidget(button);
  if (!wait_for([&] { return button->isVisible(); })) return nullptr;
  return button;
}

// The settings window on its sources tab, with TMDB, BDGest and the BnF ticked, scrolled to a source.
QWidget* sources_tab(CollectionWindow& window, bool arranging, const char* shown = nullptr) {
  const auto defaults = window_defaults(window);
  // The choices are saved before the tab is built, which reads them from the same preferences.
  for (const char* source : {"tmdb", "bdgest", "bnf"}) save_web_source_choice(*defaults, source, true);
  // The tab is added before the window is shown and asked for it by its key, "sources".
  add_settings_tab("sources", "Sources", "globe",
                   [&window](const std::shared_ptr<quillex::core_services::Preferences>& with) {
                     return new WebSourcesSettings(
                         application_web_source_world(window.model()->context().scheduling, with));
                   });
  SettingsWindow* settings = show_settings_window(defaults);
  settings->show_tab("sources");
  settings->resize(620, 720);
  auto* tab = dynamic_cast<WebSourcesSettings*>(settings->findChild<QWidget*>("webSourcesSettings"));
  if (tab && arranging) tab->set_arranging(true);
  if (tab && shown) {
    auto* scroll = tab->findChild<QScrollArea*>();
    // The sections get their places from a layout made in the event loop. Without this turn the
    // scrolling would go by places that are not final.
    QApplication::processEvents();
    if (scroll && tab->section(shown)) scroll->ensureWidgetVisible(tab->section(shown), 0, 0);
  }
  // The window is answered even if the tab was not found by its name; the states wait only for the
  // window to be visible.
  return settings;
}

// The add-from-the-web sheet over the first family made a family of comics, searched for "Espadon": BDGest
// asks for its account, and the phone relay is there.
WebAddSheet* web_comics(CollectionWindow& window) {
  AppModel& model = *window.model();
  if (!wait_for([&] { return !model.collection().families().empty(); })) return nullptr;
  set_web_category(model, "comics", model.collection().families().front().id);
  save_web_source_choice(*shown_defaults(), "bdgest", true);
  // The address of the relay's service is what makes the phone offered. The state
  // "web-phone-no-service" takes it away again before it opens the bubble.
  shown_defaults()->set_text(maker_services::scanner.key, "https://scan.quillex.app");
  auto transport =
      std::make_shared<quillex::core_services::WebTransportService>(std::make_unique<CannedSources>());
  WebAddServices services{
      shown_defaults(),
      [](const std::string&) { return std::optional<std::string>(); },
      "en",
      transport,
      nullptr,
      std::make_shared<WebPhoneRelay>(model.context().scheduling, shown_defaults(), "en", transport)};
  WebAddSheet* sheet = shown_web_sheet(window, services);
  sheet->search_field()->setText("Espadon");
  sheet->state().searching().set_query("Espadon");
  sheet->state().submit();
  const WebAddState& state = sheet->state();
  if (!wait_for([&] {
        return std::ranges::none_of(state.searching().results(),
                                    [](const WebResults& entry) { return entry.loading; });
      }))
    return nullptr;
  return sheet;
}

// The add-from-the-web sheet over comics with a token for BDGest, its list of authors found for "Jacobs"
// opened from the narrowing of the search.
WebAddSheet* web_badge_list(CollectionWindow& window) {
  AppModel& model = *window.model();
  if (!wait_for([&] { return !model.collection().families().empty(); })) return nullptr;
  set_web_category(model, "comics", model.collection().families().front().id);
  save_web_source_choice(*shown_defaults(), "bdgest", true);
  WebAddServices services{
      shown_defaults(), [](const std::string&) { return std::optional<std::string>("a-token"); }, "en",
      std::make_shared<quillex::core_services::WebTransportService>(std::make_unique<CannedSources>())};
  WebAddSheet* sheet = shown_web_sheet(window, services);
  sheet->state().searching().set_query("Jacobs");
  sheet->state().badges().narrow("author");
  // The list opens first and fills later, so both are awaited: a list still finding would be drawn
  // without its authors.
  if (!wait_for([&] { return sheet->badge_list() && !sheet->state().badges().finding(); })) return nullptr;
  return sheet;
}

// The account object of the pictures of the account's screens: no service behind it, an account's record
// applied when `signed_in`. Kept for the process, as the application keeps its one.
std::shared_ptr<CloudSync> picture_cloud(bool signed_in) {
  // Each call makes another object with its own session, so a state that needs two parts of it
  // calls once and takes both from the same one. The static list keeps them all to the end of the
  // process, beyond the views that use them.
  static auto scheduler = std::make_shared<QtScheduler>();
  static std::vector<std::shared_ptr<CloudSync>> kept;
  auto cloud = std::make_shared<CloudSync>(
      CloudSync::Setup{"picture-device", scheduler->scheduling(), shown_defaults(), "Desk of Ann"});
  if (signed_in) {
    quillex::core_services::Account account;
    account.email = "ann.lindqvist@example.org";
    account.device_limit = 3;
    account.images = quillex::core_services::ImagesUse{734'500'000, 5'000'000'000, false};
    // The record is put into the session directly, with no sign-in and no request, so the views
    // see an account at once.
    cloud->session().apply(account);
  }
  kept.push_back(cloud);
  return cloud;
}

// An account sheet over the window, brought to a state by `arrange`, drawn once it is shown.
bool account_sheet(CollectionWindow& window, QWidget*& extra, AccountSheet* sheet,
                   const std::function<void(AccountSheet&)>& arrange = {}) {
  sheet->show();
  if (arrange) arrange(*sheet);
  // The place is worked out after the sheet was arranged, since what changes its content may
  // change its size.
  extra = centred(window, sheet);
  return wait_for([&] { return sheet->isVisible(); });
}

// A connect dialog at a step, with what the user typed.
bool connect_step(CollectionWindow& window, QWidget*& extra, bool signed_in, ConnectFlow::Step step,
                  const std::function<void(ConnectFlow&)>& typed) {
  auto* dialog = new ConnectDialogView(picture_cloud(signed_in), &window);
  ConnectFlow& flow = *dialog->flow();
  // Typed before the step is drawn, for the sentences that name the address, and again after it, for what
  // the step empties.
  if (typed) typed(flow);
  // `typed` runs on both sides of this call, so it must give the same result when done twice: it
  // sets whole values and appends nothing. An empty function means a step where nothing is typed.
  flow.go(step);
  if (typed) typed(flow);
  return account_sheet(window, extra, dialog);
}

std::vector<AccountDevice> picture_devices() {
  // The first has the name that picture_cloud gives this computer and is the one marked true; the
  // last has no second date. Three devices are also the limit in the account's record, so the list
  // is a full one.
  return {{"d1", "Desk of Ann", "linux", "2026-03-01T10:00:00.000Z", "2026-12-18T08:00:00.000Z", true},
          {"d2", "Laptop", "linux", "2026-06-12T18:30:00.000Z", "2026-12-17T21:10:00.000Z", false},
          {"d3", "Old tower", "linux", "2025-11-02T09:00:00.000Z", std::nullopt, false}};
}

// The settings window on its account tab.
bool account_settings(QWidget*& extra, const std::shared_ptr<CloudSync>& cloud) {
  // Must come before the window is shown, for the tab is then asked for by its key.
  add_account_settings_tab(cloud);
  SettingsWindow* settings = show_settings_window(shown_defaults());
  settings->show_tab("account");
  // A fixed place near the window's corner, from which `main` works out where to draw it over the
  // picture.
  settings->move(40, 40);
  extra = settings;
  return wait_for([&] { return settings->isVisible(); });
}

const std::vector<State>& states() {
  // One entry runs in each run of the tool, on a fresh temporary folder, so a state may leave
  // lists, loans and preferences behind it. The table is built once and never changed:
  // listed_states keeps pointers into it.
  static const std::vector<State> all = {
      {"family", [](CollectionWindow& window, QWidget*&) { return show_family(window); }},
      {"lists", [](CollectionWindow& window, QWidget*&) {
         AppModel& model = *window.model();
         ListFolder folder = model.collection().new_folder();
         folder.name = "Shelf";
         // The folder is saved first, so that the list can name a folder that exists. The last
         // argument of save_list is true here, where the state then waits for the list to be the
         // current one; the states that only need a list to exist pass false.
         model.lists().save_folder(folder, std::nullopt);
         CardList list = model.collection().new_list(quillex::model::lists::ListKind::Simple);
         list.name = "To read";
         list.folder_id = folder.id;
         model.lists().save_list(list, std::nullopt, true);
         return wait_for([&] { return model.current_list() && !model.rows().loading(); });
       }},
      {"trash", [](CollectionWindow& window, QWidget*&) {
         window.model()->set_sidebar_selection(SidebarItem{SidebarKind::Trash, ""});
         const SourceRows& rows = window.model()->rows();
         // The kind of the source is tested along with the loading, as the rows of the former
         // source may still be there, fully loaded, when the wait begins.
         return wait_for(
             [&] { return rows.source() && rows.source()->kind == SourceKind::Trash && !rows.loading(); });
       }},
      {"columns", [](CollectionWindow& window, QWidget*& extra) {
         if (!show_family(window)) return false;
         QMenu* menu = window.table()->column_menu();
         QHeaderView* header = window.table()->horizontalHeader();
         // `popup` comes back at once, where `exec` would run a loop of its own until the menu
         // closed, with nobody there to close it. This holds for all the menus below. The point is
         // under the first column's header, 20 pixels in.
         menu->popup(header->mapToGlobal(QPoint(header->sectionViewportPosition(0) + 20, header->height())));
         extra = menu;
         return wait_for([&] { return menu->isVisible(); });
       }},
      {"card", [](CollectionWindow& window, QWidget*&) { return show_first_card(window); }},
      {"card-late", [](CollectionWindow& window, QWidget*&) {
         if (!show_family(window)) return false;
         AppModel& model = *window.model();
         // The loan was due back on 2024-06-01, a day in the past, so the card carries its mark of
         // a late return. The loan is made before the card is chosen, so that the card is read
         // with it.
         quillex::app::loans::lend(model, {model.rows().shown().front().id}, "Ann", "2024-05-01", "2024-06-01");
         return show_first_card(window) && wait_for([&] { return window.findChild<QWidget*>("late"); });
       }},
      {"editing", [](CollectionWindow& window, QWidget*&) {
         if (!show_first_card(window)) return false;
         window.model()->part<CardCommands>().edit_command();
         return wait_for([&] { return card_shown(window, true); });
       }},
      {"new-card", [](CollectionWindow& window, QWidget*&) {
         if (!show_family(window)) return false;
         AppModel& model = *window.model();
         // The new card's row is shown at once; the rows are then computed again with it.
         bool computed = false;
         // The observer is set before the card is made, so that no change is missed, and `token`
         // keeps it for as long as the wait lasts. Waiting for the rows alone could end on the
         // state from before the computing.
         const auto token = model.rows().observe(
             [&](RowsChanges changed) { computed = computed || changed.has(RowsChange::Computed); });
         card_rows::new_card(model);
         return wait_for([&] {
           const auto& edition = model.chosen().edition();
           return computed && edition && edition->is_new && card_shown(window, true);
         });
       }},
      {"card-images", [](CollectionWindow& window, QWidget*&) {
         if (!show_illustrated_card(window)) return false;
         // The gallery shows lower on the card: scrolled into view.
         for (auto* page : window.findChildren<QScrollArea*>("cardPage"))
           for (GalleryWell* gallery : widgets_in<GalleryWell>(*page))
             page->ensureWidgetVisible(gallery, 10, 10);
         // No further wait: show_illustrated_card has already seen all seven pictures read, and
         // scrolling does not unload them.
         return true;
       }},
      {"gallery-editing", [](CollectionWindow& window, QWidget*&) {
         if (!show_illustrated_card(window)) return false;
         window.model()->part<CardCommands>().edit_command();
         if (!wait_for([&] { return card_shown(window, true); })) return false;
         for (auto* page : window.findChildren<QScrollArea*>("cardPage"))
           for (GalleryWell* gallery : widgets_in<GalleryWell>(*page))
             page->ensureWidgetVisible(gallery, 10, 10);
         // The well for editing is another widget than the reading view and reads its pictures
         // again, so they are awaited a second time.
         if (!wait_for([&] { return pictures_shown(window); })) return false;
         const auto galleries = widgets_in<GalleryWell>(window);
         auto* mark = galleries.front()->thumbnails().front()->findChild<Pastille*>("remove");
         if (!mark) return false;
         // The pointer enters the thumbnail first and its mark next, as it would on its way there.
         hover_over(*galleries.front()->thumbnails().front());
         hover_over(*mark);
         return wait_for([&] { return mark->look() == well_looks::pastille(1, 0); });
       }},
      {"cover-under-drag", [](CollectionWindow& window, QWidget*&) { return drag_over_well(window, false); }},
      {"gallery-under-drag", [](CollectionWindow& window, QWidget*&) { return drag_over_well(window, true); }},
      {"image-viewer", [](CollectionWindow& window, QWidget*& extra) {
         if (!show_illustrated_card(window)) return false;
         const auto galleries = widgets_in<GalleryWell>(window);
         if (galleries.empty() || galleries.front()->thumbnails().size() < 2) return false;
         GalleryWell* gallery = galleries.front();
         ImageViewer& viewer = ImageViewer::shared();
         auto* pane = dynamic_cast<CardPane*>(window.findChild<QWidget*>("cardPane"));
         // The viewer gets the pane's own source, so it knows the card whose photos can be walked
         // through. It is shared by the whole process, so `extra` points to it and nobody here
         // deletes it.
         viewer.show_image(gallery->thumbnails()[1]->name(), gallery->field(), pane->source());
         viewer.resize(900, 640);
         viewer.move(window.mapToGlobal(QPoint(150, 60)));
         extra = &viewer;
         return wait_for([&] { return viewer.isVisible() && viewer.zoom()->has_image(); });
       }},
      {"image-viewer-missing", [](CollectionWindow& window, QWidget*& extra) {
         if (!show_illustrated_card(window)) return false;
         const auto galleries = widgets_in<GalleryWell>(window);
         const auto folder = card_images::folder_path(*window.model());
         if (galleries.empty() || galleries.front()->thumbnails().size() < 3 || !folder) return false;
         GalleryWell* gallery = galleries.front();
         const std::string name = gallery->thumbnails()[2]->name();
         // The large file is removed before the viewer asks for it, while the smaller one stays.
         // The viewer then has the status of a missing image together with a picture to show, and
         // the wait asks for both.
         std::filesystem::remove(quillex::core_services::ImageFolder(*folder).path(
             name, quillex::core_services::ImageFolder::Size::large));
         ImageViewer& viewer = ImageViewer::shared();
         auto* pane = dynamic_cast<CardPane*>(window.findChild<QWidget*>("cardPane"));
         viewer.show_image(name, gallery->field(), pane->source());
         viewer.resize(900, 640);
         viewer.move(window.mapToGlobal(QPoint(150, 60)));
         extra = &viewer;
         return wait_for([&] {
           return viewer.isVisible() && viewer.status() == ViewerStatus::missing &&
                  viewer.zoom()->picture()->picture();
         });
       }},
      {"statistics", [](CollectionWindow& window, QWidget*&) { return show_statistics(window, std::nullopt); }},
      {"statistics-empty", [](CollectionWindow& window, QWidget*&) { return show_statistics(window, "zzzz-none"); }},
      {"statistics-loan", [](CollectionWindow& window, QWidget*&) {
         if (!show_family(window)) return false;
         AppModel& model = *window.model();
         quillex::app::loans::lend(model, {model.rows().shown().front().id}, "Ann", "2024-05-01",
                                   std::nullopt);
         if (!show_statistics(window, std::nullopt)) return false;
         auto& statistics = model.part<SourceStatistics>();
         // The statistics may first give a report computed before the loan was known, so the state
         // waits for one that has loans.
         if (!wait_for([&] { return statistics.report() && !statistics.report()->loans.empty(); }))
           return false;
         // The new report moves the figures again, so the window is painted once more to start
         // that movement before its end is awaited.
         window.grab();
         return wait_for([&] { return !window.pane_area()->statistics()->moving(); });
       }},
      {"statistics-menu", [](CollectionWindow& window, QWidget*& extra) {
         if (!show_statistics(window, std::nullopt)) return false;
         // The card is found by its place in the name, so the fourth name must go to a card with a
         // menu of fields; if not, the state fails at once.
         auto* card = window.findChild<StatsCard*>("statsCard3");
         if (!card || !card->field_menu()) return false;
         QMenu* menu = card->field_menu()->menu();
         menu->popup(card->field_menu()->mapToGlobal(QPoint(0, card->field_menu()->height())));
         extra = menu;
         return wait_for([&] { return menu->isVisible(); });
       }},
      {"builder", [](CollectionWindow& window, QWidget*&) {
         if (!show_builder(window)) return false;
         // Items count from 0: this is the second one, which show_builder has moved beside the
         // first.
         window.model()->part<Builder>().select_item(1, false);
         return true;
       }},
      {"builder-family", [](CollectionWindow& window, QWidget*&) {
         if (!show_builder(window)) return false;
         set_web_category(*window.model(), "book", window.model()->collection().family()->id);
         // With nothing selected the inspector shows the family itself, and the category just set
         // gives it something to say there.
         window.model()->part<Builder>().select(std::nullopt);
         return true;
       }},
      {"builder-role", [](CollectionWindow& window, QWidget*&) {
         if (!show_builder(window)) return false;
         // The category comes before the selection, as roles are offered according to what the
         // family holds.
         set_web_category(*window.model(), "book", window.model()->collection().family()->id);
         window.model()->part<Builder>().select_item(0, false);
         return true;
       }},
      {"builder-stars", [](CollectionWindow& window, QWidget*&) {
         if (!show_builder(window)) return false;
         // Every field of stars is selected in turn, so the last one stays. The final test of the
         // selection tells whether there is one.
         for (const Field& field : window.model()->collection().fields())
           if (field.type_name == "stars")
             window.model()->part<Builder>().select(BuildSelection::field(field.id));
         return window.model()->part<Builder>().selection().has_value();
       }},
      {"builder-several", [](CollectionWindow& window, QWidget*&) {
         if (!show_builder(window)) return false;
         window.model()->part<Builder>().select(BuildSelection::items({1, 2}));
         return true;
       }},
      {"builder-drag", [](CollectionWindow& window, QWidget*&) {
         if (!show_builder(window)) return false;
         BuildGrid* grid = window.build_view()->grid();
         const QPoint from = grid->item_rect(2).center();
         const QPoint to = grid->cell_rect(8, 3).center();
         // The drag is told to the model directly, without mouse events: the third item, from its
         // centre to the cell at 8, 3. No end of the drag follows, so the picture shows the item
         // still in the air.
         window.model()->part<Builder>().dragging().drag_changed({BuildDrag::Kind::Item, 2, {}},
                                                                 {double(from.x()), double(from.y())},
                                                                 {double(to.x()), double(to.y())});
         return true;
       }},
      {"builder-tab", [](CollectionWindow& window, QWidget*&) {
         if (!show_builder(window)) return false;
         Builder& builder = window.model()->part<Builder>();
         builder.set_tab(1);
         builder.select(BuildSelection::tab());
         return true;
       }},
      {"builder-section", [](CollectionWindow& window, QWidget*&) {
         if (!show_builder(window)) return false;
         Builder& builder = window.model()->part<Builder>();
         builder.set_tab(1);
         // On the second tab, item 0 is the section title that show_builder added.
         builder.select_item(0, false);
         return inspector_width(window, BuildInspector::widest_width);
       }},
      {"builder-unplaced", [](CollectionWindow& window, QWidget*&) {
         if (!show_builder(window)) return false;
         Builder& builder = window.model()->part<Builder>();
         // The id is copied before the removal: afterwards item 2 is another item, or none. The
         // field still exists in the family and is selected by its id, as it has no place to be
         // selected by.
         const std::string third = builder.build_layout().tabs[0].items[2].content.text;
         builder.edits().remove_item(2);
         builder.select(BuildSelection::field(third));
         return true;
       }},
      {"builder-compact", [](CollectionWindow& window, QWidget*&) {
         if (!show_builder(window)) return false;
         window.model()->part<Builder>().set_kind(LayoutKind::Compact);
         return true;
       }},
      {"builder-narrow", [](CollectionWindow& window, QWidget*&) {
         if (!show_builder(window)) return false;
         // The window is made as small as it allows before the inspector is widened, which leaves
         // the grid the least room it can have.
         window.resize(window.minimumSize());
         window.model()->part<Builder>().select_item(0, false);
         return inspector_width(window, BuildInspector::widest_width);
       }},
      {"builder-inspector-narrow", [](CollectionWindow& window, QWidget*&) {
         if (!show_builder(window)) return false;
         // The smallest window again, now with the narrowest inspector, where its texts and
         // controls are the most pressed.
         window.resize(window.minimumSize());
         window.model()->part<Builder>().select_item(0, false);
         return inspector_width(window, BuildInspector::narrowest_width);
       }},
      {"erase-question", [](CollectionWindow& window, QWidget*& extra) {
         if (!show_builder(window)) return false;
         Builder& builder = window.model()->part<Builder>();
         builder.select_item(1, false);
         // The question is about the selection, so an item is selected first. Its dialog is made
         // later, so it is awaited before `extra` can point to it, and then once more until it is
         // visible.
         builder.fields().ask_erase_selection();
         if (!wait_for([&] { return window.build_view()->erase_question(); })) return false;
         extra = window.build_view()->erase_question();
         return wait_for([&] { return extra->isVisible(); });
       }},
      {"erased-fields", [](CollectionWindow& window, QWidget*&) { return show_erased_fields(window); }},
      {"roles", [](CollectionWindow& window, QWidget*& extra) {
         if (!show_family(window)) return false;
         auto& review = window.model()->part<RoleReview>();
         review.propose(review.source_families());
         extra = window.role_sheet();
         return wait_for([&] {
           return review.proposals() && !review.proposals()->working && window.role_sheet()->isVisible();
         });
       }},
      {"roles-model", [](CollectionWindow& window, QWidget*& extra) {
         if (!show_family(window)) return false;
         auto& review = window.model()->part<RoleReview>();
         // The canned model is set before the proposals are asked for. The review first proposes
         // by itself; the model comes in only with ask_model, below.
         review.set_language_model(std::make_shared<SuggestingModel>());
         review.propose(review.source_families());
         extra = window.role_sheet();
         if (!wait_for([&] { return review.proposals() && !review.proposals()->working; })) return false;
         // The series left without a field, for the model to find one.
         review.choose_field(std::nullopt, "series", review.proposals()->groups.front().family.id);
         review.ask_model();
         return wait_for([&] { return review.proposals()->asked && window.role_sheet()->isVisible(); });
       }},
      {"no-collection", [](CollectionWindow& window, QWidget*&) {
         // Does not start with show_family, which waits for cards and would never have any here.
         // The three tests make sure that the window has settled on having none, rather than being
         // on its way to opening something.
         return wait_for([&] {
           return window.pane_area()->shown() == PaneArea::Shown::NoCollection &&
                  !window.model()->collection().id() && !window.model()->rows().loading();
         });
       }},
      {"making-demo", [](CollectionWindow& window, QWidget*&) {
         // A making that never ends: the picture is of its progress.
         create_collection(*window.model(), phrases::collection_demo_name(100'000), 100'000,
                           [](AppLibrary&, AppLibrary::Created) {});
         return wait_for([&] { return window.pane_area()->shown() == PaneArea::Shown::Progress; });
       }},
      {"new-collection", [](CollectionWindow& window, QWidget*& extra) { return new_collection_chosen(window, extra, 0); }},
      {"new-collection-opened", [](CollectionWindow& window, QWidget*& extra) {
         QDialog* sheet = open_sheet(window, Sheet::CreatingCollection);
         if (!sheet) return false;
         extra = sheet;
         // The offscreen platform has no desktop to give a new sheet the focus, and without an
         // active window no widget has it. The picture is meant to show the sheet with its first
         // focus.
         QApplication::setActiveWindow(sheet);
         return wait_for([&] { return sheet->isVisible() && QApplication::focusWidget(); });
       }},
      {"new-family", [](CollectionWindow& window, QWidget*& extra) {
         return new_family_chosen(window, extra, "books/author");
       }},
      {"shipped-new-collection", [](CollectionWindow& window, QWidget*& extra) { return new_collection_chosen(window, extra, 1); }},
      {"shipped-new-family", [](CollectionWindow& window, QWidget*& extra) {
         // The tag is built by the same function as the sheet's, from the ids of a shipped model;
         // "books/author" above is written out for the small models that write_models makes.
         return new_family_chosen(window, extra, family_tag("06_MODELE_comics", "manga"));
       }},
      {"shipped-card", [](CollectionWindow& window, QWidget*&) { return show_model_card(window); }},
      {"family-rename", [](CollectionWindow& window, QWidget*& extra) {
         AppModel& model = *window.model();
         if (!wait_for([&] { return !model.collection().families().empty(); })) return false;
         model.part<FamilyRenaming>().ask(model.collection().families().front());
         QDialog* dialog = window.sheets()->family_rename();
         if (!dialog) return false;
         extra = centred(window, dialog);
         return wait_for([&] { return dialog->isVisible(); });
       }},
      {"appearance", [](CollectionWindow& window, QWidget*& extra) {
         if (!show_appearance(window, "books", IllustrationFrame::Print)) return false;
         appearance::open_sheet(*window.model());
         AppearanceSheetDialog* sheet = window.sheets()->appearance();
         if (!sheet) return false;
         extra = centred(window, sheet);
         return wait_for([&] { return sheet->isVisible(); });
       }},
      {"sidebar-print", [](CollectionWindow& window, QWidget*&) {
         return show_appearance(window, "wines", IllustrationFrame::Print);
       }},
      {"sidebar-thumbnail", [](CollectionWindow& window, QWidget*&) {
         return show_appearance(window, "comics", IllustrationFrame::Thumbnail);
       }},
      {"empty-collection", [](CollectionWindow& window, QWidget*&) {
         AppModel& model = *window.model();
         if (!show_family(window) || shown_models().empty()) return false;
         // The last argument is false, so the sample cards are left out and the collection has
         // families but no card. The demo is open before, hence the wait for the name "Cellar".
         create_collection(model, "Cellar", 0, creation_from_model(shown_models().front(), "Cellar", false));
         if (!wait_for([&] {
               const auto entry = appearance::window_entry(model);
               return entry && entry->name == "Cellar" && !model.collection().families().empty() &&
                      model.rows().source() && !model.rows().loading();
             }))
           return false;
         // The illustration is given once the new collection is open, since it goes to the
         // collection whose id the model has at that moment.
         if (!model.context().library->set_illustration("wines", IllustrationFrame::Thumbnail,
                                                        *model.collection().id()))
           return false;
         return wait_for([&] { return window.pane_area()->pane(0)->empty_view()->isVisible(); });
       }},
      {"collections", [](CollectionWindow& window, QWidget*& extra) {
         extra = open_sheet(window, Sheet::ManagingCollections);
         return extra && wait_for([&] { return extra->isVisible(); });
       }},
      {"settings", [](CollectionWindow& window, QWidget*& extra) {
         extra = show_settings_window(window_defaults(window));
         return wait_for([&] { return extra->isVisible(); });
       }},
      {"settings-sources", [](CollectionWindow& window, QWidget*& extra) {
         extra = sources_tab(window, false);
         return wait_for([&] { return extra->isVisible(); });
       }},
      {"settings-account", [](CollectionWindow& window, QWidget*& extra) {
         extra = sources_tab(window, false, "bdgest");
         return wait_for([&] { return extra->isVisible(); });
       }},
      {"settings-priority", [](CollectionWindow& window, QWidget*& extra) {
         extra = sources_tab(window, true);
         return wait_for([&] { return extra->isVisible(); });
       }},
      {"web-relink", [](CollectionWindow& window, QWidget*& extra) {
         WebAddSheet* sheet = web_comics(window);
         extra = sheet;
         return sheet && wait_for([&] { return sheet->findChild<QWidget*>("webRelink.bdgest") != nullptr; });
       }},
      {"web-phone", [](CollectionWindow& window, QWidget*& extra) {
         WebAddSheet* sheet = web_comics(window);
         if (!sheet) return false;
         sheet->show_phone();
         extra = sheet;
         return wait_for([&] { return sheet->phone_popover() && sheet->phone_popover()->isVisible(); });
       }},
      {"web-phone-no-service", [](CollectionWindow& window, QWidget*& extra) {
         WebAddSheet* sheet = web_comics(window);
         if (!sheet) return false;
         // web_comics wrote the address of the service, so it is taken away again before the
         // bubble opens and reads it.
         shown_defaults()->remove(maker_services::scanner.key);
         sheet->show_phone();
         extra = sheet;
         return wait_for([&] { return sheet->phone_popover() && sheet->phone_popover()->isVisible(); });
       }},
      {"held-deletions", [](CollectionWindow& window, QWidget*& extra) {
         const std::map<std::string, std::int64_t> counts{{"values", 12}, {"cards", 3}};
         // This object exists only to word the question: it has no preferences, no scheduler and
         // no account, and it is gone when the function returns. The alert keeps the question's
         // texts.
         const CloudSync cloud(CloudSync::Setup{"screenshot", {}, nullptr, ""});
         // Without a library the collection is named by its id.
         const HeldDeletions::Question question = cloud.held().question(counts, "Books", std::nullopt);
         QMessageBox* alert = held_deletions_alert(question, &window);
         // Not modal and shown with `show`, so that the call comes back and the window can be
         // drawn.
         alert->setWindowModality(Qt::NonModal);
         alert->show();
         extra = centred(window, alert);
         return wait_for([&] { return alert->isVisible(); });
       }},
      {"about", [](CollectionWindow&, QWidget*& extra) {
         // The program finds its credits beside itself; this tool is elsewhere in the build.
         const std::string shipped = std::filesystem::path(QUILLEX_SHIPPED_MODELS).parent_path().string();
         // Has no parent and deletes itself when closed. It is not closed here, so it is still
         // there when `main` draws it.
         extra = new AboutWindow(load_image_credits(shipped, "en"));
         extra->setAttribute(Qt::WA_DeleteOnClose);
         extra->show();
         return wait_for([&] { return extra->isVisible(); });
       }},
      {"news-badge", [](CollectionWindow& window, QWidget*&) { return news_button(window) != nullptr; }},
      {"news-posts", [](CollectionWindow& window, QWidget*& extra) {
         BlogButton* button = news_button(window);
         if (!button) return false;
         button->open_list();
         extra = button->bubble();
         return extra && wait_for([&] { return extra->isVisible(); });
       }},
      {"news-no-service", [](CollectionWindow& window, QWidget*& extra) {
         BlogButton* button = news_button(window, false);
         if (!button) return false;
         button->open_list();
         extra = button->bubble();
         return extra && wait_for([&] { return extra->isVisible(); });
       }},
      {"empty-search", [](CollectionWindow& window, QWidget*&) {
         if (!show_family(window)) return false;
         AppModel& model = *window.model();
         const std::string text = "qwzxq";
         model.showing().set_search(text);
         return wait_for([&] {
           const SourceRows& rows = model.rows();
           // The rows tell which search they were computed for. Without that test, rows still
           // belonging to the former, empty search could be judged.
           return rows.search() == text && !rows.loading() && rows.shown().empty() &&
                  window.pane_area()->pane(0)->overlay()->isVisible();
         });
       }},
      {"row-menu", [](CollectionWindow& window, QWidget*& extra) {
         if (!show_family(window)) return false;
         AppModel& model = *window.model();
         CardList list = model.collection().new_list(quillex::model::lists::ListKind::Simple);
         list.name = "To read";
         // A list is saved, but not opened, so that the collection has one list when the menu is
         // made.
         model.lists().save_list(list, std::nullopt, false);
         RowsTable& table = *window.table();
         // Rows 1 and 2 are selected, the second and the third shown; the Rows flag extends the
         // selection from the first column to whole rows.
         table.selectionModel()->select(
             QItemSelection(table.model()->index(1, 0), table.model()->index(2, 0)),
             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
         // The point lies 4 pixels into the third row, inside the selection, so the menu speaks of
         // both cards. It is in the viewport's coordinates, which leave out the header, and so it
         // must be mapped through the viewport.
         const QPoint at(40, table.rowViewportPosition(2) + 4);
         QMenu* menu = table.row_menu(at);
         menu->popup(table.viewport()->mapToGlobal(at));
         extra = menu;
         return wait_for([&] { return menu->isVisible(); });
       }},
      {"trash-question", [](CollectionWindow& window, QWidget*& extra) {
         if (!show_family(window)) return false;
         AppModel& model = *window.model();
         model.set_selected_cards({model.rows().shown().front().id});
         // Asks and does not delete: the message box stays open with no answer, and the cards stay
         // where they are.
         list_members::delete_chosen_cards(model, false);
         QMessageBox* asked = nullptr;
         if (!wait_for([&] {
               for (auto* box : window.findChildren<QMessageBox*>())
                 if (box->isVisible()) asked = box;
               return asked != nullptr;
             }))
           return false;
         extra = centred(window, asked);
         return true;
       }},
      {"all-cards-menu", [](CollectionWindow& window, QWidget*& extra) {
         if (!show_family(window)) return false;
         SidebarView& sidebar = *window.sidebar();
         const QModelIndex row = sidebar.tree()->find(QString::fromStdString(shared_texts::all_cards()));
         QMenu* menu = sidebar.menu_for(row);
         menu->popup(sidebar.viewport()->mapToGlobal(sidebar.visualRect(row).center()));
         extra = menu;
         return wait_for([&] { return menu->isVisible(); });
       }},
      {"picker-menu", [](CollectionWindow& window, QWidget*& extra) {
         QToolButton& picker = *window.picker();
         QMenu* menu = picker.menu();
         menu->popup(picker.mapToGlobal(QPoint(0, picker.height())));
         QAction* exchange = nullptr;
         for (QAction* item : menu->actions())
           if (item->objectName() == "importExport") exchange = item;
         if (!exchange || !wait_for([&] { return menu->isVisible(); })) return false;
         // The place of an action is known only once its menu is laid out, hence the wait above.
         // `extra` is the outer menu; `main` also draws the visible windows it finds under
         // `extra`.
         exchange->menu()->popup(menu->mapToGlobal(menu->actionGeometry(exchange).topRight()));
         extra = menu;
         return wait_for([&] { return exchange->menu()->isVisible(); });
       }},
      {"new-family-built", [](CollectionWindow& window, QWidget*&) {
         // The sheet goes into a local variable and not into `extra`: creating the family closes
         // it, and only the builder belongs in the picture.
         QWidget* sheet = nullptr;
         if (!new_family_chosen(window, sheet, "books/author")) return false;
         static_cast<NewFamilySheet*>(sheet)->create();
         AppModel& model = *window.model();
         return wait_for([&] {
           return model.sheets().shown(Sheet::Building) && model.collection().family() &&
                  model.collection().family()->name == "Author" && window.build_view()->isVisible();
         });
       }},
      {"list-editor", [](CollectionWindow& window, QWidget*& extra) {
         QAction* make = nullptr;
         for (QAction* action : window.sidebar()->menu_for({})->actions())
           if (phrases::without_access_key(action->text().toStdString()) == "New smart list…")
             make = action;
         if (!make) return false;
         make->trigger();
         auto* editor = dynamic_cast<ListEditor*>(window.sidebar()->open_dialog());
         if (!editor) return false;
         // Each click adds a condition, and the rows are named by number from 0: two clicks give
         // "condition:0" and "condition:1".
         editor->add_button()->click();
         editor->add_button()->click();
         if (!wait_for([&] { return editor->findChild<QWidget*>("condition:1") != nullptr; })) return false;
         auto* value = editor->findChild<QWidget*>("condition:0")->findChild<QLineEdit*>("value");
         value->setText("la");
         // Emitted by hand, as setText does not send the signal of a user's typing and the
         // condition would keep its former value.
         value->textEdited("la");
         // The row is looked up at each use, for choosing a field may build it anew with other
         // operators, and a pointer from before would then be dead.
         const auto second = [&] { return editor->findChild<QWidget*>("condition:1"); };
         auto* field = second()->findChild<QComboBox*>("field");
         // A change made by the program does not emit `activated`, the signal of a user's choice,
         // so it is sent with the index found. The field comes before the operator, which is
         // looked up among those the field allows.
         field->activated(field->findText("Note"));
         auto* op = second()->findChild<QComboBox*>("operator");
         op->activated(op->findData("ge"));
         extra = centred(window, editor);
         return wait_for([&] { return editor->isVisible(); });
       }},
      {"icon-picker", [](CollectionWindow& window, QWidget*& extra) {
         AppModel& model = *window.model();
         CardList list = model.collection().new_list(quillex::model::lists::ListKind::Smart);
         list.name = "Favourites";
         list.icon = "star";
         list.color = "orange";
         model.lists().save_list(list, std::nullopt, false);
         SidebarView& sidebar = *window.sidebar();
         // The saved list reaches the sidebar through the event loop; its row must exist before
         // its menu can be asked for.
         if (!wait_for([&] { return sidebar.tree()->index_of({SidebarKind::List, list.id}).isValid(); }))
           return false;
         for (QAction* action :
              sidebar.menu_for(sidebar.tree()->index_of({SidebarKind::List, list.id}))->actions())
           if (phrases::without_access_key(action->text().toStdString()) == "Change icon…")
             action->trigger();
         extra = sidebar.icon_picker();
         return extra && wait_for([&] { return extra->isVisible(); });
       }},
      {"web-category", [](CollectionWindow& window, QWidget*& extra) {
         AppModel& model = *window.model();
         if (!wait_for([&] { return !model.collection().families().empty(); })) return false;
         extra = open_sheet(window, Sheet::AddingFromWeb);
         // The sheet is placed again at each try, so that it ends centred at the size it has when
         // it is visible.
         return extra && wait_for([&] { return over(window, extra)->isVisible(); });
       }},
      {"web-results", [](CollectionWindow& window, QWidget*& extra) {
         WebAddSheet* sheet = web_searched(window);
         if (!sheet) return false;
         // The hit is dereferenced without a test, which web_searched allows: it answers a sheet
         // only after results have come with their covers. One chosen result makes the basket's
         // one line.
         sheet->state().choice().toggle_choice(*sheet->hit_at(0));
         extra = sheet;
         return wait_for([&] { return sheet->basket_list()->count() == 1 && sheet->isVisible(); });
       }},
      {"web-selection", [](CollectionWindow& window, QWidget*& extra) {
         WebAddSheet* sheet = web_searched(window);
         if (!sheet) return false;
         sheet->state().choice().toggle_choice(*sheet->hit_at(0));
         // One result is in the basket already when all are selected, so the picture shows both
         // marks at once.
         sheet->results_list()->selectAll();
         extra = sheet;
         return wait_for([&] { return sheet->selection_button()->isVisible(); });
       }},
      {"web-badges", [](CollectionWindow& window, QWidget*& extra) {
         extra = web_badge_list(window);
         return extra != nullptr;
       }},
      {"web-basket", [](CollectionWindow& window, QWidget*& extra) {
         WebAddSheet* sheet = web_searched(window);
         if (!sheet) return false;
         sheet->state().choice().toggle_choice(*sheet->hit_at(0));
         // The basket gets one chosen result and two scans, which makes the three lines awaited
         // below. The scans are searched for in the background, and the picture waits until none
         // is under way.
         sheet->state().scans().add_scan("Dune, the 1984 film", false);
         sheet->state().scans().add_scan("9782203001015", true);
         extra = sheet;
         return wait_for([&] {
           return sheet->basket_list()->count() == 3 && !sheet->state().scans().scanning() &&
                  sheet->isVisible();
         });
       }},
      {"web-films", [](CollectionWindow& window, QWidget*& extra) {
         extra = web_films(window);
         return extra != nullptr;
       }},
      {"web-preview", [](CollectionWindow& window, QWidget*& extra) {
         WebAddSheet* sheet = web_searched(window);
         if (!sheet) return false;
         sheet->preview(0);
         extra = sheet;
         return wait_for([&] { return sheet->preview_bubble() && sheet->preview_bubble()->isVisible(); });
       }},
      {"csv-export", [](CollectionWindow& window, QWidget*& extra) {
         window.exchange()->ask_csv_export();
         return exchange_sheet(window, extra,
                               [](ArchiveSheets& s) -> QWidget* { return s.csv_export_sheet(); });
       }},
      {"csv-folder", [](CollectionWindow& window, QWidget*& extra) {
         window.exchange()->ask_csv_export();
         if (!exchange_sheet(window, extra,
                             [](ArchiveSheets& s) -> QWidget* { return s.csv_export_sheet(); }))
           return false;
         // `extra` is still the export sheet here and serves to find its button. Afterwards it is
         // replaced by the panel for the folder, so the picture shows that panel over the window.
         extra->findChild<QPushButton*>("export")->click();
         QWidget* panel = nullptr;
         if (!wait_for(
                 [&] { return (panel = window.findChild<QWidget*>("csvFolder")) && panel->isVisible(); }))
           return false;
         extra = centred(window, panel);
         return true;
       }},
      {"archive-progress", [](CollectionWindow& window, QWidget*& extra) {
         ArchiveFlow& flow = window.model()->part<ArchiveFlow>();
         const auto collection = flow.open_collection();
         if (!collection) return false;
         flow.start_export(collection->first, collection->second,
                           window.model()->context().library->importing_folder() + "-progress.quillex");
         // No wait here: the sheet must be there as soon as the export starts, and the event loop
         // does not turn before the state is reached. Waiting would let the export go on and
         // perhaps end.
         auto* sheet = window.exchange()->progress_sheet();
         if (!sheet) return false;
         extra = centred(window, sheet);
         return sheet->isVisible();
       }},
      {"archive-preview", [](CollectionWindow& window, QWidget*& extra) {
         const std::string file = exported_demo(window);
         if (file.empty()) return false;
         // No format is named, so it is left to the flow to tell it from the file; the CSV below
         // is opened as "csv".
         window.model()->part<ArchiveFlow>().open(file, std::nullopt);
         return exchange_sheet(window, extra, [](ArchiveSheets& s) -> QWidget* { return s.preview_sheet(); });
       }},
      {"csv-preview", [](CollectionWindow& window, QWidget*& extra) {
         const QString file =
             QFileInfo(QString::fromStdString(window.model()->context().library->importing_folder()))
                 .absolutePath() +
             "/Films.csv";
         QFile csv(file);
         if (!csv.open(QIODevice::WriteOnly)) return false;
         // The rows are chosen for what the preview has to report: "Horror" is not among the
         // choices of its column and "nineteen" is not a number, while the last row fits.
         csv.write(
             "Title [text],Year [number],Genre [choice: Drama; Comedy]\nAlien,1979,Horror\n"
             "Brazil,nineteen,Comedy\nAmélie,2001,Comedy\n");
         // Closed before the flow opens it, so that the text is on the disk and not still in the
         // buffer.
         csv.close();
         window.model()->part<ArchiveFlow>().open(file.toStdString(), "csv");
         return exchange_sheet(window, extra, [](ArchiveSheets& s) -> QWidget* { return s.preview_sheet(); });
       }},
      {"import-sheet", [](CollectionWindow& window, QWidget*& extra) {
         window.exchange()->show_import_choices();
         return exchange_sheet(window, extra, [](ArchiveSheets& s) -> QWidget* { return s.import_sheet(); });
       }},
      {"import-found-none", [](CollectionWindow& window, QWidget*& extra) {
         window.exchange()->show_import_choices();
         auto& choices = window.model()->part<ImportChoices>();
         // The data folder holds no library of that format, so the search comes to its page with
         // nothing found.
         choices.open_format("deliciouslibrary3");
         if (!wait_for([&] { return choices.page() == ImportChoices::Page::found; })) return false;
         return exchange_sheet(window, extra, [](ArchiveSheets& s) -> QWidget* { return s.import_sheet(); });
       }},
      {"archive-refused", [](CollectionWindow& window, QWidget*& extra) {
         const QString file =
             QString::fromStdString(window.model()->context().library->importing_folder() + "-notes.bin");
         QFile notes(file);
         if (!notes.open(QIODevice::WriteOnly)) return false;
         // Plain words that are no archive, and a name that says nothing of a format, lead to the
         // notice of a refusal.
         notes.write("not a collection");
         notes.close();
         window.model()->part<ArchiveFlow>().open(file.toStdString(), std::nullopt);
         return exchange_sheet(window, extra, [](ArchiveSheets& s) -> QWidget* { return s.notice(); });
       }},
      {"site-content", [](CollectionWindow& window, QWidget*& extra) {
         auto* sheet = open_site_sheet(window);
         if (!sheet) return false;
         // With the whole collection no longer taken, the sheet has the choice of its parts to
         // show.
         sheet->sheet().edit([](quillex::bridge::SiteSettings& settings) { settings.everything = false; });
         extra = centred(window, sheet);
         return true;
       }},
      {"site-online", [](CollectionWindow& window, QWidget*& extra) {
         auto* sheet = open_site_sheet(window);
         if (!sheet) return false;
         sheet->sheet().edit([](quillex::bridge::SiteSettings& settings) {
           // Sets the choices that bring up the fields for a server reached with a key. Nothing is
           // sent, as the state never clicks the button that publishes.
           settings.destination = quillex::bridge::SiteDestination::server;
           settings.server.transfer = quillex::bridge::SiteTransfer::sftp;
           settings.server.authentication = quillex::bridge::SiteAuthentication::key;
           settings.server.user = "me";
         });
         sheet->sheet().set_pane(SitePane::Online);
         extra = centred(window, sheet);
         return true;
       }},
      {"site-options", [](CollectionWindow& window, QWidget*& extra) {
         auto* sheet = open_site_sheet(window);
         if (!sheet) return false;
         sheet->sheet().set_pane(SitePane::Options);
         extra = centred(window, sheet);
         return true;
       }},
      {"site-fields", [](CollectionWindow& window, QWidget*& extra) {
         auto* sheet = open_site_sheet(window);
         if (!sheet) return false;
         sheet->findChild<QPushButton*>("chooseFields")->click();
         // The click makes the second sheet at once or not at all, so null is tested before the
         // wait for it to show.
         QDialog* fields = sheet->fields_sheet();
         if (!fields || !wait_for([&] { return fields->isVisible(); })) return false;
         extra = centred(window, fields);
         return true;
       }},
      {"site-published", [](CollectionWindow& window, QWidget*& extra) {
         auto* sheet = open_site_sheet_to_folder(window);
         if (!sheet) return false;
         sheet->sheet().set_pane(SitePane::Online);
         sheet->publish_button()->click();
         extra = centred(window, sheet);
         // The publication runs in the background after the click; the picture waits until neither
         // the saving of the settings nor the publication is under way, so it shows the outcome.
         return wait_for([&] { return !sheet->sheet().saving() && !sheet->sheet().publication().running(); });
       }},
      {"site-stopped", [](CollectionWindow& window, QWidget*& extra) {
         auto* sheet = open_site_sheet_to_folder(window);
         if (!sheet) return false;
         sheet->publish_button()->click();
         // Both clicks come with no turn of the event loop between them, so the stop finds the
         // publication at its start. Waiting in between could let it finish, and the picture would
         // then be that of a site published.
         sheet->stop_button()->click();
         extra = centred(window, sheet);
         return wait_for([&] { return !sheet->sheet().saving() && !sheet->sheet().publication().running(); });
       }},
      {"several-cards", [](CollectionWindow& window, QWidget*&) { return choose_three(window); }},
      {"multi-editor", [](CollectionWindow& window, QWidget*& extra) {
         if (!choose_three(window)) return false;
         AppModel& model = *window.model();
         model.part<CardCommands>().start_multi_edit();
         auto* editor = shown_dialog<MultiCardDetail>(window);
         if (!editor || !wait_for([&] { return !editor->rows().empty(); })) return false;
         // Each field of tags gets one added tag. The change is what makes the button to apply
         // usable, which the wait below asks for.
         for (const Field& field : model.collection().fields())
           if (field.kind() == quillex::model::schema::FieldType::Tags)
             model.chosen().change_multi_edit(
                 [&](MultiEdit& edit) { edit.added[field.id].push_back("Signed"); });
         editor->resize(760, 600);
         extra = centred(window, editor);
         return wait_for(
             [&] { return editor->apply_button()->isEnabled() && editor->rows().front()->isVisible(); });
       }},
      {"multi-long-text", [](CollectionWindow& window, QWidget*& extra) {
         if (!choose_three(window)) return false;
         window.model()->part<CardCommands>().start_multi_edit();
         auto* editor = shown_dialog<MultiCardDetail>(window);
         QPlainTextEdit* lines = nullptr;
         if (!editor || !wait_for([&] {
               for (MultiFieldRow* row : editor->rows())
                 if (row->long_input()) lines = row->long_input();
               return lines != nullptr;
             }))
           return false;
         editor->resize(760, 600);
         lines->setFocus();
         lines->setPlainText(
             "Signed by the author on the title page.\nFirst edition, second printing.\n"
             "Dust jacket torn at the spine.\nBought at the fair in Lyon.\nLent twice.");
         extra = centred(window, editor);
         // Once the input has grown to its five lines, the sheet is scrolled to show it whole.
         return wait_for([&] {
           // Five lines were set, so with a line spacing of 16 the input must be at least 80 high
           // before the scrolling is worth doing.
           if (!lines->isVisible() || lines->height() < 5 * lines->fontMetrics().lineSpacing()) return false;
           // The growth of the input has asked for a new layout that may not have been made;
           // sending these events now makes the places read below the present ones.
           QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
           auto* scroll = editor->findChild<QScrollArea*>();
           if (!scroll) return false;
           // The bottom edge is scrolled to, in the coordinates of the scrolled widget, with 20
           // pixels to spare. The next lines map the whole input into the viewport: the state is
           // reached only when nothing of it is cut.
           const QPoint bottom = lines->mapTo(scroll->widget(), QPoint(0, lines->height()));
           scroll->ensureVisible(bottom.x(), bottom.y(), 0, 20);
           const QRect shown(lines->mapTo(scroll->viewport(), QPoint(0, 0)), lines->size());
           return editor->apply_button()->isEnabled() && scroll->viewport()->rect().contains(shown);
         });
       }},
      {"tags-field", [](CollectionWindow& window, QWidget*& extra) {
         if (!show_first_card(window)) return false;
         window.model()->part<CardCommands>().edit_command();
         if (!wait_for([&] { return card_shown(window, true); })) return false;
         // Typing waits for the known texts of the field, read in the background; the card's views may be
         // made anew meanwhile, so the field is looked for at each try.
         TagsField* tags = nullptr;
         if (!wait_for([&] {
               tags = shown_widget<TagsField>(window);
               if (!tags) return false;
               tags->input()->setFocus();
               tags->input()->setText("r");
               // Sent by hand, since setText does not emit it and the suggestions follow the
               // user's typing.
               tags->input()->textEdited("r");
               return !tags->suggested().empty();
             }))
           return false;
         // The list of suggestions is a window of its own, which the window's picture does not
         // hold, so it is drawn over it.
         extra = tags->completer()->popup();
         return wait_for([&] { return extra->isVisible(); });
       }},
      {"lend-sheet", [](CollectionWindow& window, QWidget*& extra) {
         auto* sheet = lend_three(window);
         if (!sheet) return false;
         sheet->has_back()->setChecked(true);
         extra = centred(window, sheet);
         return wait_for([&] { return sheet->lend_button()->isEnabled(); });
       }},
      {"lend-sheet-full", [](CollectionWindow& window, QWidget*& extra) {
         auto* sheet = lend_three(window);
         if (!sheet) return false;
         // Far more characters than the field takes, put after "Ann", so that the sign of a full
         // field shows.
         sheet->borrower()->insert(QString(20000, 'x'));
         extra = centred(window, sheet);
         return wait_for([&] { return sheet->findChild<QWidget*>("fieldFull")->isVisible(); });
       }},
      {"account-sign-in", [](CollectionWindow& window, QWidget*& extra) {
         return connect_step(window, extra, false, ConnectFlow::Step::sign_in, [](ConnectFlow& flow) {
           flow.set_address("ann@example.org");
           flow.set_password("tangerine tree");
         });
       }},
      {"account-sign-up", [](CollectionWindow& window, QWidget*& extra) {
         return connect_step(window, extra, false, ConnectFlow::Step::sign_up, [](ConnectFlow& flow) {
           flow.set_address("ann@example.org");
           flow.set_password("tangerine tree");
         });
       }},
      {"account-ready", [](CollectionWindow& window, QWidget*& extra) {
         // No typing at this step, and the account's record is applied, so the dialog greets
         // someone already signed in.
         return connect_step(window, extra, true, ConnectFlow::Step::ready, {});
       }},
      {"account-forgot-address", [](CollectionWindow& window, QWidget*& extra) {
         return connect_step(window, extra, false, ConnectFlow::Step::forgot_address,
                             [](ConnectFlow& flow) { flow.set_address("ann@example.org"); });
       }},
      {"account-forgot-code", [](CollectionWindow& window, QWidget*& extra) {
         return connect_step(window, extra, false, ConnectFlow::Step::forgot_code, [](ConnectFlow& flow) {
           flow.set_address("ann@example.org");
           // Three digits where the next state gives six, so this picture shows a code still being
           // typed.
           flow.forgotten().set_code("123");
         });
       }},
      {"account-forgot-verified", [](CollectionWindow& window, QWidget*& extra) {
         return connect_step(window, extra, false, ConnectFlow::Step::forgot_code, [](ConnectFlow& flow) {
           flow.set_address("ann@example.org");
           flow.forgotten().set_code("123456");
           // No service checks the code here, so the flow is told that it was verified. The new
           // password is typed after that, in the part of the step that this opens.
           flow.forgotten().show_code_verified();
           flow.set_password("clementine grove");
         });
       }},
      {"account-full", [](CollectionWindow& window, QWidget*& extra) {
         if (!connect_step(window, extra, false, ConnectFlow::Step::full, {})) return false;
         auto* rows = dynamic_cast<DeviceRows*>(extra->findChild<QWidget*>("deviceRows"));
         if (!rows) return false;
         // The step would ask a service for the devices; they are handed to the rows instead.
         rows->show_devices(picture_devices());
         return wait_for([&] {
           QWidget* name = rows->findChild<QWidget*>("deviceName");
           // The rows come in with the event loop and make the dialog higher, so it is sized again
           // at each try and is right when the first name shows.
           extra->adjustSize();
           return name && name->isVisible();
         });
       }},
      {"account-change-address", [](CollectionWindow& window, QWidget*& extra) {
         if (!connect_step(window, extra, true, ConnectFlow::Step::change_address, {})) return false;
         auto* view = dynamic_cast<ChangeAddressView*>(extra->findChild<QWidget*>("changeAddress"));
         if (!view) return false;
         view->form()->set_address("ann.l@example.net");
         view->form()->set_password("tangerine tree");
         return true;
       }},
      {"account-change-address-code", [](CollectionWindow& window, QWidget*& extra) {
         if (!connect_step(window, extra, true, ConnectFlow::Step::change_address, {})) return false;
         auto* view = dynamic_cast<ChangeAddressView*>(extra->findChild<QWidget*>("changeAddress"));
         if (!view) return false;
         view->form()->set_address("ann.l@example.net");
         // Tells the form that a code went out, which no service did here. The address is set
         // before, as the form names it, and the code after, in the field that this step brings.
         view->form()->show_code_sent();
         view->form()->set_code("12");
         extra->adjustSize();
         return true;
       }},
      {"account-change-password", [](CollectionWindow& window, QWidget*& extra) {
         auto* view = new ChangePasswordView(part_of(picture_cloud(true), &CloudSync::session), &window);
         view->form()->set_current("tangerine tree");
         view->form()->set_chosen("clementine grove");
         return account_sheet(window, extra, view);
       }},
      {"account-devices", [](CollectionWindow& window, QWidget*& extra) {
         const auto cloud = picture_cloud(true);
         // Both parts come from one cloud object; two calls to picture_cloud would give the view a
         // session and passes that do not belong together.
         auto* view = new DevicesView(part_of(cloud, &CloudSync::session), part_of(cloud, &CloudSync::passes),
                                      &window);
         view->rows()->show_devices(picture_devices());
         // The title is set by hand, as no service answered, and must agree with the three devices
         // of picture_devices and the limit of 3 in the account's record.
         view->title()->setText(QString::fromStdString(quillex::app::phrases::devices_title(3, "3")));
         return account_sheet(window, extra, view);
       }},
      {"account-review", [](CollectionWindow& window, QWidget*& extra) {
         if (!connect_step(window, extra, true, ConnectFlow::Step::review, {})) return false;
         auto* view = dynamic_cast<ReviewView*>(extra->findChild<QWidget*>("review"));
         if (!view) return false;
         using O = ReviewRow::Outcome;
         // "Books" stands on both sides with the same id and is already there. "Stamps" and "Old
         // coins" are on the first side only, one to be copied and one to go to the trash, and
         // "Wines" is on the account's side only. Each outcome is thus seen at least once.
         view->review()->show_sides({{{"a", "Books", 1234, 1'765'000'000'000, O::already},
                                      {"b", "Stamps", 87, 1'766'000'000'000, O::copied},
                                      {"c", "Old coins", 12, std::nullopt, O::to_trash}},
                                     {{"a", "Books", std::nullopt, 1'765'500'000'000, O::already},
                                      {"d", "Wines", std::nullopt, 1'764'000'000'000, O::copied}}});
         return wait_for([&] {
           QWidget* side = extra->findChild<QWidget*>("accountSide");
           extra->adjustSize();
           return side && side->isVisible();
         });
       }},
      {"account-review-confirm", [](CollectionWindow& window, QWidget*& extra) {
         if (!connect_step(window, extra, true, ConnectFlow::Step::review, {})) return false;
         auto* view = dynamic_cast<ReviewView*>(extra->findChild<QWidget*>("review"));
         if (!view) return false;
         using O = ReviewRow::Outcome;
         // The collection that is the same on both sides is left out, so the rows are those for
         // which something will happen; `ask` then brings the confirmation over them.
         view->review()->show_sides({{{"b", "Stamps", 87, 1'766'000'000'000, O::copied},
                                      {"c", "Old coins", 12, std::nullopt, O::to_trash}},
                                     {{"d", "Wines", std::nullopt, 1'764'000'000'000, O::copied}}});
         view->review()->ask();
         return wait_for([&] {
           extra->adjustSize();
           return view->confirmation() && view->confirmation()->isVisible();
         });
       }},
      {"account-review-failed", [](CollectionWindow& window, QWidget*& extra) {
         if (!connect_step(window, extra, true, ConnectFlow::Step::review, {})) return false;
         auto* view = dynamic_cast<ReviewView*>(extra->findChild<QWidget*>("review"));
         // Nothing is arranged: the review asks for the account's collections by itself, and with
         // no service behind the cloud this ends in the failure awaited here.
         return view && wait_for([&] { return view->review()->failure().has_value(); });
       }},
      {"account-settings-signed-out", [](CollectionWindow&, QWidget*& extra) { return account_settings(extra, picture_cloud(false)); }},
      {"account-settings", [](CollectionWindow&, QWidget*& extra) {
         using quillex::core_services::PassEvent, quillex::core_services::PassStage;
         auto cloud = picture_cloud(true);
         // The events come in the order of a real pass: the plan, then the steps, then the end of
         // each collection. One of three is finished, the second is at 40 of 100 and the third has
         // not begun, so the progress stands part of the way.
         cloud->handle_event({PassEvent::Planned{{"Books", "Stamps", "Wines"}}});
         cloud->handle_event({PassEvent::Step{"Books", {PassStage::Sending{10, 10}}}});
         cloud->handle_event({PassEvent::Finished{"Books"}});
         cloud->handle_event({PassEvent::Step{"Stamps", {PassStage::Sending{40, 100}}}});
         if (!wait_for([&] { return cloud->progress().shows(); })) return false;
         return account_settings(extra, cloud);
       }},
      {"sync-arrival", [](CollectionWindow& window, QWidget*&) {
         using quillex::core_services::PassEvent, quillex::core_services::PassStage;
         auto cloud = picture_cloud(true);
         auto* view = dynamic_cast<NoCollectionView*>(window.findChild<QWidget*>("noCollection"));
         if (!view) return false;
         // The view gets its account before the events are sent, so that it follows them from the
         // first one.
         view->set_account(cloud, [] {});
         cloud->handle_event({PassEvent::Planned{{"Books", "Stamps"}}});
         cloud->handle_event({PassEvent::Step{"Books", {PassStage::ReceivingCards{820, 820, 1234}}}});
         return wait_for([&] { return view->arrival()->isVisible(); });
       }},
      {"floating-panel", [](CollectionWindow& window, QWidget*& extra) {
         if (!show_family(window)) return false;
         AppModel& model = *window.model();
         model.part<CardCommands>().show_floating_card(model.rows().shown().front().id);
         FloatingPanel* panel = FloatingPanel::existing();
         // Two waits: the panel with its view first, then the cells of the card. The panel is
         // moved between them, when its width is known, to 20 pixels from the window's right edge.
         if (!panel || !wait_for([&] { return panel->isVisible() && panel->card_view(); })) return false;
         panel->move(window.mapToGlobal(QPoint(window.width() - panel->width() - 20, 60)));
         extra = panel;
         return wait_for([&] { return !panel->card_view()->cells().empty(); });
       }},
      {"grid", [](CollectionWindow& window, QWidget*&) {
         if (!show_covered_grid(window, 9)) return false;
         AppModel& model = *window.model();
         // The second card is chosen once the grid is there, so the picture has both a selected
         // tile and the card read beside it.
         model.set_selected_cards({model.rows().shown()[1].id});
         ThumbnailGrid& grid = *window.pane_area()->pane(0)->grid();
         return wait_for([&] { return grid_pictures_loaded(grid) && card_shown(window, false); });
       }},
      {"grid-groups", [](CollectionWindow& window, QWidget*&) {
         if (!show_covered_grid(window, 12)) return false;
         AppModel& model = *window.model();
         // The card pane is hidden to leave its width to the grid. The cards are then grouped by
         // language, and the groups must be computed before one can be opened.
         model.views().save_card_shown(false);
         pane_settings::set_pane_group_field(model, "Langue", 0);
         pane_settings::set_pane_grouped(model, true, 0);
         if (!wait_for(
                 [&] { return !model.groups().groups().empty() && !model.groups().groups()[0].empty(); }))
           return false;
         model.groups().open(model.groups().groups()[0][0].id);
         ThumbnailGrid& grid = *window.pane_area()->pane(0)->grid();
         return wait_for([&] {
           // The bubble has thumbnails of its own and comes in with a movement, so both grids must
           // have loaded theirs and the movement must be over.
           return grid.bubble() && grid.bubble()->isVisible() && grid_pictures_loaded(grid) &&
                  grid.bubble()->cards()->pictures().loading() == 0 && !grid.bubble()->cards()->entering();
         });
       }},
      {"grid-menu", [](CollectionWindow& window, QWidget*& extra) {
         if (!show_covered_grid(window, 9)) return false;
         AppModel& model = *window.model();
         CardList list = model.collection().new_list(quillex::model::lists::ListKind::Simple);
         list.name = "To read";
         model.lists().save_list(list, std::nullopt, false);
         ThumbnailGrid& grid = *window.pane_area()->pane(0)->grid();
         // The list must have arrived in the collection before the menu is made, since the menu is
         // built from what exists at that moment.
         if (!wait_for([&] { return grid_pictures_loaded(grid) && !model.collection().lists().empty(); }))
           return false;
         const QPoint at = grid.visualRect(grid.items()->index(2)).center();
         QMenu* menu = grid.menu_at(at);
         // Asking for the menu also chooses the card under the point, so the card pane changes and
         // is awaited before the menu is shown.
         if (!wait_for([&] { return card_shown(window, false); })) return false;
         menu->popup(grid.viewport()->mapToGlobal(at));
         extra = menu;
         return wait_for([&] { return menu->isVisible(); });
       }},
      {"gallery", [](CollectionWindow& window, QWidget*&) {
         if (!show_covered_grid(window, 9)) return false;
         AppModel& model = *window.model();
         window.model()->views().save_card_shown(false);
         pane_settings::set_pane_view(model, quillex::model::views::PaneView::Gallery, 0);
         model.set_selected_cards({model.rows().shown()[3].id});
         auto* pane = window.pane_area()->pane(0);
         return wait_for([&] {
           GalleryView* gallery = pane->gallery();
           // The ribbon slides to the chosen card and the picture fades in. The thumbnails are
           // asked for only after both have ended, since the repaint must be that of the final
           // places.
           if (!gallery || !gallery->isVisible() || gallery->ribbon().moving() || gallery->fading() > 0)
             return false;
           gallery->repaint();
           return gallery->pictures().loading() == 0;
         });
       }},
      {"gallery-groups", [](CollectionWindow& window, QWidget*&) {
         if (!show_covered_grid(window, 12)) return false;
         AppModel& model = *window.model();
         model.views().save_card_shown(false);
         pane_settings::set_pane_view(model, quillex::model::views::PaneView::Gallery, 0);
         pane_settings::set_pane_group_field(model, "Langue", 0);
         pane_settings::set_pane_grouped(model, true, 0);
         if (!wait_for(
                 [&] { return !model.groups().groups().empty() && model.groups().groups()[0].size() > 1; }))
           return false;
         // The card chosen belongs to the group that is opened next, the second of the first pane,
         // hence the wait for more than one group. The ribbon must stand still there before the
         // bubble opens over it.
         model.set_selected_cards({model.groups().groups()[0][1].cards.front()});
         auto* pane = window.pane_area()->pane(0);
         if (!wait_for([&] { return pane->gallery() && !pane->gallery()->ribbon().moving(); })) return false;
         model.groups().open(model.groups().groups()[0][1].id);
         return wait_for([&] {
           GalleryView* gallery = pane->gallery();
           if (!gallery->isVisible() || gallery->fading() > 0 || !gallery->bubble() ||
               gallery->bubble()->cards()->entering())
             return false;
           gallery->repaint();
           // Two sets of pictures have to be in, those of the gallery and those of the open group.
           return gallery->pictures().loading() == 0 && gallery->bubble()->cards()->pictures().loading() == 0;
         });
       }},
      {"patchwork", [](CollectionWindow& window, QWidget*&) {
         if (!show_covered_grid(window, 4)) return false;
         AppModel& model = *window.model();
         std::set<std::string> four;
         // Takes the four cards that show_covered_grid has given a cover, so each piece of the
         // patchwork has a picture.
         for (std::size_t k = 0; k < 4; ++k) four.insert(model.rows().shown()[k].id);
         model.set_selected_cards(four);
         return wait_for([&] {
           const auto views = widgets_in<ChosenCardsView>(window);
           if (views.empty() || !views.front()->isVisible() || !views.front()->pile()->isVisible())
             return false;
           views.front()->pile()->repaint();
           return views.front()->pile()->pictures().loading() == 0;
         });
       }},
  };
  return all;
}

// The screens of the list that have a picture, each with the tool's way there; a listed picture without its
// state, or a state the list does not name, is the list's fault, said rather than skipped.
struct Listed {
  ListedScreen screen;
  // Points into the table of `states`, which is static and never changed, so it stays good for the
  // whole run and nothing has to free it.
  const State* state;
};
std::expected<std::vector<Listed>, std::string> listed_states() {
  const auto screens = read_screen_list(std::filesystem::path(QUILLEX_SOURCE_DIR) / screen_list_path);
  if (!screens) return std::unexpected(screens.error());
  std::vector<Listed> listed;
  std::set<std::string> named;
  for (const ListedScreen& screen : *screens) {
    // A screen without a picture is passed over and needs no state. Thus each entry of the result
    // has a picture, which `main` dereferences without a test.
    if (!screen.picture) continue;
    const auto state = std::ranges::find_if(states(), [&](const State& s) { return s.name == screen.id; });
    if (state == states().end()) return std::unexpected("the listed screen " + screen.id + " has no state");
    listed.push_back({screen, &*state});
    named.insert(screen.id);
  }
  // The other direction: a state that no listed picture names would never be run and could grow
  // stale unseen, so it is an error as well.
  for (const State& state : states())
    if (!named.contains(state.name))
      return std::unexpected(std::string("the state ") + state.name + " is not a listed picture");
  return listed;
}

std::string usage(const std::vector<Listed>& listed) {
  std::string text =
      "usage: quillex_screenshot [--state STATE] [--out PICTURE.png] [--size WIDTHxHEIGHT]\n"
      "                          [--model MODEL] [--language LANGUAGE] [--palette PALETTE]\n"
      "\n"
      "Builds a collection window in STATE, offscreen, and saves its picture as PNG\n"
      "(by default: --state family --out window.png --size 1200x760). MODEL is the id of a\n"
      "shipped collection model (05_MODELE_books…); LANGUAGE is en (the default) or fr;\n"
      "PALETTE is system (the default) or dark (Fusion with a dark palette).\n"
      "\n"
      "States:\n";
  for (const Listed& state : listed) {
    std::string name = state.screen.id;
    // The name is filled with blanks to 16 characters, or to two more than its length when it is
    // longer: "family" takes 16, "account-settings-signed-out", with 27, takes 29. At least two
    // blanks always stand before the description.
    name.resize(std::max<std::size_t>(name.size() + 2, 16), ' ');
    text += "  " + name + state.screen.shows + "\n";
  }
  return text;
}

// A wrong call: says why, then how to call, and writes nothing.
int refused(const std::string& why, const std::vector<Listed>& listed) {
  // The answer is 2, apart from the 1 of `fail`, so a script can tell a wrong call from a picture
  // that could not be made.
  std::fprintf(stderr, "quillex_screenshot: %s\n\n%s", why.c_str(), usage(listed).c_str());
  return 2;
}

// Fusion with the dark palette a dark desktop scheme gives it, to look at the screens' colours on it.
void show_dark(QApplication& app) {
  app.setStyle(QStyleFactory::create("Fusion"));
  // This constructor works out the whole palette from the colours of a button and of a window; the
  // lines below set those that must not be left to it.
  QPalette dark(QColor(0x35, 0x35, 0x35), QColor(0x35, 0x35, 0x35));
  const QColor text(0xee, 0xee, 0xee);
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::BrightText})
    dark.setColor(role, text);
  dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
  dark.setColor(QPalette::AlternateBase, QColor(0x42, 0x42, 0x42));
  dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
  dark.setColor(QPalette::HighlightedText, Qt::white);
  dark.setColor(QPalette::Link, QColor(0x5a, 0xb0, 0xff));
  dark.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0x9a));
  dark.setColor(QPalette::ToolTipBase, QColor(0x2a, 0x2a, 0x2a));
  dark.setColor(QPalette::ToolTipText, text);
  // Must come last: setColor without a group sets the colour in each group, so the texts set above
  // would write over these greys and disabled texts would look enabled.
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    dark.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
  QApplication::setPalette(dark);
}

int fail(const std::string& why) {
  std::fprintf(stderr, "quillex_screenshot: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // The list is checked first, even before --help: the usage text is made from it, and a list that
  // does not fit the table ends each run with 1.
  const auto listed = listed_states();
  if (!listed) return fail(listed.error());
  const auto refuse = [&](const std::string& why) { return refused(why, *listed); };
  // Asking for help anywhere wins over all the rest, so wrong arguments beside it are not
  // reported.
  if (std::ranges::any_of(arguments, [](const std::string& a) { return a == "--help" || a == "-h"; })) {
    std::fputs(usage(*listed).c_str(), stdout);
    return 0;
  }
  std::string state = "family";
  std::string out = "window.png";
  int width = 1200;
  int height = 760;
  std::string language = "en";
  bool dark = false;
  for (std::size_t at = 0; at < arguments.size(); at += 2) {
    const std::string& key = arguments[at];
    // This list and the chain below go together: a key added here without its own branch would
    // fall to the last one and be read as a size.
    if (key != "--state" && key != "--out" && key != "--size" && key != "--model" && key != "--language" &&
        key != "--palette")
      return refuse("no argument named " + key);
    if (at + 1 == arguments.size()) return refuse(key + " wants a value");
    const std::string& value = arguments[at + 1];
    // Catches what follows a size: "1200x760" fills two values and is taken, "1200x760p" fills
    // three and "1200" one, and both are refused.
    char after = 0;
    if (key == "--state")
      state = value;
    else if (key == "--out")
      out = value;
    else if (key == "--model")
      shown_model() = value;
    else if (key == "--language")
      language = value;
    else if (key == "--palette" && value != "system" && value != "dark")
      return refuse("a palette is system or dark");
    else if (key == "--palette")
      dark = value == "dark";
    else if (std::sscanf(value.c_str(), "%dx%d%c", &width, &height, &after) != 2 || width <= 0 || height <= 0)
      return refuse("a size reads WIDTHxHEIGHT");
  }
  const auto found = std::ranges::find(*listed, state, [](const Listed& l) { return l.screen.id; });
  if (found == listed->end()) return refuse("no state named " + state);
  const ListedScreen::Picture& chosen = *found->screen.picture;
  // Checked before anything is built, so an unknown language gives the usage and not a window with
  // texts missing.
  if (const auto languages = AppLanguage::available();
      std::ranges::find(languages, language) == languages.end())
    return refuse("no interface language " + language);
  // Set before the first window, since the texts are worded in the language in force when they are
  // made.
  quillex::app::phrases::use_locale({.language = language});

  // Pictures are taken offscreen whether or not a display is there.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  prepare_site_preview();
  QApplication app(argc, argv);
  if (dark) show_dark(app);
  // Removes the folder when `main` returns, failures included, as they return too and do not exit
  // on the spot. It is declared before the library and the window, so it goes after them, when
  // nobody uses the files any more.
  QTemporaryDir data;
  if (!data.isValid()) return fail("no temporary folder");
  // Preferences kept in memory: a run neither reads nor changes those of the person who starts it,
  // and every run begins from the same state.
  auto defaults = std::make_shared<quillex::core_services::MemoryPreferences>();
  shown_defaults() = defaults;
  if (!chosen.empty_library) defaults->set_text("demo", "60");
  auto scheduler = std::make_shared<QtScheduler>();
  const std::string folder = data.path().toStdString();
  // States on shipped models get a copy of the real ones; the others get two small models whose
  // texts do not change with the product, so their pictures stay the same.
  if (chosen.shipped_models)
    std::filesystem::copy(QUILLEX_SHIPPED_MODELS, folder + "/models",
                          std::filesystem::copy_options::recursive);
  else
    write_models(data.path());
  std::filesystem::copy(QUILLEX_SHIPPED_ILLUSTRATIONS, folder + "/illustrations",
                        std::filesystem::copy_options::recursive);
  for (const std::string& resource : quillex::core_services::program_files::shared_app_files()) {
    const std::filesystem::path copy = std::filesystem::path(folder) / resource;
    // A resource may lie in a subfolder, which copy_file does not make.
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(std::filesystem::path(QUILLEX_SHARED_APP) / resource, copy);
  }
  // Made only now, as it reads its resources from the folder filled above; a file copied later
  // could go unseen. The same folder is given for both paths.
  auto library = std::make_shared<Library>(
      Library::Setup{folder, folder, defaults, scheduler->scheduling(), nullptr, true});
  SitePublication::install(*library);
  shown_models() = library->resources().models();
  auto link =
      std::make_shared<LibraryLink>(library, std::make_shared<quillex::core_services::AppSettings>(defaults));
  {
    // The block makes the window go before the library, the link and the temporary folder that it
    // uses.
    CollectionWindow window(library, link, scheduler->scheduling(), std::nullopt);
    // The window is a local variable: if closing it also deleted it, the block's end would destroy
    // it a second time.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.resize(width, height);
    window.show();
    window.open_initial_collection();
    // States that work on the demo may count on an open collection with families and computed
    // rows. For an empty library there is nothing to wait for.
    if (!chosen.empty_library && !wait_for([&] {
          return !window.model()->collection().families().empty() && !window.model()->rows().loading();
        }))
      return fail("the demo collection did not open");
    QWidget* extra = nullptr;
    if (!found->state->reach(window, extra)) return fail("the window did not reach the state " + state);
    // Guards the states that promise an empty library: one that made a collection on its way would
    // give a picture that misleads.
    if (chosen.empty_library && !library->collections().empty())
      return fail("a collection was made in the empty library");
    // The layouts that the state's last changes asked for are made before the picture.
    for (int round = 0; round < 4; ++round) QApplication::processEvents();
    QPixmap picture = window.grab();
    if (extra) {
      QPainter painter(&picture);
      // The popup is a window of its own and not part of the grab, so it is painted at the place
      // it has relative to the window. What reaches beyond the window's edges is cut off.
      painter.drawPixmap(window.mapFromGlobal(extra->mapToGlobal(QPoint(0, 0))), extra->grab());
      // A popup it shows (a bubble) over it.
      for (QWidget* popup : extra->findChildren<QWidget*>()) {
        // Only children that are windows themselves: the others are already in the picture of
        // `extra`. They are drawn after it and so lie on top.
        if (popup->isWindow() && popup->isVisible())
          painter.drawPixmap(window.mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->grab());
      }
    }
    // The folder of the picture is made when missing. A relative path counts from the current
    // folder.
    QDir().mkpath(QFileInfo(QString::fromStdString(out)).absolutePath());
    if (picture.isNull() || !picture.save(QString::fromStdString(out), "PNG"))
      return fail("cannot write " + out);
    // Closed while the window, the library and the folder all still exist, so that whatever the
    // closing has to write finds its place.
    window.model()->close_collection();
  }
  std::printf("%s\n", out.c_str());
  return 0;
}
