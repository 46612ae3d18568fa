// The image well and the gallery well of a card, and what they share.

#include "Quillex5/ui/images/image_wells.hpp"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "Quillex5/model/images/well_looks.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/platform/file_export.hpp"
#include "Quillex5/platform/pointers.hpp"
#include "Quillex5/platform/qt_pictures.hpp"
#include "Quillex5/ui/accessible_roles.hpp"
#include "Quillex5/ui/colours.hpp"
#include "Quillex5/ui/file_panels.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/images/image_viewer.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/questions.hpp"

namespace quillex::app {
namespace {

using Size = card_images::Size;

// The side the well decodes its large image at: sharp in a card pane, never the full 2048 pixels.
constexpr int well_side = 1024;
// The thumbnails' side while the card is read, and while it is edited; the margin around each.
constexpr int reading_side = 96;
constexpr int editing_side = 84;
constexpr int thumbnail_margin = 3;

// The raw image formats a drop or the clipboard may carry, taken as they are.
constexpr const char* raw_image_types[] = {"image/jpeg", "image/png", "image/tiff",
                                           "image/webp", "image/gif", "image/bmp"};

// The extension matches the "image/jpeg" bytes that image_mime puts beside the named copy.
std::string file_name_of(CardSource& source, const Field& field) {
  return viewed_images::image_file_name(source, field) + ".jpg";
}

using colours::mixed;
using colours::with_opacity;

// The dashed rounded square of the placeholder and the add tile: a fill, and a border 1 wide drawn inside
// the area, dashes of 5 and gaps of 3 with butt caps and miter joins.
void paint_dashed_frame(QPainter& painter, QRectF area, const QColor& border, const QColor& fill) {
  // Dash lengths count in pen widths, so with a pen of 1 they are 5 and 3 points. A stroke lies
  // half on each side of its path: moving the path in by 0.5 keeps the border inside the area, and
  // the corner shrinks by the same 0.5 to stay parallel to the fill's edge.
  constexpr double corner = 6;
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(area, corner, corner);
  QPen dashes(border, 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
  dashes.setDashPattern({5, 3});
  dashes.setMiterLimit(10);
  painter.setPen(dashes);
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), corner - 0.5, corner - 0.5);
}

// A pastille, placed so that its disc's top leading corner is at `disc`.
Pastille* pastille_at(const std::string& symbol, const std::string& help, const Scheduling& scheduling,
                      QWidget* parent, QPoint disc) {
  auto* button = new Pastille(symbol, help, scheduling, parent);
  // The widget is larger than its disc by Pastille::room on each side, which leaves space for the
  // shadow. Moving it back by that much puts the disc itself at the given point.
  button->move(disc - QPoint(Pastille::room, Pastille::room));
  return button;
}

// What a well draws over its picture, which is a child widget and would hide the well's own painting: it
// takes no clicks, and repaints with its well.
class WellFrameOverlay final : public QWidget {
 public:
  // Siblings are stacked in the order they are made, so the overlay has to be created after the
  // picture it covers. The painter it hands on uses the overlay's own coordinates, which match the
  // well's or the picture's because both are given the same geometry.
  WellFrameOverlay(std::function<void(QPainter&)> paint, QWidget* parent)
      : QWidget(parent), paint_(std::move(paint)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paint_(painter);
  }

 private:
  std::function<void(QPainter&)> paint_;
};

// The hover frame over an edited image, faded in to `level`: a faint dark fill and a thin border in the
// text colour, drawn inside `area`.
void paint_hover_frame(QPainter& painter, const QWidget& widget, QRectF area, double corner, double level) {
  // Both opacities grow with the level: at 0.5 the border has 0.15 and the fill 0.04. At 0 nothing
  // is drawn, so a well without hover pays nothing for it.
  if (level <= 0) return;
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(with_opacity(widget.palette().color(QPalette::WindowText), 0.3 * level), 1));
  painter.setBrush(with_opacity(Qt::black, 0.08 * level));
  painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), corner, corner);
}

}  // namespace

// Turns a drop or the clipboard into images, trying the richest form first: the application's own
// image name, then files, then raw image bytes, then a decoded bitmap. The first form present
// decides the result, even when it yields an empty list. An empty list means there is nothing to
// take, and dragEnterEvent refuses the drag on it.
std::vector<ImageInput> image_inputs(const QMimeData& data) {
  std::vector<ImageInput> inputs;
  if (data.hasFormat(image_name_type)) {
    // A drag from a well or the viewer also carries a file and JPEG bytes. Taking the name first,
    // and returning here in any case, keeps such a drag from being stored a second time as a new
    // image. The file's path goes along with the name when there is one.
    const std::string name = data.data(image_name_type).toStdString();
    const auto urls = data.urls();
    if (core_services::ImageName::is_name(name))
      inputs.push_back(ImageInput::stored(
          name, urls.isEmpty() ? std::string() : urls.front().toLocalFile().toStdString()));
    return inputs;
  }
  if (data.hasUrls()) {
    for (const QUrl& url : data.urls()) {
      if (!url.isLocalFile()) continue;
      const QString path = url.toLocalFile();
      // Judged by the file name's extension alone; the file is not opened here. Addresses that are
      // not local files are passed over.
      if (core_services::ReadableImageFormats::system().accepts(QFileInfo(path).fileName().toStdString()))
        inputs.push_back(card_images::image_input_for(path.toStdString()));
    }
    return inputs;
  }
  for (const char* type : raw_image_types)
    if (data.hasFormat(type)) {
      // The order of the list decides: data that offers both JPEG and PNG is taken as JPEG. The
      // bytes are handed on without being decoded.
      inputs.push_back(ImageInput::data(data.data(type).toStdString()));
      return inputs;
    }
  if (data.hasImage()) {
    // The last resort is a bitmap without any encoded form. PNG keeps its pixels without loss, and
    // if the encoding fails the list stays empty.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (qvariant_cast<QImage>(data.imageData()).save(&buffer, "PNG"))
      inputs.push_back(ImageInput::data(bytes.toStdString()));
  }
  return inputs;
}

// Builds what a drag or a copy carries; the caller owns it. The name is set in every case. The
// file address and the JPEG bytes are added only when a named copy could be made, and
// ImageViewer::drag_data tests for the address to tell whether there is something to drag.
QMimeData* image_mime(const std::string& name, const std::optional<std::string>& source,
                      const std::string& file_name) {
  auto* data = new QMimeData;
  data->setData(image_name_type, QByteArray::fromStdString(name));
  const auto path = source ? card_images::named_image_copy(name, file_name, *source) : std::nullopt;
  if (path) {
    data->setUrls({QUrl::fromLocalFile(q(*path))});
    QFile file(q(*path));
    if (file.open(QIODevice::ReadOnly)) data->setData("image/jpeg", file.readAll());
  }
  return data;
}

void paste_images(CardSource& source, const Field& field) {
  // The clipboard may give no data at all. The request is made even then, with an empty list, so
  // the answer to an empty paste is left to paste_request.
  const QMimeData* data = QApplication::clipboard()->mimeData();
  CardImages(source).paste_request(field, data ? image_inputs(*data) : std::vector<ImageInput>{});
}

// --- StoredPicture

StoredPicture::StoredPicture(StoredImages& images, int side, std::optional<int> corner, QWidget* parent)
    : QWidget(parent), images_(images), side_(side), corner_(corner) {
  // Presses fall through to the well or thumbnail behind, which handles focus, dragging and menus.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  generation_ = images_.observe([this](auto) { load(); });
}

// The callback of a read under way holds this widget, so the read must not outlive it.
StoredPicture::~StoredPicture() { loading_.cancel(); }

void StoredPicture::set_path(const std::optional<std::string>& path) {
  // The wells call this on each notice from the card, mostly with the path they already have.
  // Nothing is done while that path's picture is shown or being read; with neither, the same path
  // is tried again, which picks up a picture that could not be read before.
  if (path == path_ && (picture_ || !loading_.is_cancelled())) return;
  path_ = path;
  load();
}

QSize StoredPicture::picture_size() const {
  return picture_ ? QSize(picture_->width(), picture_->height()) : QSize();
}

void StoredPicture::load() {
  // A read for the former path must not finish later and replace the new picture. This also runs
  // when the stored images tell of a change, not just for a new path.
  loading_.cancel();
  if (!path_) {
    picture_.reset();
    update();
    return;
  }
  const PictureShape shape = this->shape();
  if (auto cached = images_.cached(*path_, shape)) {
    picture_ = std::move(cached);
    update();
    return;
  }
  // The picture shown stays until the new one is read.
  loading_ = images_.load(*path_, shape, decode_picture, [this](std::shared_ptr<const Picture> picture) {
    // The read is over, so set_path must no longer find it in loading_. A null picture is stored
    // as well and leaves the widget empty.
    loading_ = Delayed();
    picture_ = std::move(picture);
    update();
  });
}

PictureShape StoredPicture::shape() const {
  // Without a corner the picture is asked for by its side alone. A tile is asked for in the
  // screen's own pixels: a side of 84 with a corner of 6 becomes 168 and 12 at density 2, while at
  // density 1.25 it becomes 105 and, rounded up from 7.5, 8.
  if (!corner_) return side_;
  const double ratio = devicePixelRatioF();
  return PictureShape::tile(static_cast<int>(std::lround(side_ * ratio)),
                            static_cast<int>(std::lround(*corner_ * ratio)));
}

void StoredPicture::paintEvent(QPaintEvent*) {
  if (!picture_) return;
  const QImage& image = image_of(*picture_);
  QPainter painter(this);
  if (!corner_) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Fitted into the top left corner, not centred: an image of 1024 by 512 in a widget of 400 by
    // 400 covers the upper 400 by 200. ImageWell::shown_picture works out the same area for its
    // frames and buttons, so the two have to change together.
    painter.drawImage(QRect(QPoint(0, 0), image.size().scaled(size(), Qt::KeepAspectRatio)), image);
    return;
  }
  // A tile made in the screen's pixels is copied as it is: asked to smooth, Qt's painter would hand even that
  // copy to its pool of threads and wait. Only a tile made for a screen of another density is smoothed.
  if (image.width() != shape().side) painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Drawn into side_ points whatever the image's pixels, so a tile made for another density still
  // fills its place until the right one is there.
  painter.drawImage(QRectF(0, 0, side_, side_), image);
}

// --- Pastille

Pastille::Pastille(const std::string& symbol, const std::string& help, const Scheduling& scheduling,
                   QWidget* parent)
    : QAbstractButton(parent),
      hovering_(this, scheduling, well_looks::hover_fade),
      pressing_(this, scheduling, well_looks::press_fade) {
  // The widget holds the disc and room for the shadow all around. hitButton takes the extra margin
  // out of the clickable area again.
  const int side = static_cast<int>(well_looks::pastille_side) + 2 * room;
  setFixedSize(side, side);
  setIcon(icons::icon(symbol, Qt::white, 12));
  setToolTip(q(phrases::without_access_key(phrases::text(help))));
  setAccessibleName(toolTip());
  // A click leaves the focus with the well, so its keys go on working afterwards.
  setFocusPolicy(Qt::NoFocus);
  setCursor(cursor_of(Pointer::arrow));
  // Both fades run apart from each other: look() joins the hover and press values into one
  // appearance, so a press during the hover fade does not cut it short.
  connect(this, &QAbstractButton::pressed, this, [this] { pressing_.go(1); });
  connect(this, &QAbstractButton::released, this, [this] { pressing_.go(0); });
}

well_looks::PastilleLook Pastille::look() const {
  return well_looks::pastille(hovering_.value(), pressing_.value());
}

void Pastille::enterEvent(QEnterEvent*) { hovering_.go(1); }

void Pastille::leaveEvent(QEvent*) { hovering_.go(0); }

// Clicks count on the disc alone, not in the corners or the shadow around it. Squared lengths are
// compared, which saves the root.
bool Pastille::hitButton(const QPoint& at) const {
  const QPointF from_centre = QPointF(at) - QRectF(rect()).center();
  const double radius = well_looks::pastille_side / 2;
  return QPointF::dotProduct(from_centre, from_centre) <= radius * radius;
}

void Pastille::paintEvent(QPaintEvent*) {
  const auto drawn = look();
  const double radius = well_looks::pastille_side / 2;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // With the origin in the centre, the scale of the hover and press looks makes the disc grow and
  // shrink in place, and the shapes below can be given by their radius.
  painter.translate(QRectF(rect()).center());
  painter.scale(drawn.scale, drawn.scale);
  // The shadow, 1 down, fading out over its radius.
  QRadialGradient shadow(QPointF(0, 1), radius + drawn.shadow_radius);
  // The shadow is full up to its radius inside the disc's edge and gone the same distance outside
  // it. A disc radius of 12 with a shadow radius of 4 would put this stop at 8 / 16 = 0.5. The
  // shadow radius must not be larger than the disc's, or the stop would fall below 0.
  shadow.setColorAt((radius - drawn.shadow_radius) / (radius + drawn.shadow_radius),
                    with_opacity(Qt::black, drawn.shadow));
  shadow.setColorAt(1, with_opacity(Qt::black, 0));
  painter.setPen(Qt::NoPen);
  painter.setBrush(shadow);
  painter.drawEllipse(QPointF(0, 1), radius + drawn.shadow_radius, radius + drawn.shadow_radius);
  painter.setBrush(with_opacity(Qt::black, drawn.fill));
  painter.drawEllipse(QPointF(0, 0), radius, radius);
  painter.setPen(QPen(with_opacity(Qt::white, drawn.ring), 1.5));
  painter.setBrush(Qt::NoBrush);
  // The ring is 1.5 wide, so a path 0.75 inside the edge makes its outer side meet the disc's
  // edge.
  painter.drawEllipse(QPointF(0, 0), radius - 0.75, radius - 0.75);
  icon().paint(&painter, QRect(-6, -6, 12, 12));
}

// --- DropPlaceholder

DropPlaceholder::DropPlaceholder(bool several, std::function<void()> choose, const Scheduling& scheduling,
                                 QWidget* parent)
    : QWidget(parent),
      several_(several),
      choose_(std::move(choose)),
      hovering_(this, scheduling, well_looks::hover_fade) {
  setObjectName("dropPlaceholder");
  setMinimumHeight(120);
  setCursor(cursor_of(Pointer::arrow));
  setAccessibleName(q(phrases::text(several ? "image.dropMany" : "image.dropOne")));
  // The well it stands in takes the focus: its border shows it.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* before, QWidget* now) {
    // The focus belongs to the parent well, and this widget gets no focus event of its own. It
    // repaints when the parent gains or loses the focus and ignores other changes in the
    // application.
    if (before == parentWidget() || now == parentWidget()) update();
  });
}

void DropPlaceholder::set_targeted(bool targeted) {
  targeted_ = targeted;
  update();
}

void DropPlaceholder::enterEvent(QEnterEvent*) { hovering_.go(1); }

void DropPlaceholder::leaveEvent(QEvent*) { hovering_.go(0); }

void DropPlaceholder::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto drawn = look();
  const QColor accent = palette().color(QPalette::Highlight);
  const QColor quiet = palette().color(QPalette::PlaceholderText);
  paint_dashed_frame(painter, QRectF(rect()), mixed(with_opacity(quiet, 0.6), accent, drawn.accent_border),
                     with_opacity(accent, drawn.fill));
  // Centred: the symbol and the label on one line, "or click to choose" under it in a smaller font.
  const QColor texts = mixed(quiet, accent, drawn.accent_texts);
  const QString label = q(phrases::text(several_ ? "image.dropMany" : "image.dropOne"));
  const QString hint = q(phrases::text("image.orClick"));
  QFont caption = font();
  // A font set in pixels reports a point size of -1. It is left as it is, since scaling it would
  // ask for a negative size.
  if (caption.pointSizeF() > 0) caption.setPointSizeF(caption.pointSizeF() * 0.85);
  const QFontMetrics label_metrics(font());
  const QFontMetrics caption_metrics(caption);
  constexpr int symbol = 16, gap = 4, spacing = 4;
  const int line = std::max(symbol, label_metrics.height());
  // The two lines are centred as one block. In a height of 120, with a first line of 16, a spacing
  // of 4 and a caption of 12, the block starts at (120 - 32) / 2 = 44.
  const int top = (height() - line - spacing - caption_metrics.height()) / 2;
  const int label_width = symbol + gap + label_metrics.horizontalAdvance(label);
  const int left = (width() - label_width) / 2;
  icons::icon("photo.badge.plus", texts, symbol)
      .paint(&painter, QRect(left, top + (line - symbol) / 2, symbol, symbol));
  painter.setPen(texts);
  painter.drawText(QRect(left + symbol + gap, top, label_width - symbol - gap, line), Qt::AlignVCenter,
                   label);
  painter.setFont(caption);
  painter.drawText(QRect(0, top + line + spacing, width(), caption_metrics.height()), Qt::AlignHCenter, hint);
}

void DropPlaceholder::mouseReleaseEvent(QMouseEvent*) {
  if (choose_) choose_();
}

// --- AddTile

AddTile::AddTile(const Scheduling& scheduling, QWidget* parent)
    : QAbstractButton(parent), hovering_(this, scheduling, well_looks::hover_fade) {
  setObjectName("addImages");
  setToolTip(q(phrases::text("image.add")));
  setAccessibleName(toolTip());
  // Keeps the focus on the gallery, which owns the keys for choosing, pasting and removing.
  setFocusPolicy(Qt::NoFocus);
  connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
  connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
}

void AddTile::enterEvent(QEnterEvent*) { hovering_.go(1); }

void AddTile::leaveEvent(QEvent*) { hovering_.go(0); }

void AddTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor accent = palette().color(QPalette::Highlight);
  const QColor quiet = palette().color(QPalette::PlaceholderText);
  // Lit while hovered or pressed: the pointer's hover fades, a press lights at once.
  const double lit = isDown() ? 1 : hovering_.value();
  const double fill = isDown() ? 0.15 : 0.08 * hovering_.value();
  paint_dashed_frame(painter, QRectF(rect()), mixed(with_opacity(quiet, 0.6), accent, lit),
                     with_opacity(accent, fill));
  constexpr int symbol = 22;
  icons::icon("plus", mixed(quiet, accent, lit), symbol)
      .paint(&painter, QRect((width() - symbol) / 2, (height() - symbol) / 2, symbol, symbol));
}

// --- ImageFieldBase

ImageFieldBase::ImageFieldBase(CardSource& source, Field field, bool editing, QWidget* parent)
    : QWidget(parent), source_(source), field_(std::move(field)), editing_(editing) {
  // A well that is only read refuses drops from the start. The drag and drop handlers test
  // editing_ again before they take anything.
  setAcceptDrops(editing_);
  // Reached with Tab, named by its field; a key chooses files while the card is edited.
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(q(field_.label));
  // Heard as a button whose press is the key a keyboard user presses: Return chooses files while the card is
  // edited, Space (and Return while it is read) enlarges the image.
  accessible_roles::button(*this, [this] {
    // The key goes through the derived well's own keyPressEvent, so a press by assistive
    // technology follows the same rules as the keyboard. sendEvent returns after the event is
    // handled, which is why the event can live on the stack.
    QKeyEvent key(QEvent::KeyPress, editing_ ? Qt::Key_Return : Qt::Key_Space, Qt::NoModifier);
    QCoreApplication::sendEvent(this, &key);
  });
}

// Works together with enlarges, which the wells test first whenever they have an image to show.
// While editing, Return chooses files, and Space chooses them only if space_free says there is no
// image it could enlarge.
bool ImageFieldBase::chooses(const QKeyEvent& event, bool space_free) const {
  if (!editing_) return false;
  const int key = event.key();
  return key == Qt::Key_Return || key == Qt::Key_Enter || (key == Qt::Key_Space && space_free);
}

// Answers for the key alone; the caller must check that there is an image. While the card is read
// Return enlarges as well, since there it has no files to choose.
bool ImageFieldBase::enlarges(const QKeyEvent& event) const {
  const int key = event.key();
  return key == Qt::Key_Space || (!editing_ && (key == Qt::Key_Return || key == Qt::Key_Enter));
}

// Opens the dialog without blocking, and the chosen files arrive later in filesSelected. A gallery
// takes several files at once, any other image field takes one.
void ImageFieldBase::choose() {
  const bool several = card_images::is_gallery(field_);
  auto* dialog = new QFileDialog(window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  file_panels::start(*dialog);
  QStringList patterns;
  // Extensions such as png and jpg become the pattern "(*.png *.jpg)" behind the translated name
  // of the file type.
  for (const std::string& extension : core_services::ReadableImageFormats::system().extensions())
    patterns << "*." + q(extension);
  dialog->setNameFilter(q(phrases::text("image.fileType")) + " (" + patterns.join(' ') + ")");
  QPointer<ImageFieldBase> self(this);
  connect(dialog, &QFileDialog::filesSelected, this, [self](const QStringList& files) {
    if (!self) return;
    // Looked up when the files arrive, since the card can go away while the dialog is open.
    // Without a shown card nothing is stored.
    const auto card = self->source_.shown_card();
    if (!card) return;
    std::vector<ImageInput> inputs;
    for (const QString& file : files) inputs.push_back(ImageInput::file(file.toStdString()));
    CardImages(self->source_).put(std::move(inputs), self->field_, *card);
  });
  dialog->open();
}

void ImageFieldBase::dragEnterEvent(QDragEnterEvent* event) {
  // Ignoring the entry keeps the moves and the drop of this drag away from the well, so
  // dragMoveEvent can accept without looking at the data again.
  if (!editing_ || image_inputs(*event->mimeData()).empty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  hovered(event->position().toPoint());
}

void ImageFieldBase::dragMoveEvent(QDragMoveEvent* event) {
  event->acceptProposedAction();
  hovered(event->position().toPoint());
}

void ImageFieldBase::dragLeaveEvent(QDragLeaveEvent*) { hovered(std::nullopt); }

void ImageFieldBase::dropEvent(QDropEvent* event) {
  // Clears the highlight and the marks first, so that they go away even when the drop is refused
  // below. A drop brings no leave event that would do it.
  hovered(std::nullopt);
  auto inputs = image_inputs(*event->mimeData());
  if (!editing_ || inputs.empty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // The point is passed on because a gallery places the images by it; a single well ignores it.
  dropped(std::move(inputs), event->position().toPoint());
}

void show_large_missing(QWidget* parent) {
  auto* alert = new QMessageBox(QMessageBox::Information, q(phrases::text("image.largeMissing")),
                                q(phrases::text("image.largeMissing")), QMessageBox::Ok, parent);
  alert->setInformativeText(q(phrases::text("image.largeMissingHelp")));
  // The alert is opened without blocking and outlives this function, so it has to delete itself
  // when it closes.
  alert->setAttribute(Qt::WA_DeleteOnClose);
  read_texts_with_box(*alert);
  alert->open();
}

// Shared by the wells and the viewer. with_large_image takes two callbacks, one for an image that
// cannot be had and one for its path. They may run after this function has returned, so they hold
// copies of the names, and the parent through a QPointer that turns null if the window goes first.
void copy_large_image(CardSource& source, const std::string& name, const std::string& file_name,
                      QWidget* parent) {
  CardImages(source).with_large_image(
      name, [parent = QPointer(parent)] { show_large_missing(parent); },
      [name, file_name](const std::string& path) {
        // The clipboard takes ownership of the data.
        QApplication::clipboard()->setMimeData(image_mime(name, path, file_name));
      });
}

// Gets the large image first and asks for the target afterwards, so the user does not pick a place
// for a file that cannot be had.
void export_large_image(CardSource& source, const std::string& name, const std::string& file_name,
                        QWidget* parent) {
  CardImages(source).with_large_image(
      name, [parent = QPointer(parent)] { show_large_missing(parent); },
      [file_name, parent = QPointer(parent)](const std::string& path) {
        auto* dialog = new QFileDialog(parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        file_panels::start(*dialog);
        dialog->selectFile(q(file_name));
        // The dialog itself is the context of the connection, so the handler goes away with it.
        // The parent is held apart, since the alert below should belong to the window and not to a
        // dialog that is closing.
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [path, parent](const QString& target) {
          // Written beside the chosen file, which is replaced only by a whole copy.
          const auto exported = export_file(path, target.toStdString());
          if (exported) return;
          auto* alert = new QMessageBox(
              QMessageBox::Warning, q(phrases::without_access_key(phrases::text("common.exportEllipsis"))),
              q(phrases::filled("archive.problem.exportFailed", {{"error", exported.error()}})),
              QMessageBox::Ok, parent.data());
          alert->setAttribute(Qt::WA_DeleteOnClose);
          read_texts_with_box(*alert);
          alert->open();
        });
        dialog->open();
      });
}

void ImageFieldBase::copy_image(const std::string& name) {
  copy_large_image(source_, name, file_name_of(source_, field_), window());
}

void ImageFieldBase::export_image(const std::string& name) {
  export_large_image(source_, name, file_name_of(source_, field_), window());
}

// Starts a drag that other applications can take as a file and the application's own wells can
// take by name. When the named copy cannot be made the drag still starts, with the name alone.
void ImageFieldBase::drag_out(const std::string& name) {
  auto* drag = new QDrag(this);
  CardImages images(source_);
  const auto path = images.outgoing_path(name);
  drag->setMimeData(image_mime(name, path, file_name_of(source_, field_)));
  if (const auto thumbnail = images.path(name, Size::thumbnail))
    drag->setPixmap(QPixmap(q(*thumbnail)).scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  // Move is offered beside copy, with copy as the default. The result is not read: whatever action
  // the target reports, nothing is removed from the card here.
  drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

void ImageFieldBase::show_viewer(const std::string& name) {
  ImageViewer::shared().show_image(name, field_, source_);
}

// --- ImageWell

ImageWell::ImageWell(CardSource& source, Field field, bool editing, QWidget* parent)
    : ImageFieldBase(source, std::move(field), editing, parent) {
  setObjectName(q("imageWell." + field_.id));
  setMinimumHeight(editing_ ? 120 : 160);
  setToolTip(q(phrases::text("image.doubleClickToEnlarge")));
  // The creation order sets the stacking: the picture lies lowest, the frames over it, then the
  // placeholder, and the buttons on top. The picture and the placeholder fill the same area, and
  // refresh shows one of them at a time.
  picture_ = new StoredPicture(*CardImages(source_).stored(), well_side, std::nullopt, this);
  frames_ = new WellFrameOverlay([this](QPainter& painter) { paint_frames(painter); }, this);
  placeholder_ = new DropPlaceholder(
      false, [this] { choose(); }, CardWindow(source_).scheduling(), this);
  if (editing_) {
    // A row inset 6 from the picture's top trailing corner, its discs 6 apart.
    constexpr int inset = 6, side = static_cast<int>(well_looks::pastille_side);
    pastilles_ = new QWidget(this);
    // Wide enough for two discs and three gaps: with discs of 24 that is 2 * 24 + 3 * 6 = 66, and
    // the height is 24 + 2 * 6 = 36. The first disc starts at 6, the second at 2 * 6 + 24 = 36.
    pastilles_->setFixedSize(2 * side + 3 * inset, side + 2 * inset);
    auto* replace = pastille_at("photo.badge.plus", "image.replace", CardWindow(source_).scheduling(),
                                pastilles_, QPoint(inset, inset));
    replace->setObjectName("replace");
    connect(replace, &QAbstractButton::clicked, this, [this] { choose(); });
    auto* remove_button = pastille_at("xmark", "image.remove", CardWindow(source_).scheduling(), pastilles_,
                                      QPoint(2 * inset + side, inset));
    remove_button->setObjectName("remove");
    connect(remove_button, &QAbstractButton::clicked, this, [this] { remove(); });
  }
  // Observing tells of later changes only, so refresh is called once by hand for the present
  // state. It needs all the child widgets to exist.
  tokens_ = source_.observe([this](CardNotice) { refresh(); });
  refresh();
}

std::optional<std::string> ImageWell::image_name() const {
  const auto value = source_.card_values().find(field_.id);
  // A field without a value and one whose value is not a string both count as having no image.
  if (value == source_.card_values().end() || !value->second.as_string()) return std::nullopt;
  return *value->second.as_string();
}

// Brings the well in line with the card and can be called at any time. The name decides what is
// visible, not the file: an image whose large file is not here yet keeps its frames and buttons
// while the picture stays empty.
void ImageWell::refresh() {
  const auto name = image_name();
  picture_->setVisible(name.has_value());
  frames_->setVisible(name.has_value());
  placeholder_->setVisible(!name);
  if (pastilles_) pastilles_->setVisible(name.has_value());
  picture_->set_path(name ? CardImages(source_).path(*name, Size::large) : std::nullopt);
  setCursor(cursor_of(name && editing_ ? Pointer::open_hand : Pointer::arrow));
  place_pastilles();
}

void ImageWell::remove() {
  const auto name = image_name();
  const auto card = source_.shown_card();
  // Reached from a button, a key and the menu, so the conditions are tested here once for all
  // three.
  if (!editing_ || !name || !card) return;
  CardImages(source_).remove(*name, field_, *card);
}

void ImageWell::dropped(std::vector<ImageInput> inputs, QPoint) {
  // No gallery move goes with the request, since a single well has no order to place the image in.
  CardImages(source_).store_request(field_, std::move(inputs), std::nullopt);
}

void ImageWell::hovered(std::optional<QPoint> at) {
  targeted_ = at.has_value();
  // Both are told, as either may be the one on show: the placeholder lights up in an empty well,
  // the overlay draws the border around an image.
  placeholder_->set_targeted(targeted_);
  frames_->update();
}

void ImageWell::resizeEvent(QResizeEvent*) {
  picture_->setGeometry(rect());
  frames_->setGeometry(rect());
  placeholder_->setGeometry(rect());
  place_pastilles();
}

QRect ImageWell::shown_picture() const {
  // The picture fits into the top leading corner of the well.
  const QSize shown = picture_->picture_size().scaled(size(), Qt::KeepAspectRatio);
  // Until a picture is read its size is not valid, and the whole well stands in, so the frames and
  // buttons have a place meanwhile.
  return shown.isValid() && !shown.isEmpty() ? QRect(QPoint(0, 0), shown) : rect();
}

void ImageWell::place_pastilles() {
  if (!pastilles_) return;
  // QRect::right is the last column inside, hence the + 1. A picture 400 wide and a row of 66 give
  // x = 334, flush with the picture's edge. Next to a picture narrower than the row the result
  // would be negative, and 0 is used.
  pastilles_->move(std::max(0, shown_picture().right() + 1 - pastilles_->width()), 0);
  pastilles_->raise();
}

bool ImageWell::highlighted() const {
  return well_looks::image_highlight(image_name().has_value(), targeted_, hasFocus());
}

void ImageWell::enterEvent(QEnterEvent*) { hover_.go(well_looks::hover_frame(editing_, true) ? 1 : 0); }

void ImageWell::leaveEvent(QEvent*) { hover_.go(0); }

// The focus border is drawn by the overlay, so that is what must be repainted; updating the well
// would not show it.
void ImageWell::focusInEvent(QFocusEvent*) { frames_->update(); }

void ImageWell::focusOutEvent(QFocusEvent*) { frames_->update(); }

void ImageWell::paint_frames(QPainter& painter) {
  // An empty well leaves both frames to the placeholder, which shows hover, drop and focus in its
  // own way.
  if (!image_name()) return;
  paint_hover_frame(painter, *this, shown_picture(), 4, hover_.value());
  if (!highlighted()) return;
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
  // The pen is 3 wide, and 1.5 inwards keeps all of it on the picture, where the overlay does not
  // clip it.
  painter.drawRoundedRect(QRectF(shown_picture()).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
}

void ImageWell::keyPressEvent(QKeyEvent* event) {
  const auto name = image_name();
  // The order settles who gets Space and Return. With an image, Space enlarges it; without one,
  // chooses is told that Space is free. While the card is read and there is no image neither
  // applies, and the key goes on to the parent.
  if (enlarges(*event) && name) {
    show_viewer(*name);
  } else if (chooses(*event, !name)) {
    choose();
  } else if (event->matches(QKeySequence::Copy) && name) {
    copy_image(*name);
  } else if (event->matches(QKeySequence::Paste) && editing_) {
    paste_images(source_, field_);
  } else if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && editing_ && name) {
    remove();
  } else {
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
}

void ImageWell::mouseDoubleClickEvent(QMouseEvent* event) {
  if (const auto name = image_name()) show_viewer(*name);
  event->accept();
}

void ImageWell::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  if (event->button() == Qt::LeftButton) pressed_at_ = event->position().toPoint();
  // Accepted for every button, so a press on the well does not reach the widgets behind it.
  event->accept();
}

void ImageWell::mouseMoveEvent(QMouseEvent* event) {
  const auto name = image_name();
  if (!pressed_at_ || !name ||
      (event->position().toPoint() - *pressed_at_).manhattanLength() < QApplication::startDragDistance())
    return;
  // Forgotten before the drag, which blocks in its own event loop, so that the same press cannot
  // start a second one.
  pressed_at_.reset();
  drag_out(*name);
}

void ImageWell::contextMenuEvent(QContextMenuEvent* event) {
  const auto name = image_name();
  QMenu menu(this);
  if (editing_)
    menu.addAction(q(phrases::text(name ? "image.replaceEllipsis" : "image.choose")), this,
                   [this] { choose(); });
  // The name is copied into the action: the card can change while the menu is open, and the entry
  // should act on the image the menu was opened for.
  if (name) menu.addAction(q(phrases::text("common.copy")), this, [this, name] { copy_image(*name); });
  if (editing_)
    menu.addAction(q(phrases::text("common.paste")), this, [this] { paste_images(source_, field_); });
  if (name) {
    menu.addAction(q(phrases::text("common.exportEllipsis")), this, [this, name] { export_image(*name); });
    if (editing_) {
      menu.addSeparator();
      menu.addAction(q(phrases::text("image.remove")), this, [this] { remove(); });
    }
  }
  // While the card is read, a well without an image adds no entries, and no empty menu is opened.
  if (!menu.isEmpty()) menu.exec(event->globalPos());
}

// --- GalleryThumbnail

GalleryThumbnail::GalleryThumbnail(ImageFieldBase& well, std::string name, int side, QWidget* parent)
    : QWidget(parent),
      name_(std::move(name)),
      editing_(well.editing()),
      hover_(this, CardWindow(well.source()).scheduling(), well_looks::hover_fade) {
  StoredImages& images = *CardImages(well.source()).stored();
  setObjectName(q("thumbnail." + name_));
  // Presses, clicks and menus on the picture go on to the well, which knows every thumbnail.
  setFixedSize(side + 2 * thumbnail_margin, side + 2 * thumbnail_margin);
  picture_ = new StoredPicture(images, side, 6, this);
  picture_->setGeometry(thumbnail_margin, thumbnail_margin, side, side);
  picture_->set_path(images.path(name_, Size::thumbnail));
  auto* frame = new WellFrameOverlay(
      [this, side](QPainter& painter) {
        paint_hover_frame(painter, *this, QRectF(0, 0, side, side), 6, hover_.value());
      },
      this);
  frame->setGeometry(picture_->geometry());
  if (well.editing()) {
    // At the picture's top trailing corner, 3 in.
    const int disc = static_cast<int>(well_looks::pastille_side);
    // With a side of 84 and a disc of 20, the disc starts at 3 + 84 - 3 - 20 = 64 across and 3 + 3
    // = 6 down.
    auto* remove_button = pastille_at("xmark", "image.removeThis", CardWindow(well.source()).scheduling(),
                                      this, QPoint(thumbnail_margin + side - 3 - disc, thumbnail_margin + 3));
    remove_button->setObjectName("remove");
    QObject::connect(remove_button, &QAbstractButton::clicked, this, [&well, this] {
      if (auto* gallery = dynamic_cast<GalleryWell*>(&well)) gallery->remove(name_);
    });
  }
}

// No value means no mark, false a bar at the left edge and true a bar at the right.
// GalleryWell::hovered sets it on each thumbnail as a drag moves.
void GalleryThumbnail::set_mark(std::optional<bool> after) {
  mark_ = after;
  update();
}

void GalleryThumbnail::enterEvent(QEnterEvent*) {
  hover_.go(well_looks::hover_frame(editing_, true) ? 1 : 0);
}

void GalleryThumbnail::leaveEvent(QEvent*) { hover_.go(0); }

void GalleryThumbnail::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor accent = palette().color(QPalette::Highlight);
  painter.setBrush(Qt::NoBrush);
  // GalleryWell sets this property by key or click and asks for the repaint itself. A thumbnail
  // that was never given it reads as not selected.
  if (property("selected").toBool()) {
    painter.setPen(QPen(accent, 2));
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
  }
  if (mark_) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    // The bar is 3 wide, as wide as the margin. In a widget 90 wide it stands at x 0, or at 87
    // when the drop goes after this image.
    painter.drawRoundedRect(QRectF(*mark_ ? width() - 3 : 0, 0, 3, height()), 1.5, 1.5);
  }
}

// --- GalleryWell

GalleryWell::GalleryWell(CardSource& source, Field field, bool editing, QWidget* parent)
    : ImageFieldBase(source, std::move(field), editing, parent),
      frames_(CardWindow(source_).scheduling(), [this] { return place_cells(); }) {
  setObjectName(q("galleryWell." + field_.id));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // The number of rows depends on the width, so a layout has to ask heightForWidth; without this
  // flag it would use the size hint's height for every width.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  placeholder_ = new DropPlaceholder(
      true, [this] { choose(); }, CardWindow(source_).scheduling(), this);
  if (editing_) {
    add_ = new AddTile(CardWindow(source_).scheduling(), this);
    add_->setFixedSize(editing_side, editing_side);
    connect(add_, &QAbstractButton::clicked, this, [this] { choose(); });
  }
  tokens_ = source_.observe([this](CardNotice) { refresh(); });
  refresh();
}

std::vector<std::string> GalleryWell::names() const {
  const auto items = source_.card_items().find(field_.id);
  return items == source_.card_items().end() ? std::vector<std::string>{} : items->second;
}

// The distance from one cell to the next: 96 + 6 = 102 while the card is read, 84 + 6 = 90 while
// it is edited. Layout, hit testing and the height all go by it.
int GalleryWell::cell() const { return (editing_ ? editing_side : reading_side) + 2 * thumbnail_margin; }

void GalleryWell::refresh() {
  const auto names_now = names();
  const bool changed = names_now != shown_;
  // The first list shown is laid out in place; a change springs the cells that stay to their new places.
  const bool moving = changed && !shown_.empty();
  if (changed) {
    shown_ = names_now;
    // A thumbnail lives as long as its image is in the gallery: a move keeps its loaded picture.
    std::vector<GalleryThumbnail*> kept;
    for (const std::string& name : shown_) {
      // Each match is taken out of the old list, so a name listed twice gets two thumbnails
      // instead of one shared. What remains in the old list after the loop has left the gallery.
      const auto found = std::ranges::find(thumbnails_, name, &GalleryThumbnail::name);
      if (found != thumbnails_.end()) {
        kept.push_back(*found);
        thumbnails_.erase(found);
      } else {
        kept.push_back(new GalleryThumbnail(*this, name, cell() - 2 * thumbnail_margin, this));
        // A child made after its parent was shown stays hidden until it is shown itself.
        kept.back()->show();
      }
    }
    for (GalleryThumbnail* gone : thumbnails_) {
      // places_ is keyed by the widget's address. The entry has to go with the widget, or a later
      // pass would move a deleted one or give a new widget at the same address an old motion.
      places_.erase(gone);
      delete gone;
    }
    thumbnails_ = std::move(kept);
    selected_.reset();
    updateGeometry();
  }
  placeholder_->setVisible(shown_.empty());
  if (add_) add_->setVisible(!shown_.empty());
  // The same list told again keeps the cells on their way.
  if (changed) arrange(width(), moving);
}

int GalleryWell::heightForWidth(int width) const {
  if (shown_.empty()) return placeholder_->minimumHeight();
  // The 2 is the grid's margin of 1 on each side. While editing, a width of 452 gives 450 / 90 = 5
  // columns; 10 images and the add tile make 11 cells, so 3 rows and a height of 2 + 3 * 90 = 272.
  // A width below one cell still counts as one column.
  const int columns = std::max(1, (width - 2) / cell());
  const auto count = static_cast<int>(shown_.size()) + (add_ ? 1 : 0);
  return 2 + ((count + columns - 1) / columns) * cell();
}

// Asks for six columns: 6 * 102 + 2 = 614 while the card is read.
QSize GalleryWell::sizeHint() const { return {6 * cell() + 2, heightForWidth(6 * cell() + 2)}; }

// Gives each cell its target and starts the frames if one of them has a way to go. The new map
// takes in just the cells that are present now, so the add tile drops out when the gallery is
// empty.
void GalleryWell::arrange(int width, bool moving) {
  placeholder_->setGeometry(rect());
  const int columns = std::max(1, (width - 2) / cell());
  std::vector<QWidget*> cells(thumbnails_.begin(), thumbnails_.end());
  if (add_ && !shown_.empty()) cells.push_back(add_);
  const bool calm = !moving || MotionFrames::calm();
  const auto now = frames_.now();
  std::map<QWidget*, CellMotion> places;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const auto place = well_looks::grid_place(i, columns, cell());
    const auto found = places_.find(cells[i]);
    // A new cell appears in its place; one that was there moves from where it is drawn.
    CellMotion motion =
        found != places_.end() ? found->second : CellMotion{MovingValue(place.x), MovingValue(place.y)};
    // A motion under way is redirected, not started over, so a second change during the first
    // carries on from the present spot. When calm, the cell is put at its target at once.
    motion.x.go(place.x, now, well_looks::list_change, calm);
    motion.y.go(place.y, now, well_looks::list_change, calm);
    places.emplace(cells[i], motion);
  }
  places_ = std::move(places);
  if (place_cells())
    frames_.start();
  else
    frames_.stop();
}

// Run for each frame as well as by arrange. The result says whether a cell still moves, and
// arrange uses it to start or stop the frames.
bool GalleryWell::place_cells() {
  const auto now = frames_.now();
  bool moving = false;
  for (auto& [cell_widget, motion] : places_) {
    // The add tile sits inside its cell's margin; a thumbnail's widget holds its own.
    const int inset = cell_widget == add_ ? thumbnail_margin : 0;
    cell_widget->move(static_cast<int>(std::lround(motion.x.at(now))) + inset,
                      static_cast<int>(std::lround(motion.y.at(now))) + inset);
    moving = moving || motion.x.moving(now) || motion.y.moving(now);
  }
  return moving;
}

// A resize places the cells without motion, so they keep up with the window's edge.
void GalleryWell::resizeEvent(QResizeEvent*) { arrange(width()); }

std::optional<std::pair<std::size_t, bool>> GalleryWell::thumbnail_at(QPoint at) const {
  // The grid starts 1 in from the well's corner.
  const int columns = std::max(1, (width() - 2) / cell());
  // The 1 is taken off so that the point counts from the grid's corner. Only the thumbnails are
  // counted, so the add tile is no target. Clicks, menus, double clicks and drops all find their
  // thumbnail through this one method.
  const auto mark = well_looks::drop_mark(at.x() - 1, at.y() - 1, cell(), columns, thumbnails_.size());
  if (!mark) return std::nullopt;
  return std::pair{mark->index, mark->after};
}

void GalleryWell::remove(const std::string& name) {
  const auto card = source_.shown_card();
  if (!editing_ || !card) return;
  CardImages(source_).remove(name, field_, *card);
}

void GalleryWell::dropped(std::vector<ImageInput> inputs, QPoint at) {
  // On a thumbnail, a gallery image moves before it (its left half) or after it; elsewhere to the end.
  std::optional<std::string> before;
  if (const auto target = thumbnail_at(at))
    before = card_images::gallery_insertion_name(thumbnails_[target->first]->name(), shown_, target->second);
  CardImages(source_).store_request(field_, std::move(inputs), card_images::GalleryMove{before});
}

void GalleryWell::hovered(std::optional<QPoint> at) {
  // No point means that the drag has left or dropped. The loop below then clears all marks;
  // otherwise it sets one and clears the rest.
  const auto target = at ? thumbnail_at(*at) : std::nullopt;
  for (std::size_t i = 0; i < thumbnails_.size(); ++i)
    thumbnails_[i]->set_mark(target && target->first == i ? std::optional(target->second) : std::nullopt);
  targeted_ = at.has_value();
  placeholder_->set_targeted(targeted_);
  update();
}

void GalleryWell::paintEvent(QPaintEvent*) {
  const double fill = well_looks::gallery_fill(targeted_);
  // An empty gallery is covered by its placeholder, which shows the drop by itself.
  if (fill <= 0 || shown_.empty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(with_opacity(palette().color(QPalette::Highlight), fill));
  painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

void GalleryWell::keyPressEvent(QKeyEvent* event) {
  // The index is checked against the present list, and the name is copied, since the actions below
  // can change the list.
  const auto chosen =
      selected_ && *selected_ < shown_.size() ? std::optional(shown_[*selected_]) : std::nullopt;
  if (enlarges(*event) && chosen) {
    show_viewer(*chosen);
  } else if (chooses(*event, !chosen)) {
    choose();
  } else if (event->matches(QKeySequence::Copy) && chosen) {
    copy_image(*chosen);
  } else if (event->matches(QKeySequence::Paste) && editing_) {
    paste_images(source_, field_);
  } else if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && editing_ && chosen) {
    remove(*chosen);
  } else if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) && !thumbnails_.empty()) {
    const std::size_t last = thumbnails_.size() - 1;
    // The first arrow selects the first image, whichever arrow it is. After that the selection
    // stops at both ends and does not wrap: with 3 images, Right on index 2 stays at 2.
    selected_ = !selected_                     ? std::size_t{0}
                : event->key() == Qt::Key_Left ? (*selected_ == 0 ? 0 : *selected_ - 1)
                                               : std::min(last, *selected_ + 1);
    for (std::size_t i = 0; i < thumbnails_.size(); ++i) {
      // Without a selection the comparison is false for each thumbnail, so the border disappears
      // everywhere.
      thumbnails_[i]->setProperty("selected", selected_ == i);
      thumbnails_[i]->update();
    }
  } else {
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
}

void GalleryWell::mouseDoubleClickEvent(QMouseEvent* event) {
  if (const auto target = thumbnail_at(event->position().toPoint()))
    show_viewer(thumbnails_[target->first]->name());
  event->accept();
}

void GalleryWell::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  const auto target = thumbnail_at(event->position().toPoint());
  // A press beside the images clears the selection. The right button selects too, so the menu
  // opens on an image that is also marked.
  selected_ = target ? std::optional(target->first) : std::nullopt;
  for (std::size_t i = 0; i < thumbnails_.size(); ++i) {
    thumbnails_[i]->setProperty("selected", selected_ == i);
    thumbnails_[i]->update();
  }
  // A drag can begin only from a left press on an image. A press elsewhere also clears what an
  // earlier one left behind.
  pressed_at_ =
      event->button() == Qt::LeftButton && target ? std::optional(event->position().toPoint()) : std::nullopt;
  event->accept();
}

void GalleryWell::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_at_ ||
      (event->position().toPoint() - *pressed_at_).manhattanLength() < QApplication::startDragDistance())
    return;
  // Looked up at the point of the press, because the pointer may already be over the neighbouring
  // image when the drag distance is reached.
  const auto target = thumbnail_at(*pressed_at_);
  pressed_at_.reset();
  if (target) drag_out(thumbnails_[target->first]->name());
}

void GalleryWell::contextMenuEvent(QContextMenuEvent* event) {
  const auto target = thumbnail_at(event->pos());
  QMenu menu(this);
  if (target) {
    // Copied, as the thumbnail can be deleted by a change to the card while the menu is open.
    const std::string name = thumbnails_[target->first]->name();
    menu.addAction(q(phrases::text("common.copy")), this, [this, name] { copy_image(name); });
    menu.addAction(q(phrases::text("common.exportEllipsis")), this, [this, name] { export_image(name); });
    if (editing_) {
      menu.addSeparator();
      menu.addAction(q(phrases::text("image.removeThis")), this, [this, name] { remove(name); });
    }
  } else if (editing_) {
    menu.addAction(q(phrases::text("image.addEllipsis")), this, [this] { choose(); });
    menu.addAction(q(phrases::text("common.paste")), this, [this] { paste_images(source_, field_); });
  }
  if (!menu.isEmpty()) menu.exec(event->globalPos());
}

// The parent owns the widget. The field's kind decides here between the two wells, so callers need
// not know them apart.
QWidget* make_image_field(CardSource& source, const Field& field, bool editing, QWidget* parent) {
  if (card_images::is_gallery(field)) return new GalleryWell(source, field, editing, parent);
  return new ImageWell(source, field, editing, parent);
}

}  // namespace quillex::app
