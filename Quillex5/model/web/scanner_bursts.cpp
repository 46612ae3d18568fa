/*
 * Sorts each key-down into a run of fast characters or lets it pass. `handle` extends the run or
 * closes it, and every close goes through `end`, which offers the run to `deliver` and replays
 * held keys that were not taken. Each character restarts the timer that closes a run left in
 * silence.
 */
#include "Quillex5/model/web/scanner_bursts.hpp"

namespace quillex::app {

namespace {

// The first scalar of a UTF-8 text and the number of scalars it holds.
std::pair<char32_t, std::size_t> burst_scalars(const std::string& text) {
  char32_t first = 0;
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (count == 0) {
      char32_t scalar = length == 1 ? lead : lead & (0x7F >> length);
      for (std::size_t i = 1; i < length && at + i < text.size(); ++i)
        scalar = (scalar << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
      first = scalar;
    }
    at += length;
  }
  return {first, count};
}

bool burst_white_space(char32_t c) {
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

bool ScannerBursts::character_key(const Key& key) {
  if (key.repeat || key.command) return false;
  const auto [first, count] = burst_scalars(key.text);
  // ASCII control characters and the space fall to the first test; U+F700 to U+F8FF is the private
  // range macOS uses for arrow and function keys.
  return count == 1 && first > 0x20 && first != 0x7F && !(first >= 0xF700 && first <= 0xF8FF) &&
         !burst_white_space(first);
}

bool ScannerBursts::handle(const Key& key, int event) {
  if (character_key(key)) {
    // The old run is settled before this key opens its own, which keeps the keys in typing order.
    if (run_ && (run_->window != key.window || run_->editor != key.editor || key.time - run_->last > gap))
      end(true);
    if (key.editor == 0 && !hooks_.has_reader(key.window)) return true;
    if (!run_) run_ = Run{key.window, key.editor, key.editor ? hooks_.caret(key.editor) : 0, {}, {}, 0};
    run_->text += key.text;
    run_->last = key.time;
    schedule_end();
    if (key.editor) return true;
    run_->held.push_back(event);
    return false;
  }
  if (key.end_key && !key.command) {
    // An end key 0.05 s after the last character offers the run; one 0.2 s after closes it
    // unoffered below.
    if (run_ && run_->window == key.window && key.time - run_->last <= gap)
      return end(true) != Delivery::ToReader;
    if (key.time <= swallow_until_) {
      // Cleared at once, so a second end key passes.
      swallow_until_ = 0;
      return false;
    }
  }
  if (run_) end(false);
  return true;
}

ScannerBursts::Delivery ScannerBursts::end(bool check) {
  ending_.cancel();
  if (!run_) return Delivery::None;
  // The run leaves the member before the hooks are called, so a hook that comes back in here finds
  // none open.
  const Run run = std::move(*run_);
  run_.reset();
  if (check && burst_scalars(run.text).second >= shortest) {
    const Delivery delivered = hooks_.deliver(run);
    if (delivered == Delivery::ToReader) swallow_until_ = run.last + swallow;
    if (delivered != Delivery::None) return delivered;
  }
  if (!run.held.empty()) hooks_.replay(run.held);
  return Delivery::None;
}

void ScannerBursts::schedule_end() {
  ending_.cancel();
  ending_ =
      scheduling_.main->after(Milliseconds(static_cast<int>(gap * 1000)), [this, alive = lifetime_.guard()] {
        if (alive.expired()) return;
        // A key still in the queue may belong to this run; its own time decides when it is
        // handled.
        if (hooks_.key_waiting && hooks_.key_waiting()) {
          schedule_end();
          return;
        }
        end(true);
      });
}

}  // namespace quillex::app
