/*
 * Checks how a badge lookup travels from a WebSearch to a WebBadgePage. The first two tests hand
 * badges_through a fake source, already resolved, and a scripted transport, so they see both what
 * the source was asked and which request went out. The last test goes through badges_with, which
 * looks the source up in the catalog by its id first. Answers must be queued on the transport
 * before the call, and its sent list afterwards tells whether anything was asked. Trouble comes
 * back inside the page, beside an empty badge list.
 */
#include "connectors/badges.hpp"

#include <gtest/gtest.h>

#include "connectors/scripted_transport.hpp"

namespace quillex::connectors::badges {
namespace {

using testing::RecordedPause;
using testing::ScriptedTransport;

// A source offering badges whose answer is {"items": [{"id", "name"}...], "more": bool}; it keeps what it was
// asked and asks nothing for an empty text.
class BadgeSource final : public sources::Source {
 public:
  std::optional<web::SourceRequest> search(const sources::Query&, std::uint32_t,
                                           const sources::Ask&) const override {
    return std::nullopt;
  }
  std::expected<sources::FoundPage, WebTrouble> found(std::string_view, const sources::Query&,
                                                      const sources::Ask&) const override {
    return sources::FoundPage{};
  }
  std::optional<web::SourceRequest> badges(std::string_view kind, std::string_view text, std::uint32_t page,
                                           const sources::Ask& ask) const override {
    // Both are recorded before the empty check, so a test can see the text even when no request
    // follows.
    asked_text = std::string(text);
    asked = ask;
    if (text.empty()) return std::nullopt;
    return web::SourceRequest{
        "https://badges.test/" + std::string(kind) + "?page=" + std::to_string(page), {}, {}};
  }
  std::expected<sources::BadgesFound, WebTrouble> badges_found(std::string_view kind, std::string_view body,
                                                               const sources::Ask&) const override {
    // A body that is not JSON keeps the trouble json_of gave it; only well-formed JSON gets as far
    // as the check for items.
    std::expected<json::Read, WebTrouble> answer = sources::json_of(body);
    if (!answer) return std::unexpected(answer.error());
    const json::Read* items = answer->get("items");
    if (!items || !items->as_array()) return std::unexpected(WebTrouble::unreadable("badges without items"));
    sources::BadgesFound found;
    for (const json::Read& item : *items->as_array()) {
      // A missing id or name becomes an empty string, so an incomplete item still yields a badge.
      // The kind is the one asked for, not one read from the body.
      found.badges.push_back({.source = "list",
                              .kind = std::string(kind),
                              .id = record::answer_text(item, "id").value_or(""),
                              .name = record::answer_text(item, "name").value_or("")});
    }
    // An absent "more", or one that is not a boolean, counts as false.
    found.more = answer->get("more") && answer->get("more")->as_bool().value_or(false);
    return found;
  }

  // Mutable because the overridden methods are const, while the tests need to read back what was
  // passed.
  mutable std::string asked_text;
  mutable sources::Ask asked;
};

// Holds a pointer to the source, which must therefore outlive the result. The "k" is the key that
// later shows up in the Ask.
search::Resolved resolved(const BadgeSource& source) {
  return {catalog::WebSource{.id = "list", .badges = {"author", "series"}}, &source, "k"};
}

TEST(Badges, AskTheSourceWithinTheBadgeChosenBefore) {
  BadgeSource source;
  ScriptedTransport transport;
  RecordedPause pause;
  transport.then(200,
                 R"({"items":[{"id":"9","name":"Tintin"},{"id":"3","name":"Quick et Flupke"}],"more":true})");
  const WebBadge author{.source = "list", .kind = "author", .id = "1", .name = "Hergé"};
  // The text has blanks around it and a badge is already chosen, so one call shows trimming, the
  // passing on of context and the page number together.
  const WebBadgePage page = badges_through({.source = "list",
                                            .category = "comics",
                                            .text = " \tTin ",
                                            .page = 2,
                                            .language = "fr",
                                            .badges = {author}},
                                           "series", resolved(source), transport, pause);
  EXPECT_EQ(page.trouble, std::nullopt);
  ASSERT_EQ(page.badges.size(), 2u);
  EXPECT_EQ(page.badges[0].id, "9");
  EXPECT_EQ(page.badges[1].name, "Quick et Flupke");
  EXPECT_EQ(page.badges[1].kind, "series");
  EXPECT_TRUE(page.more);
  EXPECT_EQ(source.asked_text, "Tin");
  // The author chosen before reaches the source as context, while "series" is the kind being
  // looked for.
  EXPECT_EQ(source.asked.badges, std::vector<WebBadge>{author});
  EXPECT_EQ(source.asked.key, "k");
  EXPECT_EQ(source.asked.category, "comics");
  EXPECT_EQ(source.asked.language, "fr");
  ASSERT_EQ(transport.sent.size(), 1u);
  // The page goes to the source as it stands: 2 stays 2 here, and any shift to another numbering
  // is left to each source.
  EXPECT_EQ(transport.sent[0].url, "https://badges.test/series?page=2");
  EXPECT_EQ(transport.sent[0].timeout_seconds, 15u);
}

TEST(Badges, GiveAnEmptyPageWithWhatWentWrong) {
  struct Case {
    std::uint16_t status;
    std::string body;
    std::optional<WebTrouble> trouble;
  };
  // 401 and 403 both mean a refused key, while other failing statuses keep their number. The two
  // 200 rows fail in reading: "{}" is JSON without items, and an empty body is not JSON at all.
  const Case cases[] = {
      {401, "", WebTrouble{WebTrouble::KeyRefused{}}},
      {403, "", WebTrouble{WebTrouble::KeyRefused{}}},
      {404, "", WebTrouble{WebTrouble::Failed{404}}},
      {500, "", WebTrouble{WebTrouble::Failed{500}}},
      {200, "{}", WebTrouble::unreadable("badges without items")},
      {200, "", WebTrouble::unreadable("not JSON: the answer is not one well-formed JSON value")},
  };
  // Source and transport are new for each case, so no queued answer is left over for the next one.
  for (const Case& c : cases) {
    BadgeSource source;
    ScriptedTransport transport;
    RecordedPause pause;
    transport.then(c.status, c.body);
    const WebBadgePage page =
        badges_through({.source = "list", .text = "x"}, "author", resolved(source), transport, pause);
    EXPECT_EQ(page, (WebBadgePage{{}, false, c.trouble})) << c.status << " " << c.body;
  }
  BadgeSource source;
  ScriptedTransport transport;
  RecordedPause pause;
  transport.then_unreachable("offline");
  EXPECT_EQ(
      badges_through({.source = "list", .text = "x"}, "author", resolved(source), transport, pause).trouble,
      (WebTrouble{WebTrouble::Unreachable{"offline"}}));
  // Kinds are compared with case, so "Author" is not "author". The blank text is trimmed to
  // nothing, and the source then declines to build a request. All three give an empty page without
  // trouble.
  for (const auto& [text, kind] : {std::pair{"x", "genre"}, {"x", "Author"}, {"  ", "author"}}) {
    EXPECT_EQ(badges_through({.source = "list", .text = text}, kind, resolved(source), transport, pause),
              WebBadgePage{})
        << "a kind not offered, or nothing to ask: " << kind;
  }
  // The one request is the unreachable one above; the three calls in the loop added none.
  EXPECT_EQ(transport.sent.size(), 1u);
}

TEST(Badges, ResolveTheirSourceFirst) {
  ScriptedTransport transport;
  RecordedPause pause;
  EXPECT_EQ(badges_with({.source = "nothing", .text = "x"}, "author", transport, pause),
            (WebBadgePage{{}, false, WebTrouble::unreadable("no source nothing")}));
  // A blank key counts as missing. Discogs offers no badges either, as the next call shows, so the
  // key is checked before the kind.
  EXPECT_EQ(badges_with({.source = "discogs", .text = "x", .key = " "}, "author", transport, pause),
            (WebBadgePage{{}, false, WebTrouble{WebTrouble::KeyMissing{}}}));
  EXPECT_EQ(badges_with({.source = "discogs", .text = "x", .key = "k"}, "author", transport, pause),
            WebBadgePage{})
      << "a source without badges";
  // This source needs no key to get here, and a kind it does not offer is an empty page rather
  // than a trouble.
  EXPECT_EQ(badges_with({.source = "openlibrary", .text = "x"}, "series", transport, pause), WebBadgePage{});
  EXPECT_TRUE(transport.sent.empty());
  EXPECT_EQ(catalog::catalog().source("bdgest")->badges, (std::vector<std::string>{"author", "series"}));
}

}  // namespace
}  // namespace quillex::connectors::badges
