// The measurement run's view of the windows.
#include "Quillex5/ui/window/measure_screen.hpp"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QSaveFile>
#include <QScrollArea>
#include <QStyle>
#include <QSysInfo>
#include <ctime>
#include <filesystem>

#include "Quillex5/model/statistics/source_statistics.hpp"
#include "Quillex5/model/window/card_display.hpp"
#include "Quillex5/ui/table/gallery_view.hpp"
#include "Quillex5/ui/statistics/stats_view.hpp"
#include "Quillex5/ui/table/gallery_view.hpp"
#include "Quillex5/ui/window/window_views.hpp"

namespace quillex::app {

namespace {

// Layouts asked for are made now, then the window is painted at once.
void settle_window(QWidget& window) {
  // Layout requests wait in the event queue until the event loop runs. Passing no receiver
  // delivers those of all widgets now, so nested layouts are up to date before the window's own is
  // activated. `repaint` then paints before it returns, where `update` would only schedule the
  // painting and leave its cost outside the measured step.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  if (QLayout* layout = window.layout()) layout->activate();
  window.repaint();
}

// The order is that of Qt's own list, which promises nothing about stacking, so "first" among
// these windows does not mean frontmost. Dialogs and open menus count too, being top-level
// widgets.
std::vector<QWidget*> visible_windows() {
  std::vector<QWidget*> windows;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->isVisible()) windows.push_back(widget);
  return windows;
}

// The rightmost visible scroll area that shows a content, the first of those with the same left edge.
QScrollArea* rightmost_scroll_area(QWidget& window) {
  // `left` means nothing until an area is found, so the first visible one is taken even at a
  // negative edge. Edges are mapped to the window because the areas may sit at different depths.
  // With edges 0, 700 and 700, the second area wins, since an equal edge does not replace it.
  QScrollArea* found = nullptr;
  int left = 0;
  for (QScrollArea* area : window.findChildren<QScrollArea*>()) {
    if (!area->isVisible()) continue;
    const int edge = area->mapTo(&window, QPoint(0, 0)).x();
    if (!found || edge > left) {
      found = area;
      left = edge;
    }
  }
  return found;
}

// One picture to make: its file name, whether its inks and fields are the dark ones, and the grey
// level used for all three channels of the background.
struct Look {
  const char* file;
  bool dark;
  int grey;
};
// The grey behind each picture: sRGB white 0.96 and 0.13.
constexpr Look kLooks[] = {{"statistiques.png", false, 245}, {"statistiques-sombre.png", true, 33}};
// In logical units: at the device pixel ratio of 2 used below, the picture is 2360 pixels wide.
constexpr int kPictureWidth = 1180;

// Starts from the application's palette, so roles not set here keep their usual colours. The same
// colours go to the active, inactive and disabled groups, because the view painted with them is
// never the active window and would otherwise pick up other shades.
QPalette palette_of(const Look& look) {
  QPalette palette = QApplication::palette();
  const QColor back(look.grey, look.grey, look.grey);
  const QColor ink = look.dark ? QColor(236, 236, 236) : QColor(28, 28, 30);
  const QColor field = look.dark ? QColor(48, 48, 50) : QColor(255, 255, 255);
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Window, back);
    palette.setColor(group, QPalette::Base, field);
    palette.setColor(group, QPalette::AlternateBase, field);
    palette.setColor(group, QPalette::Button, field);
    palette.setColor(group, QPalette::WindowText, ink);
    palette.setColor(group, QPalette::Text, ink);
    palette.setColor(group, QPalette::ButtonText, ink);
    palette.setColor(group, QPalette::PlaceholderText,
                     look.dark ? QColor(152, 152, 157) : QColor(128, 128, 133));
  }
  return palette;
}

// Renders the statistics in a view of their own that never appears on the screen, at the full
// height of their content. The result is a null image when the view holds no scroll area or the
// area has no content.
QImage statistics_picture(const std::shared_ptr<AppModel>& model, const Look& look) {
  StatsView view(stats_parts(model));
  view.setAttribute(Qt::WA_DontShowOnScreen);
  view.setPalette(palette_of(look));
  view.setAutoFillBackground(true);
  view.set_still(true);
  // The height of 600 is provisional: the content must be laid out once at the final width before
  // its real height can be asked for.
  view.resize(kPictureWidth, 600);
  view.show();
  settle_window(view);
  auto* area = view.findChild<QScrollArea*>();
  QWidget* column = area ? area->widget() : nullptr;
  if (!column) return {};
  // Without the bar, the whole width goes to the content, which is also the width its height is
  // computed for next.
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  const int height =
      column->hasHeightForWidth() ? column->heightForWidth(kPictureWidth) : column->sizeHint().height();
  view.resize(kPictureWidth, std::max(height, 1));
  settle_window(view);
  // Twice the view's size in pixels, with the ratio set before rendering so that the view still
  // paints in logical units. A content 1500 high gives 2360 by 3000 pixels.
  QImage picture(QSize(kPictureWidth, view.height()) * 2, QImage::Format_ARGB32_Premultiplied);
  picture.setDevicePixelRatio(2);
  // `DrawChildren` alone leaves out the view's own background, so the grey has to be in the
  // picture beforehand.
  picture.fill(QColor(look.grey, look.grey, look.grey));
  view.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
  return picture;
}

}  // namespace

WindowMeasureScreen::WindowMeasureScreen(QWidget* window, std::shared_ptr<AppModel> model)
    : window_(window), model_(std::move(model)) {}

std::string WindowMeasureScreen::host_name() const { return QSysInfo::machineHostName().toStdString(); }

std::string WindowMeasureScreen::date_time() const {
  return card_display::format_moment(QDateTime::currentMSecsSinceEpoch(), card_display::DateStyle::numeric,
                                     card_display::TimeStyle::shortened);
}

void WindowMeasureScreen::settle() {
  // Goes through the windows afresh at each call, so one opened since the last call is laid out
  // and painted too.
  for (QWidget* window : visible_windows()) settle_window(*window);
}

bool WindowMeasureScreen::focus_gallery() {
  // Forgotten first, so that after a search that finds nothing `press_right` does nothing instead
  // of reaching an earlier gallery.
  gallery_ = nullptr;
  for (QWidget* window : visible_windows()) {
    for (GalleryView* gallery : window->findChildren<GalleryView*>()) {
      if (!gallery->isVisible()) continue;
      gallery_ = gallery;
      gallery->setFocus(Qt::OtherFocusReason);
      return true;
    }
  }
  return false;
}

void WindowMeasureScreen::press_right() {
  if (!gallery_) return;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  // `sendEvent` handles the key before it returns and does not take ownership of the event, which
  // may therefore live on the stack. A posted event would have to be allocated and would arrive
  // later.
  QCoreApplication::sendEvent(gallery_, &press);
}

bool WindowMeasureScreen::scroll_bars_take_room() const {
  // Transient scroll bars are drawn over the content; a hint of 0 means they take width from it.
  // Once the window is gone, the application's style answers instead.
  const QWidget* window = window_ ? window_.data() : nullptr;
  const QStyle* style = window ? window->style() : QApplication::style();
  return style->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, window) == 0;
}

bool WindowMeasureScreen::take_window() {
  const std::vector<QWidget*> windows = visible_windows();
  // The measured window first, as the application's front window.
  QWidget* chosen = window_ && window_->isVisible() ? window_.data() : nullptr;
  if (!chosen && !windows.empty()) chosen = windows.front();
  if (!chosen) return false;
  // Remembers the window and its geometry for `set_window_height`, `restore_window` and
  // `card_pane`, which do nothing or give none without it. This call must therefore come before
  // them.
  measured_ = chosen;
  saved_ = chosen->geometry();
  return true;
}

void WindowMeasureScreen::set_window_height(double height) {
  if (!measured_) return;
  // Position and width come from the saved geometry, not the current one, so successive heights do
  // not add up. The height is rounded to the nearest whole unit: 700.5 gives 701.
  measured_->setGeometry(saved_.x(), saved_.y(), saved_.width(), static_cast<int>(std::lround(height)));
  settle_window(*measured_);
}

void WindowMeasureScreen::restore_window() {
  if (!measured_) return;
  // The window stays the measured one after this, so its card pane can still be read at the
  // original size.
  measured_->setGeometry(saved_);
  settle_window(*measured_);
}

std::optional<MeasureScreen::CardPane> WindowMeasureScreen::card_pane() const {
  if (!measured_) return std::nullopt;
  QScrollArea* area = rightmost_scroll_area(*measured_);
  if (!area || !area->widget()) return std::nullopt;
  // In this order: the height of the whole scrolled content, of the window, and of the scroll area
  // that shows part of that content.
  return CardPane{static_cast<double>(area->widget()->height()), static_cast<double>(measured_->height()),
                  static_cast<double>(area->height())};
}

std::optional<std::string> WindowMeasureScreen::test_picture(double width, double height) const {
  // Fractions are cut off, so 640.9 becomes 640. A width or height that comes to zero or less
  // makes a null image, hence no picture.
  QImage picture(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
  if (picture.isNull()) return std::nullopt;
  picture.fill(QColor(255, 149, 0));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!picture.save(&buffer, "JPEG")) return std::nullopt;
  // The string holds raw JPEG bytes, zeros included, and is not text.
  return bytes.toStdString();
}

std::int64_t WindowMeasureScreen::thread_cpu_nanoseconds() const {
  timespec used{};
  // Counts the processor time of the calling thread only, without the time it spends waiting, so
  // it must be called on the thread being measured. 2 s and 5 ns give 2,000,000,005.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return static_cast<std::int64_t>(used.tv_sec) * 1'000'000'000 + used.tv_nsec;
}

void WindowMeasureScreen::save_statistics_pictures(const std::string& folder) {
  // Without a report there is nothing to draw, and no file is touched.
  if (!model_->part<SourceStatistics>().report()) return;
  for (const Look& look : kLooks) {
    const QImage picture = statistics_picture(model_, look);
    if (picture.isNull()) continue;
    // `QSaveFile` writes beside the target and replaces it only at `commit`. When opening or
    // encoding fails, a picture already there stays as it was, and the loop goes on to the next
    // look.
    QSaveFile file(QString::fromStdString((std::filesystem::path(folder) / look.file).string()));
    if (file.open(QIODevice::WriteOnly) && picture.save(&file, "PNG")) file.commit();
  }
}

}  // namespace quillex::app
