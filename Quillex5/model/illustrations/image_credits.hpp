#pragma once

// The credits of the pictures the application ships, read from "credits.json" beside the collection models
// ("models/credits.json" in French, "models/<language>/credits.json" otherwise) and shown in the about
// window. The file is outside input: anything but the expected shape gives no credits at all, and every text
// reaches the about window's rich text escaped, a link only to an http or https address with a host.
//
//   const ImageCredits credits = read_image_credits(bytes);
//   for (const auto& image : credits.images)
//     label->setText(credit_line_html(image_credit_line(image), image.licence, image.source));

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillex::app {

struct ImageCredits {
  struct Image {
    std::string title;
    std::string model;
    std::optional<std::string> author;
    std::string licence;
    std::optional<std::string> source;
    bool operator==(const Image&) const = default;
  };
  std::vector<Image> images;
  std::vector<std::string> notices;
  bool operator==(const ImageCredits&) const = default;
};

// {"images": [{"title", "model", "author"?, "licence", "source"?}], "notices": [text]}: a missing or
// mistyped required key anywhere, or bytes that are not such a JSON object, give empty credits. An author or
// a source that is null or absent is none; other keys are ignored.
ImageCredits read_image_credits(std::string_view bytes);
// The credits file of the interface language in the resources folder, read as above; empty when missing.
ImageCredits load_image_credits(const std::string& resources, const std::string& language);

// Whether the text is an http or https address with a host and nothing that would need quoting (no space,
// control character, quote or angle bracket).
bool is_credit_link(std::string_view address);
// The line as rich text: every character escaped, and the last occurrence of the licence, when the source is
// a credit link, inside a link to it.
std::string credit_line_html(std::string_view line, std::string_view licence,
                             const std::optional<std::string>& source);
// Escapes &, <, >, " and ' for rich text.
std::string escaped_html(std::string_view text);

}  // namespace quillex::app
