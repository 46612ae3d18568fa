// Older editions' project files: any bytes give a project tree or nothing, and any tree converts into a
// model without a crash, a hang or an unbounded growth.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "editions/conversion.hpp"
#include "editions/fourth_base.hpp"
#include "editions/project.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillex::import::quillex4;
  const auto project = project::read(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!project) return 0;
  const project::Labels labels;
  (void)conversion::model(*project, labels, "en");
  (void)conversion::simple_lists(*project);
  (void)Quillex4Base::image_codes(*project);
  return 0;
}
