/*
 * Keeps one entry for each source that takes a key or an account, and asks the keyring for it in
 * the background. Requests made before the answer wait in the entry and run when it comes, with
 * the key or with none. A source left unanswered is asked again only when a later request needs
 * it.
 */
#include "Quillex5/model/web/web_source_keys.hpp"

#include "Quillex5/model/web/web_keys.hpp"

namespace quillex::app {

void WebSourceKeys::read(const std::vector<bridge::WebSource>& sources) {
  for (const bridge::WebSource& source : sources) {
    if (source.key == bridge::WebKeyNeed::none && !source.account) continue;
    // Reading the sources again neither asks twice nor discards an answer already held.
    if (entries_.contains(source.id)) continue;
    entries_[source.id];
    ask(source.id);
  }
}

bool WebSourceKeys::known(const std::string& source) const {
  const auto found = entries_.find(source);
  // No entry means the source needs no key, so it counts as known and its key is none.
  return found == entries_.end() || found->second.step == Step::Answered;
}

bool WebSourceKeys::unanswered(const std::string& source) const {
  const auto found = entries_.find(source);
  return found != entries_.end() && found->second.step == Step::Unanswered;
}

std::optional<std::string> WebSourceKeys::key(const std::string& source) const {
  const auto found = entries_.find(source);
  return found == entries_.end() ? std::nullopt : found->second.key;
}

std::vector<bridge::WebKey> WebSourceKeys::keys() const {
  std::vector<bridge::WebKey> all;
  for (const auto& [source, entry] : entries_)
    if (entry.key && !entry.key->empty()) all.push_back({source, *entry.key});
  return all;
}

Delayed WebSourceKeys::when_read(const std::string& source,
                                 std::function<void(std::optional<std::string>)> then) {
  const Delayed task = new_task();
  if (known(source)) {
    then(key(source));
    return task;
  }
  // The entry exists already, since a source without one is known and was served above.
  Entry& entry = entries_[source];
  entry.waiting.emplace_back(task, std::move(then));
  // Back to asking at once, so that further requests join this list instead of asking the keyring
  // again.
  if (entry.step == Step::Unanswered) {
    entry.step = Step::Asking;
    ask(source);
  }
  return task;
}

void WebSourceKeys::ask(const std::string& source) {
  hand_off(
      in_order(scheduling_, web_key_queue(source)), lifetime_.guard(), new_task(),
      [reader = reader_, source] { return reader(source); },
      [this, source](const Answer& answer) { answered(source, answer); });
}

void WebSourceKeys::answered(const std::string& source, const Answer& answer) {
  Entry& entry = entries_[source];
  entry.step = answer ? Step::Answered : Step::Unanswered;
  // A key that did not come is not forgotten: it stays as the keyring keeps it, and is asked again.
  entry.key = answer ? *answer : std::nullopt;
  const std::optional<std::string> key = entry.key;
  // The list is moved out and the key copied before any callback runs: a callback may call
  // `when_read` for this source again, which adds to `entry.waiting`.
  auto waiting = std::move(entry.waiting);
  entry.waiting.clear();
  for (auto& [task, then] : waiting)
    if (!task.is_cancelled()) then(key);
}

}  // namespace quillex::app
