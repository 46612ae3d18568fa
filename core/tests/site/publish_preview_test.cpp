/*
 * Checks the preview of a site, the bookkeeping of a Publication and the printed form of a
 * request. The preview tests turn the publishing fixture's request into a SitePreviewRequest, run
 * it and look at the folder it leaves or the problem it returns. The other tests build their
 * objects directly and need no collection.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "publish/engine.hpp"
#include "publish/preview.hpp"
#include "site/publish_fixture.hpp"

namespace quillex::publish::testing {
namespace {

class PreviewTest : public PublishTest {
 protected:
  SitePreviewRequest preview_request() const {
    const PublishRequest publish = request();
    site::settings::SiteSettings settings = site::settings::default_settings("en");
    settings.everything = false;  // unusable for a publication, previewed all the same
    // The folder is given with a trailing slash, yet the index must be preview/index.html and the
    // temporary folder the sibling preview.partial, so the slash may not end up inside either
    // name.
    return {(site / "preview/").string(),
            publish.base,
            publish.images,
            publish.collection,
            publish.strings,
            publish.today,
            settings};
  }
};

TEST_F(PreviewTest, ReplacesThePreviewWholeAndLinksTheImages) {
  make_collection(30, 3);
  SitePreviewRequest request = preview_request();
  request.settings.everything = true;
  // A leftover folder of this name must neither stop the next preview nor add its files to it.
  fs::create_directories(site / "preview.partial");
  std::ofstream(site / "preview.partial" / "left.html") << "left by a crash";
  auto first = preview::site_preview(request);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(first->index, (site / "preview" / "index.html").string());
  EXPECT_EQ(first->cards, 30u);
  EXPECT_EQ(first->missing_images, 0u);
  const auto shown = tree(site / "preview");
  EXPECT_FALSE(shown.contains("left.html"));
  EXPECT_FALSE(fs::exists(site / "preview.partial"));
  // A link count above 1 shows that the preview shares an image's file instead of holding a copy:
  // three images in two sizes give 6. Writing through such a name would change the collection's
  // own image.
  std::size_t linked = 0;
  for (const auto& entry : fs::recursive_directory_iterator(site / "preview")) {
    if (entry.is_regular_file() && entry.path().extension() == ".jpg")
      linked += fs::hard_link_count(entry) > 1;
  }
  EXPECT_EQ(linked, 6u);

  std::ofstream(site / "preview" / "stale.html") << "old";
  // One size of an image is now missing, and the second preview still has to succeed.
  fs::remove(images / (covers.front() + "-256.jpg"));
  auto second = preview::site_preview(request);
  ASSERT_TRUE(second);
  EXPECT_FALSE(fs::exists(site / "preview" / "stale.html"));
}

TEST_F(PreviewTest, ForeignStringTableIsAnIoProblem) {
  make_collection(3, 0);
  SitePreviewRequest request = preview_request();
  const fs::path strings = dir / "strings";
  fs::create_directories(strings);
  // The text is valid JSON but an array, so it is refused for its shape and not for its syntax.
  std::ofstream(strings / "fr.json") << "[]";
  request.strings = strings.string();
  auto refused = preview::site_preview(request);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, site::settings::SiteProblem::Kind::Io);
  EXPECT_EQ(refused.error().message, (strings / "fr.json").string() + ": not the texts of an app");
  // Settings with problems still preview.
  auto written = preview::site_preview(preview_request());
  EXPECT_TRUE(written);
}

TEST(PublicationState, MarksSizesAndSteps) {
  site::manifest::Manifest manifest;
  manifest.files["a.js"] = {"abc", 3};
  // Without a hash the mark falls back to the size, here "size:70". A path the manifest does not
  // list has an empty mark and adds nothing to size_of: 3 + 70 + 0 = 73.
  manifest.files["img/l/x.jpg"] = {std::nullopt, 70};
  auto observer = std::make_shared<Observer>();
  engine::Publication publication({}, {}, manifest, link::Place{link::Place::Folder{"/nowhere"}}, "/nowhere",
                                  observer, 4, std::chrono::milliseconds(1));
  EXPECT_EQ(publication.mark("a.js"), "abc");
  EXPECT_EQ(publication.mark("img/l/x.jpg"), "size:70");
  EXPECT_EQ(publication.mark("none"), "");
  EXPECT_EQ(publication.size_of({"a.js", "img/l/x.jpg", "none"}), 73u);
  EXPECT_EQ(publication.size_of({}), 0u);
  // The counts 5 and 9 stand for an earlier step: begin has to clear them, so the new step is told
  // as 0 of 2 files and 0 bytes.
  publication.files_done = 5;
  publication.signals->bytes = 9;
  publication.begin(PublishStep::erasing, 2, 0);
  EXPECT_EQ(observer->told(), (std::vector<PublishProgress>{{PublishStep::erasing, 0, 2, 0, 0}}));
  EXPECT_EQ(
      engine::temporary_names(),
      (std::vector<std::string>{"index.html.quillex-partial", "index.html.quillex-ready",
                                "quillex-site.js.quillex-partial", "quillex-site.js.quillex-ready",
                                "quillex-site.json.quillex-partial", "quillex-site.json.quillex-ready"}));
  auto none = engine::run_jobs(std::nullopt, {}, publication);
  EXPECT_TRUE(none.result);
  EXPECT_FALSE(none.main);
}

}  // namespace
}  // namespace quillex::publish::testing

namespace quillex::publish::testing {
namespace {

TEST(PublishRequestPrinted, TellsWhetherASecretIsThereNeverWhatItIs) {
  PublishRequest request;
  request.folder = "sites/c";
  request.collection.name = "Books \"old\"";
  request.strings = "strings-folder";
  request.secret = "hunter2";
  std::ostringstream printed;
  printed << request;
  // A secret that is set prints as an ellipsis and quotes in the name are escaped. The strings
  // folder is set above but has no place in the printed form.
  EXPECT_EQ(
      printed.str(),
      "PublishRequest { folder: \"sites/c\", base: \"\", images: \"\", collection: \"Books \\\"old\\\"\", "
      "today: \"\", now: \"\", generator: \"\", secret: Some(\"\u2026\"), resend_all: false }");
  request.secret.reset();
  std::ostringstream without;
  without << request;
  EXPECT_NE(without.str().find("secret: None"), std::string::npos);
}

}  // namespace
}  // namespace quillex::publish::testing
