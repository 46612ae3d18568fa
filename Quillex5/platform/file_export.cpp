// A file copied over a chosen target in one step.

#include "Quillex5/platform/file_export.hpp"

#include <cerrno>
#include <fstream>
#include <iterator>

#include "foundation/disk.hpp"

namespace quillex::app {

std::expected<void, std::string> export_file(const std::string& source, const std::string& target) {
  std::ifstream in(source, std::ios::binary);
  if (!in) return std::unexpected(archive::disk::error_text(errno != 0 ? errno : ENOENT));
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::unexpected(archive::disk::error_text(EIO));
  return archive::disk::write_for_good(target, bytes);
}

}  // namespace quillex::app
