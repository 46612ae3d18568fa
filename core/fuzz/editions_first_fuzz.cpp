// First-edition masks and interface files: any bytes, read as a mask and as the interface of a collection,
// give a project that converts into a model without a crash, a hang or an unbounded growth.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "editions/conversion.hpp"
#include "editions/first_project.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillex::import;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const quillex1::project::Mask masks[] = {{"cars", std::string(bytes)}};
  for (const char* language : {"fr", "en"}) {
    const quillex::json::Value project = quillex1::project::project(masks, bytes, language);
    (void)quillex4::conversion::model(project, {}, language);
    (void)quillex1::project::price_codes(project);
  }
  (void)quillex1::project::localized(bytes, "fr");
  (void)quillex1::project::two_numbers(bytes);
  return 0;
}
