#pragma once

// The image and gallery fields of a card: the image well shows the field's one image large, the gallery well
// its images as square thumbnails that wrap in rows. While the card is edited they take dropped files and
// pasted images, choose files, replace, remove and reorder; in every state an image enlarges in the image
// viewer, copies and drags out. Every change goes through the card's images (`CardImages`); the wells store
// and write nothing themselves.

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/card/card_source.hpp"
#include "Quillex5/model/card/card_window.hpp"
#include "Quillex5/model/images/card_images.hpp"
#include "Quillex5/model/images/stored_images.hpp"
#include "Quillex5/model/images/well_looks.hpp"
#include "Quillex5/ui/motion_frames.hpp"

class QKeyEvent;
class QLabel;
class QMimeData;
class QPainter;
class QToolButton;

namespace quillex::app {

// The drag and clipboard type of an image of a collection: its name, so that it is not imported again.
inline constexpr const char* image_name_type = "application/x-quillex-image-name";

// The images a drop or a paste offers, in order: an image of a collection by its name, local files whose
// extension the codec reads, else the image data itself.
std::vector<ImageInput> image_inputs(const QMimeData& data);
// The drag and clipboard contents of a stored image: its name, the named copy of its file (`source`) called
// `file_name` and, when it reads, its bytes.
QMimeData* image_mime(const std::string& name, const std::optional<std::string>& source,
                      const std::string& file_name);
// Copy and Export of an image's large size for the wells and the viewer: the large size fetched from the
// account when it is not here, else the alert that it cannot be had now.
void copy_large_image(CardSource& source, const std::string& name, const std::string& file_name,
                      QWidget* parent);
void export_large_image(CardSource& source, const std::string& name, const std::string& file_name,
                        QWidget* parent);
void show_large_missing(QWidget* parent);
// Puts the clipboard's images on the field; "The clipboard holds no image." when it holds none.
void paste_images(CardSource& source, const Field& field);

// One stored image file, read and decoded off the main thread: at most at `side` pixels and drawn fitted into
// the top leading corner, or, given a corner, as the tile of `side` points the widget is, cut from the middle
// of the picture with its corners rounded and made in the screen's pixels before it comes, so that drawing it
// copies it. It reloads when the window's image generation grows.
class StoredPicture final : public QWidget {
 public:
  StoredPicture(StoredImages& images, int side, std::optional<int> corner, QWidget* parent = nullptr);
  ~StoredPicture() override;

  void set_path(const std::optional<std::string>& path);
  // Whether a picture is shown.
  bool shown() const { return picture_ != nullptr; }
  QSize picture_size() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void load();
  // What it asks of the file: its side, or its tile in the screen's pixels.
  PictureShape shape() const;

  StoredImages& images_;
  int side_;
  std::optional<int> corner_;
  std::optional<std::string> path_;
  std::shared_ptr<const Picture> picture_;
  Delayed loading_;
  Observers::Token generation_;
};

// A small round button over an image: a symbol in white on a dark disc with a white ring and a shadow. It
// grows and darkens under the pointer and shrinks when pressed, eased on the window's clock; only its disc
// takes clicks.
class Pastille final : public QAbstractButton {
 public:
  Pastille(const std::string& symbol, const std::string& help, const Scheduling& scheduling,
           QWidget* parent = nullptr);
  // How it is drawn now.
  well_looks::PastilleLook look() const;
  // The margin around the disc that leaves room for its growth and its shadow.
  static constexpr int room = 5;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool hitButton(const QPoint& at) const override;

 private:
  MovingLevel hovering_;
  MovingLevel pressing_;
};

// The placeholder of an empty field: a dashed frame saying where images go; a click chooses files. The
// pointer lights its border, fill and texts; a drop over the field lights only the border and the fill.
class DropPlaceholder final : public QWidget {
 public:
  DropPlaceholder(bool several, std::function<void()> choose, const Scheduling& scheduling,
                  QWidget* parent = nullptr);
  void set_targeted(bool targeted);
  bool targeted() const { return targeted_; }
  well_looks::PlaceholderLook look() const {
    return well_looks::placeholder(targeted_, parentWidget() && parentWidget()->hasFocus(),
                                   hovering_.value());
  }
  // The accent's opacity in the fill now.
  double fill() const { return look().fill; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool several_;
  std::function<void()> choose_;
  bool targeted_ = false;
  MovingLevel hovering_;
};

// The gallery's last tile while it is edited: a dashed square with a plus that adds images, lit under the
// pointer and when pressed.
class AddTile final : public QAbstractButton {
 public:
  AddTile(const Scheduling& scheduling, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  MovingLevel hovering_;
};

// What both wells share: the card source, the field, the editing state, the open panel and the drops.
class ImageFieldBase : public QWidget {
 public:
  ImageFieldBase(CardSource& source, Field field, bool editing, QWidget* parent);

  CardSource& source() const { return source_; }
  const Field& field() const { return field_; }
  bool editing() const { return editing_; }
  // The open panel, for one image or several; the chosen files go to the window model.
  void choose();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // The well's own answer to a drop at that place; `targeted` while a drag hovers.
  virtual void dropped(std::vector<ImageInput> inputs, QPoint at) = 0;
  virtual void hovered(std::optional<QPoint> at) = 0;
  // Copies the image to the clipboard, and exports it, from its large size.
  void copy_image(const std::string& name);
  void export_image(const std::string& name);
  // Starts dragging the image out.
  void drag_out(const std::string& name);
  void show_viewer(const std::string& name);
  // Whether the key opens the panel: Return while editing, and Space when it has no image to enlarge.
  bool chooses(const QKeyEvent& event, bool space_free) const;
  // Whether the key enlarges the image: Space, and Return while the card is read, as on a button.
  bool enlarges(const QKeyEvent& event) const;

  CardSource& source_;
  Field field_;
  bool editing_;
  std::vector<Observers::Token> tokens_;
};

// The well of an image field.
class ImageWell final : public ImageFieldBase {
 public:
  ImageWell(CardSource& source, Field field, bool editing, QWidget* parent = nullptr);

  // The image name the field holds; none when its value is no text.
  std::optional<std::string> image_name() const;
  StoredPicture* picture() const { return picture_; }
  DropPlaceholder* placeholder() const { return placeholder_; }
  void remove();
  // The accent frame over the image: a drag hovers the well or it has the focus.
  bool highlighted() const;
  // How far the hover frame over the edited image has faded in.
  double hover_frame() const { return hover_.value(); }

 protected:
  void dropped(std::vector<ImageInput> inputs, QPoint at) override;
  void hovered(std::optional<QPoint> at) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void refresh();
  void place_pastilles();
  QRect shown_picture() const;
  // Over the picture: the hover frame, then the highlight.
  void paint_frames(QPainter& painter);

  StoredPicture* picture_ = nullptr;
  QWidget* frames_ = nullptr;
  DropPlaceholder* placeholder_ = nullptr;
  QWidget* pastilles_ = nullptr;
  bool targeted_ = false;
  MovingLevel hover_{this, CardWindow(source_).scheduling(), well_looks::hover_fade};
  std::optional<QPoint> pressed_at_;
};

// One thumbnail of a gallery well.
class GalleryThumbnail final : public QWidget {
 public:
  GalleryThumbnail(ImageFieldBase& well, std::string name, int side, QWidget* parent);
  const std::string& name() const { return name_; }
  StoredPicture* picture() const { return picture_; }
  // The drop mark on the leading or trailing edge; none hides it.
  void set_mark(std::optional<bool> after);
  std::optional<bool> mark() const { return mark_; }
  double hover_frame() const { return hover_.value(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  std::string name_;
  StoredPicture* picture_;
  bool editing_;
  std::optional<bool> mark_;
  MovingLevel hover_;
};

// The well of a gallery field.
class GalleryWell final : public ImageFieldBase {
 public:
  GalleryWell(CardSource& source, Field field, bool editing, QWidget* parent = nullptr);

  std::vector<std::string> names() const;
  const std::vector<GalleryThumbnail*>& thumbnails() const { return thumbnails_; }
  AddTile* add_tile() const { return add_; }
  // Whether thumbnails are on their way to new places.
  bool moving() const { return frames_.running(); }
  DropPlaceholder* placeholder() const { return placeholder_; }
  // A drop hovers the well: its grid is lit.
  bool targeted() const { return targeted_; }
  void remove(const std::string& name);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void dropped(std::vector<ImageInput> inputs, QPoint at) override;
  void hovered(std::optional<QPoint> at) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  // Sets each cell's place in the grid, springing there from where it is when `moving`.
  void arrange(int width, bool moving = false);
  // Moves the cells to where their motion is now; whether one still moves.
  bool place_cells();
  int cell() const;
  // The thumbnail at that place, and whether the place is on its trailing half.
  std::optional<std::pair<std::size_t, bool>> thumbnail_at(QPoint at) const;

  std::vector<std::string> shown_;
  std::vector<GalleryThumbnail*> thumbnails_;
  // Where each cell is drawn now, springing to its place in the grid when the list changes.
  struct CellMotion {
    MovingValue x;
    MovingValue y;
  };
  std::map<QWidget*, CellMotion> places_;
  MotionFrames frames_;
  AddTile* add_ = nullptr;
  DropPlaceholder* placeholder_ = nullptr;
  std::optional<std::size_t> selected_;
  std::optional<QPoint> pressed_at_;
  bool targeted_ = false;
};

// The view of an image or gallery field: the gallery well for a gallery, the image well otherwise.
QWidget* make_image_field(CardSource& source, const Field& field, bool editing, QWidget* parent);

}  // namespace quillex::app
