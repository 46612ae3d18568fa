// The images of a card as the viewer steps through them, and the zoom of its picture.

#include "Quillex5/model/images/viewed_images.hpp"

#include <algorithm>
#include <cmath>

#include "Quillex5/model/images/card_images.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "platform_text/characters.hpp"

namespace quillex::app {
namespace viewed_images {
namespace {

// Lists a card's images and computes the zoom of the one shown. The list is built from the card's
// fields; locate finds the entry to open on, and position finds the place again once the list has
// been rebuilt. The zoom limits derive from the fit, and the slider runs between those limits on a
// logarithmic scale.
std::string trimmed_name(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::string image_file_name(const CardSource& source, const Field& field) {
  std::string title = card_title(source);
  if (title.empty()) title = field.label;
  std::ranges::replace(title, '/', '-');
  std::ranges::replace(title, ':', '-');
  // The label was chosen before trimming, so a title of spaces alone ends in the default name, not
  // in the label.
  title = trimmed_name(title);
  if (title.empty()) return phrases::text("image.defaultName");
  return std::string(platform_text::prefix(title, 120));
}

std::vector<ViewedImage> images_of(const CardSource& source) {
  std::vector<ViewedImage> list;
  const std::string title = card_title(source);
  for (const Field& field : source.card_fields()) {
    std::vector<std::string> names;
    if (card_images::is_gallery(field)) {
      if (const auto items = source.card_items().find(field.id); items != source.card_items().end())
        names = items->second;
    } else if (field.kind() == model::schema::FieldType::Image) {
      const auto value = source.card_values().find(field.id);
      if (value != source.card_values().end() && value->second.as_string())
        names.push_back(*value->second.as_string());
    }
    // The names are copies of the card's values, so moving them into the list leaves the source
    // untouched.
    for (std::string& name : names)
      list.push_back(
          {std::move(name), field.id, image_file_name(source, field), title.empty() ? field.label : title});
  }
  return list;
}

std::optional<std::pair<std::vector<ViewedImage>, std::size_t>> locate(const CardSource& source,
                                                                       const std::string& fingerprint,
                                                                       const std::string& field) {
  std::vector<ViewedImage> list = images_of(source);
  const auto found = std::ranges::find_if(list, [&](const ViewedImage& image) {
    // The field must match too, because the same fingerprint may stand in several fields. Within
    // one gallery the first match wins.
    return image.field == field && image.fingerprint == fingerprint;
  });
  if (found == list.end()) return std::nullopt;
  // The index is taken before the list is moved from, while the iterator can still be measured
  // against it.
  const auto index = static_cast<std::size_t>(found - list.begin());
  return std::pair{std::move(list), index};
}

std::optional<std::size_t> position(const std::optional<ViewedImage>& shown,
                                    const std::vector<ViewedImage>& list, std::size_t near) {
  if (list.empty()) return std::nullopt;
  if (shown) {
    const auto found =
        std::ranges::find_if(list, [&](const ViewedImage& image) { return image.same_image(*shown); });
    if (found != list.end()) return static_cast<std::size_t>(found - list.begin());
  }
  // The old place is held to the last item: place 5 in a new list of 3 becomes 2.
  return std::min(near, list.size() - 1);
}

std::string status_text(ViewerStatus status) {
  switch (status) {
    case ViewerStatus::none:
      return {};
    case ViewerStatus::reading:
      return phrases::text("image.reading");
    case ViewerStatus::missing:
      return phrases::text("image.largeMissing") + "\n" + phrases::text("image.largeMissingHelp");
    case ViewerStatus::unreadable:
      return phrases::text("imageViewer.unreadable");
  }
  return {};
}

}  // namespace viewed_images

double Zoom::fit() const {
  if (width <= 0 || height <= 0 || view_width <= 0 || view_height <= 0) return 1;
  // The tighter direction decides: 4000 by 3000 in a view of 1000 by 600 gives the smaller of 0.25
  // and 0.2.
  return std::min(view_width / width, view_height / height);
}

// A picture smaller than the view has a fit above 1, and the minimum of 1 keeps its actual size
// reachable.
double Zoom::minimum() const { return std::min(1.0, fit()); }

// The fit stays within the limits even when it is large: a picture that fits at 6 may reach 6, not
// just 4.
double Zoom::maximum() const { return placeholder ? std::max(1.0, fit()) : std::max(fit(), 4.0); }

// The minimum is at most 1 and the maximum at least 1, so the bounds are in the order std::clamp
// requires.
double Zoom::clamped(double magnification) const { return std::clamp(magnification, minimum(), maximum()); }

bool Zoom::is_fit(double magnification) const { return std::abs(magnification - fit()) < 0.001; }

double Zoom::slider_position(double magnification) const {
  // Equal limits would divide by the logarithm of 1, which is 0.
  if (placeholder || maximum() <= minimum()) return 0;
  // Equal slider steps multiply the magnification equally. Between 0.25 and 4, a magnification of
  // 1 is log 4 / log 16, the middle of the slider.
  return std::log(magnification / minimum()) / std::log(maximum() / minimum());
}

double Zoom::at_slider(double position) const {
  if (maximum() <= minimum()) return minimum();
  // The inverse of the logarithm: position 0.5 between 0.25 and 4 gives 0.25 times the square root
  // of 16, which is 1.
  return minimum() * std::pow(maximum() / minimum(), std::clamp(position, 0.0, 1.0));
}

}  // namespace quillex::app
