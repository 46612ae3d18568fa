#pragma once

// The request a later launch hands to the process that holds the data folder: a new window, or a file to
// open. It travels as one line; plain C++, so that its reader can be fuzzed without Qt.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quillex::app {

struct InstanceRequest {
  enum class Kind { NewWindow, OpenFile };
  Kind kind = Kind::NewWindow;
  std::string path;

  static constexpr std::size_t longest = 16 * 1024;

  static InstanceRequest new_window() { return {}; }
  static InstanceRequest open_file(std::string path) { return {Kind::OpenFile, std::move(path)}; }
  // "window" or "open <path>", without the line end.
  std::string line() const;
  // Nothing for anything else, for a path that is not absolute UTF-8 without control characters, or for a
  // line longer than `longest`.
  static std::optional<InstanceRequest> read(std::string_view line);

  bool operator==(const InstanceRequest&) const = default;
};

}  // namespace quillex::app
