#pragma once

// The frame a user gave a window of its own (the floating card panel, the image viewer), kept in the
// program's preferences under the window's name: the window is centred on the screen when first made, then
// takes its kept frame, and keeps the frame it has each time it is hidden.
//
//   kept_frames::keep_in(defaults);                  // once, at start-up
//   kept_frames::place(*this, "Quillex5.ImageViewer"); // when the window is made
//   kept_frames::keep(*this, "Quillex5.ImageViewer");  // when it is hidden
//
// Main thread only. Without preferences (none given, or given none again) windows are centred and keep
// nothing.

#include <memory>
#include <string_view>

class QWidget;

namespace quillex::core_services {
class Preferences;
}

namespace quillex::app::kept_frames {

void keep_in(std::shared_ptr<core_services::Preferences> defaults);
// Centres the window, at its present size, on the primary screen, then gives it the frame kept under the
// name.
void place(QWidget& window, std::string_view name);
void keep(const QWidget& window, std::string_view name);

}  // namespace quillex::app::kept_frames
