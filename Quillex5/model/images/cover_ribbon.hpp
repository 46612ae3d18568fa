#pragma once

// The motion and geometry of the gallery's cover flow: square covers in a row, the chosen one facing the
// user in the middle 1.7 times larger, its neighbours turned away by up to 55 degrees; a critically damped
// spring glides the row from one item to another, a long move never animating more than 12 items; only the
// covers within reach of the middle are placed.
//
//   ribbon.update(ids, "c3", version, chosen);
//   ribbon.move(7);
//   while (!ribbon.step(1.0 / 60)) draw(ribbon);   // a frame at a time, until it rests
//
// Plain values; the view that draws it runs it on the main thread.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillex::app::cover_ribbon {

// Where one cover stands, in a view whose y grows downward.
struct Placement {
  double x = 0;
  double y = 0;
  // Higher in front.
  double z = 0;
  double scale = 1;
  // Degrees about the vertical axis: positive turns a cover left of the middle towards it.
  double angle = 0;
  // How dark its turned side is, 0 to 1.
  double shading = 0;
  bool operator==(const Placement&) const = default;
};

// The cover of index `index` when `center` is in the middle of a view `width` by `height` points.
Placement place(double index, double center, double side, double width, double height);
// How many covers on each side of the middle can be seen.
int reach(double width, double side);
// The edge of a cover for a pane of that size: the band 2.9 covers high and three wide fits.
double cover_side(double width, double height);

class Ribbon {
 public:
  enum class Update { none, new_list, changed };

  const std::vector<std::string>& items() const { return items_; }
  // Names the list shown; empty before the first.
  const std::string& identity() const { return identity_; }
  double center() const { return center_; }
  double speed() const { return speed_; }
  int target() const { return target_; }
  bool moving() const { return moving_; }

  // A new identity starts a new list on the chosen item without motion; a new version of the same list
  // keeps its place, clamped. Then a chosen item other than the target is glided to.
  Update update(std::vector<std::string> items, const std::string& identity, std::int64_t version,
                std::optional<int> chosen);
  // Glides to an item; an index outside the items does nothing.
  void move(int index);
  // Advances the spring by one frame of `seconds` (held within 1/240 and 1/30); true once it rests on the
  // target.
  bool step(double seconds);
  // The first and last index to place in a view of that width; none when nothing shows.
  std::optional<std::pair<int, int>> visible(double width, double side) const;
  // The item under a horizontal position: the centred cover when within it, else the nearest placed cover
  // on that side of the middle.
  std::optional<int> index_at(double x, double side, double width) const;

 private:
  std::vector<std::string> items_;
  std::string identity_;
  std::int64_t version_ = -1;
  double center_ = 0;
  double speed_ = 0;
  int target_ = 0;
  bool moving_ = false;
};

}  // namespace quillex::app::cover_ribbon
