// Deletions made on this device that a pass held back as too many to send without asking: the question for
// each journal, one after the other, and its answer: let them go with the next pass, or put them back in
// this device's base on the thread of the core's calls. A put-back that failed is told at the next question.
#include <algorithm>

#include "Quillex5/model/account/cloud_sync.hpp"
#include "Quillex5/model/language/phrases.hpp"

namespace quillex::app {

std::string CloudSync::held_summary(const std::map<std::string, std::int64_t>& counts) {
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

CloudSync::HeldQuestion CloudSync::held_question(const std::map<std::string, std::int64_t>& counts,
                                                 const std::string& journal,
                                                 const std::optional<std::string>& not_put_back) const {
  std::string place;
  if (journal == bridge::metaJournal()) {
    place = phrases::text("sync.theCollections");
  } else {
    const std::shared_ptr<Library> library = library_.lock();
    place =
        phrases::filled("common.quoted", {{"text", library ? library->collection_name(journal) : journal}});
  }
  std::string explanation = phrases::filled("sync.deletedHere", {{"what", held_summary(counts)}});
  if (not_put_back) explanation = *not_put_back + "\n\n" + explanation;
  return HeldQuestion{journal, phrases::filled("sync.deleteEverywhereQuestion", {{"name", place}}),
                      std::move(explanation), phrases::text("sync.deleteEverywhere"),
                      phrases::text("sync.putBack")};
}

void CloudSync::ask_next_held(std::vector<std::pair<std::string, std::shared_ptr<HeldBack>>> held,
                              std::size_t next, std::map<std::string, std::string> sentences) {
  if (next >= held.size() || !ask_held_) return;
  const auto& [journal, deletions] = held[next];
  const auto sentence = sentences.find(journal);
  const HeldQuestion question = held_question(
      deletions->counts_by_table(), journal,
      sentence == sentences.end() ? std::nullopt : std::optional<std::string>(sentence->second));
  ask_held_(question, [weak = weak_from_this(), held, next, sentences](bool everywhere) mutable {
    const auto self = weak.lock();
    if (!self) return;
    self->answer_held(held[next].second, held[next].first, everywhere);
    self->ask_next_held(std::move(held), next + 1, std::move(sentences));
  });
}

void CloudSync::answer_held(const std::shared_ptr<HeldBack>& held, const std::string& journal,
                            bool everywhere) {
  const std::shared_ptr<Library> library = library_.lock();
  if (everywhere || !library) {
    if (everywhere) let_go_.insert(journal);
    sync_now(false);
    return;
  }
  const std::string base = journal == bridge::metaJournal() ? library->data_folder() + "/meta.sqlite"
                           : is_collection_id(journal)      ? library->collection_path(journal)
                                                            : std::string();
  // The key of the failure's sentence; none when the deletions were put back.
  using Failure = std::optional<std::string_view>;
  core_call<Failure>(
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
      [journal](CloudSync& self, Failure failure) {
        self.put_back_ended(journal, failure ? std::optional(phrases::text(*failure)) : std::nullopt);
      });
}

void CloudSync::put_back_ended(const std::string& journal, std::optional<std::string> sentence) {
  if (sentence) {
    not_put_back_[journal] = std::move(*sentence);
  } else if (const std::shared_ptr<Library> library = library_.lock()) {
    if (const auto window = library->model_showing(journal)) window->reopen_store();
  }
  sync_now(false);
}

}  // namespace quillex::app
