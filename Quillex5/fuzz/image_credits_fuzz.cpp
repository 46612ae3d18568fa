// The credits file sits among the program's resources, where anything may have replaced it. Reading it must
// never crash, and no text it carries may reach the about window's rich text unescaped: a line holds at most
// the one link it was given, to an http or https address.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Quillex5/model/illustrations/image_credits.hpp"

namespace {

void refuse(const char* why) {
  std::fprintf(stderr, "image credits: %s\n", why);
  std::abort();
}

std::size_t count(std::string_view text, std::string_view part) {
  std::size_t found = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++found;
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillex::app;
  const ImageCredits credits =
      read_image_credits(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const ImageCredits::Image& image : credits.images) {
    const std::string line =
        image.title + " (" + image.model + "): " + image.author.value_or("") + ", " + image.licence;
    const std::string html = credit_line_html(line, image.licence, image.source);
    const bool linked = image.source && is_credit_link(*image.source);
    if (count(html, "<a href=") > (linked ? 1 : 0)) refuse("a link it was not given");
    if (count(html, "<") != count(html, "<a href=") * 2) refuse("a tag it did not write");
    if (linked) {
      std::string scheme = image.source->substr(0, image.source->find(':'));
      for (char& c : scheme) c = static_cast<char>(c | 0x20);
      if (scheme != "http" && scheme != "https") refuse("a link that is not a web address");
    }
  }
  for (const std::string& notice : credits.notices)
    if (escaped_html(notice).find('<') != std::string::npos) refuse("a notice unescaped");
  return 0;
}
