// A collection's appearance: its command, its sheet and the rules of its illustration in the sidebar.
#include "Quillex5/model/illustrations/appearance.hpp"

#include <algorithm>
#include <filesystem>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "QuillexCore/store/undo_manager.hpp"

namespace quillex::app {

namespace appearance {

namespace {

// Room the print needs below the lists, in points.
constexpr double print_room = 204;
// Aspects here are width over height, so 1.25 makes a print 200 points high 250 wide.
constexpr double standard_aspect = 1.25;
constexpr std::int64_t covers_most = 4;

// The library writes illustration and frame together, so an undo step has to carry both. An
// illustration without a value is kept as such, so undoing brings back the absence rather than the
// generic id.
struct Look {
  std::optional<std::string> illustration;
  Frame frame;
};

// Puts `look` on the collection and registers the step that puts `other` back, under `steps`.
void put_look(AppModel& model, const std::string& collection, const Look& look, const Look& other,
              const std::string& name, const std::shared_ptr<const char>& steps) {
  // The write comes before the step is registered: when it fails, the trouble is reported and undo
  // gets no step for it.
  if (auto written = model.context().library->set_illustration(look.illustration, look.frame, collection);
      !written)
    return model.writing().set_save_trouble(written.error());
  // Choosing what is already chosen is still written but adds no step, so undo never has a step
  // that changes nothing.
  if (look.illustration == other.illustration && look.frame == other.frame) return;
  // The step calls this function with the two looks swapped, so it registers its own reverse:
  // after a change from A to B it writes A and registers a step that writes B. The captured
  // `steps` keeps alive the address the step is registered under. The model is held by plain
  // pointer and must outlive the step.
  model.writing().register_step(
      name,
      [model = &model, collection, look, other, name, steps] {
        put_look(*model, collection, other, look, name, steps);
      },
      steps.get());
}

}  // namespace

std::optional<AppLibrary::Entry> window_entry(const AppModel& model) {
  const auto& id = model.collection().id();
  if (!id) return std::nullopt;
  auto entry = model.context().library->entry(*id);
  // A trashed collection counts as none, which disables the menu command and makes `open_sheet` do
  // nothing.
  if (entry && entry->trashed_at) return std::nullopt;
  return entry;
}

Command command(const AppModel& model) {
  const auto entry = window_entry(model);
  if (!entry) return {shared_texts::appearance(), false};
  return {phrases::filled("collection.appearanceOf", {{"collection", phrases::as_menu_value(entry->name)}}),
          true};
}

void open_sheet(AppModel& model) {
  if (const auto entry = window_entry(model)) model.sheets().edit_appearance(entry->id);
}

// The entry itself is unchanged, so the print comes back once the lists leave room. The hidden
// frame stays hidden, crowded or not.
Frame sidebar_style(const AppLibrary::Entry& entry, bool crowded) {
  return entry.frame == Frame::Print && crowded ? Frame(Frame::Thumbnail) : entry.frame;
}

bool sidebar_draws_nothing(const AppLibrary::Entry& entry, Frame style) {
  // An entry whose illustration has no value does not equal the reserved none id, so it is still
  // drawn unless the frame hides it.
  return entry.illustration == core_services::Illustration::none || style == Frame::None;
}

std::string covers_version(const AppLibrary::Entry& entry, std::int64_t readings, std::size_t rows) {
  if (entry.illustration != core_services::Illustration::covers) return {};
  // The space keeps pairs apart: 1 reading of 23 rows gives "1 23", 12 readings of 3 rows give "12
  // 3".
  return std::to_string(readings) + " " + std::to_string(rows);
}

bool lists_crowded(double content_height, double container_height) {
  // An exact fit is not crowded: in a container of 800, lists of 596 leave the print its 204, and
  // lists of 597 do not.
  return content_height + print_room > container_height;
}

Size fitted_size(double aspect, double max_height, std::optional<double> width) {
  const double offered = width.value_or(aspect * max_height);
  // The aspect must be above zero, as it divides here. With aspect 1.25 and a maximum height of
  // 200, an offered width of 200 gives 200 by 160, while 300 would need a height of 240, is capped
  // at 200 and gives 250 by 200.
  const double height = std::min(max_height, offered / aspect);
  return {aspect * height, height};
}

double print_aspect(std::optional<std::pair<int, int>> picture) {
  if (!picture || picture->second <= 0) return standard_aspect;
  // The cast comes before the division: a picture of 3 by 2 gives 1.5, where whole numbers would
  // give 1.
  return static_cast<double>(picture->first) / picture->second;
}

std::vector<std::string> recent_covers(const std::string& base) {
  std::error_code unknown;
  // With the error code, a path that cannot be examined counts as missing instead of throwing
  // outside the `try` below.
  if (!std::filesystem::is_regular_file(base, unknown)) return {};
  try {
    core_services::CollectionStore store(base, false);
    return store.recent_images(covers_most);
  } catch (const std::exception&) {
    return {};
  }
}

std::string frame_label(Frame frame) {
  switch (frame) {
    case Frame::None:
      return phrases::text("appearance.frameNone");
    case Frame::Print:
      return phrases::text("appearance.framePrint");
    case Frame::Thumbnail:
      break;
  }
  // Thumbnail leaves the switch to end here, as would a value that no case names, so every path
  // returns a text.
  return phrases::text("appearance.frameThumbnail");
}

std::string frame_note(Frame frame) {
  switch (frame) {
    case Frame::None:
      return phrases::text("appearance.noteNone");
    case Frame::Print:
      return phrases::text("appearance.notePrint");
    case Frame::Thumbnail:
      break;
  }
  return phrases::text("appearance.noteThumbnail");
}

}  // namespace appearance

AppearanceSheet::AppearanceSheet(std::shared_ptr<AppModel> model, std::string collection_id)
    : model_(std::move(model)), collection_id_(std::move(collection_id)) {}

// Read from the library at each call, so the getters follow writes made by undo or elsewhere while
// the sheet is open.
std::optional<AppLibrary::Entry> AppearanceSheet::entry() const {
  auto entry = model_->context().library->entry(collection_id_);
  if (entry && entry->trashed_at) return std::nullopt;
  return entry;
}

std::string AppearanceSheet::title() const {
  const auto now = entry();
  return phrases::filled("appearance.title", {{"collection", now ? now->name : std::string()}});
}

std::string AppearanceSheet::illustration() const {
  const auto now = entry();
  return now && now->illustration ? *now->illustration : std::string(core_services::Illustration::generic);
}

appearance::Frame AppearanceSheet::frame() const {
  const auto now = entry();
  return now ? now->frame : appearance::Frame(appearance::Frame::Thumbnail);
}

// Must run before the first choice, since a later call would keep the changed look as the one to
// restore. Without it, `cancel` writes nothing back.
void AppearanceSheet::appeared() { opened_ = entry(); }

void AppearanceSheet::choose(const std::string& illustration) { write(illustration, frame()); }

void AppearanceSheet::choose_covers() { write(std::string(core_services::Illustration::covers), frame()); }

void AppearanceSheet::set_frame(appearance::Frame frame) {
  const auto now = entry();
  // Takes the entry's own illustration rather than `illustration()`, which would turn an absent
  // value into a stored generic id.
  write(now ? now->illustration : std::nullopt, frame);
}

void AppearanceSheet::cancel() {
  if (opened_) {
    const auto now = entry();
    // Written directly rather than through `write`, which would register a new undo step for the
    // cancelling itself.
    if (!now || now->illustration != opened_->illustration || now->frame != opened_->frame)
      if (auto written = model_->context().library->set_illustration(opened_->illustration, opened_->frame,
                                                                     collection_id_);
          !written)
        model_->writing().set_save_trouble(written.error());
  }
  // Two choices in the sheet leave two steps; both go, found by the address of `steps_`, while the
  // window's steps registered under other targets stay.
  if (const auto manager = model_->writing().undo_manager()) manager->remove_all_actions(steps_.get());
  close();
}

// The choices are already written, so closing is enough, and their undo steps remain available.
void AppearanceSheet::done() { close(); }

// A collection the library no longer lists gets the write, which changes nothing, and no undo step.
void AppearanceSheet::write(const std::optional<std::string>& illustration, appearance::Frame frame) {
  // Read before writing, because this look is what the undo step restores.
  const auto before = entry();
  if (!before) {
    if (auto written = model_->context().library->set_illustration(illustration, frame, collection_id_);
        !written)
      model_->writing().set_save_trouble(written.error());
    return;
  }
  appearance::put_look(*model_, collection_id_, {illustration, frame}, {before->illustration, before->frame},
                       phrases::filled("undo.appearance", {{"name", before->name}}), steps_);
}

void AppearanceSheet::close() {
  // Closes only while the sheet being edited is this collection's, so one since opened for another
  // collection stays open.
  if (model_->sheets().appearance_editing() == collection_id_) model_->sheets().edit_appearance(std::nullopt);
}

}  // namespace quillex::app
