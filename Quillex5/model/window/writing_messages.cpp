// The window's short-lived feedback: the status line, a toast that goes after 4 seconds, and the marks of
// cards just arrived from another device, which go after 6 seconds. A later call restarts the count.

#include <utility>

#include "Quillex5/model/window/writing.hpp"

namespace quillex::app {

void Writing::set_status(std::string text) {
  if (replace_value(status_, std::move(text))) notices_.note(WritingChange::Status);
}

void Writing::say_while_changes_wait(std::string text) {
  if (unsaved_.empty()) return;
  // A second message while the first still shows comes back to the same status.
  if (!waiting_status_ || waiting_status_->second != status_) waiting_status_.emplace(status_, "");
  waiting_status_->second = text;
  set_status(std::move(text));
}

void Writing::show_rows_status(const std::optional<std::string>& filtered, const std::string& unfiltered) {
  const NoticeHold held(notices_);
  if (filtered) {
    set_status(*filtered);
    filtered_status_ = filtered;
  } else if (filtered_status_ && status_ == *filtered_status_) {
    set_status(unfiltered);
  }
}

void Writing::set_save_trouble(std::string text) {
  if (replace_value(save_trouble_, std::optional(std::move(text)))) notices_.note(WritingChange::Trouble);
}

void Writing::dismiss_save_trouble() {
  if (replace_value(save_trouble_, std::optional<std::string>())) notices_.note(WritingChange::Trouble);
}

void Writing::show_toast(std::string text) {
  if (replace_value(toast_, std::optional(text))) notices_.note(WritingChange::Toast);
  if (announce_) announce_(text);
  toast_end_.cancel();
  toast_end_ = context_.after(Milliseconds(4'000), [this] {
    if (replace_value(toast_, std::optional<std::string>())) notices_.note(WritingChange::Toast);
  });
}

void Writing::mark_fresh(std::set<std::string> cards) {
  if (replace_value(fresh_cards_, std::move(cards))) notices_.note(WritingChange::Fresh);
  fresh_end_.cancel();
  fresh_end_ = context_.after(Milliseconds(6'000), [this] {
    if (replace_value(fresh_cards_, std::set<std::string>())) notices_.note(WritingChange::Fresh);
  });
}

}  // namespace quillex::app
