#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillex::platform_text {

// Paths are "/"-separated; an extension is what follows the last "." of the last component.

// The last component, without trailing slashes; "/" for a path of slashes only. A view of the argument.
std::string_view last_path_component(std::string_view path);

// The extension of the last component, empty when it has none (a leading dot, nothing after the dot, or a
// space in it). Case is kept. A view of the argument.
std::string_view path_extension(std::string_view path);

// The path without its extension, its dot and any trailing slashes; unchanged when it has no extension.
std::string deleting_path_extension(std::string_view path);

// The text before its last ".", when that dot is neither the first nor the last byte; else the text.
std::string url_deleting_path_extension(std::string_view text);

// Windows-1252 bytes as text; nothing when a byte is one of the five the code page leaves undefined.
std::optional<std::string> cp1252_text(std::string_view bytes);

// Strictly valid UTF-8 bytes as text, without a leading byte-order mark; nothing for any invalid sequence.
std::optional<std::string> utf8_text(std::string_view bytes);

// Bytes as text, each invalid UTF-8 sequence replaced by U+FFFD.
std::string utf8_lossy_text(std::string_view bytes);

}  // namespace quillex::platform_text
