#pragma once

// A `Link`: one open connection to one destination, and what the engine does through it: open, read,
// put (straight, or through the temporary name and a rename), remove, list the usual site folders, close.
// A folder of this device is a `FolderLink`; a server is a `RemoteLink` that gives the single operations
// (write, rename, remove, read, listing), from which `put` builds the replacement in one step.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "publish/folder_link.hpp"
#include "publish/link.hpp"

namespace quillex::publish::link {

// A connection to a server: each call is one exchange (or a few), bounded by `step`.
class RemoteLink {
 public:
  virtual ~RemoteLink() = default;
  // Writes the file, creating or truncating it, and makes missing parent folders; counts the bytes in
  // the signals as they go and takes them back when the write fails.
  virtual Result<void> write(std::string_view path, std::string_view bytes) = 0;
  virtual Result<void> rename(std::string_view from, std::string_view to) = 0;
  // A file already absent counts as removed.
  virtual Result<void> remove(std::string_view path) = 0;
  // None when the file is absent.
  virtual Result<std::optional<std::string>> read(std::string_view path) = 0;
  // The names in the link's folder, as the server gives them.
  virtual Result<std::vector<std::string>> names() = 0;
  // The server's own rename over an existing file, when it offers one: true when the file now has the
  // final name, false when the server has none.
  virtual Result<bool> replace(std::string_view, std::string_view) { return false; }
  // A goodbye within the close limit; every failure ignored.
  virtual void close() = 0;
};

struct Link {
  std::variant<FolderLink, std::unique_ptr<RemoteLink>> value;

  // `first` is set for the publication's first connection: a server refusing it is unreachable, while
  // refusing a later one is busy.
  static Result<Link> open(const Place& place, const std::shared_ptr<Signals>& signals,
                           const std::shared_ptr<MadeFolders>& folders, bool first);
  Result<std::optional<std::string>> read(std::string_view path);
  Result<void> remove(std::string_view path);
  // With `temporary`, the bytes go under the temporary name and are renamed over the path; a server that
  // refuses to rename over a file gets the new file through the ready name.
  Result<void> put(std::string_view path, std::string_view bytes, Signals& signals, bool temporary);
  // The usual site folders the link's folder holds, in their own order; a folder link lists nothing.
  Result<std::vector<std::string>> list();
  static void close(Link link);
};

// "www", "public_html", "htdocs", "httpdocs", "html", "web" that are among the names, byte for byte.
std::vector<std::string> usual_site_folders(const std::vector<std::string>& names);

}  // namespace quillex::publish::link
