/*
 * Turns a request into its line and back. line() writes the path as it stands; read() alone
 * applies the limits.
 */
#include "Quillex5/platform/handover_request.hpp"

#include "platform_text/utf8.hpp"

namespace quillex::app {

namespace {

constexpr std::string_view open_word = "open ";

}  // namespace

std::string InstanceRequest::line() const {
  return kind == Kind::NewWindow ? std::string("window") : std::string(open_word) + path;
}

std::optional<InstanceRequest> InstanceRequest::read(std::string_view line) {
  // The limit covers the whole line: with the 5 bytes of "open ", a path may take 16384 - 5 =
  // 16379 bytes.
  if (line.size() > longest) return std::nullopt;
  if (line == "window") return new_window();
  if (!line.starts_with(open_word)) return std::nullopt;
  const std::string_view path = line.substr(open_word.size());
  // Also refuses "open " with nothing after it.
  if (!path.starts_with('/')) return std::nullopt;
  for (std::size_t at = 0; at < path.size();) {
    const platform_text::utf8::Decoded scalar = platform_text::utf8::decode(path, at);
    if (scalar.scalar >= platform_text::utf8::kRawByteBase || scalar.scalar < 0x20 || scalar.scalar == 0x7f)
      return std::nullopt;
    at += scalar.length;
  }
  return open_file(std::string(path));
}

}  // namespace quillex::app
