/*
 * Makes a throwaway certificate authority and a server certificate signed by it, then answers
 * HTTPS on a loopback port from one background thread. The constructor does all the setup before
 * starting that thread, which takes connections one at a time: handshake, read one request, call
 * the handler, record the request, write the answer, close. The test's thread and the serving
 * thread share the list of requests under a mutex and a stop flag that the destructor raises
 * before joining. The transport at the end is the client's side: it can send every host to that
 * port while URLs keep their own names.
 */
#include "QuillexCore/testing/tls_server.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace quillex::core_services::testing {

namespace {

EVP_PKEY* new_key() { return EVP_EC_gen("P-256"); }

// Builds the extension from its text form and throws when OpenSSL cannot. X509_add_ext stores a
// copy, so the local one is freed here.
void add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (!extension) throw std::runtime_error("certificate extension");
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

// A null issuer makes a self-signed certificate, and the caller then passes the certificate's own
// key as issuer_key. The caller owns the result.
X509* new_certificate(EVP_PKEY* key, const char* name, X509* issuer, EVP_PKEY* issuer_key, bool authority) {
  X509* certificate = X509_new();
  // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), authority ? 1 : 2);
  // Valid from an hour ago to an hour ahead, so a small clock difference does no harm.
  X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
  X509_set_pubkey(certificate, key);
  X509_NAME* subject = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name), -1,
                             -1, 0);
  X509* signer = issuer ? issuer : certificate;
  // The subject has to be filled in by now: for the authority, signer is this same certificate and
  // its name is copied from there.
  X509_set_issuer_name(certificate, X509_get_subject_name(signer));
  if (authority) {
    add_extension(certificate, signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    // The client checks the URL's host against these names, even when the connection is led to
    // 127.0.0.1. A host a test newly reaches through this server must be added here.
    add_extension(
        certificate, signer, NID_subject_alt_name,
        "DNS:localhost,IP:127.0.0.1,DNS:openlibrary.org,DNS:online.bdgest.com,DNS:api.bdgest.com,"
        "DNS:scan.quillex.app,DNS:covers.openlibrary.org,DNS:catalogue.bnf.fr,DNS:api.themoviedb.org,"
        "DNS:image.tmdb.org,DNS:api.discogs.com,DNS:api.scryfall.com,DNS:api.pokemontcg.io,"
        "DNS:news.quillex.app,DNS:count.quillex.app");
    add_extension(certificate, signer, NID_ext_key_usage, "serverAuth");
  }
  // The signature covers everything set above, so it comes last.
  X509_sign(certificate, issuer_key, EVP_sha256());
  return certificate;
}

std::string pem_of(X509* certificate) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, certificate);
  char* data = nullptr;
  // data points into the BIO's own memory, so the string is copied before the BIO is freed.
  const long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return pem;
}

// Reads one request: its head up to the blank line, then as many body bytes as Content-Length says.
bool read_request(SSL* ssl, Received& request) {
  std::string data;
  char buffer[4096];
  std::size_t head_end = std::string::npos;
  // The head may come in several reads, and the last of them may already hold the start of the
  // body, which is kept for later.
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    const int got = SSL_read(ssl, buffer, sizeof buffer);
    if (got <= 0) return false;
    data.append(buffer, static_cast<std::size_t>(got));
  }
  const std::string head = data.substr(0, head_end);
  std::size_t line_end = head.find("\r\n");
  const std::string first = head.substr(0, line_end);
  const std::size_t space = first.find(' ');
  request.method = first.substr(0, space);
  // For "GET /v1/account HTTP/1.1" the spaces are at 3 and 15, so 15 - 3 - 1 = 11 characters from
  // position 4 give "/v1/account".
  request.target = first.substr(space + 1, first.rfind(' ') - space - 1);
  std::size_t length = 0;
  // line_end stands on the line break before the header being read; it is npos at once when the
  // head has only its request line.
  while (line_end != std::string::npos) {
    const std::size_t next = head.find("\r\n", line_end + 2);
    const std::string line =
        head.substr(line_end + 2, next == std::string::npos ? std::string::npos : next - line_end - 2);
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      if (!value.empty() && value.front() == ' ') value.erase(0, 1);
      request.headers.emplace_back(line.substr(0, colon), value);
      // Header names are kept as the client spelled them, so the length is looked for without
      // regard to case.
      if (strcasecmp(line.substr(0, colon).c_str(), "Content-Length") == 0) length = std::stoul(value);
    }
    line_end = next;
  }
  request.body = data.substr(head_end + 4);
  while (request.body.size() < length) {
    const int got = SSL_read(ssl, buffer, sizeof buffer);
    // The client left before sending the whole body: the request is neither handled nor recorded.
    if (got <= 0) return false;
    request.body.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

}  // namespace

TlsServer::TlsServer(std::function<Reply(const Received&)> handler) : handler_(std::move(handler)) {
  // A client that hangs up before the answer or the closing notice is written must not end the program.
  signal(SIGPIPE, SIG_IGN);
  EVP_PKEY* authority_key = new_key();
  X509* authority = new_certificate(authority_key, "Quillex test authority", nullptr, authority_key, true);
  EVP_PKEY* server_key = new_key();
  X509* server = new_certificate(server_key, "localhost", authority, authority_key, false);
  authority_pem_ = pem_of(authority);
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate(context, server);
  SSL_CTX_use_PrivateKey(context, server_key);
  context_ = context;
  // The context holds its own references to the certificate and key, so these can go.
  X509_free(server);
  X509_free(authority);
  EVP_PKEY_free(server_key);
  EVP_PKEY_free(authority_key);

  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, which lets the system pick a free one; getsockname reads it back below.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 8) != 0) {
    throw std::runtime_error("the test server cannot listen");
  }
  socklen_t size = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  // Started last, because serve uses the context and the listener without waiting for them.
  thread_ = std::thread([this] { serve(); });
}

// The thread must have ended before the listener and context it uses are released. An idle thread
// sees the flag within about 50 ms.
TlsServer::~TlsServer() {
  stopping_ = true;
  thread_.join();
  close(listener_);
  SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

std::vector<Received> TlsServer::received() {
  std::lock_guard guard(lock_);
  return received_;
}

void TlsServer::serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, 50) <= 0) continue;
    const int connection = accept(listener_, nullptr, nullptr);
    if (connection < 0) continue;
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context_));
    SSL_set_fd(ssl, connection);
    Received request;
    // A client that refuses the certificate ends here, so its connection leaves nothing in the
    // received list.
    if (SSL_accept(ssl) == 1 && read_request(ssl, request)) {
      // The handler runs on this thread and without the lock, so what it shares with the test
      // needs its own ordering.
      const Reply reply = handler_(request);
      {
        std::lock_guard guard(lock_);
        // Recorded before the answer is written, so a client that has its answer will find its
        // request in received().
        received_.push_back(request);
      }
      std::string answer = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\n";
      for (const auto& [name, value] : reply.headers) answer += name + ": " + value + "\r\n";
      if (!reply.stream) answer += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
      answer += "Connection: close\r\n\r\n" + reply.body;
      bool written = SSL_write(ssl, answer.data(), static_cast<int>(answer.size())) > 0;
      while (written && reply.stream) {
        const std::string piece = reply.stream();
        if (piece.empty()) break;
        written = SSL_write(ssl, piece.data(), static_cast<int>(piece.size())) > 0;
      }
      // Tells the client that the data ended on purpose, which matters for a stream since its head
      // gives no length.
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    close(connection);
  }
}

void TrustingTransport::configure(CURL* handle) {
  AuthorityTransport::configure(handle);
  if (connect_to_) curl_easy_setopt(handle, CURLOPT_CONNECT_TO, connect_to_.get());
}

TrustingTransport::TrustingTransport(std::string authority_pem, std::uint16_t every_host_to)
    : AuthorityTransport(std::move(authority_pem)) {
  if (every_host_to != 0) {
    const std::string rule = "::127.0.0.1:" + std::to_string(every_host_to);
    // curl does not copy this list, so the transport keeps it for as long as it may configure
    // handles.
    connect_to_.reset(curl_slist_append(nullptr, rule.c_str()), &curl_slist_free_all);
  }
}

}  // namespace quillex::core_services::testing
