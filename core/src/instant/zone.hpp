#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quillex::zone {

// A time zone: the system's local zone (read through the C library's local time), or a fixed offset in
// seconds east of UTC (local time = UTC + offset).
class Zone {
 public:
  static Zone system() { return Zone(std::nullopt); }
  static Zone fixed(std::int64_t offset_seconds) { return Zone(offset_seconds); }

  bool is_system() const { return !fixed_.has_value(); }
  // The fixed offset; nothing for the system zone.
  std::optional<std::int64_t> fixed_offset() const { return fixed_; }

  // The zone's offset in seconds at an instant given as seconds since 1970 (UTC). When the system cannot
  // convert the instant to local time the offset is 0.
  std::int64_t offset(std::int64_t seconds) const;

  // The milliseconds of a local civil time. A time in a gap or a repeated hour of an offset change is
  // settled, not refused; a count beyond the 64-bit range is clamped to it.
  std::int64_t instant_ms(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hours,
                          std::int64_t minutes, std::int64_t seconds) const;

  // The local day (YYYY-MM-DD) of an instant text, or nothing when the text is not an instant text.
  std::optional<std::string> day_of_instant(std::string_view instant) const;

  friend bool operator==(const Zone&, const Zone&) = default;

 private:
  explicit Zone(std::optional<std::int64_t> fixed) : fixed_(fixed) {}
  std::optional<std::int64_t> fixed_;
};

// A zone's offsets asked by one thread, its last answer kept: cards made together ask of one second many
// times, and each conversion of the system's zone takes the C library's lock.
class Offsets {
 public:
  explicit Offsets(Zone zone) : zone_(zone) {}

  std::int64_t at(std::int64_t seconds) {
    if (!last_ || last_->first != seconds) last_.emplace(seconds, zone_.offset(seconds));
    return last_->second;
  }

 private:
  Zone zone_;
  std::optional<std::pair<std::int64_t, std::int64_t>> last_;
};

}  // namespace quillex::zone
