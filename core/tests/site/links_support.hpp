#pragma once

// What the FTP and SFTP tests share: a link opened on a server, and a file read through it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "publish/link.hpp"
#include "publish/links.hpp"

namespace quillex::publish::testing {

// A link opened on a server, with the signals and the record of made folders it was given.
struct Opened {
  std::shared_ptr<link::Signals> signals = std::make_shared<link::Signals>();
  std::shared_ptr<link::MadeFolders> folders = std::make_shared<link::MadeFolders>();
  link::Result<link::Link> link;
};

// Opens a link on the server; `first` is set for the publication's first connection.
inline Opened open_link(const link::Place::Server& server, bool first = true) {
  Opened opened;
  opened.link = link::Link::open({server}, opened.signals, opened.folders, first);
  return opened;
}

// The file's bytes, none when absent, or "failed".
inline std::optional<std::string> read_of(link::Link& link, std::string_view path) {
  auto read = link.read(path);
  return read ? *read : std::optional<std::string>("failed");
}

}  // namespace quillex::publish::testing
