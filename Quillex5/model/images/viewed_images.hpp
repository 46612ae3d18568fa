#pragma once

// What the image viewer shows: the images of one card in the order of its fields, the place kept when the
// card changes, the state of loading the shown image, and the zoom rules of its picture (fit, limits,
// slider position, the steps of the zoom commands).
//
//   auto found = viewed_images::locate(source, name, field.id);   // the list and the index opened on
//   Zoom zoom{picture_w, picture_h, view_w, view_h, false};
//   double next = zoom.clamped(zoom.fit() * viewed_images::zoom_step);

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Quillex5/model/card/card_source.hpp"

namespace quillex::app {

struct ViewedImage {
  std::string fingerprint;
  std::string field;
  // The file name given to copies, without extension.
  std::string name;
  // The viewer's title while it shows this image.
  std::string title;
  bool operator==(const ViewedImage&) const = default;
  bool same_image(const ViewedImage& other) const {
    return field == other.field && fingerprint == other.fingerprint;
  }
};

// What the viewer tells of the loading of the shown image.
enum class ViewerStatus { none, reading, missing, unreadable };

namespace viewed_images {

// The zoom commands multiply or divide the magnification by this step.
inline constexpr double zoom_step = 1.4142135623730951;

// The name copies of the card's images get: its title, else the field's label, with "/" and ":" made "-",
// trimmed, at most 120 characters; else "Image".
std::string image_file_name(const CardSource& source, const Field& field);
// The images of the card the source shows: each image field's image and each gallery's, in field order.
std::vector<ViewedImage> images_of(const CardSource& source);
// The list and the position of that image in it; none when the card does not hold it.
std::optional<std::pair<std::vector<ViewedImage>, std::size_t>> locate(const CardSource& source,
                                                                       const std::string& fingerprint,
                                                                       const std::string& field);
// Where to stand in a new list: on the image shown before when it is still there, else near the old place;
// none for an empty list.
std::optional<std::size_t> position(const std::optional<ViewedImage>& shown,
                                    const std::vector<ViewedImage>& list, std::size_t near);
// The status text of a state; empty for none.
std::string status_text(ViewerStatus status);

}  // namespace viewed_images

// The zoom of a picture of `width` × `height` pixels in a view of `view_width` × `view_height`.
struct Zoom {
  double width = 0;
  double height = 0;
  double view_width = 0;
  double view_height = 0;
  // Only a placeholder (a thumbnail standing in) is shown: no zooming past its actual size.
  bool placeholder = false;

  // The magnification at which the whole picture fits; 1 without sizes.
  double fit() const;
  double minimum() const;
  double maximum() const;
  double clamped(double magnification) const;
  // Whether a magnification counts as the fit.
  bool is_fit(double magnification) const;
  // The place of a magnification on the zoom slider, 0 to 1, and back.
  double slider_position(double magnification) const;
  double at_slider(double position) const;
};

}  // namespace quillex::app
