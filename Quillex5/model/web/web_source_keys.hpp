#pragma once

// The user's keys of the catalogue sources as one add-from-the-web sheet knows them: each asked of the
// keyring when the sheet opens, in the background and in the turn of the source's keyring item, since a
// keyring may wait its limit and a key saved just before must be read as saved. A request that needs a key
// not answered yet waits for it; a source whose keyring did not answer is asked again at its next request,
// so a keyring unlocked meanwhile gives its key to the next search.
//
//   WebSourceKeys keys(scheduling, services.key);
//   keys.read(sources);                        // every source that takes a key or an account
//   keys.when_read("tmdb", [](std::optional<std::string> key) { … });  // at once, or once answered
//   keys.unanswered("tmdb");                   // the keyring gave no answer for it
//
// Main thread only.

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Quillex5/model/scheduling.hpp"
#include "Quillex5/model/web/web_calls.hpp"
#include "QuillexCore/platform/keychain.hpp"

namespace quillex::app {

class WebSourceKeys {
 public:
  using Answer = std::expected<std::optional<std::string>, core_services::Keychain::NoAnswer>;
  // Reads a source's key; runs on the background runner.
  using Reader = std::function<Answer(const std::string& source)>;

  WebSourceKeys(Scheduling scheduling, Reader reader)
      : scheduling_(std::move(scheduling)), reader_(std::move(reader)) {}
  WebSourceKeys(const WebSourceKeys&) = delete;
  WebSourceKeys& operator=(const WebSourceKeys&) = delete;

  // Asks the keyring for the key of each source that takes one or an account.
  void read(const std::vector<bridge::WebSource>& sources);
  // Whether the source's key is known now: it takes none, or the keyring answered.
  bool known(const std::string& source) const;
  bool unanswered(const std::string& source) const;
  // The key known now; none while it is asked, or when the keyring did not answer.
  std::optional<std::string> key(const std::string& source) const;
  // Every key known now.
  std::vector<bridge::WebKey> keys() const;
  // Runs `then` with the source's key at once when it is known, else once the keyring answered (none when it
  // did not); a source the keyring did not answer is asked again. Cancelling the handle drops `then`.
  Delayed when_read(const std::string& source, std::function<void(std::optional<std::string>)> then);

 private:
  enum class Step { Asking, Answered, Unanswered };
  struct Entry {
    Step step = Step::Asking;
    std::optional<std::string> key;
    std::vector<std::pair<Delayed, std::function<void(std::optional<std::string>)>>> waiting;
  };

  void ask(const std::string& source);
  void answered(const std::string& source, const Answer& answer);

  Scheduling scheduling_;
  Reader reader_;
  std::map<std::string, Entry> entries_;
  Lifetime lifetime_;
};

}  // namespace quillex::app
