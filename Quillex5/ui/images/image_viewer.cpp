// The image viewer window and its zoomable picture.

#include "Quillex5/ui/images/image_viewer.hpp"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QDrag>
#include <QGestureEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

#include "Quillex5/model/images/card_images.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/platform/pointers.hpp"
#include "Quillex5/platform/qt_pictures.hpp"
#include "Quillex5/ui/accessible_roles.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/images/image_wells.hpp"
#include "Quillex5/ui/kept_frames.hpp"
#include "Quillex5/ui/qt_text.hpp"

namespace quillex::app {
namespace {

using Size = card_images::Size;

// The button carries no text, so its tooltip doubles as the accessible name. The access key mark
// is taken out of the label first, since it would show up in both. The parent owns the button.
QToolButton* viewer_button(const std::string& symbol, const std::string& label, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setIcon(icons::icon(symbol, {}, 18));
  button->setToolTip(q(phrases::without_access_key(phrases::text(label))));
  button->setAccessibleName(button->toolTip());
  button->setAutoRaise(true);
  // Reached by Tab, never by a click, so that a click leaves the keys with the picture.
  button->setFocusPolicy(Qt::TabFocus);
  return button;
}

}  // namespace

// --- PictureView

void PictureView::paintEvent(QPaintEvent* event) {
  if (!picture_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QImage& image = image_of(*picture_);
  // Only the part in view is scaled, so that a large magnification costs no more than the view's size.
  const QRectF target = event->rect();
  // Image pixels per point of this widget. An image 4000 wide shown 1000 wide gives 4, so an
  // exposed strip 50 wide at x 100 is read from the 200 pixels that start at 400. ZoomView::apply
  // gives each side at least 1, which keeps the divisions off zero.
  const double sx = static_cast<double>(image.width()) / width();
  const double sy = static_cast<double>(image.height()) / height();
  painter.drawImage(target, image,
                    QRectF(target.x() * sx, target.y() * sy, target.width() * sx, target.height() * sy));
}

// --- ZoomView

ZoomView::ZoomView(QWidget* parent) : QScrollArea(parent), picture_(new PictureView(this)) {
  setObjectName("zoomView");
  setAlignment(Qt::AlignCenter);
  // The picture keeps the size apply gives it. A resizable widget would be stretched to the
  // viewport and lose its magnification.
  setWidgetResizable(false);
  setWidget(picture_);
  setBackgroundRole(QPalette::Dark);
  setFrameShape(QFrame::NoFrame);
  // The pinch is grabbed on the viewport as well as on the view. What the viewport catches is
  // handed to event by viewportEvent.
  viewport()->grabGesture(Qt::PinchGesture);
  grabGesture(Qt::PinchGesture);
}

// Works the limits out afresh on each call from the present picture, screen density and view size,
// so nothing has to be kept in step. A picture 3000 pixels wide on a screen of density 2 counts as
// 1500 points; without a picture the size is 0 by 0.
Zoom ZoomView::zoom() const {
  const auto& picture = picture_->picture();
  // The picture's size in points: at actual size each of its pixels is one pixel of the screen.
  const double scale = std::max(devicePixelRatioF(), 1e-3);
  // The view is measured as if it had no scroll bars. Otherwise the fit would depend on bars that
  // the fitting itself makes appear or vanish.
  return Zoom{picture ? picture->width() / scale : 0, picture ? picture->height() / scale : 0,
              static_cast<double>(maximumViewportSize().width()),
              static_cast<double>(maximumViewportSize().height()), placeholder_};
}

// Each picture starts fitted, whatever the zoom before. The placeholder mark is set first because
// zoom() reads it below, and because the move on the next line empties the pointer it tests.
void ZoomView::show_picture(std::shared_ptr<const Picture> picture, bool placeholder) {
  placeholder_ = placeholder || !picture;
  picture_->set_picture(std::move(picture));
  fitted_ = true;
  apply(zoom().fit(), std::nullopt);
  viewport()->setCursor(cursor_of(Pointer::arrow));
}

// Without a real image this does nothing, so a placeholder stays fitted. A target past the limits
// is clamped, and landing on the fit turns fitted_ back on, after which the picture follows the
// size of the window again.
void ZoomView::zoom_to(double target, std::optional<QPointF> about) {
  if (!has_image()) return;
  const Zoom limits = zoom();
  const double clamped = limits.clamped(target);
  fitted_ = limits.is_fit(clamped);
  apply(clamped, about);
}

// Expects a magnification that is already fitted or clamped, and an anchor in viewport
// coordinates. With magnification 0.5, the picture at x -100 and the anchor at x 200, the point is
// 600. At magnification 1 the bar then goes to 600 - 200 = 400, which puts point 600 back at 200
// in the view.
void ZoomView::apply(double magnification, std::optional<QPointF> about) {
  const QPointF anchor = about.value_or(QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
  // The picture's point under the anchor stays under it.
  const QPointF point = (anchor - QPointF(picture_->pos())) / std::max(magnification_, 1e-9);
  // The point above needs the old magnification, so it is replaced only now.
  magnification_ = magnification;
  const Zoom current = zoom();
  // Resized before the bars are set: the size decides their range, and a value set earlier would
  // be cut to the old range. When the picture is smaller than the view the bars have no range, and
  // the alignment centres it.
  picture_->resize(std::max(1, static_cast<int>(std::lround(current.width * magnification))),
                   std::max(1, static_cast<int>(std::lround(current.height * magnification))));
  horizontalScrollBar()->setValue(static_cast<int>(std::lround(point.x() * magnification - anchor.x())));
  verticalScrollBar()->setValue(static_cast<int>(std::lround(point.y() * magnification - anchor.y())));
  viewport()->setCursor(cursor_of(overflows() ? Pointer::open_hand : Pointer::arrow));
  if (changed) changed();
}

// The slack of 1 covers the rounding of the picture's size, so that a fitted picture is dragged
// out instead of panned. In a view 800 wide, 801 still fits and 802 overflows.
bool ZoomView::overflows() const {
  return has_image() &&
         (picture_->width() > viewport()->width() + 1 || picture_->height() > viewport()->height() + 1);
}

void ZoomView::resizeEvent(QResizeEvent* event) {
  // The base class goes first so that the bars and the viewport are up to date. A magnification
  // the user chose is kept, but clamped again, since the limits change with the view.
  QScrollArea::resizeEvent(event);
  if (fitted_)
    apply(zoom().fit(), std::nullopt);
  else
    apply(zoom().clamped(magnification_), std::nullopt);
}

void ZoomView::wheelEvent(QWheelEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier) || !has_image()) {
    QScrollArea::wheelEvent(event);
    return;
  }
  // One wheel notch is 120 units and a factor of 1.1: two notches up give 1.21, and one down
  // divides by 1.1. Wheels that send parts of a notch zoom by matching parts.
  const double steps = event->angleDelta().y() / 120.0;
  zoom_to(magnification_ * std::pow(1.1, steps), event->position());
  event->accept();
}

bool ZoomView::event(QEvent* event) {
  if (event->type() == QEvent::ScreenChangeInternal) {
    // Another screen density: the picture is laid out again, refitted when it was fitted.
    const bool handled = QScrollArea::event(event);
    if (picture_->picture()) apply(fitted_ ? zoom().fit() : zoom().clamped(magnification_), std::nullopt);
    return handled;
  }
  if (event->type() == QEvent::Gesture) {
    if (auto* pinch =
            static_cast<QPinchGesture*>(static_cast<QGestureEvent*>(event)->gesture(Qt::PinchGesture))) {
      // The factor tells the change since the pinch's last step, so it multiplies the present
      // magnification and not the one the pinch began with.
      zoom_to(magnification_ * pinch->scaleFactor(),
              viewport()->mapFromGlobal(pinch->centerPoint().toPoint()));
      event->accept();
      return true;
    }
  }
  if (event->type() == QEvent::NativeGesture) {
    const auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      // The value is the change of one event: 0.05 makes the picture 1.05 times as large.
      zoom_to(magnification_ * (1 + gesture->value()), viewport()->mapFromGlobal(gesture->globalPosition()));
      return true;
    }
  }
  return QScrollArea::event(event);
}

// Sees the viewport's events before the scroll area does. Returning true ends an event here, while
// a break passes it on to the base class.
bool ZoomView::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonDblClick: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      zoom_to(fitted_ ? 1 : zoom().fit(), mouse->position());
      return true;
    }
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) break;
      // A picture larger than the view pans; one that fits is dragged out once the pointer moved 4 points.
      pressed_at_ = mouse->globalPosition();
      panning_ = overflows();
      if (panning_) viewport()->setCursor(cursor_of(Pointer::closed_hand));
      return true;
    }
    case QEvent::MouseMove: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (!pressed_at_) break;
      const QPointF delta = mouse->globalPosition() - *pressed_at_;
      if (panning_) {
        // Each move counts from the one before. Dragging 10 to the right lowers the bar by 10, so
        // the picture goes along with the hand.
        pressed_at_ = mouse->globalPosition();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - static_cast<int>(delta.x()));
        verticalScrollBar()->setValue(verticalScrollBar()->value() - static_cast<int>(delta.y()));
      } else if (std::hypot(delta.x(), delta.y()) >= 4 && picture_->picture()) {
        // Forgotten before drag_out, which runs an event loop of its own, so that one press starts
        // one drag. A move by (3, 3) is 4.2 long and starts it; one by (2, 3) is 3.6 long and does
        // not.
        pressed_at_.reset();
        if (drag_out) drag_out();
      }
      return true;
    }
    case QEvent::MouseButtonRelease:
      pressed_at_.reset();
      panning_ = false;
      if (viewport()->cursor().shape() == Qt::ClosedHandCursor)
        viewport()->setCursor(cursor_of(Pointer::open_hand));
      break;
    case QEvent::Gesture:
      return this->event(event);
    default:
      break;
  }
  return QScrollArea::viewportEvent(event);
}

// --- ImageViewer

ImageViewer& ImageViewer::shared() {
  // Made at first use and kept for the life of the program, as the one viewer.
  static ImageViewer* viewer = new ImageViewer;
  return *viewer;
}

ImageViewer::ImageViewer() : QWidget(nullptr, Qt::Window) {
  setObjectName("imageViewer");
  accessible_roles::window(*this);
  // Closing the viewer does not count as closing the application's last window.
  setAttribute(Qt::WA_QuitOnClose, false);
  resize(960, 720);
  setMinimumSize(420, 320);
  // Comes after resize, so that a frame set here wins over the default size. hideEvent keeps the
  // frame under the same key.
  kept_frames::place(*this, frame_key);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(8, 4, 8, 4);
  previous_ = viewer_button("chevron.left", "imageViewer.previous", this);
  previous_->setObjectName("previous");
  next_ = viewer_button("chevron.right", "imageViewer.next", this);
  next_->setObjectName("next");
  auto* zoom_out = viewer_button("minus.magnifyingglass", "imageViewer.zoomOut", this);
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setObjectName("zoomSlider");
  // Thousandths of the slider's way: valueChanged divides by 1000, and update_zoom_controls
  // multiplies by it.
  slider_->setRange(0, 1000);
  slider_->setFixedWidth(120);
  slider_->setToolTip(q(phrases::text("imageViewer.zoom")));
  slider_->setAccessibleName(slider_->toolTip());
  // Reached by Tab only: a click on it leaves the arrows stepping through the images, while the slider Tab
  // reached takes them as any slider does.
  slider_->setFocusPolicy(Qt::TabFocus);
  // Made after the slider: Tab goes along the bar.
  auto* zoom_in = viewer_button("plus.magnifyingglass", "imageViewer.zoomIn", this);
  bar->addWidget(previous_);
  bar->addWidget(next_);
  bar->addStretch(1);
  bar->addWidget(zoom_out);
  bar->addWidget(slider_);
  bar->addWidget(zoom_in);
  column->addLayout(bar);
  for (QToolButton* button : {previous_, next_, zoom_out, zoom_in}) button->installEventFilter(this);
  zoom_ = new ZoomView(this);
  accessible_roles::picture(*zoom_->picture());
  // A scroll area with the focus would take the arrows for scrolling. Without it the keys reach
  // the viewer's keyPressEvent.
  zoom_->setFocusPolicy(Qt::NoFocus);
  setFocusPolicy(Qt::StrongFocus);
  column->addWidget(zoom_, 1);
  // Kept out of the layout: the label floats over the picture where place_status puts it.
  status_label_ = new QLabel(this);
  status_label_->setObjectName("viewerStatus");
  status_label_->setAlignment(Qt::AlignCenter);
  status_label_->setWordWrap(true);
  status_label_->setStyleSheet(
      "QLabel { background: rgba(40, 40, 40, 210); color: white; border-radius: 10px; padding: 10px 14px; }");
  status_label_->hide();

  connect(previous_, &QToolButton::clicked, this, [this] { previous(); });
  connect(next_, &QToolButton::clicked, this, [this] { next(); });
  connect(zoom_out, &QToolButton::clicked, this,
          [this] { zoom_->zoom_to(zoom_->magnification() / viewed_images::zoom_step); });
  connect(zoom_in, &QToolButton::clicked, this,
          [this] { zoom_->zoom_to(zoom_->magnification() * viewed_images::zoom_step); });
  // sliding_ breaks the circle between slider and zoom. Moving the slider changes the zoom, which
  // calls update_zoom_controls, and that would set the slider again under the user's hand. In the
  // other direction, setting the slider after a wheel zoom would zoom once more to a rounded
  // value.
  connect(slider_, &QSlider::valueChanged, this, [this](int value) {
    if (sliding_) return;
    sliding_ = true;
    zoom_->zoom_to(zoom_->zoom().at_slider(value / 1000.0));
    sliding_ = false;
  });
  zoom_->changed = [this] { update_zoom_controls(); };
  zoom_->drag_out = [this] { drag_image(); };
}

// Both early returns come before a member is replaced, so a request that cannot be met leaves the
// image shown now alone. Called while the window is open, it turns the viewer to the new card and
// image.
void ImageViewer::show_image(const std::string& fingerprint, const Field& field, CardSource& source) {
  const auto found = viewed_images::locate(source, fingerprint, field.id);
  if (!found) return;
  CardImages images(source);
  auto card = images.viewed_card();
  if (!card) return;
  images_ = images.stored();
  collection_ = images.collection();
  card_ = std::move(card);
  entries_ = found->first;
  index_ = found->second;
  // The card read again after each change the window makes to its cards.
  tokens_ = images.observe_cards([this] { refresh(); });
  load();
  show();
  raise();
  activateWindow();
  setFocus();
}

void ImageViewer::refresh() {
  if (!isVisible() || !live_card()) return;
  card_->reload(false);
  std::vector<ViewedImage> fresh = viewed_images::images_of(*card_);
  // Copied before the list is replaced: position looks for this entry in the fresh list, and the
  // comparison below needs it after entries_ has changed.
  const auto current = index_ < entries_.size() ? std::optional(entries_[index_]) : std::nullopt;
  const auto place = viewed_images::position(current, fresh, index_);
  if (!place) {
    close();
    return;
  }
  entries_ = std::move(fresh);
  index_ = *place;
  // The same image in a new place needs a new title only, so its picture and the user's zoom stay.
  if (current && entries_[index_].same_image(*current))
    update_title();
  else
    load();
}

void ImageViewer::previous() {
  if (entries_.size() < 2) return;
  // Adding the size first keeps the unsigned index from going below 0: with 4 images, index 0 goes
  // to (0 + 3) % 4 = 3.
  index_ = (index_ + entries_.size() - 1) % entries_.size();
  load();
}

void ImageViewer::next() {
  if (entries_.size() < 2) return;
  index_ = (index_ + 1) % entries_.size();
  load();
}

// Cancelling stops a picture still being read, and the raised serial makes a late answer from the
// account stale; both happen before any return. A large file that is here is read directly.
// Otherwise the thumbnail is shown, then the account is asked, and its answer leads to load_large.
void ImageViewer::load() {
  loading_.cancel();
  ++load_serial_;
  if (index_ >= entries_.size()) return;
  update_title();
  const auto images = images_.lock();
  if (!images || !card_ || !collection_) return;
  if (!live_card()) {
    shown_picture(nullptr, true, ViewerStatus::missing);
    return;
  }
  const std::string& name = entries_[index_].fingerprint;
  const core_services::ImageFolder folder(*CardImages(*card_).folder());
  const bool large = folder.has(name, Size::large);
  if (large) return load_large(folder.path(name, Size::large));
  // Without its large size here the thumbnail stands in while the account is asked for it; until the
  // thumbnail is read, nothing is shown rather than the image shown before.
  zoom_->show_picture(nullptr, true);
  set_status(ViewerStatus::reading);
  const std::uint64_t serial = ++load_serial_;
  const auto fetch = [this, serial, name, collection = *collection_,
                      window = images_](std::shared_ptr<const Picture> thumbnail) {
    zoom_->show_picture(std::move(thumbnail), true);
    if (window.expired() || !card_) return;
    CardImages(*card_).fetch_large(name, collection,
                                   [this, serial, alive = QPointer(this)](std::optional<std::string> path) {
                                     // The request cannot be called back, so its answer is
                                     // checked. If it was sent with serial 7 and the user has
                                     // stepped on, load has raised the serial past 7 and the
                                     // answer is dropped. closeEvent raises it too.
                                     if (!alive || serial != load_serial_) return;
                                     if (path)
                                       load_large(*path);
                                     else
                                       set_status(ViewerStatus::missing);
                                   });
  };
  const std::string thumbnail = folder.path(name, Size::thumbnail);
  if (auto cached = images->cached(thumbnail, 0))
    fetch(std::move(cached));
  else
    loading_ = images->load(thumbnail, 0, decode_picture, fetch);
}

void ImageViewer::load_large(const std::string& path) {
  const auto images = images_.lock();
  if (!images) return;
  const auto shown = [this](std::shared_ptr<const Picture> picture) {
    const ViewerStatus status = picture ? ViewerStatus::none : ViewerStatus::unreadable;
    shown_picture(std::move(picture), false, status);
  };
  if (auto cached = images->cached(path, 0)) return shown(std::move(cached));
  loading_ = images->load(path, 0, decode_picture, shown);
}

// The shown image's large size, handed to `act`, while the window still shows the viewer's collection.
void ImageViewer::with_shown_image(
    const std::function<void(CardSource&, const std::string& name, const std::string& file_name)>& act) {
  FloatingCard* card = live_card();
  if (!card || index_ >= entries_.size()) return;
  act(*card, entries_[index_].fingerprint, entries_[index_].name + ".jpg");
}

// The card's window can turn to another collection while the viewer is open. Comparing with the
// one remembered by show_image keeps refresh, copy, export and drag away from the wrong
// collection.
FloatingCard* ImageViewer::live_card() const {
  if (images_.expired() || !card_ || !collection_ || CardImages(*card_).collection() != collection_)
    return nullptr;
  return card_.get();
}

QMimeData* ImageViewer::drag_data() {
  // Stays null when with_shown_image has no live card and never calls the lambda. The caller owns
  // what is returned.
  QMimeData* data = nullptr;
  with_shown_image([&data](CardSource& card, const std::string& name, const std::string& file_name) {
    data = image_mime(name, CardImages(card).outgoing_path(name), file_name);
  });
  // Without a named copy there is nothing to drag.
  if (data && !data->hasUrls()) {
    delete data;
    data = nullptr;
  }
  return data;
}

void ImageViewer::drag_image() {
  QMimeData* data = drag_data();
  const auto& picture = zoom_->picture()->picture();
  if (!data || !picture) {
    delete data;
    return;
  }
  auto* drag = new QDrag(zoom_->picture());
  // The drag owns the data from here on; the return above has to delete it itself.
  drag->setMimeData(data);
  // The picture, 160 points wide on the screen, centred on the pointer.
  const QImage& image = image_of(*picture);
  // A picture of 1600 by 1200 becomes 160 by 120, with its hot spot at 80, 60.
  const QPixmap shown = QPixmap::fromImage(image.scaledToWidth(160, Qt::SmoothTransformation));
  drag->setPixmap(shown);
  drag->setHotSpot(QPoint(shown.width() / 2, shown.height() / 2));
  drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void ImageViewer::copy_image() {
  with_shown_image([this](CardSource& card, const std::string& name, const std::string& file_name) {
    copy_large_image(card, name, file_name, this);
  });
}

void ImageViewer::export_image() {
  with_shown_image([this](CardSource& card, const std::string& name, const std::string& file_name) {
    export_large_image(card, name, file_name, this);
  });
}

void ImageViewer::shown_picture(std::shared_ptr<const Picture> picture, bool placeholder,
                                ViewerStatus status) {
  zoom_->show_picture(std::move(picture), placeholder);
  set_status(status);
}

// The label is placed last, because its size follows from the text just set.
void ImageViewer::set_status(ViewerStatus status) {
  status_ = status;
  status_label_->setText(q(viewed_images::status_text(status)));
  status_label_->setVisible(status != ViewerStatus::none);
  place_status();
}

void ImageViewer::place_status() {
  // Leaves 16 free at each side and below: in a window 960 wide, a label 300 wide stands at x 330.
  status_label_->setMaximumWidth(std::max(0, width() - 32));
  status_label_->adjustSize();
  status_label_->move((width() - status_label_->width()) / 2, height() - 16 - status_label_->height());
  status_label_->raise();
}

void ImageViewer::update_title() {
  if (index_ >= entries_.size()) return;
  const ViewedImage& entry = entries_[index_];
  QString title = q(entry.title);
  if (entries_.size() >= 2)
    title += " — " +
             q(phrases::image_viewer_position(phrases::number(static_cast<std::int64_t>(index_ + 1)),
                                              phrases::number(static_cast<std::int64_t>(entries_.size()))));
  setWindowTitle(title);
  zoom_->picture()->setAccessibleName(q(entry.title));
  previous_->setEnabled(entries_.size() >= 2);
  next_->setEnabled(entries_.size() >= 2);
}

void ImageViewer::update_zoom_controls() {
  slider_->setEnabled(zoom_->has_image());
  if (sliding_) return;
  sliding_ = true;
  slider_->setValue(
      static_cast<int>(std::lround(zoom_->zoom().slider_position(zoom_->magnification()) * 1000)));
  sliding_ = false;
}

void ImageViewer::keyPressEvent(QKeyEvent* event) {
  // Shift is left out because "+" needs it on many keyboards, and the keypad mark so that the
  // keypad's keys count as well. Ctrl+9 fits the picture too, but a plain 9 does not.
  const auto modifiers = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
  const bool plain = modifiers == Qt::NoModifier;
  // The zoom keys work alone or with Ctrl, as in the desktop's image viewers.
  const bool zoom_key = plain || modifiers == Qt::ControlModifier;
  const int key = event->key();
  const double magnification = zoom_->magnification();
  auto* button = qobject_cast<QAbstractButton*>(focusWidget());
  if (plain && button && (key == Qt::Key_Return || key == Qt::Key_Enter))
    button->click();
  else if (zoom_key && (key == Qt::Key_Plus || key == Qt::Key_Equal))
    zoom_->zoom_to(magnification * viewed_images::zoom_step);
  else if (zoom_key && key == Qt::Key_Minus)
    zoom_->zoom_to(magnification / viewed_images::zoom_step);
  else if (zoom_key && key == Qt::Key_1)
    zoom_->zoom_to(1);
  else if (zoom_key && key == Qt::Key_0)
    zoom_->zoom_to(zoom_->zoom().fit());
  else if (modifiers == Qt::ControlModifier && key == Qt::Key_9)
    zoom_->zoom_to(zoom_->zoom().fit());
  else if (plain && key == Qt::Key_Z)
    zoom_->zoom_to(zoom_->fitted() ? 1 : zoom_->zoom().fit());
  else if (event->matches(QKeySequence::Copy))
    copy_image();
  else if (plain && key == Qt::Key_Left)
    previous();
  else if (plain && key == Qt::Key_Right)
    next();
  else if ((plain && (key == Qt::Key_Escape || key == Qt::Key_Space)) ||
           (modifiers == Qt::ControlModifier && key == Qt::Key_W))
    close();
  else {
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
}

bool ImageViewer::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) &&
        (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      // Handled by the viewer and stopped here, so the button never sees the arrow. The slider has
      // no such filter and keeps its arrows.
      keyPressEvent(key);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// However it closes (its button, a key, a card left without images), the viewer lets go of the card and
// its loading, and opens next time on nothing of this one.
void ImageViewer::closeEvent(QCloseEvent* event) {
  // Stopped before the members are emptied, so that no late callback puts a picture into the
  // closed viewer.
  loading_.cancel();
  ++load_serial_;
  tokens_.clear();
  zoom_->show_picture(nullptr, true);
  if (status_ != ViewerStatus::none) set_status(ViewerStatus::none);
  images_.reset();
  collection_.reset();
  card_.reset();
  entries_.clear();
  index_ = 0;
  QWidget::closeEvent(event);
}

void ImageViewer::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  kept_frames::keep(*this, frame_key);
}

void ImageViewer::contextMenuEvent(QContextMenuEvent* event) {
  if (!zoom_->picture()->picture()) return;
  QMenu menu(this);
  // A placeholder gets the menu too, with the zoom entries disabled. Copy and export stay enabled,
  // since they go by the image's fingerprint and not by the picture on the screen.
  const bool real = zoom_->has_image();
  const auto add = [&](const char* key, std::function<void()> run) {
    menu.addAction(q(phrases::text(key)), this, std::move(run))->setEnabled(real);
  };
  add("imageViewer.zoomIn", [this] { zoom_->zoom_to(zoom_->magnification() * viewed_images::zoom_step); });
  add("imageViewer.zoomOut", [this] { zoom_->zoom_to(zoom_->magnification() / viewed_images::zoom_step); });
  add("imageViewer.actualSize", [this] { zoom_->zoom_to(1); });
  add("imageViewer.zoomToFit", [this] { zoom_->zoom_to(zoom_->zoom().fit()); });
  // Sharing has no system picker here: the image leaves by Copy (a file and its bytes) or Export.
  menu.addSeparator();
  menu.addAction(q(phrases::text("common.copy")), this, [this] { copy_image(); });
  menu.addAction(q(phrases::text("common.exportEllipsis")), this, [this] { export_image(); });
  menu.exec(event->globalPos());
}

void ImageViewer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place_status();
}

}  // namespace quillex::app
