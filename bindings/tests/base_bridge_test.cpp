// The demo collection, written by the core, read and changed through the application's classes: the
// families, fields and rows, a list and its cards, a view's settings, a layout, the statistics, a write
// undone and redone, and a store script played through the interface beside the same script in C++.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "quillex/bridge/generated/bridge.hpp"
#include "store/collection_store.hpp"
#include "store/demo.hpp"
#include "store/script.hpp"

namespace quillex::bridge {
namespace {

const std::string written_at = "2026-03-01T10:00:00.000Z";
// Later than written_at, so an undo is stamped after the write it takes back.
const std::string undone_at = "2026-03-01T10:05:00.000Z";
const std::string demo_device = "mac-1";

class DemoThroughBindings : public ::testing::Test {
 protected:
  // The demo file is written once and shared by the tests, which change it. A test must therefore
  // not count on values that another one writes, such as the title of the sixth row.
  static void SetUpTestSuite() {
    dir() = std::filesystem::temp_directory_path() / ("quillex-demo-bridge-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir());
    std::filesystem::create_directories(dir());
    auto store = store::CollectionStore::open(path(), false);
    ASSERT_TRUE(store);
    ASSERT_TRUE(model::demo::write(*store, 40, demo_device, 11, {}));
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir()); }

  static std::filesystem::path& dir() {
    static std::filesystem::path folder;
    return folder;
  }
  static std::string path() { return (dir() / "demo.quillex").string(); }

  // The framework builds a new fixture object for each test, so each opens the file anew, after
  // the suite's set-up has written it. One test can close its base without touching the next.
  std::unique_ptr<CollectionBase> base_ = CollectionBase::open(path(), false);
};

// The JSON is joined from its pieces without escaping, so the arguments must not hold quotes or
// backslashes. The key under "values" is the card id, a dot and the field id, repeated inside the
// line as cardId and fieldId.
std::string value_line(const std::string& card, const std::string& field, const std::string& value,
                       const std::string& when) {
  return R"({"values":{")" + card + "." + field + R"(":{"cardId":")" + card + R"(","fieldId":")" + field +
         R"(","value":")" + value + R"(","updatedAt":")" + when + R"(","updatedBy":")" + demo_device +
         R"("}}})";
}

TEST_F(DemoThroughBindings, FamiliesFieldsRowsListsViewsLayoutAndStatistics) {
  const auto families = base_->families();
  ASSERT_EQ(families.size(), 1u);
  EXPECT_EQ(families[0].name, "Livre");
  const std::string family = families[0].id;
  const auto fields = base_->fields(family, false);
  ASSERT_EQ(fields.size(), 30u);
  EXPECT_EQ(base_->cardCount(), 40);
  EXPECT_EQ(base_->cardCountOfFamily(family), 40);

  // A column is a field id, nothing, or the name of a built-in column. The empty one still takes
  // its place in each row, as an empty cell, so cells and columns keep the same index.
  std::vector<std::optional<std::string>> columns{fields[0].id, std::nullopt, createdColumn()};
  const auto rows = base_->rows(family, columns, std::nullopt, false);
  ASSERT_EQ(rows.size(), 40u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.cells.size(), 3u);
    EXPECT_EQ(row.cells[1], "");
    EXPECT_EQ(row.cells[2].size(), 16u) << row.cells[2];  // "YYYY-MM-DD HH:MM"
  }
  // Given card ids narrow the result to those cards and leave the row itself unchanged.
  const auto chosen = base_->rows(family, columns, std::vector<std::string>{rows[3].id}, false);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0], rows[3]);

  // A list with two members, its view and a layout, written through the bindings and read back.
  const std::string marks = R"("updatedAt":")" + written_at + R"(","updatedBy":")" + demo_device + R"(")";
  // One write carries lines of three tables. The member ranks 1 and 2 set the order in which
  // cardsOf is expected to give the cards.
  base_->write(R"({"lists":{"L":{"name":"Lus","kind":"simple","rank":1,)" + marks +
                   R"(}},"listMembers":{"L.)" + rows[0].id + R"(":{"listId":"L","cardId":")" + rows[0].id +
                   R"(","rank":1,)" + marks + R"(},"L.)" + rows[1].id + R"(":{"listId":"L","cardId":")" +
                   rows[1].id + R"(","rank":2,)" + marks + R"(}},"layouts":{")" + family +
                   R"(":{"tabs":[{"items":[{"field":")" + fields[0].id + R"(","x":0}]}],)" + marks + "}}}",
               written_at, demo_device);
  const auto lists = base_->lists();
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(base_->cardsOf(lists[0], "2026-03-01"), (std::vector<std::string>{rows[0].id, rows[1].id}));
  // viewLine gives the text of the change, and it is the write around it that puts the view into
  // the base.
  base_->write(base_->viewLine(R"({"panes":[{"view":"grid"}]})", "L", "desktop", written_at, demo_device),
               written_at, demo_device);
  const auto view = base_->viewSettings("L", "desktop");
  ASSERT_TRUE(view);
  EXPECT_NE(view->find("grid"), std::string::npos) << *view;
  const auto layout = base_->layout(family, "wide");
  ASSERT_TRUE(layout);
  EXPECT_NE(layout->find(fields[0].id), std::string::npos) << *layout;

  std::vector<std::string> cards;
  for (const auto& row : rows) cards.push_back(row.id);
  const auto statistics =
      base_->statistics(cards, {{"title", {fields[0].id}}}, {fields[0].id}, "all", "2026-03-01");
  EXPECT_EQ(statistics.report.count, 40);
  // at throws on a missing key, so an absent family fails the test instead of counting as 0.
  EXPECT_EQ(statistics.families.at(family), 40);
  EXPECT_EQ(statistics.filled.at(fields[0].id), 40);

  try {
    // The period is checked even with no columns asked for, and the problem's text quotes the word
    // that was refused.
    base_->statistics(cards, {}, {}, "ever", "2026-03-01");
    ADD_FAILURE() << "a period that is none was taken";
  } catch (const BaseProblem& problem) {
    EXPECT_EQ(problem, BaseProblem(BaseProblem::Case::Refused, "ever: no period"));
  }
}

TEST_F(DemoThroughBindings, AWriteIsUndoneAndRedone) {
  const std::string family = base_->families().at(0).id;
  const std::string title = base_->fields(family, false).at(0).id;
  const std::string card = base_->rows(family, {title}, std::nullopt, false).at(5).id;
  // Reads the title from the base at each call, so the checks below see what is stored and not a
  // copy taken earlier.
  const auto title_now = [&] {
    return base_->rows(family, {title}, std::vector<std::string>{card}, false).at(0).cells.at(0);
  };
  const std::string before = title_now();

  const auto step =
      base_->writeUndoable(value_line(card, title, "Nouveau titre", written_at), written_at, demo_device);
  EXPECT_EQ(title_now(), "Nouveau titre");
  const Undone undone = base_->undo(*step, undone_at, demo_device, std::nullopt, {});
  // Points into undone, which must stay alive until the inverse has been used below.
  const auto* written = std::get_if<Undone::Written>(&undone.value);
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(title_now(), before);
  // Redoing is undoing the inverse: the first undo gives back a step of its own, and undoing that
  // one restores the new title.
  const Undone redone = base_->undo(*written->inverse, undone_at, demo_device, std::nullopt, {});
  ASSERT_TRUE(std::holds_alternative<Undone::Written>(redone.value));
  EXPECT_EQ(title_now(), "Nouveau titre");

  // The step stays usable after the base that made it is closed; the closed base refuses.
  base_->close();
  try {
    base_->undo(*step, undone_at, demo_device, std::nullopt, {});
    ADD_FAILURE() << "a closed base wrote";
  } catch (const BaseProblem& problem) {
    EXPECT_EQ(problem, BaseProblem(BaseProblem::Case::Closed, "the base is closed"));
  }
  // Closing stops the writes, but the base still tells its path.
  EXPECT_EQ(base_->path(), path());
}

TEST_F(DemoThroughBindings, AStoreScriptGivesWhatTheCallInCppGives) {
  // Two steps: a write of one list, then a request for the state, so the results also show what
  // the write left.
  const std::string script = R"([{"do":"write","at":")" + written_at +
                             R"(","by":"m","state":{"lists":{"l":{"name":"Lus","rank":1,"updatedAt":")" +
                             written_at + R"(","updatedBy":"m"}}}},{"do":"state"}])";
  const std::string through = (dir() / "script-bindings.quillex").string();
  // Each run has a file of its own, so neither finds the lines the other has written.
  const std::string direct = (dir() / "script-direct.quillex").string();
  const std::string results = storeScript(through, script);
  const auto expected = store::script::store_script(direct, script);
  ASSERT_TRUE(expected);
  EXPECT_EQ(results, *expected);
  // Equal results could still hide a difference in the files, so the stored lines are compared as
  // well.
  EXPECT_EQ(CollectionBase::open(through, false)->allLines(),
            CollectionBase::open(direct, false)->allLines());

  try {
    // An opened bracket without its end is not valid JSON, so no step can be read from it.
    storeScript(through, "[");
    ADD_FAILURE() << "no script was played";
  } catch (const StoreProblem& problem) {
    EXPECT_EQ(problem.kind, StoreProblem::Case::NotAScript);
  }
}

}  // namespace
}  // namespace quillex::bridge

namespace quillex::bridge {
namespace {

TEST(NeighboursThroughBindings, TheRowsOfAListChangeOneCardAtATime) {
  ListRows rows({{"a", {"Zola"}}, {"b", {"Balzac"}}});
  rows.update({"c", {"Hugo"}});
  // An update with a known id replaces that row in place and adds none, which keeps the count at
  // 3.
  rows.update({"a", {"Maupassant"}});
  EXPECT_EQ(rows.count(), 3u);
  // The result holds row positions, not ids. Rows stand as a, b, c at 0, 1, 2, and sorted by the
  // first cell Balzac, Hugo, Maupassant give 1, 2, 0.
  EXPECT_EQ(rows.shown("", ListSort{0, true}, std::nullopt), (std::vector<std::uint32_t>{1, 2, 0}));
  rows.remove({"b"});
  // Removing b closes the gap: c moves from position 2 to 1, so positions taken before a removal
  // no longer hold.
  EXPECT_EQ(rows.shown("", std::nullopt, std::nullopt), (std::vector<std::uint32_t>{0, 1}));
  // The search ignores case: "hugo" finds the row whose cell is "Hugo".
  EXPECT_EQ(rows.shown("hugo", std::nullopt, std::nullopt), (std::vector<std::uint32_t>{1}));
}

TEST(NeighboursThroughBindings, DraftsAreKeptAndForgottenAndAChangeThatIsNoneRefused) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("quillex-drafts-bridge-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto drafts = FieldDrafts::open((dir / "drafts.sqlite").string());
  drafts->keep(R"({"lists":{"l":{"name":"n"}}})", written_at, "c", "k");
  // A draft is found again by the same collection and key it was kept under.
  drafts->forget("c", "k");
  try {
    // An empty array is valid JSON, but a change has to be an object of tables.
    drafts->keep("[]", written_at, "c", "k");
    ADD_FAILURE() << "a change that is none was kept";
  } catch (const BaseProblem& problem) {
    EXPECT_EQ(problem.kind, BaseProblem::Case::Refused);
  }
  std::filesystem::remove_all(dir);
}

// A codec that keeps the bytes it is given as every size, and reads nothing from an empty buffer.
class KeepingCodecRefusingEmpty : public ImageCodec {
 public:
  std::optional<Bytes> reduced(const Bytes& data, std::uint32_t, double) override {
    // No reduced image means that nothing can be stored, which is how add comes to return no name
    // for empty data below.
    if (data.empty()) return std::nullopt;
    return data;
  }
};

// The base of collection "c"; every other collection is gone.
class PlacesOfBases : public DraftBases {
 public:
  explicit PlacesOfBases(std::string path) : path_(std::move(path)) {}
  std::optional<std::string> base(const std::string& collection) override {
    // No path tells recover that the collection no longer exists, so its drafts have nowhere to
    // go.
    if (collection != "c") return std::nullopt;
    return path_;
  }

 private:
  std::string path_;
};

TEST(NeighboursThroughBindings, AnImageFolderOpenedWithTheApplicationsCodec) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("quillex-images-bridge-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  const auto images = CollectionImages::open(dir.string(), std::make_shared<KeepingCodecRefusingEmpty>());
  // A name of the right form that was not added is simply absent, not an error.
  EXPECT_FALSE(images->hasLarge(std::string(64, 'a')));
  // The bytes begin like a JPEG, but the codec hands them back undecoded, so the few that follow
  // need not form an image.
  const auto name = images->add(Bytes{0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3});
  ASSERT_TRUE(name.has_value());
  EXPECT_TRUE(images->hasLarge(*name));
  // One add stores both sizes, the large image and the thumbnail.
  EXPECT_TRUE(images->hasThumbnail(*name));
  EXPECT_EQ(images->add(Bytes{}), std::nullopt);
  std::filesystem::remove_all(dir);
}

TEST(NeighboursThroughBindings, DraftsLeftByAKilledProcessComeBackOnceOrGoWithTheirCollection) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("quillex-recover-bridge-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string base = (dir / "c.quillex").string();
  // Opened just to create the base that the recovered draft will be written into; the store is a
  // temporary and is gone after this line.
  ASSERT_TRUE(store::CollectionStore::open(base, false));
  const std::string change = R"({"lists":{"l":{"name":"n","updatedAt":")" + written_at +
                             R"(","updatedBy":")" + demo_device + R"("}}})";
  {
    // The block ends the life of this object with both drafts still kept, neither forgotten, which
    // is the state a killed process leaves. The folder is then opened again as a new process
    // would.
    const auto drafts = FieldDrafts::open((dir / "drafts.sqlite").string());
    drafts->keep(change, written_at, "c", "k");
    drafts->keep(change, written_at, "gone", "k");
  }
  const auto drafts = FieldDrafts::open((dir / "drafts.sqlite").string());
  // The count covers drafts written into a base: the one of "c" is, while the one of "gone" has no
  // base.
  EXPECT_EQ(drafts->recover(demo_device, std::make_shared<PlacesOfBases>(base)), 1u);
  // Nothing is left for a second call, so a draft cannot be written twice.
  EXPECT_EQ(drafts->recover(demo_device, std::make_shared<PlacesOfBases>(base)), 0u);
  EXPECT_TRUE(CollectionBase::open(base, false)->line("lists", "l").has_value());
  std::filesystem::remove_all(dir);
}

TEST(NeighboursThroughBindings, SmallModelFunctions) {
  EXPECT_EQ(createdColumn(), "@created");
  EXPECT_EQ(createdInstantColumn(), "@createdAt");
  // A text that is no instant gives an empty cell, not a problem.
  EXPECT_EQ(createdCell("no instant"), "");
  // Text that is no address gives no link and is shown with its outer spaces removed.
  EXPECT_EQ(webAddress("  not an address "), (WebAddress{std::nullopt, "not an address"}));
  // The completed form is one that webAddress accepts as a link, while the text shown stays as
  // short as what was typed, without the spaces.
  const WebAddress address = webAddress(webAddressCompleted(" example.com "));
  EXPECT_TRUE(address.link);
  EXPECT_EQ(address.shown, "example.com");
  try {
    // The bytes spell "[1", an array that does not end, so the model cannot be read.
    collectionModelLines({'[', '1'}, written_at, demo_device, false, std::nullopt);
    ADD_FAILURE() << "a model that is none gave lines";
  } catch (const BaseProblem& problem) {
    EXPECT_EQ(problem.kind, BaseProblem::Case::Refused);
  }
}

}  // namespace
}  // namespace quillex::bridge
