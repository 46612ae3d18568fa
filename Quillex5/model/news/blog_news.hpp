#pragma once

// The application's model of the maker's news feed: one per run, started once, read by every collection
// window's news button. Once per run it downloads the blog's manifest and the feed of the interface language,
// asks the core which posts to list and whether the newest is news on this device, and decides how the
// buttons announce it: a badge, an icon that pulses, or the list opening by itself. When the list has been
// shown it keeps the newest post's link under "blogLastSeenLink", so that the next runs stay quiet until a
// newer post appears. The news service is the "newsURL" setting: without it, or with a value that is no
// address to call, nothing is read and the list says why. Every failure of the reading (no network, a status
// other than 200, a manifest or feed that does not read) ends it silently: no badge and an empty list for
// the run. Main thread only; the downloads run on the background runner.
//
//   auto news = BlogNews::make({scheduling, defaults, "fr", BlogNews::https_fetch(transport)});
//   news->start();                // later calls do nothing
//   news->set_button_shown();     // a button appeared: the announcement follows when due

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/scheduling.hpp"
#include "QuillexCore/platform/app_settings.hpp"
#include "quillex/bridge/generated/bridge.hpp"
#include "services/services.hpp"

namespace quillex::app {

enum class BlogChange { Posts, Unseen, Pulsing, PulseRequests, OpenRequests, Unavailable };
using BlogChanges = Changes<BlogChange>;

class BlogNews final : public std::enable_shared_from_this<BlogNews> {
 public:
  static constexpr std::string_view last_seen_key = "blogLastSeenLink";
  // How long the first run's icon pulses, and the waits of a new post's notice.
  static constexpr Milliseconds first_run_pulse{1'600'000};
  static constexpr Milliseconds notice_delay{1000};
  static constexpr Milliseconds open_check_delay{300};

  // One download: the body of a 200 answer, nothing otherwise. Runs off the main thread.
  using Fetch = std::function<std::optional<std::string>(const std::string& url)>;
  struct Setup {
    Scheduling scheduling;
    std::shared_ptr<core_services::Preferences> defaults;
    std::string language;  // the interface language, "fr" or "en"
    Fetch fetch;
  };

  static std::shared_ptr<BlogNews> make(Setup setup);
  // A GET through the transport, 20 seconds at most, no retry.
  static Fetch https_fetch(std::shared_ptr<boundary::WebTransport> transport);
  // The text of a post's day (year, month and day joined by "-") in the locale's abbreviated date style,
  // written in UTC so that it is the day of the feed wherever the user lives; empty when it does not read.
  static std::string shown_day(const std::string& day);

  // Begins this run's reading; later calls do nothing.
  void start();
  // The list of posts has been shown: the badge and the pulse stop, and the newest link is kept.
  void mark_seen();
  // A news button has appeared: the announcement of the run follows once the reading has ended too.
  void set_button_shown();

  const std::vector<bridge::BlogPost>& posts() const { return posts_; }
  // What the list says in place of posts once the reading found no news service to read: that there is
  // none, or why its setting is refused; none otherwise.
  const std::optional<std::string>& unavailable() const { return unavailable_; }
  bool unseen() const { return unseen_; }
  bool pulsing() const { return pulsing_; }
  // Counters: each increase asks the icon to pulse three times, or the buttons to open their list.
  std::int64_t pulse_requests() const { return pulse_requests_; }
  std::int64_t open_requests() const { return open_requests_; }
  bridge::BlogNovelty novelty() const { return novelty_; }
  bool started() const { return started_; }

  [[nodiscard]] Observers::Token observe(std::function<void(BlogChanges)> notice) const {
    return notices_.observe(std::move(notice));
  }

  explicit BlogNews(Setup setup) : setup_(std::move(setup)) {}

 private:
  // Makes the announcement of this run when a button has appeared and the reading found something unseen.
  void announce();
  void read_feed(const std::string& service, const std::string& manifest);
  void show_posts(std::vector<bridge::BlogPost> posts);
  void new_post_notice();

  Setup setup_;
  Notices<BlogChange> notices_;
  std::vector<bridge::BlogPost> posts_;
  std::optional<std::string> unavailable_;
  bool unseen_ = false;
  bool pulsing_ = false;
  std::int64_t pulse_requests_ = 0;
  std::int64_t open_requests_ = 0;
  bridge::BlogNovelty novelty_ = bridge::BlogNovelty::seen;
  bool button_shown_ = false;
  bool said_ = false;
  bool started_ = false;
};

}  // namespace quillex::app
