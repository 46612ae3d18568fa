// The window's short-lived feedback: the status line, a toast that goes after 4 seconds, and the marks of
// cards just arrived from another device, which go after 6 seconds. A later call restarts the count.

#include <utility>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/window/writing.hpp"

namespace quillex::app {

void Writing::set_status(std::string text) {
  if (write_status_ && text != *write_status_) write_status_.reset();
  if (replace_value(status_, std::move(text))) notices_.note(WritingChange::Status);
}

void Writing::say_of_write(std::string text) {
  set_status(text);
  write_status_ = std::move(text);
  ++writes_said_;
}

void Writing::tell_status(std::string text) {
  if (announce_) announce_(text);
  set_status(std::move(text));
}

void Writing::say_of_chosen(std::string text) {
  chosen_status_ = text;
  set_status(std::move(text));
}

void Writing::choice_changed() {
  if (chosen_status_ && status_ == *chosen_status_) set_status(rows_line());
  chosen_status_.reset();
}

std::string Writing::rows_line() const {
  if (rows_filtered_ && filtered_status_) return *filtered_status_;
  return read_line_ ? read_line_->text : std::string();
}

void Writing::say_while_changes_wait(std::string text) {
  if (unsaved_.empty()) return;
  // A second message while the first still shows comes back to the same status.
  if (!waiting_status_ || waiting_status_->second != status_) waiting_status_.emplace(status_, "");
  waiting_status_->second = text;
  set_status(std::move(text));
}

void Writing::show_read_status(const std::string& title, std::int64_t count, const std::string& duration) {
  // The rows read again after a write leave what was said of it; another source shown does not.
  const bool again = read_line_ && read_line_->title == title;
  read_line_ = ReadLine{title, count, phrases::status_read(count, title, duration)};
  rows_filtered_ = false;
  if (!write_status_ || !again) set_status(read_line_->text);
}

void Writing::show_rows_status(const std::optional<std::string>& filtered, const std::string& title,
                               std::int64_t count, const std::string& duration) {
  const NoticeHold held(notices_);
  if (filtered) {
    set_status(*filtered);
    filtered_status_ = filtered;
    rows_filtered_ = true;
    return;
  }
  const bool shown = status_ == rows_line() || (filtered_status_ && status_ == *filtered_status_);
  if (rows_filtered_ || !read_line_ || read_line_->title != title || read_line_->count != count)
    read_line_ = ReadLine{title, count, phrases::status_read(count, title, duration)};
  rows_filtered_ = false;
  if (shown) set_status(read_line_->text);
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
