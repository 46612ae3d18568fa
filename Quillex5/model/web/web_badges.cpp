/*
 * Keeps the badges that narrow a web search and runs the lookups that find them, spreading each
 * one over several sources. Once the last source has answered find_badges, the result either goes
 * straight to take_badge or opens choosing_, which search_badges and more_badges then update in
 * place. Answers arrive later, so a callback checks its task, and for an open choice also the id
 * and text, before it changes the state here. Taking or removing a badge also drops the narrower
 * ones of the same source.
 */
#include "Quillex5/model/web/web_badges.hpp"

#include <algorithm>

#include "Quillex5/model/web/web_add_state.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "platform_text/case_and_search.hpp"
#include "uuid/uuid.hpp"

namespace quillex::app {

namespace {

constexpr Milliseconds kBadgeFilterPause{350};

}  // namespace

void WebBadges::set_kind(std::optional<std::string> kind) {
  if (kind == kind_) return;
  kind_ = std::move(kind);
  notices_.note(WebBadgesChange::Badges);
}

std::optional<std::string> WebBadges::narrowing_kind() const {
  if (taken_.empty()) return std::nullopt;
  const bridge::WebBadge& last = taken_.back();
  for (const bridge::WebSource& source : state_.sources().sources()) {
    if (source.id != last.source) continue;
    const auto found = std::ranges::find(source.badges, last.kind);
    // With a source listing author then series, a last badge of kind author gives series; a last
    // badge of kind series has nothing after it and gives none.
    if (found == source.badges.end() || found + 1 == source.badges.end()) return std::nullopt;
    return *(found + 1);
  }
  return std::nullopt;
}

std::vector<bridge::WebBadge> WebBadges::narrowing_badges(const std::string& kind,
                                                          const std::string& source) const {
  const WebFamilySources& sources = state_.sources();
  // A kind without a rank counts as 0, and no rank is below 0, so a search of it is narrowed by
  // nothing.
  const std::size_t rank = sources.kind_rank(kind, source).value_or(0);
  std::vector<bridge::WebBadge> narrowing;
  for (const bridge::WebBadge& badge : taken_) {
    if (badge.source == source && sources.kind_rank(badge.kind, source).value_or(0) < rank)
      narrowing.push_back(badge);
  }
  return narrowing;
}

void WebBadges::clear() {
  search_.cancel();
  kind_.reset();
  taken_.clear();
  choosing_.reset();
  narrowing_.reset();
  // A cancelled lookup leaves settle before it resets this flag, so it is reset here.
  finding_ = false;
  notices_.note(WebBadgesChange::Badges);
}

void WebBadges::find_badges(const std::string& kind, const std::string& text, bool from_field) {
  const Delayed task = search_.renew();
  std::vector<bridge::WebSource> asked = state_.sources().sources();
  std::erase_if(asked, [&](const bridge::WebSource& source) {
    return std::ranges::find(source.badges, kind) == source.badges.end();
  });
  finding_ = true;
  choosing_.reset();
  notices_.note(WebBadgesChange::Badges);
  // Answers gather in this shared choice, apart from choosing_, so no partial list is shown. Each
  // asked source has its row from the start, and its callback fills results[place] whatever the
  // order of arrival.
  auto choice = std::make_shared<WebBadgeChoice>(WebBadgeChoice{uuid::new_(), kind, text, from_field, {}});
  for (const bridge::WebSource& source : asked) choice->results.push_back({source, {}, false, 0, false, {}});
  auto left = std::make_shared<std::size_t>(asked.size());
  const auto settle = [this, task, choice] {
    if (task.is_cancelled()) return;
    finding_ = false;
    // A lone badge is taken unasked only when the answer is complete. If one source gives one
    // badge while another reports trouble or more pages, the list opens instead.
    const bool whole = std::ranges::none_of(
        choice->results, [](const WebBadgeResults& entry) { return entry.more || entry.trouble; });
    const std::vector<bridge::WebBadge> found = choice->all_badges();
    if (whole && found.size() == 1) {
      take_badge(found.front());
      return;
    }
    choosing_ = *choice;
    notices_.note(WebBadgesChange::Badges);
  };
  // With no source to ask, no callback would count left down to zero; settling here ends finding_
  // and opens an empty choice.
  if (asked.empty()) {
    settle();
    return;
  }
  for (std::size_t place = 0; place < asked.size(); ++place) {
    search_.sent(state_.sources().ask_badges(
        state_.sources().request(asked[place], text, 0, narrowing_badges(kind, asked[place].id)), kind,
        [choice, left, place, settle](bridge::WebBadgePage page) {
          WebBadgeResults& entry = choice->results[place];
          entry.badges = std::move(page.badges);
          entry.more = page.more;
          entry.trouble = std::move(page.trouble);
          if (--*left == 0) settle();
        }));
  }
}

void WebBadges::find_again() {
  if (!choosing_) return;
  // The copy is needed because find_badges takes kind and text by reference and resets choosing_
  // before it has finished with them.
  const WebBadgeChoice open = *choosing_;
  find_badges(open.kind, open.text, open.from_field);
}

void WebBadges::search_badges(const std::string& text) {
  if (!choosing_ || choosing_->text == text) return;
  const Delayed task = search_.renew();
  choosing_->text = text;
  for (WebBadgeResults& entry : choosing_->results) entry.loading = true;
  notices_.note(WebBadgesChange::Badges);
  const std::string id = choosing_->id;
  const std::string kind = choosing_->kind;
  for (const WebBadgeResults& entry : choosing_->results) {
    const std::string source = entry.source.id;
    search_.sent(state_.sources().ask_badges(
        state_.sources().request(entry.source, text, 0, narrowing_badges(kind, source)), kind,
        [this, task, id, text, source](bridge::WebBadgePage page) {
          if (task.is_cancelled() || !choosing_ || choosing_->id != id || choosing_->text != text) return;
          for (WebBadgeResults& own : choosing_->results) {
            if (own.source.id != source) continue;
            own = {own.source, std::move(page.badges), page.more, 0, false, std::move(page.trouble)};
            break;
          }
          notices_.note(WebBadgesChange::Badges);
        }));
  }
}

void WebBadges::type_badge_filter(const std::string& text) {
  filter_wait_.cancel();
  // The timer holds a weak reference, so it does not keep a closed sheet alive. Texts typed at 0
  // and 200 ms give one search, at 550 ms, because each call cancels the wait before it.
  const std::weak_ptr<WebAddState> weak = state_.weak_from_this();
  filter_wait_ = world_.model->context().scheduling.main->after(kBadgeFilterPause, [weak, text] {
    if (const auto state = weak.lock())
      state->badges().search_badges(std::string(platform_text::trim_whitespace(text)));
  });
}

void WebBadges::submit_badge_filter(const std::string& text) {
  filter_wait_.cancel();
  search_badges(std::string(platform_text::trim_whitespace(text)));
}

void WebBadges::more_badges(const std::string& source) {
  if (!choosing_) return;
  const auto found = std::ranges::find_if(
      choosing_->results, [&](const WebBadgeResults& entry) { return entry.source.id == source; });
  if (found == choosing_->results.end()) return;
  found->loading = true;
  // The stored page moves on only when an answer lands, so the first call after a fresh lookup
  // asks for page 1. The current task is reused, not renewed, so requests to other sources keep
  // running.
  const std::uint32_t asked = found->page + 1;
  notices_.note(WebBadgesChange::Badges);
  const std::string id = choosing_->id;
  const std::string text = choosing_->text;
  search_.sent(state_.sources().ask_badges(
      state_.sources().request(found->source, text, asked, narrowing_badges(choosing_->kind, source)),
      choosing_->kind, [this, task = search_.task(), id, text, source, asked](bridge::WebBadgePage page) {
        if (task.is_cancelled() || !choosing_ || choosing_->id != id || choosing_->text != text) return;
        for (WebBadgeResults& entry : choosing_->results) {
          if (entry.source.id != source) continue;
          entry.badges.insert(entry.badges.end(), page.badges.begin(), page.badges.end());
          entry.more = page.more;
          entry.trouble = page.trouble;
          entry.page = asked;
          entry.loading = false;
        }
        notices_.note(WebBadgesChange::Badges);
      }));
}

void WebBadges::take_badge(const bridge::WebBadge& badge) {
  const auto held = state_.hold_parts();
  const WebFamilySources& sources = state_.sources();
  choosing_.reset();
  narrowing_.reset();
  const std::size_t rank = sources.kind_rank(badge.kind, badge.source).value_or(0);
  // Badges of this source at the same rank or narrower give way: with an author and a series
  // taken, a new author removes both. Badges of other sources stay.
  std::erase_if(taken_, [&](const bridge::WebBadge& own) {
    return own.source == badge.source && sources.kind_rank(own.kind, own.source).value_or(0) >= rank;
  });
  taken_.push_back(badge);
  kind_.reset();
  notices_.note(WebBadgesChange::Badges);
  state_.searching().set_query("");
  // This reads the badge just pushed. After an author whose source also lists series the search is
  // only reset; after the last kind it runs at once.
  if (narrowing_kind()) {
    state_.searching().reset_search();
  } else {
    state_.searching().search("");
  }
}

void WebBadges::remove_badge(const bridge::WebBadge& badge) {
  const auto held = state_.hold_parts();
  const WebFamilySources& sources = state_.sources();
  const std::size_t rank = sources.kind_rank(badge.kind, badge.source).value_or(0);
  std::erase_if(taken_, [&](const bridge::WebBadge& own) {
    return own.source == badge.source && sources.kind_rank(own.kind, own.source).value_or(0) >= rank;
  });
  choosing_.reset();
  narrowing_.reset();
  notices_.note(WebBadgesChange::Badges);
  state_.searching().reset_search();
}

void WebBadges::narrow(const std::optional<std::string>& kind) {
  if (kind != narrowing_) {
    narrowing_ = kind;
    notices_.note(WebBadgesChange::Badges);
  }
  if (kind)
    find_badges(*kind, std::string(platform_text::trim_whitespace(state_.searching().query())), false);
}

void WebBadges::close_choice() {
  if (!choosing_ && !narrowing_) return;
  // The waiting filter text belongs to the list being closed. Pages still on their way for that
  // list find choosing_ empty and are dropped.
  filter_wait_.cancel();
  choosing_.reset();
  narrowing_.reset();
  notices_.note(WebBadgesChange::Badges);
}

}  // namespace quillex::app
