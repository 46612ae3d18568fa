// The collection models the program ships, as the build writes them beside it: each decodes, makes a whole
// collection through the new collection sheet's rules, and gives each of its families to an open collection.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Quillex5/model/illustrations/illustrations.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/library/library_links.hpp"
#include "Quillex5/model/library/new_items.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "QuillexCore/store/collection_models.hpp"

namespace quillex::app {
namespace {

namespace fs = std::filesystem;
using core_services::CollectionStore;

// The same six kinds of collection in both languages, in the same order.
const std::vector<std::string> shipped_ids = {"05_MODELE_books", "06_MODELE_comics", "07_MODELE_films",
                                              "08_MODELE_music", "09_MODELE_toys",   "10_MODELE_cards"};

// Binary mode hands the decoder the file's exact bytes. A file that cannot be opened gives an
// empty string, not an error.
std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream read;
  read << in.rdbuf();
  return read.str();
}

// The parameter is a language code, and every test gets its own data folder, library and
// scheduler. The window is made only when create is first called, so a test that just reads the
// resources has none.
class ShippedModelsTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    phrases::use_locale({.language = GetParam()});
    // The process id and the language keep runs that go on side by side in separate folders; the
    // removal clears what an earlier run with the same id may have left.
    root = fs::temp_directory_path() / ("quillex-shipped-" + std::to_string(::getpid()) + "-" + GetParam());
    fs::remove_all(root);
    library = std::make_shared<Library>(Library::Setup{(root / "data").string(), QUILLEX_SHIPPED_RESOURCES,
                                                       defaults, scheduler->scheduling(), nullptr, true});
    // Work the library queued while being built is run here, so the test body starts with nothing
    // pending.
    scheduler->run_until_idle();
  }
  // The model goes before the library it was built over, and the folder only after the fixture has
  // let go of both. The language is set back last because it outlives the fixture.
  void TearDown() override {
    model.reset();
    library.reset();
    fs::remove_all(root);
    phrases::use_locale({});
  }

  // French models lie directly in the models folder, any other language in a subfolder named by
  // its code: "en" gives models/en.
  fs::path folder() const {
    const fs::path models = fs::path(QUILLEX_SHIPPED_RESOURCES) / "models";
    return GetParam() == "fr" ? models : models / GetParam();
  }

  // A window over the library, its collection made by the new collection sheet's form.
  void create(const std::optional<AppLibrary::ModelEntry>& entry, const std::string& name) {
    // Later calls reuse the same window, so a test can make several collections in turn, each
    // becoming the open one.
    if (!model)
      model = AppModel::make(
          std::make_shared<LibraryLink>(library, std::make_shared<core_services::AppSettings>(defaults)),
          scheduler->scheduling());
    NewCollectionForm form;
    form.choose(entry);
    form.name = name;
    ASSERT_TRUE(form.create(*model));
    scheduler->run_until_idle();
    ASSERT_TRUE(model->collection().id());
    ASSERT_EQ(model->collection_entry()->name, name);
  }

  // Needs an earlier create that succeeded. It follows the window's open collection, so call it
  // again after another create instead of keeping the reference.
  CollectionStore& store() { return *model->collection().store(); }

  // Every field of each family stands on the family's wide layout, and every value of every card belongs
  // to a field of the card's family: the ids the model gave were replaced together.
  void expect_whole(const std::string& about) {
    core_services::LineState lines = store().all_lines();
    for (const auto& family : model->collection().families()) {
      std::set<std::string> fields;
      for (const auto& field : store().fields(family.id, false)) fields.insert(field.id);
      EXPECT_FALSE(fields.empty()) << about << " " << family.name;
      const auto layout = store().layout(family.id, model::layout::Kind::Wide);
      ASSERT_TRUE(layout) << about << " " << family.name;
      for (const std::string& field : fields) EXPECT_TRUE(layout->placed().contains(field)) << about;
      for (const auto& [card, line] : lines.tables["cards"]) {
        // The cards of the whole collection are scanned once per family, and those of other
        // families are passed over.
        if (store().family(card) != family.id) continue;
        const auto content = store().content(card);
        // Single values and lists are counted together: two values and one list are enough to
        // reach 3.
        EXPECT_GE(content.values.size() + content.items.size(), 3u) << about << " " << card;
        for (const auto& [field, value] : content.values) EXPECT_TRUE(fields.contains(field)) << about;
        for (const auto& [field, texts] : content.items) EXPECT_TRUE(fields.contains(field)) << about;
      }
    }
  }

  fs::path root;
  // Shared by the library and the window's settings, so both work on the same in-memory
  // preferences.
  std::shared_ptr<core_services::MemoryPreferences> defaults =
      std::make_shared<core_services::MemoryPreferences>();
  // One scheduler serves both library and model, so a single run_until_idle drives the work of
  // either.
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
  std::shared_ptr<Library> library;
  std::shared_ptr<AppModel> model;
};

TEST_P(ShippedModelsTest, TheIndexListsEveryModelFileAndEachDecodesAsItsEntrySays) {
  std::vector<std::string> listed;
  for (const auto& entry : library->resources().models()) listed.push_back(entry.id);
  // Comparing vectors checks the order too; the files below are compared as a set, since a
  // directory is listed in no fixed order.
  EXPECT_EQ(listed, shipped_ids);
  std::set<std::string> files;
  // The iterator does not go down into subfolders, so the French pass does not pick up the English
  // models lying beneath its folder.
  for (const auto& file : fs::directory_iterator(folder()))
    if (file.path().extension() == ".json" && file.path().filename() != "index.json" &&
        file.path().filename() != "credits.json")
      files.insert(file.path().stem().string());
  EXPECT_EQ(files, std::set<std::string>(shipped_ids.begin(), shipped_ids.end()));

  for (const auto& entry : library->resources().models()) {
    const auto path = library->resources().model_path(entry.id);
    ASSERT_TRUE(path) << entry.id;
    const std::string bytes = read_whole(*path);
    const auto lines = core_services::CollectionModels::lines(bytes, "2026-01-01T00:00:00.000Z", "pc-test",
                                                              true, std::nullopt);
    const auto families = families_of_model(bytes);
    ASSERT_TRUE(families) << entry.id;
    std::set<std::string> names;
    for (const ModelFamily& family : *families) {
      names.insert(family.name);
      EXPECT_GT(family.fields, 0) << entry.id << " " << family.name;
    }
    // Both are optional and are dereferenced just below, so the test has to stop here if either is
    // absent.
    ASSERT_TRUE(entry.families && entry.samples) << entry.id;
    EXPECT_EQ(names, std::set<std::string>(entry.families->begin(), entry.families->end())) << entry.id;
    EXPECT_EQ(static_cast<std::int64_t>(lines.tables.at("cards").size()), *entry.samples) << entry.id;
    EXPECT_GT(*entry.samples, 0) << entry.id;
    // Its picture in the new collection sheet is one of the catalogue's, and its file is there.
    ASSERT_TRUE(entry.illustration) << entry.id;
    EXPECT_EQ(library->resources().illustrations().shown(entry.illustration), entry.illustration) << entry.id;
    EXPECT_TRUE(fs::is_regular_file(*library->resources().illustrations().picture_file(*entry.illustration)))
        << entry.id;
  }
}

TEST_P(ShippedModelsTest, EachModelMakesACollectionWithItsFamiliesAndSampleCards) {
  for (const auto& entry : library->resources().models()) {
    create(entry, entry.name);
    std::set<std::string> names;
    for (const auto& family : model->collection().families()) names.insert(family.name);
    EXPECT_EQ(names, std::set<std::string>(entry.families->begin(), entry.families->end())) << entry.id;
    EXPECT_EQ(store().card_count(), *entry.samples) << entry.id;
    EXPECT_EQ(model->collection_entry()->illustration, entry.illustration) << entry.id;
    expect_whole(entry.id);
  }
  // Without its samples a model gives the families alone.
  NewCollectionForm form;
  // No name is set this time: what the form holds after choose must be enough for create to accept
  // it.
  form.choose(library->resources().models().front());
  form.with_samples = false;
  EXPECT_TRUE(form.create(*model));
  scheduler->run_until_idle();
  // The collection opened before this one came with its samples, so a zero also shows that the
  // window moved on to the new one.
  EXPECT_EQ(store().card_count(), 0);
  EXPECT_EQ(model->collection().families().size(), library->resources().models().front().families->size());
}

TEST_P(ShippedModelsTest, EachFamilyOfEachModelJoinsAnOpenCollection) {
  create(std::nullopt, "Shelf");
  const auto offered = model_families(*model->context().library, library->resources().models());
  // No model may drop out of the offer, or its families would go untested without notice.
  ASSERT_EQ(offered.size(), shipped_ids.size());
  // Runs on across all models, since every family joins the same collection: the first makes the
  // size 1, the next 2, whichever model it comes from.
  std::size_t made = 0;
  for (const ModelFamilies& source : offered)
    for (const ModelFamily& family : source.families) {
      NewFamilyForm form(offered);
      form.choose(family_tag(source.model.id, family.id));
      EXPECT_EQ(form.name, family.name);
      form.create(*model);
      scheduler->run_until_idle();
      // The macro evaluates its arguments once, so the count goes up by exactly one per family.
      ASSERT_EQ(model->collection().families().size(), ++made);
      const auto& added = model->collection().families().back();
      EXPECT_EQ(added.name, family.name);
      EXPECT_EQ(static_cast<std::int64_t>(store().fields(added.id, false).size()), family.fields)
          << source.model.id << " " << family.id;
    }
  // Families join without sample cards, so the check below covers only their fields and layouts.
  EXPECT_EQ(store().card_count(), 0);
  expect_whole("families");
}

// Each test above runs once per language. Another code added here needs its own models subfolder,
// with the same ids in the same order.
INSTANTIATE_TEST_SUITE_P(Languages, ShippedModelsTest, ::testing::Values("fr", "en"));

}  // namespace
}  // namespace quillex::app
