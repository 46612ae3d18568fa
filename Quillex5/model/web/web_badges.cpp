#include <algorithm>

#include "Quillex5/model/web/web_add_state.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "platform_text/case_and_search.hpp"
#include "uuid/uuid.hpp"

namespace quillex::app {

namespace {

constexpr Milliseconds kBadgeFilterPause{350};

}  // namespace

void WebAddState::set_badge_kind(std::optional<std::string> kind) {
  if (kind == badge_kind_) return;
  badge_kind_ = std::move(kind);
  note(WebAddChange::Badges);
}

std::optional<std::string> WebAddState::narrowing_kind() const {
  if (badges_.empty()) return std::nullopt;
  const bridge::WebBadge& last = badges_.back();
  for (const bridge::WebSource& source : sources()) {
    if (source.id != last.source) continue;
    const auto found = std::ranges::find(source.badges, last.kind);
    if (found == source.badges.end() || found + 1 == source.badges.end()) return std::nullopt;
    return *(found + 1);
  }
  return std::nullopt;
}

std::vector<bridge::WebBadge> WebAddState::narrowing_badges(const std::string& kind,
                                                            const std::string& source) const {
  const std::size_t rank = kind_rank(kind, source).value_or(0);
  std::vector<bridge::WebBadge> narrowing;
  for (const bridge::WebBadge& badge : badges_) {
    if (badge.source == source && kind_rank(badge.kind, source).value_or(0) < rank)
      narrowing.push_back(badge);
  }
  return narrowing;
}

void WebAddState::find_badges(const std::string& kind, const std::string& text, bool from_field) {
  const Delayed task = badge_search_.renew();
  std::vector<bridge::WebSource> asked = sources();
  std::erase_if(asked, [&](const bridge::WebSource& source) {
    return std::ranges::find(source.badges, kind) == source.badges.end();
  });
  finding_badges_ = true;
  choosing_.reset();
  note(WebAddChange::Badges);
  auto choice = std::make_shared<WebBadgeChoice>(WebBadgeChoice{uuid::new_(), kind, text, from_field, {}});
  for (const bridge::WebSource& source : asked) choice->results.push_back({source, {}, false, 0, false, {}});
  auto left = std::make_shared<std::size_t>(asked.size());
  const auto settle = [this, task, choice] {
    if (task.is_cancelled()) return;
    finding_badges_ = false;
    const bool whole = std::ranges::none_of(
        choice->results, [](const WebBadgeResults& entry) { return entry.more || entry.trouble; });
    const std::vector<bridge::WebBadge> found = choice->all_badges();
    if (whole && found.size() == 1) {
      take_badge(found.front());
      return;
    }
    choosing_ = *choice;
    note(WebAddChange::Badges);
  };
  if (asked.empty()) {
    settle();
    return;
  }
  for (std::size_t place = 0; place < asked.size(); ++place) {
    badge_search_.sent(ask_badges(request(asked[place], text, 0, narrowing_badges(kind, asked[place].id)),
                                  kind, [choice, left, place, settle](bridge::WebBadgePage page) {
                                    WebBadgeResults& entry = choice->results[place];
                                    entry.badges = std::move(page.badges);
                                    entry.more = page.more;
                                    entry.trouble = std::move(page.trouble);
                                    if (--*left == 0) settle();
                                  }));
  }
}

void WebAddState::search_badges(const std::string& text) {
  if (!choosing_ || choosing_->text == text) return;
  const Delayed task = badge_search_.renew();
  choosing_->text = text;
  for (WebBadgeResults& entry : choosing_->results) entry.loading = true;
  note(WebAddChange::Badges);
  const std::string id = choosing_->id;
  const std::string kind = choosing_->kind;
  for (const WebBadgeResults& entry : choosing_->results) {
    const std::string source = entry.source.id;
    badge_search_.sent(ask_badges(
        request(entry.source, text, 0, narrowing_badges(kind, source)), kind,
        [this, task, id, text, source](bridge::WebBadgePage page) {
          if (task.is_cancelled() || !choosing_ || choosing_->id != id || choosing_->text != text) return;
          for (WebBadgeResults& own : choosing_->results) {
            if (own.source.id != source) continue;
            own = {own.source, std::move(page.badges), page.more, 0, false, std::move(page.trouble)};
            break;
          }
          note(WebAddChange::Badges);
        }));
  }
}

void WebAddState::type_badge_filter(const std::string& text) {
  badge_filter_wait_.cancel();
  const std::weak_ptr<WebAddState> weak = weak_from_this();
  badge_filter_wait_ = model_->scheduling().main->after(kBadgeFilterPause, [weak, text] {
    if (const auto state = weak.lock())
      state->search_badges(std::string(platform_text::trim_whitespace(text)));
  });
}

void WebAddState::submit_badge_filter(const std::string& text) {
  badge_filter_wait_.cancel();
  search_badges(std::string(platform_text::trim_whitespace(text)));
}

void WebAddState::more_badges(const std::string& source) {
  if (!choosing_) return;
  const auto found = std::ranges::find_if(
      choosing_->results, [&](const WebBadgeResults& entry) { return entry.source.id == source; });
  if (found == choosing_->results.end()) return;
  found->loading = true;
  const std::uint32_t asked = found->page + 1;
  note(WebAddChange::Badges);
  const std::string id = choosing_->id;
  const std::string text = choosing_->text;
  badge_search_.sent(ask_badges(
      request(found->source, text, asked, narrowing_badges(choosing_->kind, source)), choosing_->kind,
      [this, task = badge_search_.task(), id, text, source, asked](bridge::WebBadgePage page) {
        if (task.is_cancelled() || !choosing_ || choosing_->id != id || choosing_->text != text) return;
        for (WebBadgeResults& entry : choosing_->results) {
          if (entry.source.id != source) continue;
          entry.badges.insert(entry.badges.end(), page.badges.begin(), page.badges.end());
          entry.more = page.more;
          entry.trouble = page.trouble;
          entry.page = asked;
          entry.loading = false;
        }
        note(WebAddChange::Badges);
      }));
}

void WebAddState::take_badge(const bridge::WebBadge& badge) {
  const NoticeHold held(notices_);
  choosing_.reset();
  narrowing_.reset();
  const std::size_t rank = kind_rank(badge.kind, badge.source).value_or(0);
  std::erase_if(badges_, [&](const bridge::WebBadge& own) {
    return own.source == badge.source && kind_rank(own.kind, own.source).value_or(0) >= rank;
  });
  badges_.push_back(badge);
  badge_kind_.reset();
  query_.clear();
  note({WebAddChange::Badges, WebAddChange::Query});
  if (narrowing_kind()) {
    reset_search();
  } else {
    search("");
  }
}

void WebAddState::remove_badge(const bridge::WebBadge& badge) {
  const NoticeHold held(notices_);
  const std::size_t rank = kind_rank(badge.kind, badge.source).value_or(0);
  std::erase_if(badges_, [&](const bridge::WebBadge& own) {
    return own.source == badge.source && kind_rank(own.kind, own.source).value_or(0) >= rank;
  });
  choosing_.reset();
  narrowing_.reset();
  note(WebAddChange::Badges);
  reset_search();
}

void WebAddState::narrow(const std::optional<std::string>& kind) {
  if (kind != narrowing_) {
    narrowing_ = kind;
    note(WebAddChange::Badges);
  }
  if (kind) find_badges(*kind, std::string(platform_text::trim_whitespace(query_)), false);
}

void WebAddState::close_choice() {
  if (!choosing_ && !narrowing_) return;
  badge_filter_wait_.cancel();
  choosing_.reset();
  narrowing_.reset();
  note(WebAddChange::Badges);
}

}  // namespace quillex::app
