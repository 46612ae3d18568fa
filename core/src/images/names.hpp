#pragma once

// Image names. An image of a collection is named by the SHA-256 of its large-size file as stored, written as
// 64 lower-case hexadecimal digits; lines cite images by that name, so the name is both the identity and the
// integrity check of an image.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quillex::images {

// The two sizes of an image: the large one (at most 2048 pixels on its longest side) and the thumbnail
// (256 pixels), both JPEG.
enum class ImageSize { large, thumbnail };

// "large" or "thumbnail", as the account service's paths write the size.
constexpr std::string_view size_word(ImageSize size) {
  return size == ImageSize::large ? "large" : "thumbnail";
}

// Exactly 64 bytes, each a digit or a lower-case letter from a to f.
bool is_name(std::string_view text);

// The image name of these bytes.
std::string name_of(std::string_view bytes);

// The 32 digest bytes that a name spells; nothing for a text that is no name.
std::optional<std::array<std::uint8_t, 32>> bytes_of(std::string_view text);

// Adds to `names` every run of exactly 64 lower-case hexadecimal digits in the text; a longer or shorter run
// holds no name.
void names_in(std::string_view text, std::set<std::string>& names);

}  // namespace quillex::images
