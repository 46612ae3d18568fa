/*
 * Replaces a local file by writing its new contents to a ".partial" neighbour and renaming that
 * over the final name, so a failed write leaves the old file as it was.
 */
#include "publish/site_folder.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/disk.hpp"

namespace quillex::publish {

std::expected<void, std::string> replace_file(const std::filesystem::path& folder, std::string_view name,
                                              std::string_view bytes, bool flush) {
  using archive::disk::error_text;
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) return std::unexpected(error_text(made.value()));
  const std::filesystem::path final_path = folder / name;
  const std::filesystem::path partial = folder / (std::string(name) + ".partial");
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(error_text(errno));
  if (!archive::disk::write_all(fd, bytes)) {
    // Saved first, as `close` may overwrite `errno`.
    const int code = errno;
    ::close(fd);
    return std::unexpected(error_text(code));
  }
  if (flush) {
    // Pushed before the rename, so that the final name does not come to stand for contents still
    // on their way to disk.
    if (auto pushed = archive::disk::push(fd); !pushed) {
      ::close(fd);
      return std::unexpected(pushed.error());
    }
  }
  ::close(fd);
  if (::rename(partial.c_str(), final_path.c_str()) != 0) return std::unexpected(error_text(errno));
  if (flush) archive::disk::sync_folder(final_path);
  return {};
}

}  // namespace quillex::publish
