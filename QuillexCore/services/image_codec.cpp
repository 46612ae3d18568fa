#include "QuillexCore/services/image_codec.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

#include "QuillexCore/platform/program_files.hpp"
#include "QuillexCore/services/vips_codec_module.hpp"

namespace quillex::core_services {

namespace {

// The codec's libvips module, loaded at the first call; none when it cannot load.
const VipsCodecModule* vips_module() {
  static std::once_flag once;
  static const VipsCodecModule* module = nullptr;
  std::call_once(once, [] {
    const std::string path = vips_module_path();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      // Without it no image is reduced: said once, so that a moved build is not mistaken for bad images.
      std::fprintf(stderr, "quillex: the image codec module cannot be loaded: %s\n", dlerror());
      return;
    }
    // Kept loaded for the life of the process: libvips cannot be started twice.
    const auto entry =
        reinterpret_cast<decltype(&quillex_vips_codec_module)>(dlsym(handle, "quillex_vips_codec_module"));
    if (entry != nullptr) module = entry();
  });
  return module;
}

}  // namespace

std::string vips_module_path() {
  return program_files::installed_library(program_files::program_folder(), QUILLEX_VIPS_CODEC_NAME)
      .value_or(QUILLEX_VIPS_CODEC_MODULE)
      .string();
}

bool start_vips() {
  const VipsCodecModule* module = vips_module();
  return module != nullptr && module->start();
}

VipsImageCodec::VipsImageCodec(std::uint64_t max_pixels) : max_pixels_(max_pixels) {}

std::optional<std::string> VipsImageCodec::reduced(std::string_view data, std::uint32_t side,
                                                   double quality) {
  const VipsCodecModule* module = vips_module();
  if (module == nullptr) return std::nullopt;
  return module->reduced(data, side, quality, max_pixels_);
}

bool VipsImageCodec::too_large(std::string_view data) const {
  const VipsCodecModule* module = vips_module();
  return module != nullptr && module->oversized(data, max_pixels_);
}

}  // namespace quillex::core_services
