// A file copied over a chosen target in one step.

#include "Quillex5/platform/file_export.hpp"

#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>

#include "Quillex5/model/window/window_work.hpp"
#include "foundation/disk.hpp"

namespace quillex::app {
namespace {

// The disk's texts end with the error number, " (os error N)": the phrase of that number.
std::string cause_of(std::string_view text) {
  constexpr std::string_view mark = "(os error ";
  const auto at = text.rfind(mark);
  int code = EIO;
  if (at != std::string_view::npos) {
    const char* first = text.data() + at + mark.size();
    std::from_chars(first, text.data() + text.size(), code);
  }
  return system_phrase(std::error_code(code, std::generic_category()));
}

}  // namespace

std::expected<void, std::string> export_file(const std::string& source, const std::string& target) {
  std::ifstream in(source, std::ios::binary);
  if (!in)
    return std::unexpected(
        system_phrase(std::error_code(errno != 0 ? errno : ENOENT, std::generic_category())));
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::unexpected(system_phrase(std::make_error_code(std::errc::io_error)));
  if (auto written = archive::disk::write_for_good(target, bytes); !written)
    return std::unexpected(cause_of(written.error()));
  return {};
}

}  // namespace quillex::app
