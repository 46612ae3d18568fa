// Card images through the window model, on a real base and image folder with images made by libvips, on
// virtual time: an image stored once by its digest, replaced and removed, each one undo step that brings the
// very bytes back; a gallery filled, reordered and emptied; damaged, false and oversized images refused with
// nothing stored; a request for a collection no longer open; an undo whose image is gone; the cache of
// stored pictures; and the viewer's list of a card's images with its zoom rules.
#include "Quillex5/model/images/card_images.hpp"

#include <atomic>
#include <fstream>

#include "Quillex5/model/images/stored_images.hpp"
#include "Quillex5/model/images/viewed_images.hpp"
#include "Quillex5/tests/card_images_fixture.hpp"
#include "Quillex5/ui/images/tile_pictures.hpp"
#include "QuillexCore/testing/sample_images.hpp"

namespace quillex::app::testing {
namespace {

namespace fs = std::filesystem;
using core_services::ImageFolder;
namespace samples = core_services::testing;

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CardImagesTest : public WindowTest {
 protected:
  void SetUp() override {
    open(shelf("books", illustrated_books()));
    model->set_sidebar_selection(SidebarItem{SidebarKind::Family, "B"});
    scheduler->run_until_idle();
    keep_undo();
    model->set_selected_cards({"c1"});
    scheduler->run_until_idle();
  }
  Field field(const std::string& id) const {
    return *std::ranges::find(model->collection().fields(), id, &Field::id);
  }
  std::string dropped(const std::string& name, const std::string& bytes) {
    return dropped_file(folder_ / "drops", name, bytes);
  }
  void put(std::vector<ImageInput> inputs, const std::string& field_id) {
    card_images::put_images(*model, std::move(inputs), field(field_id), "c1", model->collection().id());
    scheduler->run_until_idle();
  }
  std::optional<std::string> cover() const { return shown_cover(*model); }
  std::vector<std::string> gallery() const { return shown_gallery(*model); }
  std::size_t folder_files() const { return image_files(*model); }
  void undo() {
    manager->undo();
    scheduler->run_until_idle();
  }
};

TEST_F(CardImagesTest, AnImageIsStoredOnceByDigestReplacedAndRemovedEachUndoneWithItsBytes) {
  const auto photos = samples::photo_jpegs(2, 3000, 2000);
  const std::string first = dropped("first.jpg", photos[0]);
  const std::string second = dropped("second.JPG", photos[1]);
  model->writing().set_status("Ready");

  card_images::put_images(*model, {ImageInput::file(first)}, field("C"), "c1", model->collection().id());
  EXPECT_EQ(model->writing().status(), "Reducing the images (1)…");
  EXPECT_TRUE(model->sheets().busy());
  scheduler->run_until_idle();
  EXPECT_FALSE(model->sheets().busy());
  EXPECT_EQ(model->writing().status(), "Ready");

  // Named by the digest of its large size, reduced to 2048 pixels, with its thumbnail beside it.
  const auto name = cover();
  ASSERT_TRUE(name && core_services::ImageName::is_name(*name));
  const ImageFolder folder(*card_images::folder_path(*model));
  const std::string large = file_bytes(folder.path(*name, ImageFolder::Size::large));
  EXPECT_EQ(core_services::ImageName::of(large), *name);
  EXPECT_EQ(samples::decoded(large)->width, 2048);
  EXPECT_EQ(samples::decoded(file_bytes(folder.path(*name, ImageFolder::Size::thumbnail)))->width, 256);
  EXPECT_EQ(folder_files(), 2u);
  EXPECT_EQ(manager->undo_action_name(), "typing in “Cover”");

  // The same bytes again, pasted on the gallery, are the image already stored: nothing new in the folder.
  EXPECT_EQ(card_images::known_name(folder, large), name);
  put({ImageInput::data(large)}, "G");
  EXPECT_EQ(gallery(), std::vector<std::string>{*name});
  EXPECT_EQ(folder_files(), 2u);

  // Replaced, then undone: the field names the first image again, whose bytes are those stored at first.
  put({ImageInput::file(second)}, "C");
  const auto replaced = cover();
  ASSERT_TRUE(replaced && replaced != name);
  undo();
  EXPECT_EQ(cover(), name);
  EXPECT_EQ(file_bytes(folder.path(*name, ImageFolder::Size::large)), large);
  manager->redo();
  scheduler->run_until_idle();
  EXPECT_EQ(cover(), replaced);

  // Removed in one step, and brought back by one undo.
  card_images::remove_image(*model, *replaced, field("C"), "c1");
  scheduler->run_until_idle();
  EXPECT_FALSE(cover());
  undo();
  EXPECT_EQ(cover(), replaced);

  // Two images on an image field: the first one is set, and the status is the one it replaced.
  model->writing().set_status("Ready");
  put({ImageInput::file(first), ImageInput::file(second)}, "C");
  EXPECT_EQ(cover(), name);
  EXPECT_EQ(model->writing().status(), "Ready");
}

TEST_F(CardImagesTest, AGalleryTakesSeveralImagesReordersAndRemovesThem) {
  const auto photos = samples::photo_jpegs(3, 800, 600);
  const std::string notes = dropped("notes.jpg", "shopping list, not a picture");
  put({ImageInput::file(dropped("a.jpg", photos[0])), ImageInput::file(notes),
       ImageInput::file(dropped("b.jpg", photos[1]))},
      "G");
  ASSERT_EQ(gallery().size(), 2u);
  EXPECT_EQ(model->writing().status(), "Items that weren't images: 1.");
  const std::string a = gallery()[0], b = gallery()[1];

  // Added at the end; an image the gallery holds adds nothing and leaves no step.
  put({ImageInput::data(photos[2])}, "G");
  ASSERT_EQ(gallery().size(), 3u);
  const std::string c = gallery()[2];
  const std::string named = manager->undo_action_name();
  put({ImageInput::stored(a, "")}, "G");
  EXPECT_EQ(gallery(), (std::vector<std::string>{a, b, c}));

  struct Move {
    std::string name;
    std::optional<std::string> before;
    std::vector<std::string> after;
  };
  const Move moves[] = {
      {c, a, {c, a, b}},                           // to the front
      {c, std::nullopt, {a, b, c}},                // to the end
      {b, b, {a, b, c}},                           // before itself: nothing
      {"f" + std::string(63, '0'), a, {a, b, c}},  // not in the gallery: nothing
      {a, c, {b, a, c}},
  };
  for (const Move& move : moves) {
    card_images::move_image(*model, move.name, move.before, field("G"), "c1");
    scheduler->run_until_idle();
    EXPECT_EQ(gallery(), move.after);
  }
  undo();
  EXPECT_EQ(gallery(), (std::vector<std::string>{a, b, c}));

  // Where a thumbnail dropped on another one lands.
  const std::vector<std::string> items{a, b, c};
  EXPECT_EQ(card_images::gallery_insertion_name(b, items, false), b);
  EXPECT_EQ(card_images::gallery_insertion_name(b, items, true), c);
  EXPECT_EQ(card_images::gallery_insertion_name(c, items, true), std::nullopt);
  EXPECT_EQ(card_images::gallery_insertion_name("other", items, true), "other");

  card_images::remove_image(*model, b, field("G"), "c1");
  scheduler->run_until_idle();
  EXPECT_EQ(gallery(), (std::vector<std::string>{a, c}));
  undo();
  EXPECT_EQ(gallery(), items);
}

TEST_F(CardImagesTest, WhatIsNoImageIsRefusedWithItsTextAndNothingIsStored) {
  const std::string photo = samples::photo_jpeg(400, 300);
  struct Refused {
    const char* what;
    std::vector<std::string> files;
    const char* status;
  };
  const Refused cases[] = {
      {"a text file named .jpg", {dropped("letter.jpg", "Dear reader,\n")}, "This is not an image."},
      {"a cut JPEG", {dropped("cut.jpg", photo.substr(0, photo.size() / 3))}, "This is not an image."},
      {"an empty file", {dropped("empty.png", "")}, "This is not an image."},
      {"a PNG of too many pixels",
       {dropped("huge.png", samples::png_first_row_only(100000, 100000))},
       "This image is too large: it has more pixels than Quillex can read."},
      {"a file gone", {(folder_ / "drops" / "gone.jpg").string()}, "This is not an image."},
      {"two of them", {dropped("one.jpg", "x"), dropped("two.jpg", "y")}, "None of these items is an image."},
  };
  for (const Refused& refused : cases) {
    std::vector<ImageInput> inputs;
    for (const std::string& file : refused.files) inputs.push_back(ImageInput::file(file));
    put(inputs, "C");
    EXPECT_EQ(model->writing().status(), refused.status) << refused.what;
    EXPECT_FALSE(cover()) << refused.what;
    EXPECT_EQ(folder_files(), 0u) << refused.what;
    EXPECT_FALSE(manager->can_undo()) << refused.what;
  }
  // A stored image whose large size this folder lacks and cannot copy needs the account.
  put({ImageInput::stored(core_services::ImageName::of("elsewhere"), (folder_ / "nowhere.jpg").string())},
      "C");
  EXPECT_EQ(model->writing().status(),
            "This image is only here in small size: it takes a connection to use it.");
  EXPECT_FALSE(cover());
}

TEST_F(CardImagesTest, ARequestForAnotherCollectionStoresNothing) {
  const std::string photo = dropped("a.jpg", samples::photo_jpeg(400, 300));
  // Asked for a collection that is not the one open.
  card_images::put_images(*model, {ImageInput::file(photo)}, field("C"), "c1", std::string("other"));
  EXPECT_EQ(model->writing().status(), "Nothing was added: another collection was opened in the meantime.");
  EXPECT_FALSE(model->sheets().busy());

  // The collection closed while the images were stored: nothing is written.
  card_images::put_images(*model, {ImageInput::file(photo)}, field("C"), "c1", model->collection().id());
  model->close_collection();
  scheduler->run_until_idle();
  EXPECT_EQ(model->writing().status(), "Nothing was added: another collection was opened in the meantime.");
  EXPECT_TRUE(core_services::CollectionStore(model->context().collection_file("books"), false)
                  .content("c1")
                  .values.count("C") == 0);
}

TEST_F(CardImagesTest, AnUndoNamingAnImageGoneWaitsForItAndRunsOnceItCameBackSmall) {
  const auto photos = samples::photo_jpegs(2, 600, 400);
  put({ImageInput::file(dropped("a.jpg", photos[0]))}, "C");
  const auto first = cover();
  put({ImageInput::file(dropped("b.jpg", photos[1]))}, "C");
  const auto second = cover();
  const ImageFolder folder(*card_images::folder_path(*model));
  fs::remove(folder.path(*first, ImageFolder::Size::large));

  // Without an account nothing brings it back: nothing is written and the step stays.
  undo();
  EXPECT_EQ(cover(), second);
  EXPECT_EQ(model->writing().status(), "This image is no longer here: it takes a connection to undo this.");
  EXPECT_TRUE(manager->can_undo());
  EXPECT_EQ(manager->undo_action_name(), "typing in “Cover”");

  // Handed out while only its thumbnail is here, it goes small, and says so.
  EXPECT_EQ(card_images::outgoing_image_path(*model, *first),
            folder.path(*first, ImageFolder::Size::thumbnail));
  EXPECT_EQ(model->writing().status(),
            "This image is only a thumbnail on this computer: copied elsewhere, it will stay small.");

  // The account has it in small size only: the next undo runs without the large size.
  library->images.brought_back[*first] = bridge::BroughtBack::onlySmall;
  undo();
  EXPECT_EQ(cover(), second);
  EXPECT_EQ(model->writing().status(), "This image now exists only in small size: you can try again.");
  EXPECT_TRUE(model->writing().undo_only_small().contains(*first));
  undo();
  EXPECT_EQ(cover(), first);
}

TEST_F(CardImagesTest, ALargeSizeMissingHereIsAskedOfTheAccountAndItsNamedCopyIsKnownBack) {
  const auto photos = samples::photo_jpegs(1, 800, 600);
  put({ImageInput::file(dropped("a.jpg", photos[0]))}, "C");
  const std::string name = *cover();
  const ImageFolder folder(*card_images::folder_path(*model));
  const std::string large = folder.path(name, ImageFolder::Size::large);
  const std::string thumbnail = folder.path(name, ImageFolder::Size::thumbnail);
  const std::string bytes = file_bytes(large);
  fs::remove(large);

  // Shown from its thumbnail while the large size is asked for in the background.
  EXPECT_EQ(card_images::image_path(*model, name, ImageFolder::Size::large), thumbnail);
  EXPECT_EQ(library->images.fetch_started, std::vector<std::string>{name});

  // Acting on it: without the account the missing action runs and the status comes back; with it, the
  // action gets the large size fetched.
  model->writing().set_status("Kept");
  int missing = 0;
  std::optional<std::string> acted;
  const auto act = [&] {
    card_images::with_large_image(
        *model, name, [&] { ++missing; }, [&](const std::string& path) { acted = path; });
  };
  act();
  EXPECT_EQ(missing, 1);
  EXPECT_FALSE(acted);
  EXPECT_EQ(model->writing().status(), "Kept");
  library->images.account_large[name] = bytes;
  act();
  EXPECT_EQ(acted, large);
  EXPECT_EQ(missing, 1);
  EXPECT_EQ(file_bytes(large), bytes);

  // A named copy of the thumbnail gives way to the large size, and is known back as the stored image.
  const auto copy = card_images::named_image_copy(name, "Dune.jpg", thumbnail);
  ASSERT_TRUE(copy);
  EXPECT_EQ(fs::path(*copy).filename(), "Dune.jpg");
  EXPECT_EQ(file_bytes(*copy), file_bytes(thumbnail));
  EXPECT_EQ(card_images::named_image_copy(name, "Dune.jpg", large), copy);
  EXPECT_EQ(file_bytes(*copy), bytes);
  EXPECT_EQ(card_images::named_image_copy(name, "Dune.jpg", thumbnail), copy);
  EXPECT_EQ(file_bytes(*copy), bytes);
  EXPECT_EQ(card_images::image_input_for(*copy), ImageInput::stored(name, *copy));
  EXPECT_EQ(card_images::image_input_for(large), ImageInput::file(large));
  for (const char* refused : {"", "..", "a/b.jpg"})
    EXPECT_FALSE(card_images::named_image_copy(name, refused, large)) << refused;
  EXPECT_FALSE(card_images::named_image_copy("not-an-image-name", "x.jpg", large));
  fs::remove_all(fs::path(*copy).parent_path());
}

TEST_F(CardImagesTest, AnUndoWhoseImageIsNowhereLeavesTheStacks) {
  const auto photos = samples::photo_jpegs(2, 600, 400);
  put({ImageInput::file(dropped("a.jpg", photos[0]))}, "C");
  const auto first = cover();
  put({ImageInput::file(dropped("b.jpg", photos[1]))}, "C");
  const ImageFolder folder(*card_images::folder_path(*model));
  fs::remove(folder.path(*first, ImageFolder::Size::large));
  library->images.brought_back[*first] = bridge::BroughtBack::nowhere;

  undo();
  EXPECT_EQ(model->writing().status(), "This image no longer exists: this can no longer be undone.");
  // The step that needed it is gone: the next undo is the one before it, which empties the field.
  undo();
  EXPECT_FALSE(cover());
}

// A decoder that counts its calls and makes pictures of the bytes' length.
struct CountedPicture final : Picture {
  int side;
  int width() const override { return side; }
  int height() const override { return side; }
  explicit CountedPicture(int s) : side(s) {}
};

TEST_F(CardImagesTest, StoredPicturesAreDecodedOnceUntilLargeSizesArrive) {
  const std::string path = dropped("p.jpg", "0123456789");
  std::atomic<int> decoded = 0;
  const PictureDecoder decode = [&](const std::string& bytes,
                                    PictureShape) -> std::shared_ptr<const Picture> {
    ++decoded;
    if (bytes.empty()) return nullptr;
    return std::make_shared<CountedPicture>(static_cast<int>(bytes.size()));
  };
  StoredImages& images = model->part<StoredImages>();
  std::shared_ptr<const Picture> shown;
  images.load(path, 256, decode, [&](auto picture) { shown = picture; });
  EXPECT_FALSE(shown);  // off the main thread
  scheduler->run_until_idle();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->width(), 10);
  EXPECT_EQ(images.cached(path, 256), shown);
  EXPECT_FALSE(images.cached(path, 1024));
  // A tile of the same side is another picture.
  EXPECT_FALSE(images.cached(path, PictureShape::tile(256, 6)));

  // A superseded load never lands.
  bool late = false;
  images.load(path, 1024, decode, [&](auto) { late = true; }).cancel();
  scheduler->run_until_idle();
  EXPECT_FALSE(late);

  // Large sizes arrived: the views ask again, and read the file anew.
  int told = 0;
  const auto token = images.observe([&](auto) { ++told; });
  images.images_arrived();
  EXPECT_EQ(told, 1);
  EXPECT_FALSE(images.cached(path, 256));
  const int before = decoded;
  images.load(dropped("e.jpg", ""), 256, decode, [&](auto picture) { shown = picture; });
  scheduler->run_until_idle();
  EXPECT_FALSE(shown);
  EXPECT_EQ(decoded, before + 1);
}

TEST_F(CardImagesTest, TheViewerStepsThroughTheCardsImagesAndKeepsItsPlace) {
  const auto photos = samples::photo_jpegs(3, 300, 200);
  put({ImageInput::data(photos[0])}, "C");
  put({ImageInput::data(photos[1]), ImageInput::data(photos[2])}, "G");
  WindowCardSource source(*model);
  const auto list = viewed_images::images_of(source);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].fingerprint, *cover());
  EXPECT_EQ(list[1].fingerprint, gallery()[0]);
  EXPECT_EQ(list[2].field, "G");
  EXPECT_EQ(list[0].title, "Dune");
  EXPECT_EQ(list[0].name, "Dune");

  const auto found = viewed_images::locate(source, gallery()[1], "G");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->second, 2u);
  EXPECT_FALSE(viewed_images::locate(source, gallery()[1], "C"));

  // The place: the same image where it now is, else the old place within the list.
  const std::vector<ViewedImage> fewer{list[0], list[2]};
  EXPECT_EQ(viewed_images::position(list[2], fewer, 2), 1u);
  EXPECT_EQ(viewed_images::position(list[1], fewer, 2), 1u);
  EXPECT_EQ(viewed_images::position(list[1], {}, 0), std::nullopt);

  // Zoom: a 4000 × 2000 picture in an 800 × 800 view fits at 0.2 and zooms from there to 4 times.
  const Zoom zoom{4000, 2000, 800, 800, false};
  EXPECT_DOUBLE_EQ(zoom.fit(), 0.2);
  EXPECT_DOUBLE_EQ(zoom.clamped(0.01), 0.2);
  EXPECT_DOUBLE_EQ(zoom.clamped(9), 4);
  EXPECT_DOUBLE_EQ(zoom.slider_position(0.2), 0);
  EXPECT_DOUBLE_EQ(zoom.slider_position(4), 1);
  EXPECT_NEAR(zoom.at_slider(zoom.slider_position(1)), 1, 1e-9);
  // A thumbnail standing in zooms no further than its actual size; a small picture not below it.
  EXPECT_DOUBLE_EQ((Zoom{256, 128, 800, 800, true}).clamped(9), 3.125);
  EXPECT_DOUBLE_EQ((Zoom{100, 100, 800, 800, false}).minimum(), 1);
  EXPECT_DOUBLE_EQ((Zoom{0, 0, 800, 800, false}).fit(), 1);
}

// The gallery draws its centred cover at rest from the large size and every other cover from the thumbnail.
TEST_F(CardImagesTest, TilePicturesReadTheThumbnailUnlessTheLargeSizeIsAsked) {
  const auto photos = samples::photo_jpegs(1, 3000, 2000);
  put({ImageInput::file(dropped("cover.jpg", photos[0]))}, "C");
  scheduler->run_until_idle();
  const auto name = cover();
  ASSERT_TRUE(name);
  int arrived = 0;
  TilePictures pictures(StoredImages::of(model), [&] { ++arrived; });
  pictures.begin_paint();
  EXPECT_FALSE(pictures.picture(*name, 1024));
  EXPECT_FALSE(pictures.picture(*name, 1024, card_images::Size::large));
  pictures.end_paint();
  scheduler->run_until_idle();
  EXPECT_EQ(arrived, 2);
  const auto thumbnail = pictures.picture(*name, 1024);
  const auto large = pictures.picture(*name, 1024, card_images::Size::large);
  ASSERT_TRUE(thumbnail && large);
  EXPECT_LT(thumbnail->width(), large->width()) << "the thumbnail is smaller than the side asked";
  EXPECT_EQ(large->width(), 1024);
}

}  // namespace
}  // namespace quillex::app::testing
