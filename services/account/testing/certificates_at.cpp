// quillex_account_certificates_at DIR SECONDS: the service's certificates in DIR as the service would keep
// them at SECONDS since 1970 (UTC), for the tests that start it on certificates near or past their end.

#include <cstdlib>
#include <iostream>
#include <string>

#include "certificates.hpp"

int main(int argc, char** argv) {
  using namespace quillex::account_service;
  if (argc != 3) {
    std::cerr << "usage: quillex_account_certificates_at DIR SECONDS\n";
    return 2;
  }
  try {
    const auto at = CertificateClock::from_time_t(static_cast<std::time_t>(std::stoll(argv[2])));
    certificates_in(argv[1], at);
  } catch (const std::exception& error) {
    std::cerr << "quillex_account_certificates_at: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
