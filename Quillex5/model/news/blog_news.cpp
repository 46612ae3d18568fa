// The news feed's reading, its announcement and the memory of the last post seen.
#include "Quillex5/model/news/blog_news.hpp"

namespace quillex::app {
namespace {

bridge::Bytes news_bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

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
  started_ = true;
  const std::string manifest = bridge::blogManifestAddress();
  hand_off(
      setup_.scheduling, weak_from_this(), new_task(),
      [fetch = setup_.fetch, manifest] { return fetch(manifest); },
      [this](std::optional<std::string> body) {
        if (body) read_feed(*body);
      });
}

void BlogNews::read_feed(const std::string& manifest) {
  const std::optional<std::string> feed = bridge::blogFeedAddress(news_bytes(manifest), setup_.language);
  if (!feed) return;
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
  const NoticeHold held(notices_);
  if (replace_value(posts_, std::move(posts))) notices_.note(BlogChange::Posts);
  const std::optional<std::string> newest =
      posts_.empty() ? std::nullopt : std::optional<std::string>(posts_.front().link);
  novelty_ = bridge::blogNovelty(newest, setup_.defaults->text(last_seen_key));
  if (replace_value(unseen_, novelty_ != bridge::BlogNovelty::seen)) notices_.note(BlogChange::Unseen);
  announce();
}

void BlogNews::set_button_shown() {
  button_shown_ = true;
  announce();
}

void BlogNews::announce() {
  if (!button_shown_ || said_ || !unseen_) return;
  said_ = true;
  if (novelty_ == bridge::BlogNovelty::firstRun) {
    if (replace_value(pulsing_, true)) notices_.note(BlogChange::Pulsing);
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
  if (!unseen_) return;
  ++open_requests_;
  notices_.note(BlogChange::OpenRequests);
  setup_.scheduling.main->after(open_check_delay, [weak = weak_from_this()] {
    const auto news = weak.lock();
    if (!news || !news->unseen_) return;
    ++news->pulse_requests_;
    news->notices_.note(BlogChange::PulseRequests);
  });
}

void BlogNews::mark_seen() {
  const NoticeHold held(notices_);
  if (replace_value(unseen_, false)) notices_.note(BlogChange::Unseen);
  if (replace_value(pulsing_, false)) notices_.note(BlogChange::Pulsing);
  if (!posts_.empty()) setup_.defaults->set_text(last_seen_key, posts_.front().link);
}

}  // namespace quillex::app
