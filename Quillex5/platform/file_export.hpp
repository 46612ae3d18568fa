#pragma once

// Copying a file to a place the user chose, whole or not at all: the copy is written beside the target,
// flushed, and takes the target's name only once complete, so that a failed copy leaves whatever the target
// held. The error is told in a phrase of the interface.

#include <expected>
#include <string>

namespace quillex::app {

std::expected<void, std::string> export_file(const std::string& source, const std::string& target);

}  // namespace quillex::app
