// The news feed and the usage count against a local HTTPS server set as their services' address, on virtual
// time; then the news button and its list in a window.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <QToolBar>
#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/news/blog_news.hpp"
#include "Quillex5/model/news/usage_count.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "Quillex5/platform/qt_languages.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/tests/wait_for.hpp"
#include "Quillex5/ui/news/blog_button.hpp"
#include "Quillex5/ui/settings/settings_window.hpp"
#include "QuillexCore/testing/tls_server.hpp"

namespace quillex::app {
namespace {

using core_services::MemoryPreferences;
using core_services::testing::Received;
using core_services::testing::Reply;
using core_services::testing::TlsServer;
using core_services::testing::TrustingTransport;

// Runs the news feed and the usage count with real requests to servers on this computer, while
// their delays pass on a manual scheduler. The HTTPS server answers from a site that a test can
// change between runs and records what it receives, so both the shown state and the traffic can be
// checked. The in-memory preferences outlive each news object, so a second object on the same
// preferences plays a relaunch. The usage tests add a context they can take away, and the button
// tests put real Qt widgets on top and wait for visibility and focus.
std::string news_item(const std::string& title, const std::string& path, const std::string& date) {
  return "<item><title>" + title + "</title><link>https://news.quillex.app" + path + "</link><pubDate>" +
         date + "</pubDate></item>";
}

// The blog as the local server gives it: its manifest, and a feed per language that the test may change.
struct NewsSite {
  // The server calls answer() while the test waits for its requests, and the test swaps the feed
  // between runs; answer() and set_feed() both hold this lock.
  std::mutex lock;
  int manifest_status = 200;
  // The newest post stands first, which is the one kept as seen when the list is opened.
  std::string feed = "<rss><channel>" +
                     news_item("Dune, ten years on", "/fr/p/2", "Tue, 10 Jun 2025 09:41 +0000") +
                     news_item("Welcome", "/fr/p/1", "Mon, 02 Jun 2025 08:00 +0000") + "</channel></rss>";

  Reply answer(const Received& request) {
    const std::lock_guard held(lock);
    if (request.target == "/quillex/blog.json")
      return {manifest_status, {}, R"({"languages":["fr","en"],"default_language":"fr"})"};
    // French is the one feed served here, so asking for the wrong language ends in the 404 below.
    if (request.target == "/fr/quillex/feed.xml") return {200, {}, feed};
    // The answer tries to set a cookie, so that the usage tests can show that the next request
    // does not send it back.
    if (request.target.starts_with("/quillex5/usage?")) return {200, {{"Set-Cookie", "seen=1"}}, ""};
    return {404, {}, ""};
  }
  void set_feed(std::string changed) {
    const std::lock_guard held(lock);
    feed = std::move(changed);
  }
};

class NewsTest : public ::testing::Test {
 protected:
  // The members below are built before this body runs, so the server's address is already known
  // here.
  NewsTest() {
    defaults->set_text("newsURL", local);
    defaults->set_text("usageURL", local + "/quillex5/usage");
  }

  // Each call makes a new object on the same preferences, like a launch of the application. On
  // return the feed has been read or has failed, but no button is shown yet, so no pulse or notice
  // has started.
  std::shared_ptr<BlogNews> read_news() {
    auto news = BlogNews::make({scheduler->scheduling(), defaults, "fr", BlogNews::https_fetch(transport)});
    news->start();
    scheduler->run_until_idle();
    return news;
  }

  // Counts from the server's start, not from the last call: requests of earlier runs in the same
  // test are included.
  std::vector<Received> requests_to(std::string_view prefix) {
    std::vector<Received> found;
    for (Received& request : server.received())
      if (request.target.starts_with(prefix)) found.push_back(std::move(request));
    return found;
  }

  // The order of these members matters. The server's callback uses the site, the address needs the
  // server's port and the transport needs its authority; as members go in reverse order, the site
  // also outlives the server.
  NewsSite site;
  TlsServer server{[this](const Received& request) { return site.answer(request); }};
  std::string local = "https://127.0.0.1:" + std::to_string(server.port());
  std::shared_ptr<TrustingTransport> transport = std::make_shared<TrustingTransport>(server.authority());
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
  std::shared_ptr<MemoryPreferences> defaults = std::make_shared<MemoryPreferences>();
};

TEST_F(NewsTest, AFirstRunPulsesOnceAButtonShowsAndOpeningTheListKeepsTheNewestPost) {
  auto news = read_news();
  // A second start must not read again: one request for the manifest and one for the feed are
  // expected below.
  news->start();
  scheduler->run_until_idle();
  EXPECT_EQ(requests_to("/quillex/blog.json").size(), 1u);
  EXPECT_EQ(requests_to("/fr/quillex/feed.xml").size(), 1u);
  ASSERT_EQ(news->posts().size(), 2u);
  EXPECT_EQ(news->posts()[0].title, "Dune, ten years on");
  EXPECT_EQ(news->posts()[0].opened,
            "https://news.quillex.app/fr/p/2?utm_source=quillex5&utm_medium=app&utm_campaign=blog_button");
  EXPECT_EQ(news->posts()[0].day, "2025-06-10");
  // Nothing kept as seen makes this a first run, which pulses the icon but is not announced as a
  // new post.
  EXPECT_EQ(news->novelty(), bridge::BlogNovelty::firstRun);
  EXPECT_TRUE(news->unseen());
  // The pulse waits for a button to be on screen, as it would otherwise run out before anyone
  // could see it.
  EXPECT_FALSE(news->pulsing());

  news->set_button_shown();
  EXPECT_TRUE(news->pulsing());
  // Checks both sides of the limit: still pulsing one millisecond before the end, quiet at the
  // end. The post stays unseen, since the end of the pulse is no reading.
  scheduler->advance(BlogNews::first_run_pulse - Milliseconds(1));
  EXPECT_TRUE(news->pulsing());
  scheduler->advance(Milliseconds(1));
  EXPECT_FALSE(news->pulsing());
  EXPECT_TRUE(news->unseen());

  news->mark_seen();
  EXPECT_FALSE(news->unseen());
  // The link is kept as the feed gives it, without the campaign query that was added for opening
  // it.
  EXPECT_EQ(defaults->text(BlogNews::last_seen_key), "https://news.quillex.app/fr/p/2");
}

TEST_F(NewsTest, TheUnreadStateSurvivesARelaunchUntilANewerPostComes) {
  read_news()->mark_seen();

  // The same newest post, with a query added: nothing to say.
  site.set_feed("<rss><channel>" + news_item("Dune", "/fr/p/2?ref=x", "") + "</channel></rss>");
  // Posts are compared without their query: /fr/p/2?ref=x is the /fr/p/2 seen before, so no notice
  // comes even after five seconds.
  auto same = read_news();
  same->set_button_shown();
  scheduler->advance(Milliseconds(5000));
  EXPECT_FALSE(same->unseen());
  EXPECT_EQ(same->open_requests(), 0);
  EXPECT_EQ(same->pulse_requests(), 0);

  // A newer post: a second after the button shows, the buttons are asked to open their list; the icon pulses
  // 0.3 s later when none did.
  site.set_feed("<rss><channel>" + news_item("Lune", "/fr/p/3", "") + news_item("Dune", "/fr/p/2", "") +
                "</channel></rss>");
  auto newer = read_news();
  EXPECT_EQ(newer->novelty(), bridge::BlogNovelty::newPost);
  EXPECT_TRUE(newer->unseen());
  newer->set_button_shown();
  scheduler->advance(BlogNews::notice_delay - Milliseconds(1));
  EXPECT_EQ(newer->open_requests(), 0);
  scheduler->advance(Milliseconds(1));
  EXPECT_EQ(newer->open_requests(), 1);
  // Nothing opened the list or marked the post as seen after the request, so the check that
  // follows asks for a pulse instead.
  scheduler->advance(BlogNews::open_check_delay);
  EXPECT_EQ(newer->pulse_requests(), 1);
  EXPECT_TRUE(newer->unseen());

  // Not seen in that run: the next launch still has news.
  EXPECT_TRUE(read_news()->unseen());
}

TEST_F(NewsTest, AFeedThatCannotBeReadLeavesTheButtonQuiet) {
  // Four ways to end without posts: no manifest, text that is no XML, a tag closed by another
  // name, and a post whose title is blank.
  const struct {
    int manifest_status;
    std::string feed;
  } cases[] = {
      {404, "<rss/>"},
      {200, "this is no feed"},
      {200, "<rss><channel><item><title>Broken</wrong></item></channel></rss>"},
      {200,
       "<rss><channel><item><title> </title><link>https://news.quillex.app/p</link></item></channel></rss>"},
  };
  for (const auto& c : cases) {
    site.manifest_status = c.manifest_status;
    site.set_feed(c.feed);
    auto news = read_news();
    news->set_button_shown();
    scheduler->advance(Milliseconds(2000));
    EXPECT_TRUE(news->posts().empty()) << c.feed;
    EXPECT_FALSE(news->unseen()) << c.feed;
    EXPECT_FALSE(news->pulsing()) << c.feed;
  }
  // Opening an empty list keeps nothing.
  read_news()->mark_seen();
  EXPECT_EQ(defaults->text(BlogNews::last_seen_key), std::nullopt);
}

TEST_F(NewsTest, WithoutItsServiceNothingIsAskedAndTheListSaysWhy) {
  // The expected sentences are compared word for word, so the locale is set first.
  phrases::use_locale({});
  const struct {
    std::optional<std::string> setting;
    std::string said;
  } cases[] = {
      {std::nullopt, "No news service configured."},
      {"http://news.quillex.app", phrases::common_bad_service_address("newsURL", "http://news.quillex.app")},
  };
  for (const auto& c : cases) {
    if (c.setting)
      defaults->set_text("newsURL", *c.setting);
    else
      defaults->remove("newsURL");
    auto news = read_news();
    EXPECT_EQ(news->unavailable(), c.said);
    news->set_button_shown();
    scheduler->advance(Milliseconds(2000));
    EXPECT_TRUE(news->posts().empty());
    EXPECT_FALSE(news->unseen());
  }
  // Covers both cases at once: a missing or refused address leads to no request on the local
  // server, nor to a fallback there.
  EXPECT_TRUE(server.received().empty());
  defaults->set_text("newsURL", local + "/");
  EXPECT_EQ(read_news()->posts().size(), 2u) << "a \"/\" at the address's end is not doubled";
  EXPECT_EQ(read_news()->unavailable(), std::nullopt);
}

// The application's own transport reads a news service of this computer over plain HTTP, never one elsewhere.
TEST(NewsOverLocalHttp, TheApplicationsTransportReadsALocalNewsService) {
  httplib::Server blog;
  // One request per connection, so that no idle connection kept open holds up the stop at the end.
  blog.set_keep_alive_max_count(1);
  blog.Get("/quillex/blog.json", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"languages":["en"],"default_language":"en"})", "application/json");
  });
  blog.Get("/en/quillex/feed.xml", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("<rss><channel>" + news_item("Local news", "/en/p/1", "") + "</channel></rss>",
                         "application/rss+xml");
  });
  // Binding comes first, so that the free port picked by the system is known before anything is
  // served.
  const int port = blog.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  // Listening blocks until stop() is called, so it has its own thread. The loop after it waits for
  // the server to run, as a request sent earlier could fail.
  std::thread serving([&] { blog.listen_after_bind(); });
  while (!blog.is_running()) std::this_thread::yield();
  const std::shared_ptr<core_services::CurlWebTransport> transport =
      core_services::CurlWebTransport::with_local_http();
  const auto scheduler = std::make_shared<ManualScheduler>();
  // Both ways of naming this computer must be let through. Each gets its own preferences, so the
  // second is a first run as well.
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    const auto defaults = std::make_shared<MemoryPreferences>();
    defaults->set_text("newsURL", "http://" + host + ":" + std::to_string(port));
    auto news = BlogNews::make({scheduler->scheduling(), defaults, "en", BlogNews::https_fetch(transport)});
    news->start();
    scheduler->run_until_idle();
    ASSERT_EQ(news->posts().size(), 1u) << host;
    EXPECT_EQ(news->posts()[0].title, "Local news");
  }
  // The order matters: the thread ends only once the server is stopped, so joining first would
  // wait forever.
  blog.stop();
  serving.join();
}

class UsageTest : public NewsTest {
 protected:
  // Read through the callback below at each count, so a test that resets it plays an account
  // object that has gone.
  std::optional<bridge::UsageContext> context = bridge::UsageContext{"0.1.0", "12", "fr_FR", {}};
  UsageCount usage{
      {scheduler->scheduling(), defaults, [this] { return context; }, UsageCount::https_send(transport)}};

  // Runs the pending sends first, then returns all the usage requests since the server started. A
  // refused count therefore shows as an unchanged number.
  std::vector<Received> counted() {
    scheduler->run_until_idle();
    return requests_to("/quillex5/usage?");
  }
};

TEST_F(UsageTest, CountsAtMostOnceADayWithNothingButTheCountsParts) {
  usage.count();
  // The second call falls on the same day and must add no request.
  usage.count();
  const auto requests = counted();
  ASSERT_EQ(requests.size(), 1u);
  const std::optional<std::string> id = defaults->text(UsageCount::id_key);
  ASSERT_TRUE(id);
  EXPECT_EQ(requests[0].method, "GET");
  // Underscores separate the parts, so the one inside fr_FR is sent as a slash: fr/FR. The kept id
  // is one of the parts, and the version goes apart as v.
  EXPECT_EQ(requests[0].target, "/quillex5/usage?cache=2_12.0_x86/64_local_" + *id + "_fr/FR&v=0.1.0");
  EXPECT_TRUE(requests[0].body.empty());
  for (const auto& [name, value] : requests[0].headers) EXPECT_NE(name, "Cookie");
  const std::optional<std::string> today = defaults->text(UsageCount::sent_day_key);
  // On the first count the day it began and the day last sent are the same.
  EXPECT_EQ(defaults->text(UsageCount::since_key), today);

  // The next local day counts again, with the same id and no cookie from the answer before.
  defaults->set_text(UsageCount::sent_day_key, "2000-01-01");
  usage.count();
  const auto next = counted();
  ASSERT_EQ(next.size(), 2u);
  // An equal target proves that the id was reused and not made anew, as it is part of the address.
  EXPECT_EQ(next[1].target, requests[0].target);
  for (const auto& [name, value] : next[1].headers) EXPECT_NE(name, "Cookie");
  EXPECT_EQ(defaults->text(UsageCount::sent_day_key), today);
}

TEST_F(UsageTest, NeverCountsWhenRefusedAndForgetsTheId) {
  usage.count();
  ASSERT_EQ(counted().size(), 1u);
  const auto sent_day = defaults->text(UsageCount::sent_day_key);
  const auto first_id = defaults->text(UsageCount::id_key);

  core_services::AppSettings(defaults).set_usage_counting(false);
  // With an old day kept, the once-a-day rule would allow a count, so it is the refusal alone that
  // stops it.
  defaults->set_text(UsageCount::sent_day_key, "2000-01-01");
  usage.count();
  EXPECT_EQ(counted().size(), 1u);
  EXPECT_EQ(defaults->text(UsageCount::id_key), std::nullopt);
  EXPECT_EQ(defaults->text(UsageCount::since_key), std::nullopt);
  // Refusing removes the id and the first day but leaves the last sent day, which decides below
  // whether counting starts again at once.
  EXPECT_EQ(defaults->text(UsageCount::sent_day_key), "2000-01-01");

  // Allowed again: a new id, counted at once since the last count was on another day.
  core_services::AppSettings(defaults).set_usage_counting(true);
  usage.count();
  EXPECT_EQ(counted().size(), 2u);
  ASSERT_TRUE(defaults->text(UsageCount::id_key));
  // The old id is not brought back, so counts before and after a refusal cannot be joined by it.
  EXPECT_NE(defaults->text(UsageCount::id_key), first_id);
  EXPECT_EQ(defaults->text(UsageCount::sent_day_key), sent_day);

  // With nothing to tell of (the account object gone), a run reads, stores and sends nothing.
  context.reset();
  defaults->set_text(UsageCount::sent_day_key, "2000-01-01");
  usage.count();
  EXPECT_EQ(counted().size(), 2u);
  EXPECT_EQ(defaults->text(UsageCount::sent_day_key), "2000-01-01");
}

TEST_F(UsageTest, TheSettingsSwitchCountsAtOnce) {
  // Widgets need the application object, so it comes before the settings are built.
  application();
  usage.count();
  ASSERT_EQ(counted().size(), 1u);
  // The settings call this function when the box is switched, which is how a click leads to a
  // count without a call from the test.
  set_settings_usage_switched([this] { usage.count(); });
  GeneralSettings general(defaults, std::make_shared<QtLanguages>([] {}));
  ASSERT_TRUE(general.usage()->isChecked());
  // Switching off forgets the id within the click itself; the scheduler has not run in between.
  general.usage()->click();
  EXPECT_EQ(defaults->text(UsageCount::id_key), std::nullopt);
  EXPECT_EQ(defaults->text(UsageCount::since_key), std::nullopt);
  defaults->set_text(UsageCount::sent_day_key, "2000-01-01");
  general.usage()->click();
  EXPECT_EQ(counted().size(), 2u);
  EXPECT_TRUE(defaults->text(UsageCount::id_key));
  // The function holds this fixture, so it must be taken back before the fixture goes; a later
  // settings switch would otherwise call into a dead object.
  set_settings_usage_switched(nullptr);
}

TEST_F(UsageTest, WithoutItsServiceNothingIsSentNorKeptAndTheSettingsSayWhy) {
  application();
  phrases::use_locale({});
  // Counts once with a working service, so that there is an id whose removal can be checked after
  // the address is taken away.
  usage.count();
  ASSERT_EQ(counted().size(), 1u);
  ASSERT_TRUE(defaults->text(UsageCount::id_key));
  EXPECT_EQ(GeneralSettings(defaults, std::make_shared<QtLanguages>([] {})).usage_unavailable(), nullptr);

  defaults->remove("usageURL");
  defaults->set_text(UsageCount::sent_day_key, "2000-01-01");
  usage.count();
  EXPECT_EQ(counted().size(), 1u);
  EXPECT_EQ(defaults->text(UsageCount::id_key), std::nullopt) << "no id is kept for a count that cannot go";
  EXPECT_EQ(defaults->text(UsageCount::since_key), std::nullopt);
  EXPECT_EQ(defaults->text(UsageCount::sent_day_key), "2000-01-01");
  GeneralSettings general(defaults, std::make_shared<QtLanguages>([] {}));
  ASSERT_TRUE(general.usage_unavailable());
  EXPECT_EQ(general.usage_unavailable()->text().toStdString(),
            "No usage count service configured: nothing is sent.");
  EXPECT_TRUE(general.usage()->isEnabled()) << "the choice is kept for when a service is set";

  // A service address with its own query is refused too, since the count adds its parameters after
  // a question mark.
  defaults->set_text("usageURL", "https://count.quillex.app/quillex5/usage?from=settings");
  usage.count();
  EXPECT_EQ(counted().size(), 1u);
  EXPECT_EQ(UsageCount::unavailable(*defaults),
            phrases::common_bad_service_address("usageURL",
                                                "https://count.quillex.app/quillex5/usage?from=settings"));
}

class NewsButtonTest : public NewsTest {
 protected:
  void SetUp() override {
    // The application object must exist before the first widget is made.
    application();
    window = std::make_unique<QMainWindow>();
    window->resize(700, 300);
    toolbar = window->addToolBar("tools");
  }

  // The toolbar takes the button, so it lives as long as the window and the test must not delete
  // it. The news object is shared with it.
  BlogButton* show_button(const std::shared_ptr<BlogNews>& news) {
    auto* button = new BlogButton(news);
    // Records the address in place of starting a browser, and answers true as an opening that
    // worked.
    button->open_url = [this](const QUrl& url) {
      opened.push_back(url.toString().toStdString());
      return true;
    };
    toolbar->addWidget(button);
    window->show();
    window->activateWindow();
    return button;
  }

  std::unique_ptr<QMainWindow> window;
  QToolBar* toolbar = nullptr;
  std::vector<std::string> opened;
};

TEST_F(NewsButtonTest, ShowsTheBadgeUntilTheListIsOpenedAndOpensAPostInTheBrowser) {
  auto news = read_news();
  BlogButton* button = show_button(news);
  WAIT_FOR(button->isVisible(), 5000);
  // The visible button has told the news by itself that it is shown; no test code calls
  // set_button_shown() here.
  EXPECT_TRUE(news->pulsing());
  // A screen reader hears the button's name and "New post" while the badge shows; the badge itself is drawn
  // into the icon, no element of its own.
  QAccessibleInterface* read = QAccessible::queryAccessibleInterface(button);
  EXPECT_EQ(read->text(QAccessible::Name).toStdString(), "Blog & News");
  EXPECT_EQ(read->text(QAccessible::Description).toStdString(), "New post");
  EXPECT_EQ(read->childCount(), 0);

  QTest::mouseClick(button, Qt::LeftButton);
  WAIT_FOR(button->bubble() && button->bubble()->isVisible(), 5000);
  ASSERT_EQ(button->bubble()->rows().size(), 2u);
  // Opening the list counts as reading: the badge, the pulse and the spoken "New post" all go
  // before any post is clicked.
  EXPECT_FALSE(news->unseen());
  EXPECT_FALSE(news->pulsing());
  EXPECT_NE(read->text(QAccessible::Description).toStdString(), "New post");

  // The second row is the older post, so an address ending in /fr/p/1 shows that the clicked row
  // was opened and not just the first. The list closes with it, so its rows must not be used
  // afterwards.
  QTest::mouseClick(button->bubble()->rows()[1], Qt::LeftButton);
  WAIT_FOR(!button->bubble(), 5000);
  const std::string campaign = "?utm_source=quillex5&utm_medium=app&utm_campaign=blog_button";
  EXPECT_EQ(opened, (std::vector<std::string>{"https://news.quillex.app/fr/p/1" + campaign}));

  // By the keyboard: the list opens on its first post, Tab goes to the next, Return opens it.
  button->open_list();
  // Focus is waited for before each key, since the list opens and takes focus through the event
  // loop.
  WAIT_FOR(button->bubble() && button->bubble()->rows()[0]->hasFocus(), 5000);
  QTest::keyClick(button->bubble()->rows()[0], Qt::Key_Tab);
  WAIT_FOR(button->bubble()->rows()[1]->hasFocus(), 5000);
  QTest::keyClick(button->bubble()->rows()[1], Qt::Key_Return);
  WAIT_FOR(!button->bubble(), 5000);
  EXPECT_EQ(opened.back(), "https://news.quillex.app/fr/p/1" + campaign);
}

// A screen reader hears the posts as the items of one list named as its heading, each by its title and its
// day, whose press opens it; Tab goes from post to post and back, nothing else of the list a stop.
TEST_F(NewsButtonTest, EachPostIsHeardAsAnItemOfTheListAndTabGoesFromPostToPost) {
  BlogButton* button = show_button(read_news());
  WAIT_FOR(button->isVisible(), 5000);
  button->open_list();
  WAIT_FOR(button->bubble() && button->bubble()->rows()[0]->hasFocus(), 5000);
  const std::vector<BlogPostRow*> rows = button->bubble()->rows();
  ASSERT_EQ(rows.size(), 2u);
  for (BlogPostRow* row : rows) {
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(row);
    const auto* day = row->findChild<QLabel*>("blogPostDay");
    EXPECT_EQ(read->role(), QAccessible::ListItem);
    EXPECT_EQ(read->text(QAccessible::Name), row->findChild<QLabel*>("blogPostTitle")->text());
    // The day is optional: a post without a readable one has no such label, and its description is
    // then empty.
    EXPECT_EQ(read->text(QAccessible::Description), day ? day->text() : QString());
    EXPECT_EQ(read->childCount(), 0) << "its lines are no elements of their own";
    EXPECT_EQ(read->parent()->role(), QAccessible::List);
    EXPECT_EQ(read->parent()->text(QAccessible::Name).toStdString(), "Latest blog posts");
  }
  // Looks through all the widgets inside the list, so that a scroll area or frame that takes Tab
  // focus is found too. The list itself is checked after the loop.
  for (QWidget* widget : button->bubble()->findChildren<QWidget*>()) {
    if (widget->focusPolicy() & Qt::TabFocus) {
      EXPECT_TRUE(std::ranges::count(rows, widget) == 1) << widget->metaObject()->className();
    }
  }
  EXPECT_FALSE(button->bubble()->focusPolicy() & Qt::TabFocus);
  QTest::keyClick(rows[0], Qt::Key_Tab);
  WAIT_FOR(rows[1]->hasFocus(), 5000);
  // Tab on the last post goes round to the first instead of leaving the list.
  QTest::keyClick(rows[1], Qt::Key_Tab);
  WAIT_FOR(rows[0]->hasFocus(), 5000);

  // Presses the row as a screen reader does, without mouse or key; it must open the post and close
  // the list like a click.
  QAccessible::queryAccessibleInterface(rows[1])->actionInterface()->doAction(
      QAccessibleActionInterface::pressAction());
  WAIT_FOR(!button->bubble(), 5000);
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(NewsButtonTest, WithoutANewsServiceTheListSaysSo) {
  phrases::use_locale({});
  defaults->remove("newsURL");
  auto news = read_news();
  BlogButton* button = show_button(news);
  WAIT_FOR(button->isVisible(), 5000);
  QTest::mouseClick(button, Qt::LeftButton);
  WAIT_FOR(button->bubble() && button->bubble()->isVisible(), 5000);
  // The reason stands in the list in place of the rows, so the button still opens something when
  // there is no service.
  ASSERT_TRUE(button->bubble()->unavailable());
  EXPECT_TRUE(button->bubble()->unavailable()->isVisible());
  EXPECT_EQ(button->bubble()->unavailable()->text().toStdString(), "No news service configured.");
  EXPECT_TRUE(button->bubble()->rows().empty());
}

TEST_F(NewsButtonTest, ANewPostOpensTheListOfTheActiveWindowByItself) {
  // A first run would only pulse. Marking the older post as seen in an earlier launch makes
  // /fr/p/3 a new post, which asks for the list to open.
  read_news()->mark_seen();
  site.set_feed("<rss><channel>" + news_item("Lune", "/fr/p/3", "") + "</channel></rss>");
  auto news = read_news();
  BlogButton* button = show_button(news);
  WAIT_FOR(window->isActiveWindow(), 5000);
  // Both waits come before the delay is spent: when the request comes, the button must already be
  // in an active window and allowed to open.
  WAIT_FOR(button->may_open_by_itself(), 5000);
  scheduler->advance(BlogNews::notice_delay);
  WAIT_FOR(button->bubble() && button->bubble()->isVisible(), 5000);
  // The check finds the post seen, because opening the list marked it, so no pulse is asked for.
  // The earlier test without a button gets one at this same point.
  scheduler->advance(BlogNews::open_check_delay);
  EXPECT_EQ(news->pulse_requests(), 0);
  EXPECT_FALSE(news->unseen());

  // The day reads as the feed dates it, abbreviated; a day that does not read shows nothing.
  EXPECT_EQ(BlogNews::shown_day("2025-06-10"), "Jun 10, 2025");
  EXPECT_EQ(BlogNews::shown_day("2025-6-1"), "Jun 1, 2025");
  EXPECT_EQ(BlogNews::shown_day("2025-02-30"), "");
  EXPECT_EQ(BlogNews::shown_day("June"), "");
}

}  // namespace
}  // namespace quillex::app
