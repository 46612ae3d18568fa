// The news feed reader: the posts a feed gives, the day of a post, the address it opens, the feed chosen
// for a language and whether the newest post is news.
#include "blog/blog.hpp"

#include <gtest/gtest.h>

namespace quillex::blog {
namespace {

const std::string kCampaign = "utm_source=quillex5&utm_medium=app&utm_campaign=blog_button";

std::string item(const std::string& title, const std::string& link, const std::string& date = "") {
  return "<item><title>" + title + "</title><link>" + link + "</link>" +
         (date.empty() ? "" : "<pubDate>" + date + "</pubDate>") + "</item>";
}

std::string feed(const std::string& items) {
  return R"(<?xml version="1.0" encoding="UTF-8"?><rss version="2.0"><channel><title>Blog</title>)"
         R"(<link>https://news.quillex.app/</link>)" +
         items + "</channel></rss>";
}

std::vector<std::string> titles(const std::vector<BlogPost>& posts) {
  std::vector<std::string> out;
  for (const BlogPost& post : posts) out.push_back(post.title);
  return out;
}

TEST(BlogFeed, ListsTheFirstFiveUsablePostsInTheFeedsOrder) {
  std::string items = item("Kept", "https://b.example/skip") + item("   ", "https://b.example/blank") +
                      item("No link", "") + item("Not an address", "no address here");
  for (int n = 1; n <= 7; ++n)
    items += item("Post " + std::to_string(n), "https://b.example/p/" + std::to_string(n));
  items = item("", "https://b.example/untitled") + items;
  const auto posts = blog_posts(feed(items));
  EXPECT_EQ(titles(posts), (std::vector<std::string>{"Kept", "Post 1", "Post 2", "Post 3", "Post 4"}));
  EXPECT_EQ(posts[1].link, "https://b.example/p/1");
  EXPECT_EQ(posts[1].opened, "https://b.example/p/1?" + kCampaign);
  EXPECT_EQ(posts[1].day, std::nullopt);
}

TEST(BlogFeed, ReadsTitlesAsAnEventReaderGivesThem) {
  const struct {
    std::string title_xml;
    std::string title;
  } cases[] = {
      {"Caf&#233; &amp; caf&#xE9;", "Café & café"},
      {"<![CDATA[<b>Bold</b> & co]]>", "<b>Bold</b> & co"},
      {"Before&nbsp;after", "Beforeafter"},
      {"A<b>B</b>C", "A"},
      {"Line<br/>break", "Linebreak"},
      {"  \n Trimmed\r\n ", "Trimmed"},
  };
  for (const auto& c : cases) {
    const auto posts = blog_posts(feed(item(c.title_xml, "https://b.example/p")));
    ASSERT_EQ(posts.size(), 1u) << c.title_xml;
    EXPECT_EQ(posts[0].title, c.title) << c.title_xml;
  }
}

TEST(BlogFeed, TakesOnlyTheItemsOwnFields) {
  const auto posts = blog_posts(
      feed("<item><title>One</title><title> two</title><guid><link>https://b.example/grandchild</link></guid>"
           "<atom:link xmlns:atom=\"http://www.w3.org/2005/Atom\">https://b.example/atom</atom:link>"
           "<item><title>Inner</title></item><link>https://b.example/own</link></item>"));
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].title, "One two");
  EXPECT_EQ(posts[0].link, "https://b.example/own");
}

TEST(BlogFeed, KeepsWhatCameBeforeAFaultAndRefusesWhatIsNoFeed) {
  const std::string good = item("First", "https://b.example/1") + item("Second", "https://b.example/2");
  EXPECT_EQ(titles(blog_posts(feed(good + "<item><title>Third</wrong>"))),
            (std::vector<std::string>{"First", "Second"}));
  EXPECT_EQ(titles(blog_posts(feed(good + "<item><title>Third & so on</title>"))),
            (std::vector<std::string>{"First", "Second"}));
  EXPECT_EQ(titles(blog_posts("<rss><channel>" + good + "<item><title>Cut")),
            (std::vector<std::string>{"First", "Second"}));
  EXPECT_TRUE(blog_posts("").empty());
  EXPECT_TRUE(blog_posts("{\"not\": \"xml\"}").empty());
  EXPECT_TRUE(blog_posts("\xff\xfe<rss>").empty());
  // A feed that declares entities is read no further: no expansion, however nested.
  EXPECT_TRUE(blog_posts("<!DOCTYPE rss [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>" +
                         feed(item("&b;", "https://b.example/1")))
                  .empty());
}

TEST(BlogFeed, DatesAPostByItsDayInUtc) {
  const struct {
    std::string date;
    std::optional<std::string> day;
  } cases[] = {
      {"Tue, 10 Jun 2025 09:41:00 +0000", "2025-06-10"},
      {"Mon, 01 Jan 2024 23:30:00 -0200", "2024-01-02"},
      {"Mon, 01 Jan 2024 00:30 +0100", "2023-12-31"},
      {"10 Jun 2025 09:41", "2025-06-10"},
      {"10 Jun 2025 09:41:99 +0000", "2025-06-10"},
      {"  10 jun 2025 21:00 pdt  extra words", "2025-06-11"},
      {"10 Jun 2025 09:41 GMT", "2025-06-10"},
      {"10 Jun 2025 09:41 Z", "2025-06-10"},
      {"10 Jun 25 09:41 GMT", std::nullopt},
      {"10 Sept 2025 09:41", std::nullopt},
      {"31 Apr 2025 09:41", std::nullopt},
      {"0 Jan 2025 09:41", std::nullopt},
      {"10 Jun 2025 24:00", std::nullopt},
      {"10 Jun 2025 09", std::nullopt},
      {"10 Jun 2025 09::00", std::nullopt},
      {"10 Jun 2025 09:41 +01", std::nullopt},
      {"10 Jun 2025 09:41 0100", std::nullopt},
      {"10 Jun 2025", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(day_of(c.date), c.day) << c.date;
  const auto posts =
      blog_posts(feed(item("Dated", "https://b.example/d", "Tue, 10 Jun 2025 09:41:00 +0000")));
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].day, "2025-06-10");
}

TEST(BlogFeed, OpensAPostWithTheCampaignBeforeItsFragment) {
  const struct {
    std::string address;
    std::string opened;
  } cases[] = {
      {"https://b.example/p", "https://b.example/p?C"},
      {"https://b.example/p?", "https://b.example/p?C"},
      {"https://b.example/p?x=1&", "https://b.example/p?x=1&C"},
      {"https://b.example/p?x=1#top", "https://b.example/p?x=1&C#top"},
      {"https://b.example/p#", "https://b.example/p?C#"},
      {"", "?C"},
  };
  for (const auto& c : cases) EXPECT_EQ(opened_address(c.address, "C"), c.opened) << c.address;
}

TEST(BlogNews, TellsNewsByThePathOfTheNewestLink) {
  const std::optional<std::string> none;
  const struct {
    std::optional<std::string> newest;
    std::optional<std::string> last_seen;
    BlogNovelty novelty;
  } cases[] = {
      {none, "https://b.example/p/1", BlogNovelty::Seen},
      {none, none, BlogNovelty::Seen},
      {"https://b.example/p/1", none, BlogNovelty::FirstRun},
      {"https://b.example/p/1", " \t", BlogNovelty::FirstRun},
      {"https://b.example/p/1?x#y", "http://other.example/p/1", BlogNovelty::Seen},
      {"https://b.example", "https://other.example", BlogNovelty::Seen},
      {"https://b.example/p/2", "https://b.example/p/1", BlogNovelty::NewPost},
      {"/p/1", "https://b.example/p/1", BlogNovelty::Seen},
  };
  for (const auto& c : cases)
    EXPECT_EQ(blog_novelty(c.newest, c.last_seen), c.novelty)
        << c.newest.value_or("-") << " " << c.last_seen.value_or("-");
}

TEST(BlogNews, ChoosesTheFeedOfTheLanguage) {
  const std::string manifest = R"({"languages":["fr","en-GB","en us",3],"default_language":"fr"})";
  const struct {
    std::string manifest;
    std::string language;
    std::optional<std::string> code;
  } cases[] = {
      {manifest, "en", "en-GB"},
      {manifest, " EN-gb ", "en-GB"},
      {manifest, "fr-CA", "fr"},
      {manifest, "de", "fr"},
      {manifest, "en us", "fr"},
      {R"({"languages":["fr-FR"]})", "fr", "fr-FR"},
      {R"({"languages":"fr","default_language":""})", "fr", "en"},
      {"{}", "fr", "en"},
      {R"(["fr"])", "fr", std::nullopt},
      {"not json", "fr", std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<std::string> expected;
    if (c.code) expected = "https://news.quillex.app/" + *c.code + "/quillex/feed.xml";
    EXPECT_EQ(blog_feed_address("https://news.quillex.app", c.manifest, c.language), expected)
        << c.manifest << " " << c.language;
  }
  EXPECT_EQ(blog_manifest_address("https://news.quillex.app"), "https://news.quillex.app/quillex/blog.json");
}

}  // namespace
}  // namespace quillex::blog
