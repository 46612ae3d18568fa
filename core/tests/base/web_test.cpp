/*
 * Exercises the preview of a web record against a family's fields, the adding of chosen records as
 * cards, and the listing of what a family already holds from the web. A fixture seeds one family
 * in a real base, and answers come from a scripted transport, so a test decides what the network
 * returns before it calls. Adding goes record by record: the observer is asked whether to stop,
 * covers are fetched and reduced, then the cards are written together with one undo step. The
 * tests read the stored lines back as text to check what was written.
 */
#include "base_web/web.hpp"

#include <gtest/gtest.h>

#include "base/base_fixture.hpp"
#include "connectors/scripted_transport.hpp"

namespace quillex::base::web {
namespace {

using connectors::testing::RecordedPause;
using connectors::testing::ScriptedTransport;
using testing::ok;

// Takes bytes that begin as a JPEG as their own reduced form; anything else is no image.
class PassingCodec final : public boundary::ImageCodec {
 public:
  // The bytes come back unchanged and the size and quality arguments are ignored, so a test needs
  // no decodable picture, just the two opening bytes.
  std::optional<std::string> reduced(std::string_view data, std::uint32_t, double) override {
    if (!data.starts_with("\xFF\xD8")) return std::nullopt;
    return std::string(data);
  }
};

// Records each progress call and stops the adding after a chosen number of questions.
class Observer final : public boundary::WebAddObserver {
 public:
  void progress(std::uint32_t done, std::uint32_t total) override {
    progress_calls.emplace_back(done, total);
  }
  // Counts the question before comparing: with cancel_after at 1, the first gives 1 > 1, false,
  // and the second 2 > 1, true. The work on one record is thus let through.
  bool cancelled() override { return ++asked > cancel_after; }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> progress_calls;
  int asked = 0;
  // High enough that a test which leaves it alone is not stopped.
  int cancel_after = 1000;
};

class WebBaseTest : public testing::BaseTest {
 protected:
  // The base class sets up first, since seed writes into the base it prepares. Each field has a
  // role, and it is through the roles that the parts of a record find their fields.
  void SetUp() override {
    BaseTest::SetUp();
    store::testing::FixtureBase lines;
    lines.family("F", "Books")
        .field("t", "F", "Title", "text", 1, R"({"role":"title"})")
        .field("p", "F", "People", "tags", 2, R"({"role":"people"})")
        .field("b", "F", "Barcode", "text", 3, R"({"role":"barcode"})")
        .field("i", "F", "Cover", "image", 4, R"({"role":"mainImage"})");
    seed(lines);
  }

  // The extra members are spliced in after the credits, so a non-empty text must begin with its
  // own comma.
  std::string record(std::string id, std::string more = "") const {
    return R"({"source":"bnf","id":")" + id + R"(","title":"T)" + id +
           R"(","credits":[{"name":"Ann","role":"writer"}])" + more + "}";
  }

  // Adds to family F with no source key at all, which is what makes a source that needs one fail
  // with KeyMissing.
  BaseResult<WebAdded> add(const std::vector<WebChosen>& chosen, Observer& observer,
                           std::optional<std::string_view> list = std::nullopt) {
    const std::vector<WebKey> keys;
    return add_from_web(base(), {chosen, "F", list, keys, "fr", transport, images, observer, at, "mac-2"},
                        pause);
  }

  ScriptedTransport transport;
  RecordedPause pause;
  // Runs while the fixture is constructed, before SetUp, so dir_ must already be set by the base
  // class's constructor.
  images::CollectionImages images =
      images::CollectionImages::open((dir_ / "images").string(), std::make_shared<PassingCodec>());
  // Also the source of the list places: this instant is 1735689600000 in milliseconds since 1970.
  const std::string at = "2025-01-01T00:00:00.000Z";
};

TEST_F(WebBaseTest, PreviewsWhatARecordGivesTheFields) {
  // The complement joined credits.writer, so the people field names both sources. It also replaced
  // a date, and the replaced one is reported as not taken. No field has a role for pages, so that
  // value is reported too.
  const WebPreview preview = ok(web_preview(
      base(),
      record(
          "1",
          R"(,"images":[{"kind":"cover","url":"https://img.test/1.jpg"}],"pages":12,)"
          R"("complements":[{"source":"tmdb","id":"9","joined":["credits.writer"],"replaced":{"date":{"year":1999,"month":2,"day":3}}}])"),
      "F", "036000291452"));
  EXPECT_EQ(preview.values,
            (std::vector<WebShown>{
                {"t", "T1", {"bnf"}}, {"p", "Ann", {"bnf", "tmdb"}}, {"b", "036000291452", {"bnf"}}}));
  EXPECT_EQ(preview.images, (std::vector<WebImageShown>{{"i", "https://img.test/1.jpg", {"bnf"}}}));
  EXPECT_EQ(preview.not_taken, (std::vector<WebNotTaken>{{"pages", "pages", std::nullopt},
                                                         {"editionDate", std::nullopt, "1999-02-03"}}));
  // A cut-off text is refused as a whole, with no partial preview.
  EXPECT_EQ(web_preview(base(), "{", "F", std::nullopt).error(),
            BaseProblem::refused("not a record of the pivot format"));
}

TEST_F(WebBaseTest, AddsTheChosenRecordsInOneUndoableWrite) {
  // One answer is scripted for two covers: the first record gets its image and the third does not.
  transport.then(200, "\xFF\xD8 a cover");
  Observer observer;
  const WebAdded added = ok(add(
      {{record("1", R"(,"images":[{"kind":"cover","url":"https://img.test/1.jpg"}])"), true, "9781234567897"},
       {"not json", true, std::nullopt},
       {record("3", R"(,"images":[{"kind":"cover","url":"https://img.test/3.jpg"}])"), true, std::nullopt},
       {R"({"source":"nowhere","id":"4","title":"T4"})", false, std::nullopt}},
      observer, "L"));
  // A record that fails does not hold back the others: the first and third become cards, while
  // failures keep their places in the selection, 1 and 3.
  ASSERT_EQ(added.cards.size(), 2u);
  EXPECT_EQ(added.failed,
            (std::vector<WebFailed>{{1, WebTrouble::unreadable("not a record of the pivot format")},
                                    {3, WebTrouble::unreadable("no source nowhere")}}));
  EXPECT_EQ(added.without_image, (std::vector<std::uint32_t>{2})) << "its place among those chosen";
  EXPECT_FALSE(added.cancelled);
  ASSERT_TRUE(added.undo);
  // Progress advances on failed records as well, so the count still reaches the total.
  EXPECT_EQ(observer.progress_calls,
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
  // One question more than there are records, 4 + 1; the empty selection further down is asked
  // once.
  EXPECT_EQ(observer.asked, 5);

  const std::string first = added.cards[0];
  EXPECT_NE(line("cards", first)->find(R"("webSource":{"id":"1","source":"bnf"})"), std::string::npos);
  EXPECT_NE(line("values", first + ".b")->find("9781234567897"), std::string::npos);
  const std::optional<std::string> cover = line("values", first + ".i");
  ASSERT_TRUE(cover);
  EXPECT_EQ(line("values", added.cards[1] + ".i"), std::nullopt) << "its image did not come";
  // Places in the list start at the instant of the write and rise by one per card, which keeps the
  // order of choice.
  EXPECT_NE(line("listMembers", "L." + first)->find("1735689600000"), std::string::npos);
  EXPECT_NE(line("listMembers", "L." + added.cards[1])->find("1735689600001"), std::string::npos);
  // The two records that failed sent no request.
  ASSERT_EQ(transport.sent.size(), 2u);
  EXPECT_EQ(transport.sent[0].timeout_seconds, 60u);

  // One card was given a barcode, but both came from a source, hence one code and two sources.
  const WebKnown known = ok(web_known(base(), "F"));
  EXPECT_EQ(known.codes, (std::vector<std::string>{"9781234567897"}));
  EXPECT_EQ(known.sources.size(), 2u);

  // The undo leaves the card's line in place with a trash mark, and web_known no longer counts a
  // trashed card.
  ok(base().undo(*added.undo, at, "mac-2", nullptr, {}));
  EXPECT_NE(line("cards", first)->find("trashedAt"), std::string::npos) << "the undo takes the cards away";
  EXPECT_TRUE(ok(web_known(base(), "F")).sources.empty());
}

TEST_F(WebBaseTest, WritesNothingWhenStoppedOrWhenNothingCame) {
  Observer stop;
  // The stop comes at the second question, when the first record has already been handled. Nothing
  // of it may remain, because cards are written after the last record.
  stop.cancel_after = 1;
  const WebAdded stopped =
      ok(add({{record("1"), true, std::nullopt}, {record("2"), true, std::nullopt}}, stop));
  EXPECT_TRUE(stopped.cancelled);
  EXPECT_TRUE(stopped.cards.empty() && stopped.failed.empty() && !stopped.undo);
  EXPECT_EQ(ok(base().card_count()), 0);

  Observer empty;
  const WebAdded none = ok(add({}, empty));
  EXPECT_FALSE(none.cancelled);
  EXPECT_FALSE(none.undo);
  EXPECT_EQ(empty.asked, 1);
  EXPECT_TRUE(empty.progress_calls.empty());

  Observer all_fail;
  // Valid JSON that is not an object fails as a record. With no card made there is no write, hence
  // no undo step.
  const WebAdded failed = ok(add({{"[]", true, std::nullopt}}, all_fail));
  EXPECT_EQ(failed.failed.size(), 1u);
  EXPECT_FALSE(failed.undo);
  EXPECT_EQ(ok(web_known(base(), "F")).sources.size(), 0u);

  // A record said not whole, of a source whose searches give whole records, is added as it came; one that
  // must be read whole from its source still needs that source's key.
  Observer partial;
  const WebAdded taken = ok(add({{record("5"), false, std::nullopt},
                                 {R"({"source":"tmdb","id":"6","title":"T6"})", false, std::nullopt}},
                                partial));
  EXPECT_EQ(taken.cards.size(), 1u);
  EXPECT_EQ(taken.failed, (std::vector<WebFailed>{{1, WebTrouble{WebTrouble::KeyMissing{}}}}));
  // The missing key is noticed before a request goes out.
  EXPECT_TRUE(transport.sent.empty());
}

}  // namespace
}  // namespace quillex::base::web
