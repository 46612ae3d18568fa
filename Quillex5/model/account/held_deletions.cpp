#include "Quillex5/model/account/held_deletions.hpp"

#include <algorithm>

#include "Quillex5/model/language/phrases.hpp"

namespace quillex::app {

std::string HeldDeletions::summary(const std::map<std::string, std::int64_t>& counts) {
  std::vector<std::pair<std::string, std::int64_t>> sorted(counts.begin(), counts.end());
  // Largest first; equal counts by table name, so that the sentence is the same each time.
  std::ranges::sort(sorted, [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  std::string out;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (i > 0) out += i + 1 == sorted.size() ? " " + phrases::text("list.and") + " " : ", ";
    out += phrases::sync_held(sorted[i].first, sorted[i].second);
  }
  return out;
}

HeldDeletions::Question HeldDeletions::question(const std::map<std::string, std::int64_t>& counts,
                                                const std::string& journal,
                                                const std::optional<std::string>& not_put_back) const {
  std::string place;
  if (journal == bridge::metaJournal()) {
    place = phrases::text("sync.theCollections");
  } else {
    const std::shared_ptr<Library> library = context_.library.lock();
    place =
        phrases::filled("common.quoted", {{"text", library ? library->collection_name(journal) : journal}});
  }
  std::string explanation = phrases::filled("sync.deletedHere", {{"what", summary(counts)}});
  if (not_put_back) explanation = *not_put_back + "\n\n" + explanation;
  return Question{journal, phrases::filled("sync.deleteEverywhereQuestion", {{"name", place}}),
                  std::move(explanation), phrases::text("sync.deleteEverywhere"),
                  phrases::text("sync.putBack")};
}

void HeldDeletions::ask_of(const core_services::PassReport& report) {
  // One question a journal, in the order of their ids.
  std::vector<std::pair<std::string, std::shared_ptr<HeldBack>>> held(report.mass_deletions.begin(),
                                                                      report.mass_deletions.end());
  std::map<std::string, std::string> sentences = std::exchange(not_put_back_, {});
  if (!sentences.empty()) notices_.note(HeldChange::PutBack);
  ask_next(std::move(held), 0, std::move(sentences));
}

void HeldDeletions::ask_next(std::vector<std::pair<std::string, std::shared_ptr<HeldBack>>> held,
                             std::size_t next, std::map<std::string, std::string> sentences) {
  if (next >= held.size() || !ask_) return;
  const auto& [journal, deletions] = held[next];
  const auto sentence = sentences.find(journal);
  const Question asked =
      question(deletions->counts_by_table(), journal,
               sentence == sentences.end() ? std::nullopt : std::optional<std::string>(sentence->second));
  ask_(asked, [owner = context_.owner(), this, held, next, sentences](bool everywhere) mutable {
    const auto alive = owner.lock();
    if (!alive) return;
    answer(held[next].second, held[next].first, everywhere);
    ask_next(std::move(held), next + 1, std::move(sentences));
  });
}

void HeldDeletions::answer(const std::shared_ptr<HeldBack>& held, const std::string& journal,
                           bool everywhere) {
  const std::shared_ptr<Library> library = context_.library.lock();
  if (everywhere || !library) {
    if (everywhere && let_go_.insert(journal).second) notices_.note(HeldChange::LetGo);
    pass_();
    return;
  }
  const std::string base = journal == bridge::metaJournal() ? library->data_folder() + "/meta.sqlite"
                           : is_collection_id(journal)      ? library->collection_path(journal)
                                                            : std::string();
  // The key of the failure's sentence; none when the deletions were put back.
  using Failure = std::optional<std::string_view>;
  context_.core_call<Failure>(
      [base, held]() -> Failure {
        if (base.empty()) return "sync.putBackFailed";
        try {
          const auto refused = held->put_back(base);
          if (refused) return std::nullopt;
          return refused.error().no_room ? "sync.putBackNoRoom" : "sync.putBackFailed";
        } catch (const std::exception&) {
          return "sync.putBackFailed";
        }
      },
      [this, journal](Failure failure) {
        put_back_ended(journal, failure ? std::optional(phrases::text(*failure)) : std::nullopt);
      });
}

void HeldDeletions::put_back_ended(const std::string& journal, std::optional<std::string> sentence) {
  if (sentence) {
    not_put_back_[journal] = std::move(*sentence);
    notices_.note(HeldChange::PutBack);
  } else if (const std::shared_ptr<Library> library = context_.library.lock()) {
    if (const auto window = library->model_showing(journal)) window->reopen_store();
  }
  pass_();
}

std::vector<std::string> HeldDeletions::sending() {
  sent_let_go_ = let_go_;
  return {sent_let_go_.begin(), sent_let_go_.end()};
}

void HeldDeletions::sent() {
  const std::size_t before = let_go_.size();
  for (const std::string& journal : sent_let_go_) let_go_.erase(journal);
  if (let_go_.size() != before) notices_.note(HeldChange::LetGo);
}

}  // namespace quillex::app
