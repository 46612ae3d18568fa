/*
 * Asks the searched sources for one text and keeps one entry per source in `results_`, whose index
 * an answer uses to find its place again. A new search, a further page and a repeated source all
 * send through `search_`, so renewing it cancels whatever is still on its way. Each page that
 * arrives is written into its entry, the views are told, and its hits go on to the completions,
 * from which the sorted list later reads them back in their completed form.
 */
#include <algorithm>
#include <limits>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/web/web_add_state.hpp"
#include "platform_text/case_and_search.hpp"

namespace quillex::app {

// Falls back to the image order twice: once when no order is stored, and once when the stored name
// is not that of an order.
WebSearching::WebSearching(WebAddState& state, WebAddWorld& world)
    : state_(state),
      world_(world),
      sort_(web_sort_named(world.services.defaults->text("webSort").value_or("image"))
                .value_or(WebSort::Image)) {}

std::vector<bridge::WebSource> WebSearching::searched_sources() const {
  std::vector<bridge::WebSource> all = state_.sources().sources();
  const std::vector<bridge::WebBadge>& badges = state_.badges().taken();
  if (badges.empty()) return all;
  // Only the first badge counts here. If its source is not ticked, nothing is left and the list is
  // empty.
  std::erase_if(all, [&](const bridge::WebSource& source) { return source.id != badges.front().source; });
  return all;
}

std::optional<bridge::WebSource> WebSearching::badge_source() const {
  const std::vector<bridge::WebSource> searched = searched_sources();
  // With three ticked sources and a badge of one of them, 1 < 3 and that source is returned. With
  // that source alone ticked, 1 < 1 fails: the badge narrows nothing, so there is none to name.
  if (searched.size() < state_.sources().sources().size() && !searched.empty()) return searched.front();
  return std::nullopt;
}

bool WebSearching::can_search() const {
  const std::string text(platform_text::trim_whitespace(query_));
  if (!state_.sources().category()) return false;
  if (!text.empty()) return true;
  // Blank text is enough only when a badge is taken and no badge kind is set; text of any other
  // sort needs neither.
  if (state_.badges().kind()) return false;
  return !state_.badges().taken().empty();
}

std::optional<std::string> WebSearching::message() const {
  // Tests whether a search was made, not whether its text is empty: a search by badges alone has
  // an empty text and still counts as one.
  if (!searched_text_) {
    const std::vector<bridge::WebBadge>& badges = state_.badges().taken();
    return badges.empty() ? phrases::text("web.resultsEmpty")
                          : phrases::filled("web.badgeWithin", {{"name", badges.back().name}});
  }
  // `none_of` holds for an empty list, so the first test keeps the pane from saying that nothing
  // was found when no source was asked.
  if (!results_.empty() && std::ranges::none_of(results_, [](const WebResults& entry) {
        return entry.loading || !entry.hits.empty();
      }))
    return phrases::text("web.nothing");
  return std::nullopt;
}

std::string WebSearching::tally(const WebResults& entry) {
  std::string said = entry.source.name;
  if (!entry.loading && !entry.trouble) said += " " + std::to_string(entry.hits.size());
  return said;
}

void WebSearching::set_query(std::string text) {
  if (text == query_) return;
  query_ = std::move(text);
  notices_.note(WebSearchChange::Query);
}

void WebSearching::set_sort(WebSort sort) {
  world_.services.defaults->set_text("webSort", web_sort_name(sort));
  // The order is stored in any case, but the views are told only when it differs from the one in
  // use.
  if (replace_value(sort_, sort)) notices_.note(WebSearchChange::Sort);
}

std::vector<WebResults> WebSearching::empty_results(const std::vector<bridge::WebSource>& sources,
                                                    bool loading) const {
  std::vector<WebResults> entries;
  for (const bridge::WebSource& source : sources) entries.push_back({source, {}, false, 0, loading, {}});
  return entries;
}

void WebSearching::clear() {
  results_ = empty_results(state_.sources().sources(), false);
  searched_text_.reset();
  searched_badges_.clear();
  notices_.note(WebSearchChange::Results);
}

void WebSearching::search(const std::string& text) {
  // Renewed before the results are replaced, so that no page of the older search can land in the
  // new entries. Each callback keeps its own copy of the task.
  const Delayed task = search_.renew();
  searched_text_ = text;
  // A copy of the badges as they are now: further pages must ask within the same badges even if
  // the user changes them meanwhile.
  searched_badges_ = state_.badges().taken();
  // All entries stand, marked as loading, before the first request goes out, so each answer has a
  // place to fill.
  results_ = empty_results(searched_sources(), true);
  notices_.note(WebSearchChange::Results);
  for (std::size_t place = 0; place < results_.size(); ++place) {
    const std::string source = results_[place].source.id;
    search_.sent(
        state_.sources().ask_page(state_.sources().request(results_[place].source, text, 0, searched_badges_),
                                  [this, task, place, source](bridge::WebPage page) {
                                    if (task.is_cancelled()) return;
                                    // The index alone is not enough: the results may have been
                                    // rebuilt with fewer or other sources since the request was
                                    // sent. The id confirms that the place still belongs to the
                                    // source asked.
                                    if (place >= results_.size() || results_[place].source.id != source)
                                      return;
                                    WebResults& entry = results_[place];
                                    entry.hits = page.hits;
                                    entry.more = page.more;
                                    entry.trouble = page.trouble;
                                    entry.loading = false;
                                    // Held until the callback ends, so that the notice of the
                                    // results and those caused by the completions reach the views
                                    // together.
                                    const auto held = state_.hold_parts();
                                    notices_.note(WebSearchChange::Results);
                                    page_came(page.hits);
                                  }));
  }
}

void WebSearching::page_came(const std::vector<bridge::WebHit>& hits) {
  state_.completions().fetch_thumbnails(hits);
  state_.completions().complete(hits);
}

void WebSearching::load_more(const std::string& source) {
  const auto found =
      std::ranges::find_if(results_, [&](const WebResults& entry) { return entry.source.id == source; });
  if (found == results_.end() || !searched_text_) return;
  const std::size_t place = static_cast<std::size_t>(found - results_.begin());
  found->loading = true;
  const std::uint32_t asked = found->page + 1;
  notices_.note(WebSearchChange::Results);
  // Uses the running task instead of renewing it, since this page belongs to the same search and
  // other sources may still be loading. It asks for `searched_text_`, not for what was typed
  // since, so the new hits fit those they are appended to.
  search_.sent(state_.sources().ask_page(
      state_.sources().request(found->source, *searched_text_, asked, searched_badges_),
      [this, task = search_.task(), place, source, asked](bridge::WebPage page) {
        if (task.is_cancelled()) return;
        if (place >= results_.size() || results_[place].source.id != source) return;
        WebResults& entry = results_[place];
        entry.hits.insert(entry.hits.end(), page.hits.begin(), page.hits.end());
        entry.more = page.more;
        entry.page = asked;
        entry.trouble = page.trouble;
        entry.loading = false;
        const auto held = state_.hold_parts();
        notices_.note(WebSearchChange::Results);
        page_came(page.hits);
      }));
}

void WebSearching::search_again(const std::string& source) {
  const auto found =
      std::ranges::find_if(results_, [&](const WebResults& entry) { return entry.source.id == source; });
  // Starts the source over at page 0 with its hits dropped, unlike a further page. The other
  // entries and their requests go on undisturbed.
  if (found != results_.end() && searched_text_) {
    const std::size_t place = static_cast<std::size_t>(found - results_.begin());
    *found = {found->source, {}, false, 0, true, {}};
    notices_.note(WebSearchChange::Results);
    search_.sent(state_.sources().ask_page(
        state_.sources().request(found->source, *searched_text_, 0, searched_badges_),
        [this, task = search_.task(), place, source](bridge::WebPage page) {
          if (task.is_cancelled()) return;
          if (place >= results_.size() || results_[place].source.id != source) return;
          results_[place] = {results_[place].source, page.hits, page.more, 0, false, page.trouble};
          const auto held = state_.hold_parts();
          notices_.note(WebSearchChange::Results);
          page_came(page.hits);
        }));
  }
  // Done even when no text was searched or the source has no entry, because the codes of the
  // basket keep results of their own.
  state_.scans().retry_failed_at(source);
}

// Cancels the search under way and empties the entries of the sources within the badges; the text
// typed stays in the query.
void WebSearching::reset_search() {
  search_.renew();
  searched_text_.reset();
  searched_badges_.clear();
  results_ = empty_results(searched_sources(), false);
  notices_.note(WebSearchChange::Results);
}

void WebSearching::show(const WebScan& scan) {
  // Nothing is asked here, but an older search must be cancelled, or its pages could overwrite the
  // results of the code.
  search_.renew();
  const std::string text = scan.code ? scan.code->digits : scan.text;
  const auto held = state_.hold_parts();
  if (replace_value(query_, text)) notices_.note(WebSearchChange::Query);
  searched_text_ = text;
  // A code is shown without badges, so further pages of these results are asked for without them
  // too.
  searched_badges_.clear();
  results_ = scan.results;
  notices_.note(WebSearchChange::Results);
  state_.completions().fetch_thumbnails(scan.hits());
}

// Gives each hit a rank, lower first, and its position in source order. When no reordering
// applies, the ranks stay 0 and the hits keep the order in which they were gathered.
std::vector<bridge::WebHit> WebSearching::sorted_hits(WebSort sort) const {
  struct Placed {
    bridge::WebHit hit;
    std::int64_t rank;
    std::size_t position;
  };
  const WebCompletions& completions = state_.completions();
  std::vector<Placed> placed;
  for (const WebResults& entry : results_) {
    for (const bridge::WebHit& hit : entry.hits)
      placed.push_back({completions.hit_to_add(hit), 0, placed.size()});
  }
  // A search within badges keeps the source order under the image sort as well; the year sorts
  // still apply to it.
  const bool reorder = sort != WebSort::Source && !(sort == WebSort::Image && !searched_badges_.empty());
  if (reorder) {
    constexpr std::int64_t kNoYear = std::int64_t{1} << 62;
    for (Placed& one : placed) {
      switch (sort) {
        case WebSort::Image: {
          const std::optional<bool> image = completions.has_image(one.hit);
          // Hits with an image come first (0), those not known yet next (1), those known to have
          // none last (2).
          one.rank = !image ? 1 : (*image ? 0 : 2);
          break;
        }
        case WebSort::Newest:
          // Negated years put the latest first: 2020 gives -2020, ahead of -1999, and a hit
          // without a year gets 2^62 and follows them. The smallest 64-bit value has no negation,
          // so it is given the largest rank instead of overflowing.
          one.rank = !one.hit.year ? kNoYear
                     : *one.hit.year == std::numeric_limits<std::int64_t>::min()
                         ? std::numeric_limits<std::int64_t>::max()
                         : -*one.hit.year;
          break;
        case WebSort::Oldest:
          one.rank = one.hit.year.value_or(std::numeric_limits<std::int64_t>::max());
          break;
        case WebSort::Source:
          break;
      }
    }
    // This sort is not stable by itself; comparing positions keeps hits of equal rank in source
    // order.
    std::ranges::sort(placed, [](const Placed& a, const Placed& b) {
      return a.rank != b.rank ? a.rank < b.rank : a.position < b.position;
    });
  }
  std::vector<bridge::WebHit> hits;
  for (Placed& one : placed) hits.push_back(std::move(one.hit));
  return hits;
}

}  // namespace quillex::app
