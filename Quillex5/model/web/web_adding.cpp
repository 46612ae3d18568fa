#include <algorithm>
#include <filesystem>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/web/web_add_state.hpp"
#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {

bool WebAddState::add() {
  if (chosen_.empty() || adding_) return false;
  if (!model_->collection().id()) return false;
  add_stop_ = fresh_cancel_flag();
  adding_ = std::pair<std::int64_t, std::int64_t>(0, static_cast<std::int64_t>(chosen_.size()));
  note(WebAddChange::Adding);
  write_add(chosen_);
  return true;
}

void WebAddState::stop_add() {
  if (add_stop_) *add_stop_ = true;
}

// Waits for the completions of the copy still under way: each one that settles tries again.
void WebAddState::write_add(std::vector<bridge::WebHit> copy) {
  add_waiting_.reset();
  if (std::ranges::any_of(copy,
                          [&](const bridge::WebHit& hit) { return filling_.contains(web_hit_key(hit)); })) {
    add_waiting_ = std::move(copy);
    return;
  }
  if (*add_stop_) {
    end_add(false);
    return;
  }
  std::vector<bridge::WebHit> sent;
  std::vector<bridge::WebChosen> records;
  for (const bridge::WebHit& hit : copy) {
    sent.push_back(hit_to_add(hit));
    records.push_back({sent.back().record, sent.back().detailed, sent.back().searched});
  }
  const std::string collection = *model_->collection().id();
  const std::optional<CardList> list = model_->current_list();
  const std::optional<std::string> simple =
      list && list->kind == model::lists::ListKind::Simple ? std::optional(list->id) : std::nullopt;
  const std::string images =
      (std::filesystem::path(model_->collection_file(collection)).parent_path() / (collection + ".images"))
          .string();
  core_services::WebAddTarget target{
      family_id_,         simple, web_keys(), services_.language, model_->scheduling().clock->now_text(),
      model_->device_id()};
  calls_.add(
      std::move(records), model_->collection_file(collection), std::move(target), services_.transport, images,
      add_stop_,
      [this](WebCalls::AddCount count) {
        if (!adding_) return;
        adding_ = count;
        note(WebAddChange::Adding);
      },
      [this, sent](std::expected<core_services::WebAddOutcome, bridge::BaseProblem> outcome) {
        if (!outcome) {
          notices_list_.push_back(phrases::filled("status.saveFailed", {{"error", outcome.error().message}}));
          note(WebAddChange::Notices);
          end_add(false);
        } else if (outcome->cancelled) {
          end_add(false);
        } else {
          after_add(sent, *outcome);
        }
      });
}

void WebAddState::after_add(const std::vector<bridge::WebHit>& sent,
                            const core_services::WebAddOutcome& outcome) {
  const NoticeHold held(notices_);
  if (outcome.undo) {
    const std::string name = phrases::text("web.undo");
    model_->writing().register_undo(outcome.undo, name);
    model_->library().note_change();
    model_->reread();
    model_->set_selected_cards(std::set<std::string>(outcome.cards.begin(), outcome.cards.end()));
  }
  std::set<std::int64_t> failed;
  for (const bridge::WebFailed& failure : outcome.failed) failed.insert(failure.index);
  std::set<std::string> added;
  std::vector<std::string> failed_titles;
  for (std::size_t place = 0; place < sent.size(); ++place) {
    if (failed.contains(static_cast<std::int64_t>(place))) {
      failed_titles.push_back(sent[place].title);
    } else {
      added.insert(web_hit_key(sent[place]));
    }
  }
  std::erase_if(chosen_, [&](const bridge::WebHit& hit) { return added.contains(web_hit_key(hit)); });
  std::erase_if(scans_, [&](const WebScan& scan) {
    return std::ranges::any_of(scan.hits(),
                               [&](const bridge::WebHit& hit) { return added.contains(web_hit_key(hit)); });
  });
  if (const std::shared_ptr<CollectionStore>& store = model_->collection().store()) {
    try {
      known_ = core_services::web_known(*store, family_id_);
    } catch (const bridge::BaseProblem&) {
    }
  }
  const auto joined = [](const std::vector<std::string>& titles) {
    std::string text;
    for (const std::string& title : titles) text += (text.empty() ? "" : ", ") + title;
    return text;
  };
  if (!failed_titles.empty())
    notices_list_.push_back(phrases::filled("web.failedNotice", {{"titles", joined(failed_titles)}}));
  std::vector<std::string> imageless;
  for (const std::int64_t place : outcome.without_image) {
    if (place >= 0 && static_cast<std::size_t>(place) < sent.size())
      imageless.push_back(sent[static_cast<std::size_t>(place)].title);
  }
  if (!outcome.without_image.empty())
    notices_list_.push_back(phrases::filled("web.withoutImage", {{"titles", joined(imageless)}}));
  note({WebAddChange::Chosen, WebAddChange::Scans, WebAddChange::Notices, WebAddChange::Family});
  end_add(failed.empty() && outcome.without_image.empty() && chosen_.empty() && scans_.empty());
}

void WebAddState::end_add(bool finished) {
  adding_.reset();
  add_stop_.reset();
  note(WebAddChange::Adding);
  if (finished_) finished_(finished);
}

}  // namespace quillex::app
