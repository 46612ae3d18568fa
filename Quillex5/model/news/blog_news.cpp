// The news feed's reading, its announcement and the memory of the last post seen.
#include "Quillex5/model/news/blog_news.hpp"

#include <charconv>
#include <cstdio>

#include "Quillex5/model/maker/maker_services.hpp"
#include "Quillex5/model/window/card_display.hpp"

namespace quillex::app {
namespace {

bridge::Bytes news_bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

std::string BlogNews::shown_day(const std::string& day) {
  // Splits on "-" and keeps the pieces that read wholly as numbers: "2031-4-7" gives 2031, 4 and
  // 7, rewritten below as "2031-04-07" for `read_day`. On the last piece `find` returns npos,
  // which `min` cuts to the size, so `at` becomes size + 1 and the loop ends.
  std::vector<int> numbers;
  for (std::size_t at = 0; at <= day.size();) {
    const std::size_t end = std::min(day.find('-', at), day.size());
    int number = 0;
    const char* first = day.data() + at;
    const char* last = day.data() + end;
    if (first != last && std::from_chars(first, last, number).ptr == last) numbers.push_back(number);
    at = end + 1;
  }
  if (numbers.size() != 3 || numbers[0] < 0 || numbers[0] > 9999) return {};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", numbers[0], numbers[1], numbers[2]);
  const auto at = card_display::read_day(text);
  if (!at) return {};
  return card_display::format_moment(static_cast<std::int64_t>(*at), card_display::DateStyle::abbreviated,
                                     card_display::TimeStyle::none, card_display::Zone::utc);
}

std::shared_ptr<BlogNews> BlogNews::make(Setup setup) { return std::make_shared<BlogNews>(std::move(setup)); }

BlogNews::Fetch BlogNews::https_fetch(std::shared_ptr<boundary::WebTransport> transport) {
  return [transport = std::move(transport)](const std::string& url) -> std::optional<std::string> {
    auto answer = transport->send({"GET", url, {}, {}, 20});
    if (!answer || answer->status != 200) return std::nullopt;
    return std::move(answer->body);
  };
}

void BlogNews::start() {
  if (started_) return;
  // Set before the address is looked up, so a refused setting is also final for this run.
  started_ = true;
  const std::expected<std::string, std::string> service =
      maker_services::address(*setup_.defaults, maker_services::news);
  if (!service) {
    unavailable_ = service.error();
    notices_.note(BlogChange::Unavailable);
    return;
  }
  const std::string manifest = bridge::blogManifestAddress(*service);
  // The download step captures copies of the fetch and the address, not `this`, so it touches no
  // member of the model off the main thread.
  hand_off(
      setup_.scheduling, weak_from_this(), new_task(),
      [fetch = setup_.fetch, manifest] { return fetch(manifest); },
      [this, service = *service](std::optional<std::string> body) {
        if (body) read_feed(service, *body);
      });
}

void BlogNews::read_feed(const std::string& service, const std::string& manifest) {
  const std::optional<std::string> feed =
      bridge::blogFeedAddress(service, news_bytes(manifest), setup_.language);
  if (!feed) return;
  // The posts are also parsed in this background step. Nothing means the download failed and
  // leaves the model as it was; an empty list still reaches `show_posts`.
  hand_off(
      setup_.scheduling, weak_from_this(), new_task(),
      [fetch = setup_.fetch, feed = *feed]() -> std::optional<std::vector<bridge::BlogPost>> {
        const std::optional<std::string> body = fetch(feed);
        if (!body) return std::nullopt;
        return bridge::blogPosts(news_bytes(*body));
      },
      [this](std::optional<std::vector<bridge::BlogPost>> posts) {
        if (posts) show_posts(std::move(*posts));
      });
}

void BlogNews::show_posts(std::vector<bridge::BlogPost> posts) {
  // Held to the end of the method, so observers are told of posts, badge and pulse together, after
  // `novelty_` is set as well.
  const NoticeHold held(notices_);
  if (replace_value(posts_, std::move(posts))) notices_.note(BlogChange::Posts);
  const std::optional<std::string> newest =
      posts_.empty() ? std::nullopt : std::optional<std::string>(posts_.front().link);
  novelty_ = bridge::blogNovelty(newest, setup_.defaults->text(last_seen_key));
  if (replace_value(unseen_, novelty_ != bridge::BlogNovelty::seen)) notices_.note(BlogChange::Unseen);
  // The reading and the first button may come in either order; both paths call `announce`, and the
  // later one gets through.
  announce();
}

void BlogNews::set_button_shown() {
  button_shown_ = true;
  announce();
}

void BlogNews::announce() {
  // `said_` is set only past this test, so a call that comes too early does not use up the run's
  // one announcement.
  if (!button_shown_ || said_ || !unseen_) return;
  said_ = true;
  if (novelty_ == bridge::BlogNovelty::firstRun) {
    if (replace_value(pulsing_, true)) notices_.note(BlogChange::Pulsing);
    // The timer holds the model weakly and so does not keep it alive for the 1,600 seconds. If
    // `mark_seen` has already ended the pulse, `replace_value` answers false and nothing is told.
    setup_.scheduling.main->after(first_run_pulse, [weak = weak_from_this()] {
      const auto news = weak.lock();
      if (news && replace_value(news->pulsing_, false)) news->notices_.note(BlogChange::Pulsing);
    });
  } else if (novelty_ == bridge::BlogNovelty::newPost) {
    setup_.scheduling.main->after(notice_delay, [weak = weak_from_this()] {
      if (const auto news = weak.lock()) news->new_post_notice();
    });
  }
}

// The buttons try to open their list; when none did, the icon pulses three times.
void BlogNews::new_post_notice() {
  // The list may have been shown during the one-second delay, which makes the notice pointless.
  if (!unseen_) return;
  ++open_requests_;
  notices_.note(BlogChange::OpenRequests);
  setup_.scheduling.main->after(open_check_delay, [weak = weak_from_this()] {
    const auto news = weak.lock();
    // A badge still unseen after 300 ms means that no list called `mark_seen` in answer to the
    // open request.
    if (!news || !news->unseen_) return;
    ++news->pulse_requests_;
    news->notices_.note(BlogChange::PulseRequests);
  });
}

void BlogNews::mark_seen() {
  const NoticeHold held(notices_);
  if (replace_value(unseen_, false)) notices_.note(BlogChange::Unseen);
  if (replace_value(pulsing_, false)) notices_.note(BlogChange::Pulsing);
  // Without posts the stored link stays as it was. The hold ends after this line, so observers are
  // told once the link is set.
  if (!posts_.empty()) setup_.defaults->set_text(last_seen_key, posts_.front().link);
}

}  // namespace quillex::app
