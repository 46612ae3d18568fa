#pragma once

// What a collection window keeps of its layout from one launch to the next, in the preferences under a name
// of its own (one per window open at once): where its frame's corner stood, the size of its content, the
// sidebar's and the card pane's widths and the table's column widths by label. Kept as a JSON object, read
// back value by value: a value missing or out of bounds is left to the window's default.
//
//   if (const auto kept = read_window_layout(defaults->text(name).value_or(""))) ...
//   defaults->set_text(name, window_layout_text(layout));

#include <QString>
#include <map>
#include <optional>
#include <string>

namespace quillex::app {

struct WindowLayout {
  // The frame's corner and the content's size; none when not kept.
  std::optional<int> x, y, width, height;
  std::optional<int> sidebar;
  std::optional<int> card;
  std::map<QString, int> columns;

  bool operator==(const WindowLayout&) const = default;
};

std::string window_layout_text(const WindowLayout& layout);
// None when the text is no JSON object.
std::optional<WindowLayout> read_window_layout(const std::string& text);

}  // namespace quillex::app
