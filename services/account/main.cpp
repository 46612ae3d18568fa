// quillex_account_service: the local account service over HTTPS on 127.0.0.1, for development and tests.
//
//   quillex_account_service --certificates DIR [--port N] [--store FILE] [--device-limit N] [--connections N]
//                           [--test-hooks]
//
// It keeps its certificates in DIR, made there when they are not there or near their end (clients trust
// DIR/authority.pem, which lasts ten years; the server's certificate is made again while it runs), listens on
// the port (0, the default, takes a free one), prints "listening on https://127.0.0.1:PORT/v1" once ready,
// and stops on SIGINT or SIGTERM. Its state lives in memory, or in the SQLite FILE when given one.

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
    "  --connections N     the connections kept open at once (as many as its descriptors allow, leaving\n"
    "                      its store its own); past them, the one waiting longest to be heard is closed\n"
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
  raise_descriptor_limit();
  std::size_t connections = 0;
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
  HttpsServer server(certificates.files.certificate, certificates.files.key,
                     [&](const Asked& asked) { return service.handle(asked); }, {.connections = connections});
  if (!server.is_valid()) {
    std::cerr << "quillex_account_service: the certificates in " << folder << " cannot be used\n";
    return 1;
  }
  // The server's certificate is made again while it runs, before it ends.
  CertificateRenewal renewal(server.ssl_context(), folder, tell);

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
