#pragma once

// A libvips image owned by its one reference.

#include <vips/vips.h>

#include <memory>

namespace quillex::core_services {

struct UnrefImage {
  void operator()(VipsImage* image) const { g_object_unref(image); }
};
using VipsImageRef = std::unique_ptr<VipsImage, UnrefImage>;

}  // namespace quillex::core_services
