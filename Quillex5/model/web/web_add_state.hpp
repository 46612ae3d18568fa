#pragma once

// The model of one add-from-the-web sheet: the sources of the family's web category, the results of each
// source for the text searched, the authors and series that narrow a search, the codes taken into the
// basket, the chosen results with their completions by a second source and their thumbnails, and the add of
// the chosen results as cards of the window in one undo step. One state per showing of the sheet: nothing
// of it outlives the sheet but the user defaults it writes ("webFamily.<collection>").
//
// Every request goes through `WebCalls` on the window's background runner and lands on the main queue; a
// newer search of results cancels the older, whose pages are then dropped, and an answer that comes after
// the state has gone is dropped too. A source's failure is a `WebTrouble` in that source's entry, never an
// error of the state: the other sources go on.
//
//   auto state = std::make_shared<WebAddState>(model, services);
//   state->set_query("Dune");
//   state->submit();                     // every ticked source at once
//   state->toggle_choice(state->sorted_hits(WebSort::Image)[0]);
//   state->add();                        // one undo step; `set_finished` hears when the sheet may close
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/web/web_calls.hpp"
#include "QuillexCore/platform/app_settings.hpp"

namespace quillex::app {

class AppModel;
class WebPhoneRelay;
class WebRenewal;

// The results of one source for the text searched.
struct WebResults {
  bridge::WebSource source;
  std::vector<bridge::WebHit> hits;
  bool more = false;
  std::uint32_t page = 0;
  bool loading = false;
  std::optional<bridge::WebTrouble> trouble;
};

struct WebBadgeResults {
  bridge::WebSource source;
  std::vector<bridge::WebBadge> badges;
  bool more = false;
  std::uint32_t page = 0;
  bool loading = false;
  std::optional<bridge::WebTrouble> trouble;
};

// A code read by a scanner, sent by the phone or typed, waiting in the basket.
struct WebScan {
  enum class Step { Searched, Waiting, Searching, Trouble };
  std::string id;
  std::string text;
  std::optional<bridge::WebCode> code;
  bool from_phone = false;
  std::int64_t order = 0;
  Step step = Step::Waiting;
  // With `Searched`: the key of the single usable result the search settled on.
  std::optional<std::string> one;
  std::vector<WebResults> results;

  // The hits of every source, source after source.
  std::vector<bridge::WebHit> hits() const;
};

// The completion of one result by a second source.
struct WebFill {
  enum class Step { None, Asking, Done, Removed, Doubt, Failed };
  std::string by;
  bridge::WebHit original;
  Step step = Step::Asking;
  // With `Done` and `Removed`: the completed result; with `Doubt`, `others` holds the candidates.
  std::optional<bridge::WebHit> completed;
  std::vector<bridge::WebHit> others;
  std::optional<bridge::WebTrouble> trouble;
  std::optional<bridge::WebHit> film;
};

// An open choice among the badges found for a name.
struct WebBadgeChoice {
  std::string id;
  std::string kind;
  std::string text;
  bool from_field = false;
  std::vector<WebBadgeResults> results;

  std::vector<bridge::WebBadge> all_badges() const;
};

// One line of the basket: a chosen result (with the scan it came from, if any), or a scanned code that has
// not become one.
struct WebBasketLine {
  std::optional<bridge::WebHit> item;
  std::optional<WebScan> scan;
  // "item/" and the result's key, or "code/" and the scan's id.
  std::string id() const;
};

struct WebScanOutcome {
  enum class Kind { Chosen, One, Known, NotACode, Waiting, Searching, Trouble, Nothing, Several };
  Kind kind;
  std::optional<bridge::WebHit> hit;
};

// A search in flight: the handle its answers are checked against, and the requests it sent. A newer search
// renews it: the older answers are dropped and the older requests not started yet are never made.
class WebAsking {
 public:
  Delayed renew() {
    cancel();
    task_ = new_task();
    return task_;
  }
  void cancel() {
    task_.cancel();
    for (Delayed& ask : asks_) ask.cancel();
    asks_.clear();
  }
  const Delayed& task() const { return task_; }
  void sent(Delayed ask) { asks_.push_back(std::move(ask)); }

 private:
  Delayed task_;
  std::vector<Delayed> asks_;
};

enum class WebSort { Image, Newest, Oldest, Source };
std::optional<WebSort> web_sort_named(const std::string& text);
std::string web_sort_name(WebSort sort);

// Whether the window can add from the web now: it has a store and a family, and its builder is closed.
bool can_add_from_web(const AppModel& model);

// "source/id" of a result; "source/kind/id" of a badge.
std::string web_hit_key(const bridge::WebHit& hit);
std::string web_badge_key(const bridge::WebBadge& badge);

// What the state reads of the world around the window: the user defaults, the user's keys of the sources
// (none when the source has none), the interface language, and the transport every request travels on.
struct WebAddServices {
  std::shared_ptr<core_services::Preferences> defaults;
  std::function<std::optional<std::string>(const std::string& source)> key;
  std::string language = "fr";
  std::shared_ptr<core_services::WebTransportService> transport;
  // The renewals of linked accounts that searches of such sources go through; none: searched as they are.
  std::shared_ptr<WebRenewal> renewal;
  // The phone used as a scanner, which the sheet attaches to; none: no phone.
  std::shared_ptr<WebPhoneRelay> relay;
};

enum class WebAddChange { Family, Query, Results, Badges, Scans, Chosen, Fills, Thumbnails, Adding, Notices };
using WebAddChanges = Changes<WebAddChange>;

class WebAddState : public std::enable_shared_from_this<WebAddState> {
 public:
  WebAddState(std::shared_ptr<AppModel> model, WebAddServices services);
  WebAddState(const WebAddState&) = delete;
  WebAddState& operator=(const WebAddState&) = delete;

  [[nodiscard]] Observers::Token observe(std::function<void(WebAddChanges)> notice) const {
    return notices_.observe(std::move(notice));
  }

  AppModel& model() const { return *model_; }
  const WebAddServices& services() const { return services_; }
  const std::string& family_id() const { return family_id_; }
  const std::optional<std::string>& category() const { return category_; }
  const std::vector<WebResults>& results() const { return results_; }
  const std::string& query() const { return query_; }
  const std::vector<bridge::WebHit>& chosen() const { return chosen_; }
  const std::optional<std::string>& searched_text() const { return searched_text_; }
  const std::vector<std::string>& notices() const { return notices_list_; }
  const std::optional<std::pair<std::int64_t, std::int64_t>>& adding() const { return adding_; }
  const bridge::WebKnown& known() const { return known_; }
  const std::map<std::string, std::string>& labels() const { return labels_; }
  const std::map<std::string, bridge::Bytes>& thumbnails() const { return thumbnails_; }
  const std::set<std::string>& no_thumbnail() const { return no_thumbnail_; }
  const std::vector<WebScan>& scans() const { return scans_; }
  bool scanning() const { return scanning_; }
  const std::map<std::string, WebFill>& fills() const { return fills_; }
  std::int64_t generation() const { return generation_; }
  const std::optional<std::string>& badge_kind() const { return badge_kind_; }
  const std::vector<bridge::WebBadge>& badges() const { return badges_; }
  const std::vector<bridge::WebBadge>& searched_badges() const { return searched_badges_; }
  const std::optional<WebBadgeChoice>& choosing() const { return choosing_; }
  bool finding_badges() const { return finding_badges_; }
  // The kind chosen in the narrowing picker; none for "All".
  const std::optional<std::string>& narrowing() const { return narrowing_; }
  // When codes last came from the phone (milliseconds since 1970); none before.
  const std::optional<std::int64_t>& phone_received_at() const { return phone_received_at_; }
  // When each scan's search settled, by scan id (milliseconds since 1970).
  const std::map<std::string, std::int64_t>& settled_at() const { return settled_at_; }

  // The family (web_add_state.cpp). Another family is remembered for the collection and reloads the state.
  void set_family_id(const std::string& family);
  void load_family();
  void set_query(std::string text);

  // Sources and searches (web_searches.cpp).
  std::vector<bridge::WebSource> sources() const;
  bool category_has_sources() const;
  std::vector<std::string> badge_kinds() const;
  std::optional<std::size_t> kind_rank(const std::string& kind, const std::string& source) const;
  std::vector<bridge::WebSource> searched_sources() const;
  std::optional<bridge::WebSource> badge_source() const;
  bool can_search() const;
  void submit();
  void search(const std::string& text);
  void load_more(const std::string& source);
  void search_again(const std::string& source);
  void reset_search();
  std::vector<bridge::WebKey> web_keys() const;

  // Codes (web_scans.cpp).
  void add_scan(const std::string& text, bool from_phone);
  void received_from_phone(const std::vector<std::string>& codes);
  WebScanOutcome outcome(const WebScan& scan) const;
  std::vector<WebBasketLine> basket_lines() const;
  void show_scan(const WebScan& scan);
  void retry_scan(const WebScan& scan);
  void remove_scan(const WebScan& scan);
  void remove_line(const WebBasketLine& line);

  // Badges (web_badges.cpp).
  void set_badge_kind(std::optional<std::string> kind);
  std::optional<std::string> narrowing_kind() const;
  std::vector<bridge::WebBadge> narrowing_badges(const std::string& kind, const std::string& source) const;
  void find_badges(const std::string& kind, const std::string& text, bool from_field);
  // Searches the sources of the open choice again for another name; pages of an older name are dropped.
  void search_badges(const std::string& text);
  // The badge list's filter field: a text typed is searched, trimmed, once typing pauses for 350 ms; Return
  // searches at once. A name equal to the choice's own searches nothing.
  void type_badge_filter(const std::string& text);
  void submit_badge_filter(const std::string& text);
  void more_badges(const std::string& source);
  void take_badge(const bridge::WebBadge& badge);
  void remove_badge(const bridge::WebBadge& badge);
  // The narrowing picker: a kind searches badges of it for the query, as a choice not from the field.
  void narrow(const std::optional<std::string>& kind);
  // A badge list closed without a choice: no choice open, and the narrowing picker back on "All".
  void close_choice();

  // Choosing, completions, thumbnails and previews (web_choosing.cpp).
  bool is_chosen(const bridge::WebHit& hit) const;
  void toggle_choice(const bridge::WebHit& hit);
  void toggle_chosen(const std::vector<bridge::WebHit>& hits);
  // The results shown under `sort` whose keys are in `keys`, in that order; keys no longer shown are ignored.
  std::vector<bridge::WebHit> selected_results(const std::set<std::string>& keys, WebSort sort) const;
  // What `toggle_chosen` will do with these results: choose them unless all are chosen, then remove them.
  std::string selection_title(const std::vector<bridge::WebHit>& hits) const;
  bridge::WebHit hit_to_add(const bridge::WebHit& hit) const;
  // The text, or none once the hit's completion is done (the completion's line then says it).
  std::optional<std::string> unless_completed(const bridge::WebHit& hit, const std::string& text) const;
  bool is_known(const bridge::WebHit& hit) const;
  std::optional<bool> has_image(const bridge::WebHit& hit) const;
  void complete(const std::vector<bridge::WebHit>& hits);
  void remove_fill(const bridge::WebHit& hit);
  void restore_fill(const bridge::WebHit& hit);
  void choose_candidate(const bridge::WebHit& candidate, const bridge::WebHit& hit);
  // Asks the completion again from the result as its search gave it; an answer to an older request of the
  // same result never lands.
  void refill(const bridge::WebHit& hit);
  void fetch_thumbnails(const std::vector<bridge::WebHit>& hits);
  std::optional<bridge::WebPreview> preview(const bridge::WebHit& hit) const;
  // Every hit of `results`, as it will be added, in that order.
  std::vector<bridge::WebHit> sorted_hits(WebSort sort) const;

  // Adding (web_adding.cpp). False when no add could start; `finished` then tells, once the add has ended,
  // whether every chosen result was added with its image and nothing is left in the basket.
  bool add();
  void stop_add();
  void set_finished(std::function<void(bool)> finished) { finished_ = std::move(finished); }

 private:
  void note(WebAddChanges changes) { notices_.note(changes); }
  // A page of results or badges, through the renewal of a linked account when the source needs one.
  Delayed ask_page(bridge::WebSearch search, std::function<void(bridge::WebPage)> done);
  Delayed ask_badges(bridge::WebSearch search, std::string kind,
                     std::function<void(bridge::WebBadgePage)> done);
  void choose(const bridge::WebHit& hit);
  bridge::WebSearch request(const bridge::WebSource& source, const std::string& text, std::uint32_t page,
                            std::vector<bridge::WebBadge> badges) const;
  void page_came(const std::vector<bridge::WebHit>& hits);
  std::vector<WebResults> empty_results(const std::vector<bridge::WebSource>& sources, bool loading) const;
  void start_scanning();
  void run_scans();
  void settle_scan(std::size_t index, std::vector<WebResults> results);
  void settle_fill(const std::string& key, const bridge::WebComplement& answer);
  void ask_fill(const std::string& key, Delayed task);
  bridge::WebComplementAsk completion_ask(const bridge::WebHit& hit,
                                          const std::vector<bridge::WebKey>& keys) const;
  void write_add(std::vector<bridge::WebHit> copy);
  void after_add(const std::vector<bridge::WebHit>& sent, const core_services::WebAddOutcome& outcome);
  void end_add(bool finished);

  std::shared_ptr<AppModel> model_;
  WebAddServices services_;
  WebCalls calls_;
  Notices<WebAddChange> notices_;
  std::function<void(bool)> finished_;

  std::string family_id_;
  std::optional<std::string> category_;
  std::vector<WebResults> results_;
  std::string query_;
  std::vector<bridge::WebHit> chosen_;
  std::map<std::string, std::int64_t> chosen_at_;
  std::int64_t tick_ = 0;
  std::optional<std::string> searched_text_;
  std::vector<std::string> notices_list_;
  std::optional<std::pair<std::int64_t, std::int64_t>> adding_;
  bridge::WebKnown known_;
  std::map<std::string, std::string> labels_;
  std::map<std::string, bridge::Bytes> thumbnails_;
  std::set<std::string> no_thumbnail_;
  std::set<std::string> fetching_;
  // Set by the stop of the add under way; asked by the core between two results.
  CancelFlag add_stop_;
  WebAsking search_;
  std::vector<WebScan> scans_;
  bool scanning_ = false;
  std::optional<std::int64_t> phone_received_at_;
  std::map<std::string, std::int64_t> settled_at_;
  std::map<std::string, WebFill> fills_;
  std::map<std::string, Delayed> filling_;
  std::map<std::string, std::vector<bridge::WebHit>> changing_;
  std::int64_t generation_ = 0;
  std::optional<std::string> badge_kind_;
  std::vector<bridge::WebBadge> badges_;
  std::vector<bridge::WebBadge> searched_badges_;
  std::optional<WebBadgeChoice> choosing_;
  bool finding_badges_ = false;
  std::optional<std::string> narrowing_;
  WebAsking badge_search_;
  Delayed badge_filter_wait_;
  // The chosen results an add waits to write until their completions have ended.
  std::optional<std::vector<bridge::WebHit>> add_waiting_;
};

}  // namespace quillex::app
