// A collection's appearance on virtual time: the command of the window's collection, the sheet's choices
// written at once as undo steps, Cancel putting back what was there, a refused write, the covers read and
// decoded from a real base, and what makes the sidebar read them again.
#include <gtest/gtest.h>

#include "Quillex5/model/illustrations/appearance.hpp"
#include "Quillex5/model/illustrations/window_appearance.hpp"
#include "Quillex5/model/images/collection_covers.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/platform/qt_pictures.hpp"
#include "Quillex5/tests/app_model_fixture.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "QuillexCore/store/undo_manager.hpp"
#include "QuillexCore/testing/sample_images.hpp"

namespace quillex::app::testing {
namespace {

using Frame = model::appearance::IllustrationFrame;

class AppearanceModelTest : public WindowTest {
 protected:
  // A collection of one family with an image field, listed as "Shelf" with no appearance, opened.
  std::string opened_shelf() {
    Shelf lines;
    lines.family("books", "Books", 1).field("title", "books", "Title", "text", 1);
    lines.field("cover", "books", "Cover", "image", 2);
    const std::string id = shelf("c1", lines);
    library->entries.push_back({id, "Shelf", 0, std::nullopt});
    open(id);
    return id;
  }
  AppLibrary::Entry entry() { return *library->entry("c1"); }
  // Cards citing photos of widths 40, 41 …, one a day from 2026-01-01; the photos' names.
  std::vector<std::string> covered(const std::string& id, int count) {
    core_services::ImageFolder images(model->context().images_folder(id));
    Shelf lines;
    std::vector<std::string> names;
    for (int n = 0; n < count; ++n) {
      names.push_back(*images.add(core_services::testing::photo_jpeg(40 + n, 30)));
      lines.card("card" + std::to_string(n), "books", "2026-01-0" + std::to_string(n + 1) + "T00:00:00.000Z",
                 {{"cover", names.back()}});
    }
    core_services::CollectionStore(model->context().collection_file(id), false).put_lines(lines.lines);
    return names;
  }
};

TEST_F(AppearanceModelTest, TheCommandNamesTheWindowsCollectionAndOpensItsSheet) {
  EXPECT_EQ(phrases::without_access_key(appearance::command(*model).title), "Appearance…");
  EXPECT_FALSE(appearance::command(*model).enabled);
  appearance::open_sheet(*model);
  EXPECT_FALSE(model->sheets().appearance_editing());

  const std::string id = opened_shelf();
  EXPECT_EQ(phrases::without_access_key(appearance::command(*model).title), "Appearance of “Shelf”…");
  EXPECT_TRUE(appearance::command(*model).enabled);
  appearance::open_sheet(*model);
  EXPECT_EQ(model->sheets().appearance_editing(), id);

  // A collection the library no longer lists has a disabled command; closing the collection closes its sheet.
  library->entries.clear();
  EXPECT_FALSE(appearance::command(*model).enabled);
  model->close_collection();
  EXPECT_FALSE(model->sheets().appearance_editing());
}

TEST_F(AppearanceModelTest, EachChoiceIsWrittenAtOnceAsOneUndoStepAndDoneKeepsThem) {
  const std::string id = opened_shelf();
  keep_undo();
  AppearanceSheet sheet(model, id);
  sheet.appeared();
  // No illustration is drawn as the generic one.
  EXPECT_EQ(sheet.illustration(), "quillex");
  EXPECT_EQ(sheet.frame(), Frame::Thumbnail);
  EXPECT_EQ(sheet.title(), "Appearance of “Shelf”");

  sheet.choose("books");
  EXPECT_EQ(entry().illustration, "books");
  EXPECT_EQ(entry().frame, Frame::Thumbnail);
  sheet.set_frame(Frame::Print);
  EXPECT_EQ(entry().illustration, "books");
  EXPECT_EQ(entry().frame, Frame::Print);
  sheet.choose_covers();
  EXPECT_EQ(entry().illustration, "covers");
  // Choosing what is already there is no step.
  sheet.choose_covers();
  model->sheets().edit_appearance(id);
  sheet.done();
  EXPECT_FALSE(model->sheets().appearance_editing());

  EXPECT_EQ(manager->undo_action_name(), "the appearance of “Shelf”");
  manager->undo();
  EXPECT_EQ(entry().illustration, "books");
  manager->undo();
  EXPECT_EQ(entry().frame, Frame::Thumbnail);
  manager->undo();
  EXPECT_EQ(entry().illustration, std::nullopt);
  EXPECT_FALSE(manager->can_undo());
  manager->redo();
  manager->redo();
  EXPECT_EQ(entry().illustration, "books");
  EXPECT_EQ(entry().frame, Frame::Print);
}

TEST_F(AppearanceModelTest, CancelPutsBackWhatWasThereAndLeavesNoStep) {
  const std::string id = opened_shelf();
  keep_undo();
  ASSERT_TRUE(library->set_illustration("none", Frame::Print, id));
  {
    // With nothing changed, Cancel writes nothing.
    AppearanceSheet sheet(model, id);
    sheet.appeared();
    const std::int64_t writes = library->appearance_writes;
    sheet.cancel();
    EXPECT_EQ(library->appearance_writes, writes);
  }
  AppearanceSheet sheet(model, id);
  sheet.appeared();
  // A frame keeps the illustration the line holds, "none" included.
  sheet.set_frame(Frame::None);
  EXPECT_EQ(entry().illustration, "none");
  sheet.choose("wines");
  EXPECT_EQ(entry().frame, Frame::None);
  sheet.cancel();
  EXPECT_EQ(entry().illustration, "none");
  EXPECT_EQ(entry().frame, Frame::Print);
  EXPECT_FALSE(manager->can_undo());
  EXPECT_FALSE(manager->can_redo());
}

TEST_F(AppearanceModelTest, ARefusedWriteIsTheWindowsSaveTroubleAndNoStep) {
  const std::string id = opened_shelf();
  keep_undo();
  AppearanceSheet sheet(model, id);
  sheet.appeared();
  library->appearance_refusal = "attempt to write a readonly database";
  sheet.choose("books");
  EXPECT_EQ(model->writing().save_trouble(), "attempt to write a readonly database");
  EXPECT_FALSE(manager->can_undo());
  // A later choice writes again.
  library->appearance_refusal.reset();
  sheet.choose("books");
  EXPECT_EQ(entry().illustration, "books");

  // Without its entry the sheet shows an empty name and a thumbnail, and its writes change nothing.
  library->entries.clear();
  EXPECT_EQ(sheet.title(), "Appearance of “”");
  EXPECT_EQ(sheet.frame(), Frame::Thumbnail);
  sheet.choose("wines");
  EXPECT_TRUE(library->entries.empty());
  EXPECT_EQ(manager->undo_action_name(), "the appearance of “Shelf”");
}

TEST_F(AppearanceModelTest, TheCoversAreTheLatestCardsImagesNewestFirstAndNoneWithoutABase) {
  const std::string id = opened_shelf();
  const std::vector<std::string> names = covered(id, 5);
  Shelf lines;
  lines.card("bare", "books", "2026-01-09T00:00:00.000Z", {{"title", "No cover"}});
  core_services::CollectionStore(model->context().collection_file(id), false).put_lines(lines.lines);

  EXPECT_EQ(appearance::recent_covers(model->context().collection_file(id)),
            (std::vector<std::string>{names[4], names[3], names[2], names[1]}));
  EXPECT_TRUE(appearance::recent_covers(model->context().collection_file("missing")).empty());
}

TEST_F(AppearanceModelTest, TheWindowsCoversAreDecodedOffTheMainThreadAndANewerReadingDropsTheOlder) {
  application();
  const std::string id = opened_shelf();
  covered(id, 3);
  CollectionCovers& covers = model->part<CollectionCovers>();
  Told<CollectionCoversChange> told(covers);
  covers.read(id, decode_picture);
  EXPECT_TRUE(covers.covers(id).empty());
  scheduler->run_until_idle();
  const auto widths = [&] {
    std::vector<int> out;
    for (const auto& picture : covers.covers(id)) out.push_back(picture ? picture->width() : 0);
    return out;
  };
  // Newest first, as their thumbnails (the photos themselves, this small).
  EXPECT_EQ(widths(), (std::vector<int>{42, 41, 40}));
  EXPECT_EQ(told.count(CollectionCoversChange::Read), 1u);

  // A card whose thumbnail is gone, and another collection read meanwhile: each is its own.
  const std::vector<std::string> names = covered(id, 4);
  std::filesystem::remove(core_services::ImageFolder(model->context().images_folder(id))
                              .path(names.back(), core_services::ImageFolder::Size::thumbnail));
  covers.read(id, decode_picture);
  covers.read(id, decode_picture);
  covers.read("missing", decode_picture);
  scheduler->run_until_idle();
  EXPECT_EQ(widths(), (std::vector<int>{0, 42, 41, 40}));
  EXPECT_TRUE(covers.covers("missing").empty());
  // The reading dropped told nothing.
  EXPECT_EQ(told.count(CollectionCoversChange::Read), 3u);
}

TEST_F(AppearanceModelTest, TheSidebarsCoversAreReadAgainAtEachReadingOfTheRowsOnly) {
  const std::string id = opened_shelf();
  WindowAppearance& look = model->part<WindowAppearance>();
  Told<WindowAppearanceChange> told(look);
  // Only covers are read again: another illustration never changes with the rows.
  EXPECT_EQ(look.covers_version(), "");
  model->refresh_content(false);
  scheduler->run_until_idle();
  EXPECT_EQ(look.covers_version(), "");
  EXPECT_EQ(told.count(WindowAppearanceChange::Rows), 1u);

  ASSERT_TRUE(library->set_illustration("covers", Frame::Thumbnail, id));
  EXPECT_EQ(told.count(WindowAppearanceChange::Entry), 1u);
  EXPECT_EQ(look.entry()->illustration, "covers");
  const std::string before = look.covers_version();
  EXPECT_NE(before, "");
  model->refresh_content(false);
  scheduler->run_until_idle();
  EXPECT_NE(look.covers_version(), before);
  EXPECT_EQ(told.count(WindowAppearanceChange::Rows), 2u);

  // No collection, no entry nor version.
  model->close_collection();
  EXPECT_FALSE(look.entry());
  EXPECT_EQ(look.covers_version(), "");
  EXPECT_EQ(look.command().enabled, false);
}

}  // namespace
}  // namespace quillex::app::testing
