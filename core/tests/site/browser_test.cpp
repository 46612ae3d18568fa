// The demo collection's site, written into a folder and opened in headless Chromium: its list shows, the
// search narrows it, a card opens on its layout and the image viewer steps; a site of several lists shows its
// home with the collection's illustration.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "images/names.hpp"
#include "json/json.hpp"
#include "site/files.hpp"
#include "site/site_fixture.hpp"
#include "store/demo.hpp"
#include "store/lists_queries.hpp"
#include "store/schema_queries.hpp"

namespace quillex::site {
namespace {

// Two one-pixel GIF images of different colours: browsers read them whatever their file's extension.
std::string pixel(unsigned char red) {
  const unsigned char gif[] = {'G',  'I', 'F',  '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,  // screen, two colours
                               red,  0,   0,    0,   0,   0,                            // the colours
                               0x2c, 0,   0,    0,   0,   1,   0, 1, 0, 0,              // one image of 1 × 1
                               2,    2,   0x44, 1,   0,   0x3b};                        // its pixel, the end
  return std::string(reinterpret_cast<const char*>(gif), sizeof gif);
}

class SiteInBrowser : public testing::SiteTest {
 protected:
  // Writes the site of the base into `out`/site and runs the browser check on it; its report.
  std::string write_and_check(const quillex::testing::TempDir& out, std::string_view argument,
                              std::optional<std::string> illustration = std::nullopt) {
    auto texts = files::texts(std::filesystem::path(QUILLEX_SOURCE_DIR) / "shared" / "strings", "en");
    EXPECT_TRUE(texts);
    auto folder = images();
    auto written =
        site::write(store(), folder, everything(), {"Demo & Co", "#2a7ae2", "EUR", std::move(illustration)},
                    *texts, "2026-05-01");
    EXPECT_TRUE(written) << written.error().message;
    if (!written || !files::place(written->first, out / "site")) return "the site was not written";
    std::filesystem::create_directories(out / "home");
    return check_in_browser(out, argument);
  }

  // The fields of the first family of a demo of `cards` cards written into the store; none if it was not.
  std::optional<std::vector<model::schema::Field>> demo_fields(std::size_t cards) {
    if (!model::demo::write(store(), cards, "mac-1", 11, {}) || !store().read_numbers()) return std::nullopt;
    auto families = model::schema::families(store());
    if (!families || families->empty()) return std::nullopt;
    auto fields = model::schema::fields(store(), families->front().id, false);
    if (!fields) return std::nullopt;
    return std::move(*fields);
  }

  static std::string check_in_browser(const quillex::testing::TempDir& out, std::string_view argument,
                                      std::string_view check = "browser_check.py") {
    const std::string command = "HOME=" + (out / "home").string() + " /usr/bin/python3 " +
                                QUILLEX_SOURCE_DIR + "/core/tests/site/fixtures/" + std::string(check) + " " +
                                (out / "site").string() + " " + std::string(argument) + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return "the check did not start";
    std::string report;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe.get())) report += buffer;
    const int status = ::pclose(pipe.release());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << report;
    return report;
  }
};

TEST_F(SiteInBrowser, DemoCollectionListsSearchesOpensACardAndStepsImages) {
  auto fields = demo_fields(300);
  ASSERT_TRUE(fields);
  std::string title_field, subtitle_field, genres_field;
  std::vector<std::string> image_fields;
  for (const auto& field : *fields) {
    if (field.role == "title") title_field = field.id;
    if (field.label == "Sous-titre") subtitle_field = field.id;
    if (field.label == "Genres") genres_field = field.id;
    if (field.type_name == "image") image_fields.push_back(field.id);
  }
  ASSERT_FALSE(title_field.empty() || subtitle_field.empty() || genres_field.empty());
  ASSERT_EQ(image_fields.size(), 2u);
  auto live = model::lists::live_cards(store());
  ASSERT_TRUE(live && live->size() == 300);
  const std::string card(*store().uuid(live->at(150).first));

  const std::string title = "Zyxwvut, the card under test";
  store::testing::FixtureBase change;
  change.value(card, title_field, json::canonical(json::Value(title)));
  // Markup in a value is shown as its characters.
  change.value(card, subtitle_field, json::canonical(json::Value("<i>kept as text</i>")));
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string bytes = pixel(static_cast<unsigned char>(40 + 180 * i));
    const std::string name = images::name_of(bytes);
    std::ofstream(images_dir() / (name + ".jpg"), std::ios::binary) << bytes;
    std::ofstream(images_dir() / (name + "-256.jpg"), std::ios::binary) << bytes;
    change.value(card, image_fields[i], json::canonical(json::Value(name)));
  }
  // The whole collection shows as thumbnails grouped by genre, or as a table.
  change.line(
      "views", "all.desktop",
      {{"panes",
        json::array(
            {json::object({{"view", "grid"}, {"grouped", true}, {"group", json::array({genres_field})}}),
             json::object({{"view", "table"}})})}});
  ASSERT_TRUE(change.write(store()));

  quillex::testing::TempDir out;
  const std::string report = write_and_check(out, "'" + title + "'");
  EXPECT_NE(report.find("viewer stepped"), std::string::npos) << report;
}

TEST_F(SiteInBrowser, SiteOfSeveralListsShowsItsHomeWithItsIllustrationAndOpensAListFromItsShelf) {
  store::testing::FixtureBase lines;
  lines.family("A", "Books", 1)
      .family("B", "Films", 2)
      .field("a", "A", "Title", "text")
      .field("b", "B", "Title", "text")
      .card("a1", "A")
      .card("a2", "A")
      .card("b1", "B")
      .value("a1", "a", R"("Dune")")
      .value("a2", "a", R"("Emma")")
      .value("b1", "b", R"("Alien")");
  ASSERT_TRUE(lines.write(store()));
  quillex::testing::TempDir out;
  const std::string report = write_and_check(out, "--home", pixel(200));
  EXPECT_NE(report.find("the illustration shows in the header and the hero"), std::string::npos) << report;
  EXPECT_NE(report.find("list opened from its shelf"), std::string::npos) << report;
}

// Every kind of page passes axe-core's rules at a phone's and a desktop's width, in each language of the
// site, and the keyboard opens a result on its heading and comes back to it.
TEST_F(SiteInBrowser, EveryKindOfPagePassesTheAccessibilityRulesAndTheKeyboardComesBackToWhatItOpened) {
  auto fields = demo_fields(60);
  ASSERT_TRUE(fields);
  std::string title_field, genres_field, image_field;
  for (const auto& field : *fields) {
    if (field.role == "title") title_field = field.id;
    if (field.label == "Genres") genres_field = field.id;
    if (field.type_name == "image" && image_field.empty()) image_field = field.id;
  }
  auto live = model::lists::live_cards(store());
  ASSERT_TRUE(live && live->size() == 60);
  const std::string title = "Zyxwvut under test";
  store::testing::FixtureBase change;
  change.value(std::string(*store().uuid(live->at(7).first)), title_field,
               json::canonical(json::Value(title)));
  const std::string bytes = pixel(90);
  const std::string name = images::name_of(bytes);
  std::ofstream(images_dir() / (name + ".jpg"), std::ios::binary) << bytes;
  std::ofstream(images_dir() / (name + "-256.jpg"), std::ios::binary) << bytes;
  change.value(std::string(*store().uuid(live->at(3).first)), image_field,
               json::canonical(json::Value(name)));
  // The whole collection shows as grouped thumbnails or a table, the family's list as a gallery or a table.
  change.line(
      "views", "all.desktop",
      {{"panes",
        json::array(
            {json::object({{"view", "grid"}, {"grouped", true}, {"group", json::array({genres_field})}}),
             json::object({{"view", "table"}})})}});
  change.line(
      "views", fields->front().family_id + ".desktop",
      {{"panes", json::array({json::object({{"view", "gallery"}}), json::object({{"view", "table"}})})}});
  // A second family, so that the site opens on its home of shelves.
  change.family("B", "Films", 2)
      .field("b", "B", "Title", "text")
      .card("b1", "B")
      .value("b1", "b", R"("Alien")");
  ASSERT_TRUE(change.write(store()));

  for (const std::string language : {"en", "fr"}) {
    SCOPED_TRACE(language);
    auto texts = files::texts(std::filesystem::path(QUILLEX_SOURCE_DIR) / "shared" / "strings", language);
    ASSERT_TRUE(texts);
    settings::SiteChoices choices = settings::choices(settings::default_settings(language));
    auto written = site::write(store(), images(), choices, {"Demo & Co", "#f7941d", "EUR", pixel(200)},
                               *texts, "2026-05-01");
    ASSERT_TRUE(written) << written.error().message;
    quillex::testing::TempDir out;
    ASSERT_TRUE(files::place(written->first, out / "site"));
    std::filesystem::create_directories(out / "home");
    const std::string report = check_in_browser(out, language + " '" + title + "'", "axe_check.py");
    EXPECT_NE(report.find("keyboard: a row opens on its heading"), std::string::npos) << report;
  }
}

}  // namespace
}  // namespace quillex::site
