// The credits of the shipped pictures: reading them and writing each line as rich text.
#include "Quillex5/model/illustrations/image_credits.hpp"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "json/reader.hpp"

namespace quillex::app {
namespace {

// Null stands for both a missing key and a value that is not text. The pointer leads into the
// parsed document, so callers copy the text while that document lives.
const std::string* text_member(const json::Read& object, std::string_view key) {
  const json::Read* member = object.get(key);
  return member ? member->as_string() : nullptr;
}

// Absent and null are none; anything but a text refuses the file.
bool optional_text(const json::Read& object, std::string_view key, std::optional<std::string>& into) {
  const json::Read* member = object.get(key);
  if (!member || member->is_null()) return true;
  if (!member->as_string()) return false;
  into = *member->as_string();
  return true;
}

std::optional<ImageCredits> credits_of(const json::Read& document) {
  const json::Read* images = document.get("images");
  const json::Read* notices = document.get("notices");
  // Both lists must be present, though either may be empty: an object with "images" alone is
  // refused.
  if (!images || !images->as_array() || !notices || !notices->as_array()) return std::nullopt;
  ImageCredits credits;
  for (const json::Read& item : *images->as_array()) {
    const std::string* title = text_member(item, "title");
    const std::string* model = text_member(item, "model");
    const std::string* licence = text_member(item, "licence");
    // Credits are gathered in a local value and dropped whole on the first bad item, so the window
    // never shows part of a list.
    if (!title || !model || !licence) return std::nullopt;
    ImageCredits::Image image{*title, *model, std::nullopt, *licence, std::nullopt};
    if (!optional_text(item, "author", image.author) || !optional_text(item, "source", image.source))
      return std::nullopt;
    credits.images.push_back(std::move(image));
  }
  for (const json::Read& notice : *notices->as_array()) {
    if (!notice.as_string()) return std::nullopt;
    credits.notices.push_back(*notice.as_string());
  }
  return credits;
}

bool starts_without_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

ImageCredits read_image_credits(std::string_view bytes) {
  const std::optional<json::Read> document = json::parse(bytes);
  if (!document || !document->as_object()) return {};
  // Refused bytes and a file with two empty lists give the same result, so a caller cannot tell
  // them apart.
  return credits_of(*document).value_or(ImageCredits{});
}

ImageCredits load_image_credits(const std::string& resources, const std::string& language) {
  // The language becomes a folder name, so separators and dots are refused: ".." or "a/b" would
  // lead out of the expected folder.
  if (resources.empty() || language.empty() || language.find_first_of("/\\.") != std::string::npos) return {};
  std::filesystem::path folder = std::filesystem::path(resources) / "models";
  if (language != "fr") folder /= language;
  std::ifstream in(folder / "credits.json", std::ios::binary);
  if (!in) return {};
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // A read that breaks off midway is dropped here rather than parsed from the bytes received so
  // far.
  if (in.bad()) return {};
  return read_image_credits(std::move(bytes).str());
}

bool is_credit_link(std::string_view address) {
  std::string_view rest;
  if (starts_without_case(address, "https://"))
    rest = address.substr(8);
  else if (starts_without_case(address, "http://"))
    rest = address.substr(7);
  else
    return false;
  // The whole address is checked, not just its host, since all of it goes into the link's quoted
  // attribute. Bytes from 0x80 up are accepted.
  for (const char c : address) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\' ||
        c == '`')
      return false;
  }
  // The authority ends at the path, the query or the fragment; its host follows any user part.
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // The user part goes before the port is cut, as it may hold a colon itself: "u:p@host:80"
  // becomes "host:80", then "host". Cutting at the first colon beforehand would give "u".
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  // A bracketed host holds colons of its own, so it ends at the bracket: "[::1]:80" gives "::1".
  // An unclosed or empty pair is refused.
  if (host.starts_with('[')) {
    const auto end = host.find(']');
    if (end == std::string_view::npos || end == 1) return false;
    host = host.substr(1, end - 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  return !host.empty();
}

std::string escaped_html(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  // One pass over the original text, so the ampersands added by the replacements are not escaped
  // again.
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string credit_line_html(std::string_view line, std::string_view licence,
                             const std::optional<std::string>& source) {
  // The last occurrence is taken because a title may hold the same words: in "CC0 study (M1): CC0"
  // the link starts at 16, not 0. An empty licence would be found at the end of any line and make
  // a link without text, so it counts as not found.
  const std::size_t at = licence.empty() ? std::string_view::npos : line.rfind(licence);
  if (!source || !is_credit_link(*source) || at == std::string_view::npos) return escaped_html(line);
  // The line is cut first and each piece escaped afterwards, because `at` counts characters of the
  // unescaped line.
  return escaped_html(line.substr(0, at)) + "<a href=\"" + escaped_html(*source) + "\">" +
         escaped_html(licence) + "</a>" + escaped_html(line.substr(at + licence.size()));
}

}  // namespace quillex::app
