// A collection's appearance in its window, offscreen, over the shipped illustrations: the sheet opened from
// the sidebar's menu writes each choice at once and Cancel puts back what was there; the sidebar's foot and
// the empty collection's view show the illustration, the covers read again with the rows; the published site
// carries its picture byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "Quillex5/model/illustrations/appearance.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/library/new_items.hpp"
#include "Quillex5/model/window/empty_pane.hpp"
#include "Quillex5/tests/accessible_reading.hpp"
#include "Quillex5/tests/app_model_fixture.hpp"
#include "Quillex5/tests/demo_window_test.hpp"
#include "Quillex5/tests/wait_for.hpp"
#include "Quillex5/ui/browsing/sidebar_frame.hpp"
#include "Quillex5/ui/illustrations/appearance_sheet.hpp"
#include "Quillex5/ui/illustrations/illustration_views.hpp"
#include "Quillex5/ui/table/pane_area.hpp"
#include "Quillex5/ui/window/window_sheets.hpp"
#include "QuillexCore/testing/sample_images.hpp"

namespace quillex::app {
namespace {

using Frame = model::appearance::IllustrationFrame;

// The resources the program ships, with the site's texts of the tree; made once per test and removed after
// it.
std::string shipped_resources() {
  namespace fs = std::filesystem;
  const fs::path folder =
      fs::temp_directory_path() / ("quillex-appearance-resources-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::create_directory_symlink(fs::path(QUILLEX_SHIPPED_RESOURCES) / "illustrations",
                               folder / "illustrations");
  fs::create_directory_symlink(fs::path(QUILLEX_SHIPPED_RESOURCES) / "models", folder / "models");
  fs::create_directory_symlink(fs::path(QUILLEX_SOURCE_DIR) / "shared/strings", folder / "strings");
  return folder.string();
}

class AppearanceWindowTest : public DemoWindowTest {
 protected:
  AppearanceWindowTest() : DemoWindowTest("appearance", 8, 1100, 700, shipped_resources()) {}
  ~AppearanceWindowTest() override {
    std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                ("quillex-appearance-resources-" + std::to_string(::getpid())));
  }

  void wait_for_collection() {
    WAIT_FOR(model().rows().source() && !model().rows().loading() && appearance::window_entry(model()),
             10000);
  }
  AppLibrary::Entry entry() { return *appearance::window_entry(model()); }
  AppearanceSheetDialog* sheet() { return window_->sheets()->appearance(); }
  AppearanceSheetDialog* open_from_sidebar() {
    QMenu* menu = window_->sidebar()->menu_for(QModelIndex());
    QAction* command = menu->findChild<QAction*>("appearance");
    if (!command || !command->isEnabled()) return nullptr;
    command->trigger();
    return QTest::qWaitFor([&] { return sheet() && sheet()->isVisible(); }, 5000) ? sheet() : nullptr;
  }
  IllustrationTile* tile(const std::string& id) {
    const auto& catalogue = library_->resources().illustrations().catalogue();
    for (std::size_t i = 0; i < catalogue.size(); ++i)
      if (catalogue[i].id == id) return sheet()->tiles()[i];
    return nullptr;
  }
};

TEST_F(AppearanceWindowTest, ChoicesAreWrittenAtOnceAndCancelPutsBackWhatWasThere) {
  wait_for_collection();
  // The demo takes its model's illustration; taken away, the generic one stands for it.
  EXPECT_EQ(entry().illustration, "books");
  ASSERT_TRUE(library_->list().set_illustration(std::nullopt, Frame::Thumbnail, entry().id));
  EXPECT_EQ(entry().illustration, std::nullopt);
  ASSERT_TRUE(open_from_sidebar());
  // No illustration stands for the generic one; the covers tile comes last.
  EXPECT_TRUE(tile("quillex")->selected());
  EXPECT_EQ(sheet()->tiles().size(), library_->resources().illustrations().catalogue().size() + 1);
  EXPECT_EQ(sheet()->findChild<QLabel*>("title")->text().toStdString(),
            "Appearance of “" + entry().name + "”");

  // Space chooses the tile that has the focus, a click the one under the pointer.
  tile("books")->setFocus();
  QTest::keyClick(tile("books"), Qt::Key_Space);
  EXPECT_EQ(entry().illustration, "books");
  QTest::mouseClick(tile("wines"), Qt::LeftButton);
  EXPECT_EQ(entry().illustration, "wines");
  EXPECT_TRUE(tile("wines")->selected());
  EXPECT_FALSE(tile("quillex")->selected());
  sheet()->frame_button(Frame::Print)->click();
  EXPECT_EQ(entry().frame, Frame::Print);
  EXPECT_EQ(entry().illustration, "wines");
  EXPECT_EQ(sheet()->note()->text().toStdString(), appearance::frame_note(Frame::Print));
  // The sidebar behind the sheet follows the choices.
  WAIT_FOR(window_->sidebar_illustration()->frame_view()->style() != Frame::None, 5000);

  QTest::keyClick(sheet(), Qt::Key_Escape);
  WAIT_FOR(!sheet(), 5000);
  EXPECT_EQ(entry().illustration, std::nullopt);
  EXPECT_EQ(entry().frame, Frame::Thumbnail);
  EXPECT_FALSE(model().sheets().appearance_editing());

  // Done (Return) keeps the choices; a frame alone keeps the illustration the line holds.
  ASSERT_TRUE(open_from_sidebar());
  sheet()->tiles().back()->choose();
  EXPECT_EQ(entry().illustration, "covers");
  EXPECT_TRUE(sheet()->tiles().back()->selected());
  sheet()->frame_button(Frame::None)->click();
  EXPECT_EQ(entry().illustration, "covers");
  QTest::keyClick(sheet(), Qt::Key_Return);
  WAIT_FOR(!sheet(), 5000);
  EXPECT_EQ(entry().illustration, "covers");
  EXPECT_EQ(entry().frame, Frame::None);
  EXPECT_TRUE(window_->sidebar_illustration()->isHidden());
}

// A screen reader hears each picture as a radio button named by its appearance, the current one checked, and
// its default action chooses it; a new choice is told as the checked state of the tile chosen and of the one
// left.
TEST_F(AppearanceWindowTest, EachPictureIsAChoiceNamedByItsAppearanceThatAScreenReaderChoosesAndHears) {
  wait_for_collection();
  ASSERT_TRUE(open_from_sidebar());
  const auto& catalogue = library_->resources().illustrations().catalogue();
  const auto reading = [](IllustrationTile* shown) { return QAccessible::queryAccessibleInterface(shown); };
  for (std::size_t i = 0; i < sheet()->tiles().size(); ++i) {
    QAccessibleInterface* read = reading(sheet()->tiles()[i]);
    ASSERT_TRUE(read);
    const std::string name = i < catalogue.size() ? catalogue[i].name : phrases::text("appearance.myCovers");
    EXPECT_EQ(read->text(QAccessible::Name).toStdString(), name);
    EXPECT_EQ(read->role(), QAccessible::RadioButton) << name;
    EXPECT_TRUE(read->state().focusable && read->state().checkable) << name;
    EXPECT_EQ(read->state().checked, i < catalogue.size() && catalogue[i].id == "books") << name;
    EXPECT_EQ(read->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  }
  testing::HeardEvents heard;
  reading(tile("wines"))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(entry().illustration, "wines");
  EXPECT_TRUE(reading(tile("wines"))->state().checked);
  EXPECT_FALSE(reading(tile("books"))->state().checked);
  std::set<QObject*> told;
  for (const auto& event : heard.of(QAccessible::StateChanged))
    if (event.changed.checked) told.insert(event.object);
  EXPECT_EQ(told, (std::set<QObject*>{tile("wines"), tile("books")}));
}

TEST_F(AppearanceWindowTest, CancelWithoutAChangeWritesNothingAndNoCollectionDisablesTheCommand) {
  wait_for_collection();
  ASSERT_TRUE(library_->list().set_illustration("none", Frame::Print, entry().id));
  ASSERT_TRUE(open_from_sidebar());
  // "none" selects no tile.
  for (IllustrationTile* shown : sheet()->tiles()) EXPECT_FALSE(shown->selected());
  const auto before = library_->list().meta()->line("collections", entry().id);
  sheet()->reject();
  WAIT_FOR(!sheet(), 5000);
  EXPECT_EQ(library_->list().meta()->line("collections", entry().id), before);

  // The picker's and the collection menu's commands name the collection; without one they are disabled.
  QAction* picked = window_->picker()->filled_menu()->findChild<QAction*>("appearance");
  ASSERT_TRUE(picked);
  EXPECT_TRUE(picked->isEnabled());
  model().close_collection();
  EXPECT_FALSE(appearance::command(model()).enabled);
  EXPECT_EQ(phrases::without_access_key(appearance::command(model()).title), "Appearance…");
  appearance::open_sheet(model());
  EXPECT_FALSE(model().sheets().appearance_editing());
}

TEST_F(AppearanceWindowTest, TheSidebarFramesTheIllustrationAndTheEmptyCollectionShowsIt) {
  wait_for_collection();
  IllustrationFrameView* frame = window_->sidebar_illustration()->frame_view();
  WAIT_FOR(frame->style() == Frame::Thumbnail && window_->sidebar_illustration()->isVisible(), 5000);
  EXPECT_EQ(frame->heightForWidth(200), 76);
  // With room the print shows; lists that need the room turn it into a thumbnail.
  window_->resize(1100, 1000);
  ASSERT_TRUE(library_->list().set_illustration("books", Frame::Print, entry().id));
  WAIT_FOR(frame->style() == Frame::Print, 5000);
  EXPECT_GT(frame->heightForWidth(230), 100);
  for (int made = 0; made < 40; ++made) {
    ListFolder folder = model().collection().new_folder();
    folder.name = "Shelf " + std::to_string(made);
    model().lists().save_folder(folder, std::nullopt);
  }
  WAIT_FOR(window_->sidebar_illustration()->crowded() && frame->style() == Frame::Thumbnail, 10000);
  EXPECT_TRUE(window_->sidebar_illustration()->isVisible());
}

TEST_F(AppearanceWindowTest, TheSidebarsCoversAreTheLatestImagesAndFollowANewReadingOfTheRows) {
  wait_for_collection();
  const std::string id = entry().id;
  // Cards citing photos of widths 40, 41 …, written beside the window, one a day from 2030-01-01.
  core_services::ImageFolder images(model().context().images_folder(id));
  testing::Shelf lines;
  lines.family("shots", "Shots", 9).field("shot", "shots", "Shot", "image", 1);
  const auto cover_cards = [&](int from, int to) {
    for (int n = from; n < to; ++n)
      lines.card("shot" + std::to_string(n), "shots", "2030-01-0" + std::to_string(n + 1) + "T00:00:00.000Z",
                 {{"shot", *images.add(core_services::testing::photo_jpeg(40 + n, 30))}});
    core_services::CollectionStore(model().context().collection_file(id), false).put_lines(lines.lines);
  };
  const auto widths = [&] {
    std::vector<int> out;
    for (const QImage& cover : window_->sidebar_illustration()->frame_view()->painter().covers())
      out.push_back(cover.width());
    return out;
  };
  cover_cards(0, 2);
  ASSERT_TRUE(library_->list().set_illustration("covers", Frame::Thumbnail, id));
  WAIT_FOR(widths() == (std::vector<int>{41, 40}), 10000);
  cover_cards(2, 3);
  model().refresh_content(false);
  WAIT_FOR(widths() == (std::vector<int>{42, 41, 40}), 10000);
}

TEST_F(AppearanceWindowTest, AnEmptyCollectionShowsItsIllustrationAboveItsTitleInTheUpperPane) {
  wait_for_collection();
  // A search without a result shows its own message, not the illustration.
  model().showing().set_search("no card is called this");
  WAIT_FOR(model().rows().shown().empty() && !model().rows().loading(), 5000);
  EXPECT_FALSE(window_->pane_area()->pane(0)->empty_view()->isVisible());

  model().showing().set_search("");
  // A collection of a shipped model, without its sample cards.
  ASSERT_FALSE(library_->resources().models().empty());
  create_collection(model(), "Empty shelf", 0,
                    creation_from_model(library_->resources().models().front(), "Empty shelf", false));
  WAIT_FOR(appearance::window_entry(model()) && entry().name == "Empty shelf" &&
               !model().collection().families().empty() && model().rows().source() &&
               !model().rows().loading(),
           10000);
  EmptyCollectionView* empty = window_->pane_area()->pane(0)->empty_view();
  WAIT_FOR(empty->isVisible() && empty->picture()->isVisible(), 5000);
  EXPECT_EQ(empty->title()->text().toStdString(), empty_pane_title(model()));
  ASSERT_TRUE(library_->list().set_illustration("none", Frame::Print, entry().id));
  WAIT_FOR(!empty->picture()->isVisible(), 5000);
  EXPECT_TRUE(empty->isVisible());
}

TEST_F(AppearanceWindowTest, ThePublishedSiteCarriesTheCollectionsPictureByteForByte) {
  wait_for_collection();
  const auto picture = [&](const std::optional<std::string>& illustration) -> std::optional<std::string> {
    EXPECT_TRUE(library_->list().set_illustration(illustration, Frame::Thumbnail, entry().id));
    const bridge::SitePreviewRequest request = SitePublication::of(*library_).preview_request(
        model(), entry().id, entry().name, bridge::siteDefaultSettings("en"));
    const auto written = SitePublication::write_preview(request);
    if (const auto* failure = std::get_if<std::string>(&written)) ADD_FAILURE() << *failure;
    for (const auto& file : std::filesystem::recursive_directory_iterator(request.folder))
      if (file.path().filename().string().starts_with("illustration")) {
        std::ifstream in(file.path(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      }
    return std::nullopt;
  };
  const auto shipped = [](const std::string& id) {
    std::ifstream in(std::string(QUILLEX_SHIPPED_RESOURCES) + "/illustrations/" + id + ".png",
                     std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(picture("books"), shipped("books"));
  EXPECT_EQ(picture(std::nullopt), shipped("quillex"));
  EXPECT_EQ(picture("no such picture"), shipped("quillex"));
  EXPECT_EQ(picture("none"), std::nullopt);
  EXPECT_EQ(picture("covers"), std::nullopt);
  EXPECT_EQ(picture("../../models/en/credits"), shipped("quillex"));
}

}  // namespace
}  // namespace quillex::app
