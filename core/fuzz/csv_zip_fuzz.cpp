// A ZIP of CSV files opened as an import source on outside bytes: it must open or be refused, never crash or
// hang, and every image its cells name is one of its own entries or an address, never a file of this disk.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "csv/source.hpp"

namespace {

struct NamesOnly : quillex::boundary::ImportPlatform {
  bool may_be_an_image(std::string_view name) override { return name.ends_with(".jpg"); }
};

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "csv_zip: %s\n", what);
  std::abort();
}

// The file the input is written to: a source is recognised by its ".zip" name.
const std::filesystem::path& zip_path() {
  static const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                            ("quillex-csv-zip-fuzz-" + std::to_string(::getpid()) + ".zip");
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::ofstream(zip_path(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  NamesOnly platform;
  auto source = quillex::csv::import::CsvSource::open(zip_path(), "en", platform);
  if (source) {
    for (const auto& image : source->parsed()->images) {
      if (image.kind == quillex::csv::import::ImageSource::Kind::Path) fault("a file of this disk was taken");
    }
  }
  std::filesystem::remove(zip_path());
  return 0;
}
