#pragma once

// The certificates of the local account service, made when it starts on a folder that has none: a
// certificate authority ("authority.pem", which clients are given to trust) and the server's certificate
// for "localhost" and 127.0.0.1 ("server.pem" with its key "server.key", readable by its owner only).

#include <filesystem>
#include <string>

namespace quillex::account_service {

struct CertificateFiles {
  std::filesystem::path authority;
  std::filesystem::path certificate;
  std::filesystem::path key;
};

// The files in `folder`, made there first when the server's certificate is missing. Throws
// std::runtime_error when they cannot be made.
CertificateFiles certificates_in(const std::filesystem::path& folder);

}  // namespace quillex::account_service
