/*
 * Fits window frames into screen areas by plain integer arithmetic, with no state kept between
 * calls. `opening` picks an area, through `nearest` for a kept frame and by index otherwise.
 * `within` does the fitting for a kept frame and for `centred_over`. Sizes are cut before
 * positions are moved, because a position can only be fitted once its length is no greater than
 * the room.
 */
#include "Quillex5/model/screen_place.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace quillex::app::screen_place {
namespace {

// Where an extent `length` long from `at` starts once moved just enough to lie within [from, from + room).
int moved_within(int at, int length, int from, int room) {
  // With 1920 of room from 0, a length of 400 at 1800 moves to 1520. Callers pass a length no
  // greater than `room`, so the two bounds never cross.
  return std::max(from, std::min(at, from + room - length));
}

std::int64_t overlap(const Box& one, const Box& other) {
  // The edges are summed in 64 bits, as an int position plus a size could overflow.
  const std::int64_t width =
      std::min<std::int64_t>(std::int64_t{one.x} + one.width, std::int64_t{other.x} + other.width) -
      std::max(one.x, other.x);
  const std::int64_t height =
      std::min<std::int64_t>(std::int64_t{one.y} + one.height, std::int64_t{other.y} + other.height) -
      std::max(one.y, other.y);
  // Both sides are tested, since two negative ones would multiply to a positive area.
  return width > 0 && height > 0 ? width * height : 0;
}

std::int64_t centre_distance(const Box& one, const Box& other) {
  // Doubled centres avoid halves of odd sizes. The result is four times the squared distance,
  // which is enough for comparing.
  const std::int64_t dx = (std::int64_t{one.x} * 2 + one.width) - (std::int64_t{other.x} * 2 + other.width);
  const std::int64_t dy = (std::int64_t{one.y} * 2 + one.height) - (std::int64_t{other.y} * 2 + other.height);
  return dx * dx + dy * dy;
}

}  // namespace

Box within(const Box& frame, const Box& area) {
  const int width = std::min(frame.width, area.width);
  const int height = std::min(frame.height, area.height);
  return {moved_within(frame.x, width, area.x, area.width),
          moved_within(frame.y, height, area.y, area.height), width, height};
}

std::optional<std::size_t> nearest(const Box& frame, const std::vector<Box>& areas) {
  if (areas.empty()) return std::nullopt;
  std::size_t best = 0;
  std::int64_t most = -1;
  std::int64_t closest = std::numeric_limits<std::int64_t>::max();
  for (std::size_t at = 0; at < areas.size(); ++at) {
    const std::int64_t shared = overlap(frame, areas[at]);
    const std::int64_t distance = centre_distance(frame, areas[at]);
    // Starting `most` at -1 lets the first area in even with nothing shared. Distance decides only
    // between areas that share nothing; on an equal positive overlap the earlier area stays.
    if (shared > most || (shared == most && shared == 0 && distance < closest)) {
      best = at;
      most = shared;
      closest = distance;
    }
  }
  return best;
}

Box opening(const std::optional<Box>& kept, const Box& preferred, const std::vector<Box>& areas,
            std::size_t primary) {
  if (areas.empty()) return kept.value_or(preferred);
  // A kept frame without a positive size counts as none. `nearest` has a value here, as `areas` is
  // not empty.
  if (kept && kept->width > 0 && kept->height > 0) return within(*kept, areas[*nearest(*kept, areas)]);
  // An index past the end falls back to the last area.
  const Box& area = areas[std::min(primary, areas.size() - 1)];
  const int width = std::min(preferred.width, area.width);
  const int height = std::min(preferred.height, area.height);
  return {area.x + (area.width - width) / 2, area.y + (area.height - height) / 2, width, height};
}

Box centred_over(const Box& frame, const Box& owner, const Box& area) {
  // A frame wider than its owner sticks out evenly: 600 over an owner 400 wide at 100 starts at 0.
  return within({owner.x + (owner.width - frame.width) / 2, owner.y + (owner.height - frame.height) / 2,
                 frame.width, frame.height},
                area);
}

}  // namespace quillex::app::screen_place
