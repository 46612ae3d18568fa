#pragma once

// The text of one credited picture's line in the interface language.

#include <string>

#include "Quillex5/model/illustrations/image_credits.hpp"

namespace quillex::app {

// "{title} ({model}): {author}, {licence}" with an author, even empty; "{title} ({model}): {licence}" without.
std::string image_credit_line(const ImageCredits::Image& image);

}  // namespace quillex::app
