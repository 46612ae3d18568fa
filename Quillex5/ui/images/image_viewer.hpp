#pragma once

// The image viewer: one window for the whole application that shows the images of one card large, one at a
// time, with previous and next, zoom (toolbar, slider, keys, the wheel with Ctrl and pinching) and the state
// of loading the shown image. The wells open it on an image; it follows its card as the card changes and
// closes when the card has no image left.
//
//   ImageViewer::shared().show_image(name, field, source);

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Quillex5/model/card/card_source.hpp"
#include "Quillex5/model/images/stored_images.hpp"
#include "Quillex5/model/images/viewed_images.hpp"

class QMimeData;
class QSlider;
class QToolButton;

namespace quillex::app {

// The picture drawn at the zoom view's magnification.
class PictureView final : public QWidget {
 public:
  explicit PictureView(QWidget* parent) : QWidget(parent) {}
  void set_picture(std::shared_ptr<const Picture> picture) {
    picture_ = std::move(picture);
    update();
  }
  const std::shared_ptr<const Picture>& picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::shared_ptr<const Picture> picture_;
};

// A scroll view with magnification over one picture: fitted to the view until the user zooms, centred when
// smaller than the view, zoomed about the pointer by the wheel with Ctrl and by pinching, panned by dragging.
class ZoomView final : public QScrollArea {
 public:
  explicit ZoomView(QWidget* parent);

  // Shows a picture (none: nothing), fitted; a placeholder stands in for the image and does not zoom past its
  // actual size.
  void show_picture(std::shared_ptr<const Picture> picture, bool placeholder);
  bool has_image() const { return picture_->picture() && !placeholder_; }
  double magnification() const { return magnification_; }
  bool fitted() const { return fitted_; }
  Zoom zoom() const;
  // Zooms to the target, kept within the limits, about a point of the viewport (none: its centre).
  void zoom_to(double target, std::optional<QPointF> about = std::nullopt);
  PictureView* picture() const { return picture_; }
  // Called after every showing and change of magnification.
  std::function<void()> changed;
  // Called when a press on a picture that fits the view has moved far enough to drag it out.
  std::function<void()> drag_out;
  // Whether the picture shown at its magnification is larger than the view: a press then pans it.
  bool overflows() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void apply(double magnification, std::optional<QPointF> about);

  PictureView* picture_;
  bool placeholder_ = true;
  bool fitted_ = true;
  double magnification_ = 1;
  std::optional<QPointF> pressed_at_;
  bool panning_ = false;
};

class ImageViewer final : public QWidget {
 public:
  // The one viewer, made at first use.
  static ImageViewer& shared();
  // The name its frame is kept under (kept_frames).
  static constexpr std::string_view frame_key = "Quillex5.ImageViewer";

  // Opens the viewer on that image of the card the source shows; nothing when the card does not hold it.
  void show_image(const std::string& fingerprint, const Field& field, CardSource& source);
  // Reads the viewer's card again and keeps the place; closes when no image is left.
  void refresh();
  void previous();
  void next();
  // The shown image's large size to the clipboard (as its named copy and its bytes), or to a file the user
  // chooses; fetched from the account when it is not here, else the alert that it cannot be had now.
  void copy_image();
  void export_image();
  // What dragging the shown image out carries: its name and its named copy; none when no copy can be made
  // or the window no longer shows the viewer's collection.
  QMimeData* drag_data();

  const std::vector<ViewedImage>& entries() const { return entries_; }
  std::size_t index() const { return index_; }
  ViewerStatus status() const { return status_; }
  ZoomView* zoom() const { return zoom_; }
  QLabel* status_label() const { return status_label_; }

 protected:
  // Escape, Space and Ctrl+W close the viewer; "+" or "=", "-", "0" (fit) and "1" (actual size) zoom, alone
  // or with Ctrl; Left and Right step through the images. A button Tab reached takes Space and Return.
  void keyPressEvent(QKeyEvent* event) override;
  // The arrows a toolbar button would take to move the focus step through the images instead.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  ImageViewer();
  void load();
  void load_large(const std::string& path);
  void drag_image();
  void with_shown_image(
      const std::function<void(CardSource&, const std::string& name, const std::string& file_name)>& act);
  // The viewer's card while its window lives and shows the viewer's collection; none otherwise.
  FloatingCard* live_card() const;
  void shown_picture(std::shared_ptr<const Picture> picture, bool placeholder, ViewerStatus status);
  void set_status(ViewerStatus status);
  void update_title();
  void update_zoom_controls();
  void place_status();

  ZoomView* zoom_;
  QLabel* status_label_;
  QSlider* slider_;
  QToolButton* previous_;
  QToolButton* next_;
  bool sliding_ = false;
  // Held without ownership: they go with the window.
  std::weak_ptr<StoredImages> images_;
  std::optional<std::string> collection_;
  std::shared_ptr<FloatingCard> card_;
  std::vector<ViewedImage> entries_;
  std::size_t index_ = 0;
  ViewerStatus status_ = ViewerStatus::none;
  Delayed loading_;
  // Grows with each load: the account's answer for an image no longer shown is dropped.
  std::uint64_t load_serial_ = 0;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
