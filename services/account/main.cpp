// quillex_account_service: the local account service over HTTPS on 127.0.0.1, for development and tests.
//
//   quillex_account_service --certificates DIR [--port N] [--store FILE] [--device-limit N] [--connections N]
//                           [--test-hooks]
//
// It keeps its certificates in DIR, made there when they are not there or near their end (clients trust
// DIR/authority.pem, which lasts ten years; the server's certificate is made again while it runs), listens on
// the port (0, the default, takes a free one), prints "listening on https://127.0.0.1:PORT/v1" once ready,
// and stops on SIGINT or SIGTERM. Its state lives in memory, or in the SQLite FILE when given one.

#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "account_service.hpp"
#include "certificate_renewal.hpp"
#include "certificates.hpp"
#include "https_server.hpp"
#include "sqlite_stores.hpp"

namespace {

using namespace quillex::account_service;

constexpr std::size_t kLargestRequest = 9 * 1024 * 1024;
constexpr std::size_t kRequestsOnAConnection = 1'000;

Asked asked_of(const httplib::Request& request) {
  Asked asked;
  asked.method = request.method;
  asked.path = request.path.starts_with("/v1/") ? request.path.substr(4) : std::string("\n");
  for (const auto& [name, value] : request.params) asked.query.emplace(name, value);
  for (const auto& [name, value] : request.headers) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    asked.headers.emplace(std::move(lower), value);
  }
  asked.body = request.body;
  return asked;
}

// `last`: the connection closes after the answer (it cannot go on).
void answer_into(const Answer& answer, httplib::Response& response, bool last = false) {
  response.status = answer.status;
  for (const auto& [name, value] : answer.headers) response.set_header(name, value);
  const char* type = answer.content_type.empty() ? "application/octet-stream" : answer.content_type.c_str();
  if (answer.cut || last) {
    // A provider that refuses to go on makes the server close the connection: a cut answer's before its first
    // byte, the last answer's after its whole body.
    if (last) response.set_header("Connection", "close");
    const auto body = std::make_shared<const std::string>(answer.cut ? std::string() : answer.body);
    response.set_content_provider(std::max<std::size_t>(answer.body.size(), 1), type,
                                  [body](std::size_t, std::size_t, httplib::DataSink& sink) {
                                    if (!body->empty()) sink.write(body->data(), body->size());
                                    return false;
                                  });
    return;
  }
  if (!answer.body.empty() || !answer.content_type.empty()) response.set_content(answer.body, type);
}

// The methods the routes below take (HEAD through GET's); any other is answered 404.
bool routed(const std::string& method) {
  return method == "GET" || method == "HEAD" || method == "POST" || method == "PUT" || method == "DELETE";
}

constexpr const char* kUsage =
    "usage: quillex_account_service --certificates DIR [--port N] [--store FILE] [--device-limit N]\n"
    "                               [--connections N] [--test-hooks]\n"
    "       quillex_account_service --help | --version\n"
    "\n"
    "The local account service of Quillex, over HTTPS on 127.0.0.1 until SIGINT or SIGTERM. Quillex uses it\n"
    "when started with -cloudURL https://127.0.0.1:PORT/v1 -cloudAuthority DIR/authority.pem.\n"
    "\n"
    "  --certificates DIR  the folder of its certificate authority (DIR/authority.pem, ten years) and its\n"
    "                      certificate (90 days), made there when absent; the certificate is made again "
    "under\n"
    "                      the same authority in its last 30 days, while the service runs too\n"
    "  --port N            the port to listen on; 0, the default, takes a free one\n"
    "  --store FILE        an SQLite file that keeps its state across restarts; without it, in memory\n"
    "  --device-limit N    the devices an account may hold (3)\n"
    "  --connections N     the connections served at once (512); past them, connections wait\n"
    "  --test-hooks        also answer the test paths below /v1/_test/, which give the codes it would mail\n"
    "  --help              this text\n"
    "  --version           the version\n";

// A whole number of decimal digits, all of the text.
std::optional<long long> whole_number(const std::string& text) {
  if (text.empty() || text.size() > 18 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::stoll(text);
}

// A wrong command line: what is wrong, then the usage, on the error output.
int wrong(const std::string& what) {
  std::cerr << "quillex_account_service: " << what << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder;
  std::string state_file;
  int port = 0;
  std::size_t connections = HttpsServer::kMostConnections;
  ServiceOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (argument == "--version") {
      std::cout << "quillex_account_service " << QUILLEX_VERSION << "\n";
      return 0;
    }
    if (argument == "--test-hooks") {
      options.test_hooks = true;
      continue;
    }
    const bool takes_value = argument == "--certificates" || argument == "--store" || argument == "--port" ||
                             argument == "--device-limit" || argument == "--connections";
    if (!takes_value) return wrong("unknown option " + argument);
    if (i + 1 >= argc) return wrong(argument + " needs a value");
    const std::string value = argv[++i];
    if (argument == "--certificates") {
      folder = value;
    } else if (argument == "--store") {
      state_file = value;
    } else {
      const std::optional<long long> number = whole_number(value);
      const long long least = argument == "--port" ? 0 : 1;
      const long long most = argument == "--port" ? 65535 : argument == "--connections" ? 100'000 : INT64_MAX;
      if (!number || *number < least || *number > most)
        return wrong(argument + " takes a whole number from " + std::to_string(least) + " to " +
                     std::to_string(most) + ", not " + value);
      if (argument == "--port") port = static_cast<int>(*number);
      if (argument == "--device-limit") options.device_limit = *number;
      if (argument == "--connections") connections = static_cast<std::size_t>(*number);
    }
  }
  if (folder.empty()) return wrong("--certificates DIR is needed");

  Renewal certificates;
  try {
    certificates = certificates_in(folder, CertificateClock::now());
  } catch (const std::exception& error) {
    std::cerr << "quillex_account_service: " << error.what() << "\n";
    return 1;
  }
  const auto tell = [](const std::string& what) {
    std::cerr << "quillex_account_service: " << what << std::endl;
  };
  if (const std::string what = told(certificates); !what.empty()) tell(what);

  // SIGINT and SIGTERM are taken by one thread that stops the server.
  sigset_t stopping;
  sigemptyset(&stopping);
  sigaddset(&stopping, SIGINT);
  sigaddset(&stopping, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopping, nullptr);

  std::unique_ptr<AccountStore> accounts = std::make_unique<MemoryAccountStore>();
  std::unique_ptr<JournalStore> journals = std::make_unique<MemoryJournalStore>();
  std::shared_ptr<StateFile> file;
  if (!state_file.empty()) {
    auto opened = StateFile::open(state_file);
    auto kept = opened ? SqliteAccountStore::open(*opened) : std::unexpected(opened.error());
    if (!kept) {
      std::cerr << "quillex_account_service: " << state_file << " cannot be used: " << kept.error() << "\n";
      return 1;
    }
    file = *opened;
    accounts = std::move(*kept);
    journals = std::make_unique<SqliteJournalStore>(file);
  }
  AccountService service(std::move(accounts), std::move(journals), options, file);
  HttpsServer server(certificates.files.certificate, certificates.files.key, connections);
  if (!server.is_valid()) {
    std::cerr << "quillex_account_service: the certificates in " << folder << " cannot be used\n";
    return 1;
  }
  // The server's certificate is made again while it runs, before it ends.
  CertificateRenewal renewal(server.ssl_context(), folder, tell);
  server.set_payload_max_length(kLargestRequest);
  // A client keeps its connection for a whole pass and more. A connection left idle for a second is closed: a
  // stop waits for every kept connection to close, and a client reconnects at once.
  server.set_keep_alive_max_count(kRequestsOnAConnection);
  server.set_keep_alive_timeout(1);
  const auto handler = [&](const httplib::Request& request, httplib::Response& response) {
    ConnectionDeadlines::request_read();
    answer_into(service.handle(asked_of(request)), response);
  };
  server.Get(".*", handler);
  server.Post(".*", handler);
  server.Put(".*", handler);
  server.Delete(".*", handler);
  // A request that announces no length, by neither Content-Length nor Transfer-Encoding, has no body. The
  // HTTP layer would read the body of a POST, PUT or PATCH until the connection closes, and refuse it as
  // unread at its read time-out; such a request is answered here, before that read, as the routes above
  // answer it.
  server.set_pre_routing_handler([&](const httplib::Request& request, httplib::Response& response) {
    // Answered by the error handler below, which closes the connection.
    if (!length_is_sound(request)) {
      response.status = 400;
      return httplib::Server::HandlerResponse::Handled;
    }
    if (request.has_header("Content-Length") || request.has_header("Transfer-Encoding"))
      return httplib::Server::HandlerResponse::Unhandled;
    if (routed(request.method)) {
      handler(request, response);
    } else {
      response.status = 404;
    }
    return httplib::Server::HandlerResponse::Handled;
  });
  // The HTTP layer's own answers (a request it cannot read, a method without a route) leave what is left of
  // the request unread, where it would be taken for the next request: the connection closes after them.
  server.set_error_handler([&](const httplib::Request&, httplib::Response& response) {
    // Every answer of the service carries its Date.
    if (response.has_header("Date")) return;
    ConnectionDeadlines::request_read();
    const int status = response.status;
    Refusal refusal = bad_request("the request cannot be read");
    if (status == 413) refusal = Refusal{413, "batch_too_large", "the body is too large", {}, {}};
    if (status == 404) refusal = Refusal{404, "not_found", "no such operation", {}, {}};
    if (status >= 500) refusal = Refusal{status, "internal_error", "an error of the service", {}, {}};
    answer_into(refused(refusal), response, true);
  });

  const int bound = server.bind_locally(port);
  if (bound < 0) {
    std::cerr << "quillex_account_service: cannot listen on 127.0.0.1:" << port << ": "
              << std::strerror(errno) << "\n";
    return 1;
  }
  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stopping, &signal);
    server.stop();
  });
  std::cout << "listening on https://127.0.0.1:" << bound << "/v1" << std::endl;
  server.listen_after_bind();
  // The server stopped by itself: let the signal thread go too.
  if (stopper.joinable()) {
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
  }
  return 0;
}
