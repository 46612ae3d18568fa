#pragma once

// What a window's background work gives back: a result, or the failure with its text and, for a failure of
// the collection base, its kind, which decides whether writing again can pass; and the day and duration
// texts the window's lines show.

#include <chrono>
#include <cstdint>
#include <exception>
#include <expected>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "Quillex5/model/scheduling.hpp"
#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::app {

struct Failure {
  std::string text;
  std::optional<bridge::BaseProblem::Case> base;
  // The system's refusal, for a failure that is one.
  std::optional<std::error_code> system = std::nullopt;
};

template <class T>
using Outcome = std::expected<T, Failure>;

// The failure an exception stands for.
Failure failure_of(std::exception_ptr thrown);

// The outcome of `work`, whatever it throws.
template <class Work>
auto attempt(Work&& work) -> Outcome<decltype(work())> {
  try {
    if constexpr (std::is_void_v<decltype(work())>) {
      work();
      return {};
    } else {
      return work();
    }
  } catch (...) {
    return std::unexpected(failure_of(std::current_exception()));
  }
}

// The pause before a queued change is written again after its `failures`-th failure in a row: 2 seconds,
// doubled at each further failure up to 1 minute; a base that may only be read passes once its file is
// writable again, and a write that may have landed is harmless to write again, so both are tried like a
// busy one. Nothing when writing again cannot pass: a change the
// base refuses, a change of a card erased, or a failure that is not the base's (an answer it cannot read, a
// value it cannot write).
std::optional<Milliseconds> retry_pause(const Failure& failure, int failures);

// Whether the failure is that of a change of a card the collection no longer holds, erased here or on
// another device: it can never be written.
bool of_erased_card(const Failure& failure);

// The cause of a failure as the window says it, in the interface's language: the words of the core and of
// the system are for developers, not for the status line or an alert.
std::string failure_phrase(const Failure& failure);
// The same for a failed read: a base that refuses to be read is damaged, or is no collection.
std::string reading_phrase(const Failure& failure);
// The cause of a refusal of the system as the window says it: a full disk, a file it may not reach, a file
// or folder missing, or a disk that failed.
std::string system_phrase(const std::error_code& error);

// The day of the instant (milliseconds since 1970) in the device's time zone, "yyyy-MM-dd".
std::string today_key(std::int64_t now);
// The first instant of the day after `now`'s in the device's time zone, read as `today_key` reads the day:
// a day of a change of summer time lasts 23 or 25 hours, and a zone that skips its midnight starts the day
// at its first hour. An hour after `now` when the zone cannot say.
std::int64_t next_local_midnight(std::int64_t now);
// The time from `since` to `now`, in milliseconds below 2 seconds, else in seconds with one decimal.
std::string elapsed_text(std::int64_t since, std::int64_t now);

}  // namespace quillex::app
