#pragma once

// The pictures of a collection's illustration and the frames around them: a catalogue picture, fitted and set
// in the bottom-left corner of its room, or the patchwork of the collection's latest covers; the sidebar's
// tilted print and its thumbnail with the collection's name and card count; the illustration at the foot of
// the sidebar, which turns a print into a thumbnail when the lists need the room; and the empty collection's
// view, its illustration above its title.

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/illustrations/window_appearance.hpp"
#include "Quillex5/model/images/collection_covers.hpp"

class QAbstractScrollArea;
class QLabel;

namespace quillex::app {

// The picture of a catalogue id, loaded once per process and kept; a null image for an id that is not plain
// or whose file is missing or not a picture, tried again at the next asking.
QImage illustration_image(const Illustrations& illustrations, const std::string& id);

// Draws one collection's illustration into a rectangle: its catalogue picture, or its covers, which the
// window's covers read again whenever the collection or the version changes.
class IllustrationPainter {
 public:
  IllustrationPainter(const Illustrations& illustrations, CollectionCovers& covers,
                      std::function<void()> changed);
  IllustrationPainter(const IllustrationPainter&) = delete;
  IllustrationPainter& operator=(const IllustrationPainter&) = delete;

  // `placeholder`: with no covers, the covers are drawn as a symbol.
  void show(const std::optional<std::string>& illustration, const std::string& collection,
            const std::string& version, bool placeholder);
  void paint(QPainter& painter, const QRectF& box);
  // The catalogue picture shown, if any: its size gives the print's proportions.
  QImage picture() const;
  // The covers read last, newest first; a missing thumbnail is a null image.
  std::vector<QImage> covers() const;

 private:
  bool shows_covers() const;

  const Illustrations& illustrations_;
  CollectionCovers& covers_;
  std::function<void()> changed_;
  std::optional<std::string> illustration_;
  std::string collection_;
  // The collection and version whose covers were asked for last.
  std::string asked_;
  bool placeholder_ = false;
  Observers::Token token_;
};

// A widget that draws one illustration in its whole room, less a padding.
class IllustrationBox final : public QWidget {
 public:
  IllustrationBox(const Illustrations& illustrations, CollectionCovers& covers, QWidget* parent = nullptr);
  IllustrationPainter& painter() { return painter_; }
  void set_padding(double padding) { padding_ = padding; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  IllustrationPainter painter_;
  double padding_ = 0;
};

// The framed illustration as the sidebar shows it; nothing for the hidden frame or no illustration. It takes
// no clicks: the sidebar gives it its own menu.
class IllustrationFrameView final : public QWidget {
 public:
  IllustrationFrameView(const Illustrations& illustrations, CollectionCovers& covers,
                        QWidget* parent = nullptr);
  void show_entry(const std::optional<AppLibrary::Entry>& entry, appearance::Frame style,
                  const std::string& version);
  appearance::Frame style() const { return style_; }
  const IllustrationPainter& painter() const { return painter_; }
  bool draws_nothing() const;
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void paint_print(QPainter& painter);
  void paint_thumbnail(QPainter& painter);
  appearance::Size print_size(int width) const;

  IllustrationPainter painter_;
  std::optional<AppLibrary::Entry> entry_;
  appearance::Frame style_ = appearance::Frame::Thumbnail;
};

// The illustration at the foot of the sidebar's list, with the appearance command in its menu.
class SidebarIllustration final : public QWidget {
 public:
  SidebarIllustration(WindowAppearance& appearance, CollectionCovers& covers, QAbstractScrollArea* lists,
                      QWidget* parent = nullptr);
  IllustrationFrameView* frame_view() const { return frame_; }
  bool crowded() const { return crowded_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void refresh();
  void fit();
  void measure();

  WindowAppearance& appearance_;
  QAbstractScrollArea* lists_;
  IllustrationFrameView* frame_;
  bool crowded_ = false;
  Observers::Token token_;
};

// The empty family's or collection's view in the upper pane: the collection's illustration, then the title
// and the hint.
class EmptyCollectionView final : public QWidget {
 public:
  EmptyCollectionView(WindowAppearance& appearance, CollectionCovers& covers, QWidget* parent = nullptr);
  void show_texts(const std::string& title, const std::string& hint);
  IllustrationBox* picture() const { return picture_; }
  QLabel* title() const { return title_; }

 private:
  void refresh();

  WindowAppearance& appearance_;
  IllustrationBox* picture_;
  QLabel* title_;
  QLabel* hint_;
  Observers::Token token_;
};

}  // namespace quillex::app
