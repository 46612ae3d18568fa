#pragma once

// The keyboard-wedge scanner told from typing by timing alone: a run of single-character keys at most 0.08 s
// apart, in one window and one text editor, ended by an end key (Return, Enter, Tab), by a key of another
// kind, another window or editor, a longer gap, or 0.08 s of silence. A run of at least 8 characters is
// offered to `deliver`; one that is not taken gives its held keys back (`replay`), in order. Keys typed into
// an editor go on at once; outside one, keys of a window with a reader are held until the run ends. After a
// run handed to a reader, one end key within 0.3 s of its last key is swallowed (a scanner that sends Return
// then Tab). The platform's key filter feeds `handle`; the end timer runs on the main queue.
//
//   ScannerBursts bursts(scheduling, hooks);
//   bool goes_on = bursts.handle(key, event_id);   // false: held back or swallowed
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/scheduling.hpp"

namespace quillex::app {

class ScannerBursts {
 public:
  static constexpr double gap = 0.08;
  static constexpr std::size_t shortest = 8;
  static constexpr double swallow = 0.3;

  // One key-down: its time in seconds, its text, and where it was typed (opaque identities; 0 for none).
  struct Key {
    double time = 0;
    std::string text;
    bool repeat = false;
    // Control, Alt or Meta down (Shift and Caps Lock are not).
    bool command = false;
    bool end_key = false;
    std::uintptr_t window = 0;
    std::uintptr_t editor = 0;
  };
  struct Run {
    std::uintptr_t window = 0;
    std::uintptr_t editor = 0;
    // The editor's caret at the first key.
    int start = 0;
    std::vector<int> held;
    std::string text;
    double last = 0;
  };
  enum class Delivery { None, ToReader, InField };
  struct Hooks {
    // Whether the window has a reader of codes.
    std::function<bool(std::uintptr_t window)> has_reader;
    // The editor's caret now (UTF-16 units).
    std::function<int(std::uintptr_t editor)> caret;
    // Hands a run on: to the window's reader, or rewritten in its editor.
    std::function<Delivery(const Run& run)> deliver;
    // Sends held keys back to the application, in order.
    std::function<void(const std::vector<int>& held)> replay;
    // Whether another key-down waits in the event queue.
    std::function<bool()> key_waiting;
  };

  ScannerBursts(Scheduling scheduling, Hooks hooks)
      : scheduling_(std::move(scheduling)), hooks_(std::move(hooks)) {}
  ~ScannerBursts() { ending_.cancel(); }
  ScannerBursts(const ScannerBursts&) = delete;
  ScannerBursts& operator=(const ScannerBursts&) = delete;

  // Whether the key goes on to the application now; `event` names it should it be held.
  bool handle(const Key& key, int event);
  // Ends the open run; `check` offers it to `deliver` first.
  Delivery end(bool check);
  bool open() const { return run_.has_value(); }

  // A key that a scanner's run may hold: one printable character that is no white space, not repeated,
  // without a command modifier.
  static bool character_key(const Key& key);

 private:
  void schedule_end();

  Scheduling scheduling_;
  Hooks hooks_;
  std::optional<Run> run_;
  Delayed ending_;
  double swallow_until_ = 0;
  Lifetime lifetime_;
};

}  // namespace quillex::app
