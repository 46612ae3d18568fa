// The wells' motion on the window's clock, on virtual time: a pastille grows and darkens under the pointer
// and shrinks when pressed, eased, and takes clicks on its disc only; a gallery's thumbnails spring to their
// new places when its list changes. The desktop's reduced motion lands everything at once.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "Quillex5/model/window/card_display.hpp"
#include "Quillex5/tests/card_images_fixture.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/ui/images/image_wells.hpp"
#include "QuillexCore/testing/sample_images.hpp"

namespace quillex::app::testing {
namespace {

namespace samples = core_services::testing;

TEST(WellMotionTest, APastilleGrowsAndDarkensUnderThePointerAndShrinksWhenPressed) {
  application();
  const auto clock = std::make_shared<ManualScheduler>();
  // With reduced motion the hover look is there at once, so the first check expects hover 1
  // instead of 0 and the halfway check is skipped.
  const bool calm = MotionFrames::calm();
  Pastille pastille("xmark", "image.remove", clock->scheduling());
  pastille.show();
  QSignalSpy clicked(&pastille, &QAbstractButton::clicked);

  hover(pastille, true);
  EXPECT_EQ(pastille.look(), well_looks::pastille(calm ? 1 : 0, 0)) << "the hover eases in from the rest";
  clock->advance(Milliseconds(60));
  if (!calm) {
    // The expected look is taken from the fade's own curve. More than half of the change is done
    // after 60 ms, so the scale is already past 1.06 on its way from 1 to 1.12.
    const double eased = well_looks::hover_fade.progress(60);
    EXPECT_DOUBLE_EQ(pastille.look().scale, well_looks::pastille(eased, 0).scale);
    EXPECT_GT(eased, 0.5);
  }
  clock->advance(Milliseconds(60));
  EXPECT_EQ(pastille.look(), well_looks::pastille(1, 0));
  // Leaves time for a last frame to run. A pastille at rest must not go on scheduling frames, or
  // an idle window would keep waking up.
  clock->advance(Milliseconds(20));
  EXPECT_EQ(clock->delayed_count(), 0u) << "no frames once it rests";

  const QPoint centre = pastille.rect().center();
  QTest::mousePress(&pastille, Qt::LeftButton, {}, centre);
  clock->advance(Milliseconds(80));
  EXPECT_EQ(pastille.look(), well_looks::pastille(1, 1));
  EXPECT_DOUBLE_EQ(pastille.look().scale, 0.94);
  QTest::mouseRelease(&pastille, Qt::LeftButton, {}, centre);
  // The pointer is still over the disc after the release, so the pastille returns to the hover
  // look and not to the rest look.
  clock->advance(Milliseconds(80));
  EXPECT_EQ(pastille.look(), well_looks::pastille(1, 0));
  EXPECT_EQ(clicked.count(), 1);
  // Its square's corner is outside the disc.
  QTest::mouseClick(&pastille, Qt::LeftButton, {}, QPoint(1, 1));
  EXPECT_EQ(clicked.count(), 1);

  hover(pastille, false);
  clock->advance(Milliseconds(200));
  EXPECT_EQ(pastille.look(), well_looks::pastille(0, 0));
}

class GalleryMotionTest : public WindowTest {};

TEST_F(GalleryMotionTest, ThumbnailsSpringToTheirNewPlacesWhenTheListChanges) {
  application();
  open(shelf("books", illustrated_books()));
  model->set_sidebar_selection(SidebarItem{SidebarKind::Family, "B"});
  scheduler->run_until_idle();
  keep_undo();
  model->set_selected_cards({"c1"});
  scheduler->run_until_idle();
  const Field gallery_field = *std::ranges::find(model->collection().fields(), "G", &Field::id);
  const auto photos = samples::photo_jpegs(3, 300, 200);
  card_images::put_images(
      *model, {ImageInput::data(photos[0]), ImageInput::data(photos[1]), ImageInput::data(photos[2])},
      gallery_field, "c1", model->collection().id());
  scheduler->run_until_idle();
  const auto names = shown_gallery(*model);
  ASSERT_EQ(names.size(), 3u);

  WindowCardSource source(*model);
  GalleryWell well(source, gallery_field, false);
  // Wide enough for the three thumbnails to share a row. The checks on x during the move need the
  // third place to lie to the right of the first.
  well.resize(700, 200);
  well.show();
  ASSERT_EQ(well.thumbnails().size(), 3u);
  EXPECT_FALSE(well.moving()) << "the first list shows in place";
  // Works out the columns as the well should: its width less one pixel at each side, divided by a
  // thumbnail's width. With cells of 90, 698 / 90 gives 7 columns and puts index 2 at (181, 1).
  const auto place_of = [&](std::size_t index) {
    const auto place = well_looks::grid_place(index, (well.width() - 2) / well.thumbnails()[0]->width(),
                                              well.thumbnails()[0]->width());
    return QPoint(place.x, place.y);
  };
  EXPECT_EQ(well.thumbnails()[2]->pos(), place_of(2));

  // The last image moved to the front: it leaves from where it was, the others make way.
  card_images::move_image(*model, names[2], names[0], gallery_field, "c1");
  // Brings the new list to the well but leaves the delayed frames of the spring waiting, so the
  // positions below are those at the very start of the move.
  scheduler->run_until_idle();
  ASSERT_EQ(well.thumbnails()[0]->name(), names[2]);
  if (MotionFrames::calm()) {
    EXPECT_EQ(well.thumbnails()[0]->pos(), place_of(0));
    return;
  }
  EXPECT_TRUE(well.moving());
  // The list is reordered at once while the positions lag behind. The old order 0, 1, 2 is now 2,
  // 0, 1, so index 0 still stands at place 2 and index 1 at place 0.
  EXPECT_EQ(well.thumbnails()[0]->pos(), place_of(2));
  EXPECT_EQ(well.thumbnails()[1]->pos(), place_of(0));
  scheduler->advance(Milliseconds(100));
  const int x = well.thumbnails()[0]->pos().x();
  EXPECT_LT(x, place_of(2).x());
  EXPECT_GT(x, place_of(0).x());
  // Time for the spring to settle; each thumbnail must then stand exactly on its grid place, with
  // no remainder from the motion.
  scheduler->advance(Milliseconds(1000));
  EXPECT_FALSE(well.moving());
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(well.thumbnails()[i]->pos(), place_of(i)) << i;
}

}  // namespace
}  // namespace quillex::app::testing
