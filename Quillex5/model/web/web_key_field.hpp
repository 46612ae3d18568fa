#pragma once

// The key field of a source that takes the user's key: the key kept in the keychain (read when the field
// appears and written at each change of its trimmed text, both in the background, since a keyring may wait
// its limit), tried against the source with a search for "a" after a pause of 0.8 s, and the one
// status line that says where it stands. At most one check runs: a newer change, or the field leaving the
// screen, cancels it, and a cancelled check never changes the state.
//
//   auto field = std::make_shared<WebKeyField>(source, scheduling, "fr", transport);
//   field->appear();                   // reads the kept key and, once read, checks it at once
//   field->set_text(" abc123\n");      // stored as "abc123", checked 0.8 s later
//   field->status();                   // {Checking, "Checking with TMDB…"}
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quillex5/model/keyring_queue.hpp"
#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/web/web_calls.hpp"

namespace quillex::app {

// The one-line status of a source: an icon for its kind and a sentence.
struct WebSourceStatus {
  enum class Kind { Ready, Missing, Checking, Refused };
  Kind kind;
  std::string text;
  bool operator==(const WebSourceStatus&) const = default;
};

// "web.sourceCategory.<id>" for the five known categories, the category's own name otherwise, joined by " ·
// ".
std::string web_source_categories_text(const bridge::WebSource& source);
// The source's own key label, else "web.keyLabel" with its name.
std::string web_key_label(const bridge::WebSource& source);
// Whether a text is an address a link may open (http or https, with a host).
bool web_link_address(const std::optional<std::string>& text);

class WebKeyField : public std::enable_shared_from_this<WebKeyField> {
 public:
  // `Reading`: the kept key is asked of the keyring; `Silent`: the keyring did not answer.
  enum class Check { Reading, Silent, Idle, Checking, Accepted, Refused, Unsaved, Trouble };
  static constexpr Milliseconds pause{800};

  WebKeyField(bridge::WebSource source, Scheduling scheduling, std::string language,
              WebCalls::Transport transport);
  WebKeyField(const WebKeyField&) = delete;
  WebKeyField& operator=(const WebKeyField&) = delete;

  [[nodiscard]] Observers::Token observe(std::function<void()> notice) { return changed_.observe(notice); }

  const bridge::WebSource& source() const { return source_; }
  const std::string& text() const { return text_; }
  const std::string& kept() const { return kept_; }
  Check check() const { return check_; }
  bool guide_open() const { return guide_open_; }
  // None while the kept key is read, and while nothing was tried and a key is kept.
  std::optional<WebSourceStatus> status() const;

  // The field comes on screen: reads the kept key, then folds or unfolds the guide and checks a kept key.
  void appear();
  // The text of the masked field changed: the text typed wins over a read that has not answered yet.
  void set_text(std::string text);
  // The field leaves the screen: the read, and the check under way or waiting, are dropped.
  void leave();
  void flip_guide();

 private:
  void read(const std::expected<std::optional<std::string>, core_services::Keychain::NoAnswer>& answer);
  void save(const std::string& key);
  void start_check(const std::string& key, Milliseconds delay);
  void cancel_check();
  void checked(const bridge::WebPage& page);

  bridge::WebSource source_;
  Scheduling scheduling_;
  std::string language_;
  WebCalls::Transport transport_;
  WebCalls calls_;
  Subscribers<> changed_;
  std::string text_;
  std::string kept_;
  Check check_ = Check::Reading;
  std::string trouble_;
  bool guide_open_ = false;
  Delayed reading_;
  std::shared_ptr<KeyringQueue> item_;
  // Saves asked so far: only the last one's answer is shown.
  std::uint64_t saves_ = 0;
  Delayed waiting_;
  Delayed asking_;
};

}  // namespace quillex::app
