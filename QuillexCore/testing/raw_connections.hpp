#pragma once

// What a crowd of clients sends the local account service, for the tests and benchmarks that stand one up:
// a bare TCP connection to 127.0.0.1, and the first bytes of a TLS handshake to trickle into it.

#include <cstdint>
#include <string>

namespace quillex::core_services::testing {

// A connection to 127.0.0.1 at the port that says nothing yet; -1 when none could be made.
int loopback_connection(std::uint16_t port);
// The bytes a TLS client sends first: its ClientHello.
std::string client_hello();

}  // namespace quillex::core_services::testing
