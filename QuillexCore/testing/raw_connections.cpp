/*
 * Opens bare loopback TCP connections and produces a TLS client's opening bytes without a network,
 * by letting OpenSSL write into memory; the caller owns the returned descriptor.
 */
#include "QuillexCore/testing/raw_connections.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace quillex::core_services::testing {

int loopback_connection(std::uint16_t port) {
  const int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (descriptor >= 0 &&
      connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
    return descriptor;
  if (descriptor >= 0) close(descriptor);
  return -1;
}

std::string client_hello() {
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free);
  SSL* tls = SSL_new(context.get());
  BIO* in = BIO_new(BIO_s_mem());
  BIO* out = BIO_new(BIO_s_mem());
  SSL_set_bio(tls, in, out);
  SSL_set_connect_state(tls);
  // With an empty input BIO the handshake cannot finish: it writes the ClientHello to `out` and
  // stops, so its result is ignored.
  SSL_do_handshake(tls);
  char* data = nullptr;
  const long size = BIO_get_mem_data(out, &data);
  // `data` points into `out`, which SSL_free releases along with `tls`, hence the copy first.
  std::string hello(data, static_cast<std::size_t>(size));
  SSL_free(tls);
  return hello;
}

}  // namespace quillex::core_services::testing
