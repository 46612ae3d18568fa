#pragma once

// The illustrations of collections on the application's side: the reserved illustration ids, and the frames
// by their exact names for the illustration screens (a collection's line is read by the core's rule, where
// a missing or unknown frame is a thumbnail).
//
//   auto frame = IllustrationFrames::from_raw(chosen).value_or(IllustrationFrame::Thumbnail);

#include <array>
#include <optional>
#include <string_view>

#include "model/appearance.hpp"
#include "platform_text/characters.hpp"

namespace quillex::core_services {

namespace Illustration {
using namespace model::appearance::illustration;
// Made of the collection's own covers.
inline constexpr std::string_view covers = "covers";
inline constexpr std::string_view none = "none";
inline constexpr std::string_view generic = "quillex";
}  // namespace Illustration

namespace IllustrationFrames {
using Frame = model::appearance::IllustrationFrame;
inline constexpr std::array<Frame, 3> all_cases = {Frame::None, Frame::Print, Frame::Thumbnail};
// The frame of exactly that name ("none", "print", "thumbnail"); nothing for any other text.
inline std::optional<Frame> from_raw(std::string_view name) {
  for (const Frame frame : all_cases) {
    if (platform_text::equal(name, frame.name())) return frame;
  }
  return std::nullopt;
}
}  // namespace IllustrationFrames

}  // namespace quillex::core_services
