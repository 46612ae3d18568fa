/*
 * Writes the generated site into a sibling folder, then removes the old preview and renames the
 * new one into its place. A text file that cannot be written stops the preview with an `Io`
 * problem, whereas an image that cannot be placed is passed over. Failures before the swap leave
 * the old preview untouched.
 */
#include "publish/preview.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/disk.hpp"
#include "publish/written.hpp"

namespace quillex::publish::preview {

namespace {

namespace fs = std::filesystem;
using site::settings::SiteProblem;

std::unexpected<SiteProblem> io(std::string message) {
  return std::unexpected(SiteProblem{SiteProblem::Kind::Io, std::move(message)});
}

std::expected<void, std::string> write_file(const fs::path& path, std::string_view bytes) {
  std::error_code made;
  fs::create_directories(path.parent_path(), made);
  if (made) return std::unexpected(archive::disk::error_text(made.value()));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(archive::disk::error_text(errno));
  const bool written = archive::disk::write_all(fd, bytes);
  // Saved before `close`, which may overwrite errno.
  const int code = errno;
  ::close(fd);
  if (!written) return std::unexpected(archive::disk::error_text(code));
  return {};
}

// Linked to its source, else copied; left out when neither works.
void place_image(const fs::path& source, const fs::path& place) {
  std::error_code failed;
  fs::create_directories(place.parent_path(), failed);
  if (failed) return;
  fs::create_hard_link(source, place, failed);
  if (failed) fs::copy_file(source, place, fs::copy_options::overwrite_existing, failed);
}

}  // namespace

std::expected<SitePreview, SiteProblem> site_preview(const SitePreviewRequest& request) {
  auto written = write_site(request.base, request.images, request.strings, request.collection, request.today,
                            request.settings);
  if (!written) return io(std::move(written.error().message));
  const auto& [site, report] = *written;

  fs::path folder(request.folder);
  // A trailing slash leaves an empty file name: "/a/site/" becomes "/a/site". Otherwise the
  // partial folder would be "/a/site/.partial", inside the very folder that is removed before the
  // rename.
  if (!folder.has_filename()) folder = folder.parent_path();
  fs::path partial = folder;
  partial.replace_extension(".partial");
  std::error_code failed;
  // Clears what an interrupted run left, since stale files would be renamed into the new preview.
  fs::remove_all(partial, failed);
  fs::create_directories(partial, failed);
  if (failed) return io(archive::disk::error_text(failed.value()));
  for (const site::files::SiteFile& file : site.files) {
    if (auto done = write_file(partial / file.path, file.bytes); !done) return io(done.error());
  }
  for (const site::files::SiteImage& image : site.images) place_image(image.source, partial / image.path);
  // The rename cannot replace a folder that still has entries, so the old one goes first. Its
  // absence, as on a first preview, is no failure.
  fs::remove_all(folder, failed);
  if (failed && failed != std::errc::no_such_file_or_directory) {
    return io(archive::disk::error_text(failed.value()));
  }
  if (::rename(partial.c_str(), folder.c_str()) != 0) return io(archive::disk::error_text(errno));
  return SitePreview{(folder / "index.html").string(), report.cards, report.missing_images.size()};
}

}  // namespace quillex::publish::preview
