#pragma once

// The SFTP link: the file operations on an open SSH connection, each exchange one step bounded in time
// and raced against cancellation. Files are replaced in one request through the posix-rename extension
// of a second SFTP session where the server offers it.

#include <memory>

#include "publish/links.hpp"

namespace quillex::publish::sftp {

// Opens the link within the connection limit.
link::Result<std::unique_ptr<link::RemoteLink>> open(const link::Place::Server& place,
                                                     const std::shared_ptr<link::Signals>& signals,
                                                     const std::shared_ptr<link::MadeFolders>& folders,
                                                     bool first);

}  // namespace quillex::publish::sftp
