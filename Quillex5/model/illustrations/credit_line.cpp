// The text of a credited picture's line.
#include "Quillex5/model/illustrations/credit_line.hpp"

#include "Quillex5/model/language/phrases.hpp"

namespace quillex::app {

std::string image_credit_line(const ImageCredits::Image& image) {
  // The test is on the value's presence, not its text: without an author, "Oak", "M1" and "CC0"
  // give "Oak (M1): CC0", while an author of "" goes on to the phrase below.
  if (!image.author) return phrases::about_image_credit_line_no_author(image.title, image.model, image.licence);
  return phrases::filled("about.imageCreditLine", {{"title", image.title},
                                                   {"model", image.model},
                                                   {"author", *image.author},
                                                   {"licence", image.licence}});
}

}  // namespace quillex::app
