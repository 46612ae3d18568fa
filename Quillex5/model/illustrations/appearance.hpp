#pragma once

// A collection's appearance as the windows show it: the command that opens its sheet, the sheet's choices,
// each written at once as one undo step of the window and all put back by Cancel, and the rules of the
// illustration at the foot of the sidebar (its style, its sizes, when the covers are read again). Main thread
// only.
//
//   AppearanceSheet sheet(model, id);
//   sheet.appeared();
//   sheet.choose("books");   // written now: the sidebar follows
//   sheet.cancel();          // the appearance the collection had when the sheet appeared, and no undo step

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/window/app_model.hpp"
#include "QuillexCore/values/illustration_values.hpp"

namespace quillex::app {

namespace appearance {

using Frame = model::appearance::IllustrationFrame;

// The window's collection as the library lists it; none without an open collection or when the list lacks it.
std::optional<AppLibrary::Entry> window_entry(const AppModel& model);

// The appearance command of menus: "Appearance of “name”…" for the window's collection, else the plain
// "Appearance…", disabled.
struct Command {
  std::string title;
  bool enabled = false;
};
Command command(const AppModel& model);
// Opens the sheet on the window's collection; nothing without one.
void open_sheet(AppModel& model);

// The frame the sidebar draws: the collection's, a print becoming a thumbnail while the lists are crowded.
Frame sidebar_style(const AppLibrary::Entry& entry, bool crowded);
// Whether the sidebar draws nothing at all for that style: no illustration, or the hidden frame.
bool sidebar_draws_nothing(const AppLibrary::Entry& entry, Frame style);
// What makes the covers at the foot of the sidebar be read again: for covers, the number of readings of the
// rows and their count; empty for any other illustration, which no change of rows reads again.
std::string covers_version(const AppLibrary::Entry& entry, std::int64_t readings, std::size_t rows);
// Whether the lists leave too little room for the print.
bool lists_crowded(double content_height, double container_height);

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};
// The size of a picture of that aspect (width over height) no higher than `max_height`, as wide as the width
// offered (or as `aspect` × `max_height` when none is).
Size fitted_size(double aspect, double max_height, std::optional<double> width);
// The print's aspect: the picture's own, or 1.25 without a picture of some height (covers included).
double print_aspect(std::optional<std::pair<int, int>> picture);

// The images the latest cards of the collection's base cite, newest first, at most four; none when the base
// is missing, busy or refuses the read. Off the main thread: it opens its own store.
std::vector<std::string> recent_covers(const std::string& base);

std::string frame_label(Frame frame);
std::string frame_note(Frame frame);

}  // namespace appearance

class AppearanceSheet {
 public:
  AppearanceSheet(std::shared_ptr<AppModel> model, std::string collection_id);

  const std::string& collection_id() const { return collection_id_; }
  // The catalogue of pictures the sheet offers.
  const Illustrations& illustrations() const { return model_->context().library->illustrations(); }
  // Tells `notice` each time the library's list changes: the collection's entry may have.
  [[nodiscard]] Observers::Token observe(std::function<void()> notice) const {
    return model_->context().library->observe_entries(std::move(notice));
  }
  // The collection's entry now; none once it left the library's list.
  std::optional<AppLibrary::Entry> entry() const;
  // "Appearance of “name”", with an empty name without an entry.
  std::string title() const;
  // The illustration and frame the sheet shows chosen: the generic illustration and a thumbnail without one.
  std::string illustration() const;
  appearance::Frame frame() const;

  // Keeps the appearance the collection has as the one Cancel puts back.
  void appeared();
  void choose(const std::string& illustration);
  void choose_covers();
  // Keeps the illustration the collection's line holds, none included.
  void set_frame(appearance::Frame frame);
  // Writes back the appearance kept when it differs from the collection's now, takes the sheet's undo steps
  // away, then closes the sheet.
  void cancel();
  void done();

 private:
  void write(const std::optional<std::string>& illustration, appearance::Frame frame);
  void close();

  std::shared_ptr<AppModel> model_;
  std::string collection_id_;
  std::optional<AppLibrary::Entry> opened_;
  // What the sheet's undo steps are registered under, kept alive by them.
  std::shared_ptr<const char> steps_ = std::make_shared<const char>();
};

}  // namespace quillex::app
