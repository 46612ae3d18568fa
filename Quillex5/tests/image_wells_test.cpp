// The image and gallery wells of a card and the image viewer, offscreen on Qt's event loop, over a real base
// and image folder with photos made by libvips: a dropped image stored, shown, replaced and removed, each
// undone; a text file named .jpg and a damaged photo refused with their text; a gallery filled by one drop,
// reordered by dragging a thumbnail onto another, emptied by its remove marks; the viewer opened on a
// thumbnail, stepped through the card's images and zoomed by keys and the wheel; the viewer's reading,
// missing and unreadable states and its drag out; pasting a file, a copied image and image data; the tiles
// the gallery's thumbnails are cut as.
#include "Quillex5/ui/images/image_wells.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QBuffer>
#include <QClipboard>
#include <QFileDialog>
#include <QMimeData>
#include <QSlider>
#include <QStyleOption>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>
#include <fstream>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/window/card_display.hpp"
#include "Quillex5/platform/qt_pictures.hpp"
#include "Quillex5/platform/qt_scheduler.hpp"
#include "Quillex5/tests/accessible_reading.hpp"
#include "Quillex5/tests/card_images_fixture.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/tests/pixels_near.hpp"
#include "Quillex5/tests/wait_for.hpp"
#include "Quillex5/ui/focus_ring.hpp"
#include "Quillex5/ui/images/image_viewer.hpp"
#include "Quillex5/ui/kept_frames.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "QuillexCore/platform/app_settings.hpp"
#include "QuillexCore/testing/sample_images.hpp"

namespace quillex::app::testing {
namespace {

namespace fs = std::filesystem;
namespace samples = core_services::testing;

// Drops the data on the widget at that place; whether the well took it.
bool drop_on(QWidget& widget, QMimeData& data, QPoint at = {12, 12}) {
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &drop);
  return drop.isAccepted();
}

// A drag of the data entering the widget at that place; whether the widget takes it.
bool drag_into(QWidget& widget, QMimeData& data, QPoint at = {12, 12}) {
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &enter);
  return enter.isAccepted();
}

void drag_out_of(QWidget& widget) {
  QDragLeaveEvent leave;
  QApplication::sendEvent(&widget, &leave);
}

// A picture in three bands across its longest side, red, green and blue, the green one a fifth of it from
// either end, in that format's bytes.
std::string banded_picture(QSize size, const char* format) {
  QImage image(size, QImage::Format_RGB32);
  const bool wide = size.width() >= size.height();
  const int length = wide ? size.width() : size.height();
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) {
      const int along = wide ? x : y;
      image.setPixel(x, y,
                     along < length / 5       ? qRgb(255, 0, 0)
                     : along < length * 4 / 5 ? qRgb(0, 255, 0)
                                              : qRgb(0, 0, 255));
    }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes.toStdString();
}

bool green(QRgb pixel) {
  return qAlpha(pixel) == 255 && qGreen(pixel) > 200 && qRed(pixel) < 60 && qBlue(pixel) < 60;
}

class ImageWellsTest : public ::testing::Test {
 protected:
  ImageWellsTest()
      : folder_(fs::temp_directory_path() /
                ("quillex-wells-" + std::to_string(::getpid()) + "-" + std::to_string(++made_))) {
    application();
    phrases::use_locale({});
    card_display::use_locale("en_US");
    library = std::make_shared<TestLibrary>(folder_);
    model = AppModel::make(library, scheduler->scheduling());
    const std::string path = model->context().collection_file("books");
    bridge::CollectionBase::open(path, false);
    core_services::CollectionStore(path, false).put_lines(illustrated_books().lines);
  }
  ~ImageWellsTest() override {
    ImageViewer::shared().close();
    source.reset();
    model.reset();
    remove_window_folder(folder_);
  }

  // The card chosen and edited in the window.
  void edit_card() {
    model->set_sidebar_selection(SidebarItem{SidebarKind::Collection, "books"});
    WAIT_FOR(!model->collection().families().empty() && !model->rows().loading(), 10000);
    model->set_sidebar_selection(SidebarItem{SidebarKind::Family, "B"});
    WAIT_FOR(model->collection().fields().size() == 3 && !model->rows().loading(), 10000);
    manager = std::make_shared<core_services::UndoManager>();
    model->writing().set_undo_manager(manager);
    model->set_selected_cards({"c1"});
    WAIT_FOR(model->chosen().values().contains("T"), 10000);
    source = std::make_unique<WindowCardSource>(*model);
    source->start_editing(std::nullopt);
  }
  Field field(const std::string& id) const {
    return *std::ranges::find(model->collection().fields(), id, &Field::id);
  }
  std::string dropped(const std::string& name, const std::string& bytes) {
    return dropped_file(folder_ / "drops", name, bytes);
  }
  static QMimeData* files(const std::vector<std::string>& paths) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const std::string& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path));
    data->setUrls(urls);
    return data;
  }
  std::optional<std::string> cover() const { return shown_cover(*model); }
  std::vector<std::string> gallery() const { return shown_gallery(*model); }
  std::size_t folder_files() const { return image_files(*model); }

  inline static int made_ = 0;
  fs::path folder_;
  std::shared_ptr<TestLibrary> library;
  std::shared_ptr<QtScheduler> scheduler = std::make_shared<QtScheduler>();
  std::shared_ptr<AppModel> model;
  std::shared_ptr<core_services::UndoManager> manager;
  std::unique_ptr<WindowCardSource> source;
};

TEST_F(ImageWellsTest, ADroppedImageIsShownReplacedAndRemovedEachOneUndoStep) {
  ASSERT_NO_FATAL_FAILURE(edit_card());
  const auto photos = samples::photo_jpegs(2, 1600, 1200);
  ImageWell well(*source, field("C"), true);
  well.resize(400, 300);
  well.show();
  EXPECT_TRUE(well.findChild<QWidget*>("dropPlaceholder")->isVisible());

  std::unique_ptr<QMimeData> first(files({dropped("first.jpg", photos[0])}));
  ASSERT_TRUE(drop_on(well, *first));
  WAIT_FOR(cover(), 10000);
  const std::string name = *cover();
  WAIT_FOR(well.picture()->shown(), 10000);
  EXPECT_EQ(folder_files(), 2u);
  EXPECT_EQ(well.picture()->picture_size(), QSize(1024, 768));

  // Dropping the image it shows changes nothing; another one replaces it.
  std::unique_ptr<QMimeData> again(
      image_mime(name, card_images::image_path(*model, name, card_images::Size::large), "Image.jpg"));
  ASSERT_TRUE(drop_on(well, *again));
  std::unique_ptr<QMimeData> second(files({dropped("second.jpeg", photos[1])}));
  ASSERT_TRUE(drop_on(well, *second));
  WAIT_FOR(cover() != name, 10000);
  const std::string replaced = *cover();
  manager->undo();
  WAIT_FOR(cover() == name, 10000);
  EXPECT_EQ(manager->undo_action_name(), "typing in “Cover”");
  manager->redo();
  WAIT_FOR(cover() == replaced, 10000);

  // The remove mark takes it off in one step.
  QTest::mouseClick(well.findChild<QAbstractButton*>("remove"), Qt::LeftButton);
  WAIT_FOR(!cover(), 10000);
  WAIT_FOR(well.findChild<QWidget*>("dropPlaceholder")->isVisible(), 5000);
  manager->undo();
  WAIT_FOR(cover() == replaced, 10000);
  EXPECT_EQ(folder_files(), 4u);
}

TEST_F(ImageWellsTest, ATextFileADamagedPhotoOrAnImageTooLargeIsRefusedWithItsText) {
  ASSERT_NO_FATAL_FAILURE(edit_card());
  ImageWell well(*source, field("C"), true);
  well.resize(400, 300);
  well.show();
  const std::string photo = samples::photo_jpeg(800, 600);
  struct Refused {
    std::string file;
    std::string bytes;
    std::string said;
  };
  const std::string not_one = "This is not an image.";
  // A valid PNG of 30,000 × 30,000 pixels is refused from its header, before anything is decoded.
  for (const Refused& refused :
       {Refused{"letter.jpg", "Dear reader,\n", not_one}, Refused{"cut.jpg", photo.substr(0, 200), not_one},
        Refused{"huge.png", samples::png_first_row_only(30000, 30000),
                "This image is too large: it has more pixels than Quillex can read."}}) {
    model->writing().set_status("");
    std::unique_ptr<QMimeData> data(files({dropped(refused.file, refused.bytes)}));
    ASSERT_TRUE(drop_on(well, *data));
    WAIT_FOR(model->writing().status() == refused.said, 10000);
    EXPECT_FALSE(cover());
  }
  EXPECT_EQ(folder_files(), 0u);
  EXPECT_FALSE(manager->can_undo());
  // A file no codec reads by its name is not even taken by the drop; nor is any drop outside editing.
  std::unique_ptr<QMimeData> notes(files({dropped("notes.txt", "hello")}));
  EXPECT_FALSE(drop_on(well, *notes));
  ImageWell reading(*source, field("C"), false);
  std::unique_ptr<QMimeData> photo_file(files({dropped("p.jpg", photo)}));
  EXPECT_FALSE(drop_on(reading, *photo_file));
}

TEST_F(ImageWellsTest, AGalleryTakesSeveralImagesReordersAndRemovesThemAndTheViewerStepsThroughThem) {
  ASSERT_NO_FATAL_FAILURE(edit_card());
  const auto photos = samples::photo_jpegs(3, 1200, 900);
  GalleryWell well(*source, field("G"), true);
  well.resize(600, 200);
  well.show();
  std::unique_ptr<QMimeData> three(
      files({dropped("a.jpg", photos[0]), dropped("b.jpg", photos[1]), dropped("c.jpg", photos[2])}));
  ASSERT_TRUE(drop_on(well, *three));
  WAIT_FOR(well.thumbnails().size() == 3, 10000);
  const std::vector<std::string> names = gallery();
  for (GalleryThumbnail* thumbnail : well.thumbnails()) WAIT_FOR(thumbnail->picture()->shown(), 10000);

  // The first thumbnail dragged onto the right half of the last one goes to the end.
  const QRect last = well.thumbnails()[2]->geometry();
  std::unique_ptr<QMimeData> moved(image_mime(names[0], std::nullopt, "Image.jpg"));
  ASSERT_TRUE(drop_on(well, *moved, QPoint(last.right() - 5, last.center().y())));
  WAIT_FOR(gallery() == (std::vector<std::string>{names[1], names[2], names[0]}), 10000);
  WAIT_FOR(well.thumbnails()[2]->name() == names[0] && !well.moving(), 5000);
  // And back before the first one on its left half.
  const QRect front = well.thumbnails()[0]->geometry();
  std::unique_ptr<QMimeData> back(image_mime(names[0], std::nullopt, "Image.jpg"));
  ASSERT_TRUE(drop_on(well, *back, QPoint(front.left() + 5, front.center().y())));
  WAIT_FOR(gallery() == names, 10000);
  WAIT_FOR(well.thumbnails()[0]->name() == names[0] && !well.moving(), 5000);

  // The viewer opens on a thumbnail among the card's images, steps, zooms and follows a removal.
  ImageViewer& viewer = ImageViewer::shared();
  const QPoint second = well.thumbnails()[1]->geometry().center();
  QTest::mouseDClick(&well, Qt::LeftButton, Qt::NoModifier, second);
  WAIT_FOR(viewer.isVisible(), 5000);
  ASSERT_EQ(viewer.entries().size(), 3u);
  EXPECT_EQ(viewer.index(), 1u);
  EXPECT_EQ(viewer.windowTitle().toStdString(), "Dune — 2 of 3");
  WAIT_FOR(viewer.zoom()->has_image(), 10000);
  EXPECT_EQ(viewer.status(), ViewerStatus::none);
  EXPECT_TRUE(viewer.zoom()->fitted());
  const double fit = viewer.zoom()->magnification();
  QTest::keyClick(&viewer, Qt::Key_Equal, Qt::ControlModifier);
  EXPECT_NEAR(viewer.zoom()->magnification(), fit * viewed_images::zoom_step, 1e-9);
  EXPECT_FALSE(viewer.zoom()->fitted());
  QTest::keyClick(&viewer, Qt::Key_Z);
  EXPECT_TRUE(viewer.zoom()->fitted());
  QWheelEvent wheel(QPointF(100, 100), viewer.zoom()->viewport()->mapToGlobal(QPointF(100, 100)), QPoint(),
                    QPoint(0, 240), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewer.zoom()->viewport(), &wheel);
  EXPECT_NEAR(viewer.zoom()->magnification(), fit * 1.21, 1e-6);
  QTest::keyClick(&viewer, Qt::Key_Right);
  EXPECT_EQ(viewer.index(), 2u);
  QTest::keyClick(&viewer, Qt::Key_Right);
  EXPECT_EQ(viewer.index(), 0u);
  WAIT_FOR(viewer.zoom()->has_image() && viewer.zoom()->fitted(), 10000);

  // Removing the image shown moves the viewer to the image now in its place.
  QTest::mouseClick(well.thumbnails()[0]->findChild<QAbstractButton*>("remove"), Qt::LeftButton);
  WAIT_FOR(gallery().size() == 2, 10000);
  WAIT_FOR(well.thumbnails().size() == 2, 5000);
  WAIT_FOR(viewer.entries().size() == 2, 5000);
  EXPECT_EQ(viewer.entries()[viewer.index()].fingerprint, names[1]);
  manager->undo();
  WAIT_FOR(gallery() == names, 10000);
}

// A tile is the square of its side cut from the middle of the picture, whatever the picture's shape, with its
// corners cleared; a picture asked no larger than a side is only shrunk to it.
TEST(StoredPictureTest, ATileIsTheMiddleOfItsPictureAtItsSideWithItsCornersCleared) {
  const struct {
    QSize size;
    bool banded;
  } pictures[] = {{{300, 100}, true}, {{100, 300}, true}, {{6000, 2}, false}, {{20, 10}, false}};
  for (const auto& picture : pictures) {
    SCOPED_TRACE(::testing::Message() << picture.size.width() << "x" << picture.size.height());
    const auto tile = decode_picture(banded_picture(picture.size, "PNG"), PictureShape::tile(96, 6));
    ASSERT_TRUE(tile);
    const QImage& image = image_of(*tile);
    ASSERT_EQ(image.size(), QSize(96, 96));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    for (const QPoint corner : {QPoint(0, 0), QPoint(95, 0), QPoint(0, 95), QPoint(95, 95)})
      EXPECT_EQ(qAlpha(image.pixel(corner)), 0);
    for (const QPoint inside :
         {QPoint(48, 48), QPoint(1, 48), QPoint(94, 48), QPoint(48, 1), QPoint(48, 94)}) {
      EXPECT_EQ(qAlpha(image.pixel(inside)), 255);
      if (picture.banded) {
        EXPECT_TRUE(green(image.pixel(inside))) << inside.x() << "," << inside.y();
      }
    }
  }
  const std::string wide = banded_picture({300, 100}, "PNG");
  EXPECT_EQ(image_of(*decode_picture(wide, 96)).size(), QSize(96, 32));
  EXPECT_EQ(image_of(*decode_picture(wide, 0)).size(), QSize(300, 100));
  EXPECT_FALSE(decode_picture("no picture", PictureShape::tile(96, 6)));
}

// What the gallery shows of a photo: its middle, the corners of each thumbnail cut round.
TEST_F(ImageWellsTest, AGalleryThumbnailShowsTheMiddleOfItsPhotoWithRoundCorners) {
  ASSERT_NO_FATAL_FAILURE(edit_card());
  GalleryWell well(*source, field("G"), true);
  well.resize(600, 200);
  well.show();
  std::unique_ptr<QMimeData> photo(files({dropped("wide.jpg", banded_picture({1000, 200}, "JPG"))}));
  ASSERT_TRUE(drop_on(well, *photo));
  WAIT_FOR(well.thumbnails().size() == 1 && well.thumbnails()[0]->picture()->shown(), 10000);
  const StoredPicture& picture = *well.thumbnails()[0]->picture();
  const QImage shot = well.grab().toImage();
  const QRect drawn(picture.mapTo(&well, QPoint(0, 0)), picture.size());
  for (const QPoint inside : {drawn.center(), QPoint(drawn.left() + 1, drawn.center().y()),
                              QPoint(drawn.right() - 1, drawn.center().y())})
    EXPECT_TRUE(green(shot.pixel(inside))) << inside.x() << "," << inside.y();
  EXPECT_FALSE(green(shot.pixel(drawn.topLeft())));
  EXPECT_FALSE(green(shot.pixel(drawn.bottomRight())));
}

TEST_F(ImageWellsTest, ADragOverAWellShowsItsFrameAndLeavingHidesIt) {
  ASSERT_NO_FATAL_FAILURE(edit_card());
  const auto photos = samples::photo_jpegs(3, 800, 600);
  ImageWell well(*source, field("C"), true);
  // Away from the offscreen pointer, which rests at the screen's corner: only the test's events hover it.
  well.setGeometry(300, 300, 400, 300);
  well.show();
  std::unique_ptr<QMimeData> photo(files({dropped("p.jpg", photos[0])}));

  // Empty: the placeholder's border shows the focus; it lights up under the drag and fades back when it leaves.
  QApplication::setActiveWindow(&well);
  well.setFocus();
  WAIT_FOR(well.hasFocus(), 5000);
  EXPECT_EQ(well.placeholder()->look().accent_border, 1.0);
  well.clearFocus();
  EXPECT_EQ(well.placeholder()->look().accent_border, 0.0);
  ASSERT_TRUE(drag_into(well, *photo));
  EXPECT_TRUE(well.placeholder()->targeted());
  EXPECT_FALSE(well.highlighted());
  WAIT_FOR(well.placeholder()->fill() == 0.15, 2000);
  drag_out_of(well);
  EXPECT_FALSE(well.placeholder()->targeted());
  WAIT_FOR(well.placeholder()->fill() == 0, 2000);

  // With an image: the accent frame shows while a drag is over it, the hover frame while the pointer is.
  ASSERT_TRUE(drop_on(well, *photo));
  WAIT_FOR(cover() && well.picture()->shown(), 10000);
  // The focus shows the same frame.
  well.setFocus();
  EXPECT_TRUE(well.highlighted());
  well.clearFocus();
  EXPECT_FALSE(well.highlighted());
  ASSERT_TRUE(drag_into(well, *photo));
  EXPECT_TRUE(well.highlighted());
  drag_out_of(well);
  EXPECT_FALSE(well.highlighted());
  hover(well, true);
  WAIT_FOR(well.hover_frame() == 1, 2000);
  hover(well, false);
  WAIT_FOR(well.hover_frame() == 0, 2000);
  // Read, the well has no hover frame and a drag does not light it.
  ImageWell reading(*source, field("C"), false);
  reading.resize(400, 300);
  reading.show();
  hover(reading, true);
  EXPECT_FALSE(drag_into(reading, *photo));
  EXPECT_FALSE(reading.highlighted());
  EXPECT_EQ(reading.hover_frame(), 0);

  // A gallery lights its grid and marks the half of the thumbnail under the drag; leaving clears both.
  GalleryWell gallery(*source, field("G"), true);
  gallery.resize(600, 200);
  gallery.show();
  std::unique_ptr<QMimeData> two(files({dropped("a.jpg", photos[1]), dropped("b.jpg", photos[2])}));
  ASSERT_TRUE(drop_on(gallery, *two));
  WAIT_FOR(gallery.thumbnails().size() == 2, 10000);
  const QRect second = gallery.thumbnails()[1]->geometry();
  ASSERT_TRUE(drag_into(gallery, *photo, QPoint(second.right() - 5, second.center().y())));
  EXPECT_TRUE(gallery.targeted());
  EXPECT_EQ(gallery.thumbnails()[1]->mark(), std::optional(true));
  EXPECT_EQ(gallery.thumbnails()[0]->mark(), std::nullopt);
  drag_out_of(gallery);
  EXPECT_FALSE(gallery.targeted());
  EXPECT_EQ(gallery.thumbnails()[1]->mark(), std::nullopt);
}

TEST_F(ImageWellsTest, TheViewerSaysWhileItReadsWhenTheImageIsMissingAndWhenItCannotBeRead) {
  ASSERT_NO_FATAL_FAILURE(edit_card());
  const auto photos = samples::photo_jpegs(2, 800, 600);
  GalleryWell well(*source, field("G"), true);
  well.resize(600, 200);
  well.show();
  std::unique_ptr<QMimeData> two(files({dropped("a.jpg", photos[0]), dropped("b.jpg", photos[1])}));
  ASSERT_TRUE(drop_on(well, *two));
  WAIT_FOR(gallery().size() == 2, 10000);
  const auto names = gallery();
  const core_services::ImageFolder folder(*card_images::folder_path(*model));
  const std::string first = folder.path(names[0], card_images::Size::large);
  const std::string first_bytes = [&] {
    std::ifstream in(first, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  // The first image's large size is only on the account, which answers when the test says; the second's
  // is damaged.
  fs::remove(first);
  std::ofstream(folder.path(names[1], card_images::Size::large), std::ios::binary) << "not a photo any more";
  library->images.holding_large = true;
  ImageViewer& viewer = ImageViewer::shared();
  auto* slider = viewer.findChild<QSlider*>("zoomSlider");
  EXPECT_EQ(slider->accessibleName().toStdString(), "Zoom");

  // Reading: the thumbnail stands in, the status says so, and nothing zooms.
  viewer.show_image(names[0], field("G"), *source);
  WAIT_FOR(viewer.status() == ViewerStatus::reading && viewer.zoom()->picture()->picture(), 10000);
  EXPECT_TRUE(viewer.status_label()->isVisible());
  EXPECT_EQ(viewer.status_label()->text().toStdString(), "Reading the image…");
  EXPECT_FALSE(viewer.zoom()->has_image());
  EXPECT_FALSE(slider->isEnabled());
  library->images.account_large[names[0]] = first_bytes;
  library->images.answer_large();
  WAIT_FOR(viewer.zoom()->has_image(), 10000);
  EXPECT_EQ(viewer.status(), ViewerStatus::none);
  EXPECT_FALSE(viewer.status_label()->isVisible());
  EXPECT_TRUE(slider->isEnabled());

  // Dragged out, the image carries its name and a copy named after the card.
  std::unique_ptr<QMimeData> dragged(viewer.drag_data());
  ASSERT_TRUE(dragged);
  EXPECT_EQ(dragged->data(image_name_type).toStdString(), names[0]);
  ASSERT_EQ(dragged->urls().size(), 1);
  EXPECT_EQ(fs::path(dragged->urls()[0].toLocalFile().toStdString()).filename(), "Dune.jpg");

  // Unreadable: said so, and the zoom stays off.
  QTest::keyClick(&viewer, Qt::Key_Right);
  WAIT_FOR(viewer.status() == ViewerStatus::unreadable, 10000);
  EXPECT_EQ(viewer.status_label()->text().toStdString(), "This image can't be read.");
  EXPECT_FALSE(viewer.zoom()->has_image());
  EXPECT_FALSE(slider->isEnabled());

  // Missing: neither here nor on the account.
  fs::remove(first);
  library->images.account_large.clear();
  library->images.holding_large = false;
  QTest::keyClick(&viewer, Qt::Key_Left);
  WAIT_FOR(viewer.status() == ViewerStatus::missing, 10000);
  EXPECT_EQ(viewer.status_label()->text().toStdString(),
            phrases::text("image.largeMissing") + "\n" + phrases::text("image.largeMissingHelp"));
  EXPECT_FALSE(viewer.zoom()->has_image());
}

// Each key goes where the keyboard is, as a user's key does: once the viewer has opened and after a click on
// the picture, which leaves the arrows stepping through the images.
TEST_F(ImageWellsTest, TheViewerClosesOnEscapeSpaceAndCtrlW) {
  ASSERT_NO_FATAL_FAILURE(edit_card());
  const auto photos = samples::photo_jpegs(2, 800, 600);
  GalleryWell well(*source, field("G"), true);
  well.show();
  std::unique_ptr<QMimeData> two(files({dropped("a.jpg", photos[0]), dropped("b.jpg", photos[1])}));
  ASSERT_TRUE(drop_on(well, *two));
  WAIT_FOR(gallery().size() == 2, 10000);
  ImageViewer& viewer = ImageViewer::shared();
  const auto keyboard = [&viewer]() -> QWidget* {
    QWidget* focused = QApplication::focusWidget();
    return focused && focused->window() == &viewer ? focused : nullptr;
  };
  const std::pair<Qt::Key, Qt::KeyboardModifiers> closing[] = {
      {Qt::Key_Escape, Qt::NoModifier}, {Qt::Key_Space, Qt::NoModifier}, {Qt::Key_W, Qt::ControlModifier}};
  for (const auto& [key, modifiers] : closing) {
    SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
    viewer.show_image(gallery()[0], field("G"), *source);
    WAIT_FOR(QApplication::activeWindow() == &viewer && keyboard(), 5000);
    QTest::mouseClick(viewer.zoom()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      viewer.zoom()->viewport()->rect().center());
    ASSERT_TRUE(keyboard());
    QTest::keyClick(keyboard(), Qt::Key_Right);
    EXPECT_EQ(viewer.index(), 1u);
    QTest::keyClick(keyboard(), key, modifiers);
    WAIT_FOR(!viewer.isVisible(), 5000);
    EXPECT_TRUE(viewer.entries().empty());
  }
}

// A keyboard user reaches each of the viewer's controls by Tab, each heard as it takes the focus and drawn
// with it; a focused button takes Space and Return, the slider its arrows, and the zoom keys work alone or
// with Ctrl wherever the focus is.
TEST_F(ImageWellsTest, TheViewersControlsAreReachedByTabAndItsZoomKeysWorkAloneOrWithCtrl) {
  ASSERT_NO_FATAL_FAILURE(edit_card());
  const auto photos = samples::photo_jpegs(3, 2400, 1800);
  GalleryWell well(*source, field("G"), true);
  well.show();
  std::unique_ptr<QMimeData> three(
      files({dropped("a.jpg", photos[0]), dropped("b.jpg", photos[1]), dropped("c.jpg", photos[2])}));
  ASSERT_TRUE(drop_on(well, *three));
  WAIT_FOR(gallery().size() == 3, 10000);
  focus_ring::ring_flat_buttons();
  ImageViewer& viewer = ImageViewer::shared();
  viewer.show_image(gallery()[0], field("G"), *source);
  WAIT_FOR(QApplication::activeWindow() == &viewer && QApplication::focusWidget(), 5000);
  WAIT_FOR(viewer.zoom()->has_image(), 10000);
  const double fit = viewer.zoom()->magnification();
  ASSERT_LT(fit, 1.0);

  testing::HeardEvents heard;
  std::vector<std::string> stops;
  QWidget* content = QApplication::focusWidget();
  const QColor accent = viewer.palette().color(QPalette::Active, QPalette::Highlight);
  for (int presses = 0; presses < 8; ++presses) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* now = QApplication::focusWidget();
    if (now == content) break;
    ASSERT_TRUE(now && now->window() == &viewer);
    stops.push_back(QAccessible::queryAccessibleInterface(now)->text(QAccessible::Name).toStdString());
    // Drawn with its focus, as Tab gave it.
    QStyleOption drawn;
    drawn.initFrom(now);
    EXPECT_TRUE(drawn.state & QStyle::State_HasFocus && drawn.state & QStyle::State_KeyboardFocusChange);
    // A flat button's own tint is faint over a picture: it is ringed in the accent.
    if (auto* button = qobject_cast<QToolButton*>(now)) {
      EXPECT_GT(testing::edge_pixels_near(*button, accent), button->width() + button->height());
    }
  }
  // The ring goes with the focus.
  for (auto* button : viewer.findChildren<QToolButton*>())
    EXPECT_LT(testing::edge_pixels_near(*button, accent), 4) << button->accessibleName().toStdString();
  std::vector<std::string> names;
  for (const char* key : {"imageViewer.previous", "imageViewer.next", "imageViewer.zoomOut",
                          "imageViewer.zoom", "imageViewer.zoomIn"})
    names.push_back(phrases::without_access_key(phrases::text(key)));
  EXPECT_EQ(stops, names);
  EXPECT_EQ(heard.focused().size(), stops.size() + 1);

  // The zoom keys, from the picture and from a focused button.
  auto* next = viewer.findChild<QToolButton*>("next");
  const double in = fit * viewed_images::zoom_step;
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    double from, to;
  } zooms[] = {
      {Qt::Key_Plus, Qt::ShiftModifier, fit, in},
      {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, fit, in},
      {Qt::Key_Equal, Qt::NoModifier, fit, in},
      {Qt::Key_Equal, Qt::ControlModifier, fit, in},
      {Qt::Key_Plus, Qt::KeypadModifier, fit, in},
      {Qt::Key_Minus, Qt::NoModifier, in, fit},
      {Qt::Key_Minus, Qt::ControlModifier, in, fit},
      {Qt::Key_0, Qt::NoModifier, 1, fit},
      {Qt::Key_0, Qt::ControlModifier, 1, fit},
      {Qt::Key_1, Qt::NoModifier, fit, 1},
      {Qt::Key_1, Qt::ControlModifier, fit, 1},
  };
  for (QWidget* focus : {content, static_cast<QWidget*>(next)}) {
    focus->setFocus(Qt::TabFocusReason);
    for (const auto& zoom : zooms) {
      SCOPED_TRACE(QKeySequence(zoom.key | zoom.modifiers).toString().toStdString() + " on " +
                   focus->metaObject()->className());
      viewer.zoom()->zoom_to(zoom.from);
      QTest::keyClick(QApplication::focusWidget(), zoom.key, zoom.modifiers);
      EXPECT_NEAR(viewer.zoom()->magnification(), zoom.to, 1e-9);
    }
  }

  // The arrows step through the images from a button; Space and Return press the focused button.
  ASSERT_EQ(viewer.index(), 0u);
  QTest::keyClick(next, Qt::Key_Right);
  EXPECT_EQ(viewer.index(), 1u);
  QTest::keyClick(next, Qt::Key_Left);
  EXPECT_EQ(viewer.index(), 0u);
  QTest::keyClick(next, Qt::Key_Space);
  EXPECT_EQ(viewer.index(), 1u);
  QTest::keyClick(next, Qt::Key_Return);
  EXPECT_EQ(viewer.index(), 2u);
  EXPECT_TRUE(viewer.isVisible());
  // The focused slider moves along with its arrows.
  auto* slider = viewer.findChild<QSlider*>("zoomSlider");
  WAIT_FOR(viewer.zoom()->has_image(), 10000);
  slider->setFocus(Qt::TabFocusReason);
  const int at = slider->value();
  QTest::keyClick(slider, Qt::Key_Right);
  EXPECT_GT(slider->value(), at);
  EXPECT_GT(viewer.zoom()->magnification(), viewer.zoom()->zoom().fit());
  EXPECT_EQ(viewer.index(), 2u);
  viewer.close();
}

// Outside editing, the key a keyboard user presses on a focused picture, Return as much as Space, enlarges
// it: nothing else takes Return there.
TEST_F(ImageWellsTest, AReadPictureOpensInTheViewerOnReturnEnterOrSpace) {
  ASSERT_NO_FATAL_FAILURE(edit_card());
  const auto photos = samples::photo_jpegs(2, 800, 600);
  {
    ImageWell cover_well(*source, field("C"), true);
    GalleryWell gallery_well(*source, field("G"), true);
    std::unique_ptr<QMimeData> one(files({dropped("a.jpg", photos[0])}));
    std::unique_ptr<QMimeData> other(files({dropped("b.jpg", photos[1])}));
    ASSERT_TRUE(drop_on(cover_well, *one) && drop_on(gallery_well, *other));
    WAIT_FOR(cover() && gallery().size() == 1, 10000);
  }
  ImageWell cover_well(*source, field("C"), false);
  GalleryWell gallery_well(*source, field("G"), false);
  ImageViewer& viewer = ImageViewer::shared();
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    for (const auto& [kind, well] : {std::pair<const char*, QWidget*>{"image", &cover_well},
                                     std::pair<const char*, QWidget*>{"gallery", &gallery_well}}) {
      SCOPED_TRACE(QKeySequence(key).toString().toStdString() + " on the " + kind + " well");
      well->show();
      // A gallery enlarges the thumbnail the arrows chose.
      if (well == &gallery_well) QTest::keyClick(well, Qt::Key_Right);
      QTest::keyClick(well, key);
      WAIT_FOR(viewer.isVisible(), 5000);
      ASSERT_LT(viewer.index(), viewer.entries().size());
      EXPECT_EQ(viewer.entries()[viewer.index()].fingerprint, well == &cover_well ? *cover() : gallery()[0]);
      viewer.close();
      WAIT_FOR(!viewer.isVisible(), 5000);
    }
  }
}

// The panel Return opens on a well offers the readable images under the name of their type, not the name of
// the command that opened it.
TEST_F(ImageWellsTest, TheWellsFilePanelNamesItsFileType) {
  ASSERT_NO_FATAL_FAILURE(edit_card());
  GalleryWell well(*source, field("G"), true);
  well.show();
  QTest::keyClick(&well, Qt::Key_Return);
  QFileDialog* panel = nullptr;
  WAIT_FOR((panel = well.findChild<QFileDialog*>()) && panel->isVisible(), 5000);
  const QStringList types = panel->nameFilters();
  ASSERT_EQ(types.size(), 1);
  EXPECT_TRUE(types.front().startsWith(q(phrases::text("image.fileType")) + " (*."))
      << types.front().toStdString();
  EXPECT_TRUE(types.front().contains("*.jpg"));
  panel->reject();
}

// The frame the user gives the viewer is kept when it closes, and a window placed under its name takes it.
TEST_F(ImageWellsTest, TheViewerKeepsTheFrameItWasGiven) {
  ASSERT_NO_FATAL_FAILURE(edit_card());
  const auto defaults = std::make_shared<core_services::MemoryPreferences>();
  kept_frames::keep_in(defaults);
  GalleryWell well(*source, field("G"), true);
  well.show();
  std::unique_ptr<QMimeData> one(files({dropped("a.jpg", samples::photo_jpegs(1, 800, 600)[0])}));
  ASSERT_TRUE(drop_on(well, *one));
  WAIT_FOR(gallery().size() == 1, 10000);
  ImageViewer& viewer = ImageViewer::shared();
  viewer.show_image(gallery()[0], field("G"), *source);
  ASSERT_TRUE(viewer.isVisible());
  viewer.resize(700, 500);
  viewer.close();
  ASSERT_TRUE(defaults->text(ImageViewer::frame_key));
  QWidget next;
  next.resize(960, 720);
  kept_frames::place(next, ImageViewer::frame_key);
  EXPECT_EQ(next.size(), QSize(700, 500));
  kept_frames::keep_in(nullptr);
}

TEST_F(ImageWellsTest, PastingPutsTheClipboardsImageOnTheFieldOrSaysItHoldsNone) {
  ASSERT_NO_FATAL_FAILURE(edit_card());
  const auto photos = samples::photo_jpegs(3, 600, 400);
  ImageWell cover_well(*source, field("C"), true);
  QClipboard& clipboard = *QApplication::clipboard();

  // Nothing to paste.
  clipboard.clear();
  paste_images(*source, field("C"));
  WAIT_FOR(model->writing().status() == "The clipboard holds no image.", 5000);

  // A file copied in the file manager, then the cover copied and pasted on the gallery: the same stored
  // image, no new file; then an image held as data, as a screenshot is.
  clipboard.setMimeData(files({dropped("a.jpg", photos[0])}));
  paste_images(*source, field("C"));
  WAIT_FOR(cover(), 10000);
  EXPECT_EQ(folder_files(), 2u);
  copy_large_image(*source, *cover(), "Dune.jpg", &cover_well);
  ASSERT_TRUE(clipboard.mimeData()->hasFormat(image_name_type));
  paste_images(*source, field("G"));
  WAIT_FOR(gallery() == std::vector<std::string>{*cover()}, 10000);
  EXPECT_EQ(folder_files(), 2u);
  auto* screenshot = new QMimeData;
  screenshot->setData("image/png", QByteArray::fromStdString(samples::transparent_png(300, 200, false)));
  clipboard.setMimeData(screenshot);
  paste_images(*source, field("G"));
  WAIT_FOR(gallery().size() == 2, 10000);
  EXPECT_EQ(folder_files(), 4u);
  // Each paste is one step.
  manager->undo();
  WAIT_FOR(gallery().size() == 1, 10000);
}

}  // namespace
}  // namespace quillex::app::testing
