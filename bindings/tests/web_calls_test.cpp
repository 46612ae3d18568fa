// The web connectors' local calls through the application's wrappers and the core's shared library.
#include <gtest/gtest.h>

#include "quillex.h"
#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::bridge {
namespace {

TEST(WebCalls, ListAndArrangeTheSources) {
  EXPECT_EQ(webCategories(), (std::vector<std::string>{"book", "comics", "video", "music", "tcg_card"}));
  EXPECT_TRUE(webUserAgent().starts_with("Quillex/0.1.0 (+https://"));
  const std::vector<WebSource> cards = webSources("tcg_card", "en");
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].id, "scryfall");
  EXPECT_EQ(cards[1].key, WebKeyNeed::optional);
  const std::vector<WebSource> video = webSources("video", "fr");
  EXPECT_EQ(video[0].keySteps.size(), 4u);
  EXPECT_EQ(video[0].keySteps[3].link, std::nullopt);
  const std::vector<WebSource> comics =
      webSourcesArranged("comics", "en", {"openlibrary"}, {{"bdgest", true}});
  ASSERT_EQ(comics.size(), 3u);
  EXPECT_EQ(comics[0].id, "openlibrary");
  EXPECT_TRUE(comics[1].enabled && !comics[1].onByDefault);
}

TEST(WebCalls, RecogniseCodesAndDrawThePhonePage) {
  EXPECT_EQ(webCode("123456789x"), (WebCode{"isbn10", "123456789X", "9781234567897"}));
  EXPECT_EQ(webCode("Objectif Lune"), std::nullopt);
  const std::string auth = webPhoneAuth();
  const std::optional<WebPhone> phone = webPhone(auth, "fr");
  ASSERT_TRUE(phone);
  EXPECT_EQ(phone->everyMs, 2000u);
  EXPECT_EQ(webPhone("nope", "fr"), std::nullopt);
  const std::optional<WebQr> qr = webQr(phone->page);
  ASSERT_TRUE(qr);
  EXPECT_EQ(qr->dark.size(), std::size_t{qr->size} * qr->size);
}

TEST(WebCalls, TellWhichSourceCompletesAResult) {
  WebComplementAsk ask{};
  ask.hit.source = "bnf";
  ask.hit.record = R"({"category":"video","id":"1","source":"bnf","title":"Alien"})";
  ask.sources = {"bnf", "tmdb"};
  ask.keys = {{"tmdb", " key "}};
  ask.language = "fr";
  EXPECT_EQ(webComplementBy(ask), "tmdb");
  ask.keys = {{"tmdb", "  "}};
  EXPECT_EQ(webComplementBy(ask), std::nullopt);
  ask.keys = {{"tmdb", "key"}};
  ask.hit.record = R"({"category":"book","id":"1","source":"bnf"})";
  EXPECT_EQ(webComplementBy(ask), std::nullopt);
}

ByteBuffer raw_buffer(const std::string& bytes) {
  CallStatus status{0, {0, 0, nullptr}};
  return quillex_core_buffer_from_bytes(
      {static_cast<int32_t>(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data())}, &status);
}

TEST(WebCalls, RefuseAnArgumentWithBytesAfterItsLastElement) {
  using namespace std::string_literals;
  CallStatus status{0, {0, 0, nullptr}};
  const ByteBuffer result =
      quillex_core_fn_func_web_sources_arranged(raw_buffer("\0"s), raw_buffer("fr"), raw_buffer("\0\0\0\0"s),
                                                raw_buffer("\0\0\0\1\0\0\0\3bnf\1x"s), &status);
  EXPECT_EQ(status.code, 2);
  EXPECT_EQ(result.data, nullptr);
  const std::string message(reinterpret_cast<const char*>(status.error.data), status.error.length);
  EXPECT_TRUE(message.starts_with("Failed to convert arg 'choices'")) << message;
  quillex_core_buffer_free(status.error, &status);
}

}  // namespace
}  // namespace quillex::bridge
