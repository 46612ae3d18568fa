/*
 * Runs the field in which the user enters a source's key: it reads the kept key, saves what is
 * typed and tries the key with a real search. `appear` starts the reading, `read` or `set_text`
 * starts a check, and `checked` records its result; `check_` holds the current state, which
 * `status` turns into a line of text. Keyring work runs off the main flow through `in_order` under
 * one item per source, and late answers are held off by cancelled tasks, weak pointers and the
 * `saves_` count.
 */
#include "Quillex5/model/web/web_key_field.hpp"

#include <array>
#include <string_view>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/web/web_category.hpp"
#include "Quillex5/model/web/web_keys.hpp"
#include "Quillex5/model/web/web_labels.hpp"
#include "platform_text/case_and_search.hpp"

namespace quillex::app {

std::string web_source_categories_text(const bridge::WebSource& source) {
  constexpr std::array<std::string_view, 5> known{"book", "comics", "video", "music", "tcg_card"};
  std::string text;
  for (const std::string& category : source.categories) {
    if (!text.empty()) text += " · ";
    const bool named = std::ranges::find(known, category) != known.end();
    // Only the listed categories have a phrase of their own; looking up another would ask for a
    // phrase key that is not in this list.
    text += named ? phrases::text("web.sourceCategory." + category) : web_category_name(category);
  }
  return text;
}

std::string web_key_label(const bridge::WebSource& source) {
  if (source.keyLabel) return *source.keyLabel;
  return phrases::filled("web.keyLabel", {{"source", source.name}});
}

// Wants a lower-case scheme followed by at least one character other than a slash, and no blanks
// anywhere. The scheme alone fails, and so does one with a third slash.
bool web_link_address(const std::optional<std::string>& text) {
  if (!text) return false;
  for (std::string_view scheme : {"https://", "http://"}) {
    if (text->starts_with(scheme) && text->size() > scheme.size() && (*text)[scheme.size()] != '/' &&
        text->find_first_of(" \t\r\n") == std::string::npos)
      return true;
  }
  return false;
}

// Members are initialised in the order of their declaration: `source_` must come before `item_`,
// which reads its id, and `scheduling_` before `calls_`, which moves the parameter away.
WebKeyField::WebKeyField(bridge::WebSource source, Scheduling scheduling, std::string language,
                         WebCalls::Transport transport)
    : source_(std::move(source)),
      scheduling_(scheduling),
      language_(std::move(language)),
      transport_(std::move(transport)),
      calls_(std::move(scheduling)),
      item_(web_key_queue(source_.id)) {}

std::optional<WebSourceStatus> WebKeyField::status() const {
  using Kind = WebSourceStatus::Kind;
  const auto named = [&](std::string_view key) { return phrases::filled(key, {{"source", source_.name}}); };
  switch (check_) {
    case Check::Reading:
      return std::nullopt;
    case Check::Silent:
      return WebSourceStatus{Kind::Missing, phrases::text("sync.keyringSilentLine")};
    case Check::Idle:
      // A kept key needs no line of its own; without one, the text depends on whether the source
      // works without a key.
      if (!kept_.empty()) return std::nullopt;
      if (source_.key == bridge::WebKeyNeed::optional)
        return WebSourceStatus{Kind::Ready, phrases::text("web.sourceReadyNoKey")};
      return WebSourceStatus{Kind::Missing,
                             phrases::filled("web.keyPaste", {{"label", web_key_label(source_)}})};
    case Check::Checking:
      return WebSourceStatus{Kind::Checking, named("web.keyChecking")};
    case Check::Accepted:
      return WebSourceStatus{Kind::Ready, named("web.keyAccepted")};
    case Check::Refused:
      return WebSourceStatus{Kind::Refused, named("web.keyRefusedHere")};
    case Check::Unsaved:
      return WebSourceStatus{Kind::Refused, phrases::text("web.keySaveFailed")};
    case Check::Trouble:
      return WebSourceStatus{Kind::Missing, trouble_};
  }
  return std::nullopt;
}

void WebKeyField::appear() {
  check_ = Check::Reading;
  // Kept in a member so that `set_text` and `leave` can cancel it; a late answer would otherwise
  // replace what the user has typed.
  reading_ = new_task();
  hand_off(
      in_order(scheduling_, item_), weak_from_this(), reading_,
      [id = source_.id] { return look_up_web_key(id); },
      [this](const std::expected<std::optional<std::string>, core_services::Keychain::NoAnswer>& answer) {
        read(answer);
      });
  changed_.notify();
}

void WebKeyField::read(
    const std::expected<std::optional<std::string>, core_services::Keychain::NoAnswer>& answer) {
  if (!answer) {
    // The key may well be kept: nothing is written until the user types one.
    check_ = Check::Silent;
    changed_.notify();
    return;
  }
  kept_ = answer->value_or("");
  text_ = kept_;
  // The guide opens by itself only when the source cannot be used without a key and none is kept.
  guide_open_ = kept_.empty() && source_.key == bridge::WebKeyNeed::required;
  if (kept_.empty())
    check_ = Check::Idle;
  else
    start_check(kept_, Milliseconds(0));
  changed_.notify();
}

void WebKeyField::set_text(std::string text) {
  reading_.cancel();
  text_ = std::move(text);
  // The field shows the text as typed, but the trimmed form is compared, saved and checked: adding
  // a blank after a kept key neither writes nor asks.
  const std::string trimmed(platform_text::trim_whitespace(text_));
  // Until the keyring answered, the kept key is unknown: whatever the user types is written.
  if (trimmed == kept_ && check_ != Check::Reading && check_ != Check::Silent) {
    changed_.notify();
    return;
  }
  cancel_check();
  save(trimmed);
  // Set without waiting for the save, so the next change is compared with the last text handed
  // over.
  kept_ = trimmed;
  if (trimmed.empty())
    check_ = Check::Idle;
  else
    start_check(trimmed, pause);
  changed_.notify();
}

void WebKeyField::save(const std::string& key) {
  // If save 1 fails after save 2 has begun, `turn` is 1 and `saves_` is 2, so the failure is
  // ignored.
  const std::uint64_t turn = ++saves_;
  hand_off(
      in_order(scheduling_, item_), weak_from_this(), new_task(),
      [key, id = source_.id] { return save_web_key(key, id); },
      [this, turn](bool saved) {
        // Only the last text typed says whether the keyring took it.
        if (saved || turn != saves_) return;
        // Stops the check of the same key, whose answer would otherwise replace Unsaved with
        // Accepted.
        cancel_check();
        check_ = Check::Unsaved;
        changed_.notify();
      });
}

// Saves are not cancelled: their task is not kept in a member, so a key typed just before leaving
// is still written.
void WebKeyField::leave() {
  reading_.cancel();
  cancel_check();
}

void WebKeyField::flip_guide() {
  guide_open_ = !guide_open_;
  changed_.notify();
}

void WebKeyField::cancel_check() {
  waiting_.cancel();
  asking_.cancel();
}

void WebKeyField::start_check(const std::string& key, Milliseconds delay) {
  cancel_check();
  check_ = Check::Checking;
  // A small search of the first page in the source's first category, carrying the typed key; a
  // source without categories gets an empty one.
  const bridge::WebSearch search{
      source_.id, source_.categories.empty() ? std::string() : source_.categories.front(),
      "a",        0,
      key,        language_,
      {}};
  // The check may wait and then take time to answer, so both steps look the field up again and
  // stop if it has gone.
  const std::weak_ptr<WebKeyField> weak = weak_from_this();
  const auto ask = [weak, search] {
    const auto field = weak.lock();
    if (!field) return;
    field->asking_ = field->calls_.search(search, field->transport_, [weak](bridge::WebPage page) {
      if (const auto held = weak.lock()) held->checked(page);
    });
  };
  if (delay.count() == 0)
    ask();
  else
    waiting_ = scheduling_.main->after(delay, ask);
}

void WebKeyField::checked(const bridge::WebPage& page) {
  // Only the trouble counts: a page without results still shows that the key was taken.
  if (!page.trouble) {
    check_ = Check::Accepted;
  } else if (std::holds_alternative<bridge::WebTrouble::KeyRefused>(page.trouble->value)) {
    check_ = Check::Refused;
  } else {
    // Some other trouble says nothing about the key, so its own text is shown instead of a
    // refusal.
    check_ = Check::Trouble;
    trouble_ = web_trouble_text(*page.trouble, source_);
  }
  changed_.notify();
}

}  // namespace quillex::app
