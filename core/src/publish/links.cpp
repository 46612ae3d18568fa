/*
 * Carries out each link operation on a local folder or over a server connection, depending on
 * which alternative the variant holds. Opening chooses the alternative from the place and its
 * transfer kind; read, remove and put then test for the folder first and otherwise use the remote
 * pointer. A folder link handles the temporary flag itself, while for a server the replacement is
 * composed here from single remote operations.
 */
#include "publish/links.hpp"

#include <algorithm>
#include <array>

#include "publish/ftp_link.hpp"
#include "publish/sftp_link.hpp"

namespace quillex::publish::link {

namespace {

constexpr std::array<std::string_view, 6> site_folders = {"www",      "public_html", "htdocs",
                                                          "httpdocs", "html",        "web"};

Result<void> put_remote(RemoteLink& remote, std::string_view path, std::string_view bytes, bool temporary) {
  if (!temporary) return remote.write(path, bytes);
  const std::string partial = beside(path, partial_suffix);
  // The bytes go up whole under the partial name before the final path is touched, so a failed
  // write leaves the old file as it was.
  if (auto written = remote.write(partial, bytes); !written) return written;
  auto replaced = remote.replace(partial, path);
  if (!replaced) return std::unexpected(std::move(replaced.error()));
  // False is not a failure: it is the default answer of `RemoteLink::replace`, and the plain
  // rename is tried next.
  if (*replaced) return {};
  auto renamed = remote.rename(partial, path);
  // Only a `Refused` problem leads on to the steps that delete files; any other failure, such as
  // `Lost` or `TimedOut`, goes back at once.
  if (renamed || !renamed.error().is_problem<PublishProblem::Refused>()) return renamed;
  // The server will not rename over a file: the new one waits under the ready name while the old goes.
  const std::string ready = beside(path, ready_suffix);
  // This server would also refuse a rename onto a leftover ready file. Removing an absent one
  // succeeds, so the usual case passes too.
  if (auto removed = remote.remove(ready); !removed) return removed;
  if (auto moved = remote.rename(partial, ready); !moved) {
    return std::unexpected(ftp::rename_refused(std::move(moved.error()), path));
  }
  // The old file goes only once the complete new one sits under the ready name. Until the next
  // rename succeeds, nothing exists at the final path.
  if (auto removed = remote.remove(path); !removed) return removed;
  if (auto moved = remote.rename(ready, path); !moved) {
    return std::unexpected(ftp::rename_refused(std::move(moved.error()), path));
  }
  return {};
}

}  // namespace

Result<Link> Link::open(const Place& place, const std::shared_ptr<Signals>& signals,
                        const std::shared_ptr<MadeFolders>& folders, bool first) {
  if (const auto* folder = std::get_if<Place::Folder>(&place.value)) {
    auto opened = FolderLink::open(folder->path);
    if (!opened) return std::unexpected(std::move(opened.error()));
    return Link{std::move(*opened)};
  }
  const Place::Server& server = std::get<Place::Server>(place.value);
  // Stays empty for plain FTP; only FTPS fills it, and a failure there returns before `ftp::open`
  // is called.
  std::optional<ftp::Connector> connector;
  switch (server.transfer) {
    case SiteTransfer::Sftp: {
      auto opened = sftp::open(server, signals, folders, first);
      if (!opened) return std::unexpected(std::move(opened.error()));
      return Link{std::move(*opened)};
    }
    case SiteTransfer::Ftps: {
      auto made = ftp::connector(server);
      if (!made) return std::unexpected(std::move(made.error()));
      connector = std::move(*made);
      break;
    }
    case SiteTransfer::Ftp:
      break;
  }
  auto opened = ftp::open(server, std::move(connector), signals, folders, first);
  if (!opened) return std::unexpected(std::move(opened.error()));
  return Link{std::move(*opened)};
}

Result<std::optional<std::string>> Link::read(std::string_view path) {
  if (auto* folder = std::get_if<FolderLink>(&value)) return folder->read(path);
  return std::get<std::unique_ptr<RemoteLink>>(value)->read(path);
}

Result<void> Link::remove(std::string_view path) {
  if (auto* folder = std::get_if<FolderLink>(&value)) return folder->remove(path);
  return std::get<std::unique_ptr<RemoteLink>>(value)->remove(path);
}

Result<void> Link::put(std::string_view path, std::string_view bytes, Signals& signals, bool temporary) {
  if (auto* folder = std::get_if<FolderLink>(&value)) return folder->put(path, bytes, temporary, signals);
  return put_remote(*std::get<std::unique_ptr<RemoteLink>>(value), path, bytes, temporary);
}

Result<std::vector<std::string>> Link::list() {
  if (std::holds_alternative<FolderLink>(value)) return std::vector<std::string>();
  auto names = std::get<std::unique_ptr<RemoteLink>>(value)->names();
  if (!names) return std::unexpected(std::move(names.error()));
  return usual_site_folders(*names);
}

// Takes the link by value, so it is destroyed with the call; a remote link gets its `close` first.
void Link::close(Link link) {
  if (auto* remote = std::get_if<std::unique_ptr<RemoteLink>>(&link.value)) (*remote)->close();
}

// Walks the fixed table, not the server's listing, so {"web", "WWW", "www"} gives {"www", "web"},
// and a repeated name is reported once.
std::vector<std::string> usual_site_folders(const std::vector<std::string>& names) {
  std::vector<std::string> found;
  for (std::string_view folder : site_folders) {
    if (std::find(names.begin(), names.end(), folder) != names.end()) found.emplace_back(folder);
  }
  return found;
}

}  // namespace quillex::publish::link
