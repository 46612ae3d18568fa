// The service's certificates on a clock the test sets: each kept while it lasts and made again near its end,
// the server's under the same authority; a folder kept before the authority's key was, or damaged; and a
// running server that presents its renewed certificate to new connections.

#include "certificates.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "QuillexCore/services/web_transport.hpp"
#include "certificate_renewal.hpp"
#include "https_server.hpp"

namespace quillex::account_service {
namespace {

namespace fs = std::filesystem;
using std::chrono::days;

// A folder of the test's own, removed with what it holds when it goes.
struct CertificateFolder {
  CertificateFolder() {
    // mkdtemp writes the folder's name over the X's in place, so the pattern is a writable array
    // and not a literal. If it fails, path stays empty and the destructor removes nothing.
    char pattern[] = "/tmp/quillex-account-certificates-XXXXXX";
    if (mkdtemp(pattern)) path = pattern;
  }
  ~CertificateFolder() {
    // The overload with an error code does not throw, which a destructor must not do; a folder
    // that cannot be removed is left behind.
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
  fs::path path;
};

// A file that is missing or cannot be opened gives an empty string, not an error, so two missing
// files compare equal.
std::string bytes_of(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  std::stringstream text;
  text << stream.rdbuf();
  return text.str();
}

// A moment of whole seconds, as certificates keep them.
CertificateClock::time_point moment() {
  // The tests compare a certificate's end for equality with the moment plus its life. A fraction
  // of a second, which the certificate cannot hold, would make them differ.
  return std::chrono::time_point_cast<std::chrono::seconds>(CertificateClock::now());
}

// Whether the server's certificate verifies for "localhost" against the authority's at `at`.
bool verifies(const CertificateFiles& files, CertificateClock::time_point at) {
  // Both files are read again from disk, so what is checked is what was written. One that cannot
  // be read counts as not verifying.
  const CertificatePointer authority = read_certificate(files.authority);
  const CertificatePointer server = read_certificate(files.certificate);
  if (!authority || !server) return false;
  // The context only points to the store, so the store is declared first and thus freed last.
  // Adding the authority takes a reference of the store's own, and `authority` still frees its
  // own.
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), &X509_STORE_free);
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> check(X509_STORE_CTX_new(),
                                                                        &X509_STORE_CTX_free);
  X509_STORE_add_cert(store.get(), authority.get());
  X509_STORE_CTX_init(check.get(), store.get(), server.get(), nullptr);
  X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(check.get());
  // Without a time set here, OpenSSL would check against the system's clock and the test's own
  // moment would count for nothing.
  X509_VERIFY_PARAM_set_time(parameters, CertificateClock::to_time_t(at));
  X509_VERIFY_PARAM_set1_host(parameters, "localhost", 0);
  X509_VERIFY_PARAM_set_purpose(parameters, X509_PURPOSE_SSL_SERVER);
  return X509_verify_cert(check.get()) == 1;
}

fs::perms permissions_of(const fs::path& file) { return fs::status(file).permissions(); }

// Each case runs in a fresh folder: certificates are made at `made`, the folder is changed, a
// second call looks at it at `made + later`, and a third at that same moment must change nothing.
TEST(AccountServiceCertificates, EachIsKeptWhileItLastsAndMadeAgainNearItsEndTheAuthorityOnlyWhenItMust) {
  struct Case {
    const char* name;
    // What becomes of the folder after it was made.
    std::function<void(const CertificateFiles&)> change;
    // Counted from the making, and negative for a clock set back.
    days later;
    bool server_made;
    // The start of why the authority was replaced; none when it is kept.
    std::optional<std::string> authority_replaced;
  };
  // The temporary stream closes at the end of the statement, so the damaged file is complete on
  // disk before the next look at it.
  const auto garbage = [](const fs::path& file) {
    std::ofstream(file, std::ios::trunc) << "not a PEM file\n";
  };
  const auto nothing = [](const CertificateFiles&) {};
  // A folder kept before the authority's key was: its authority and certificate, without the key.
  const auto keyless = [](const CertificateFiles& files) { fs::remove(files.authority_key); };
  // The first cases stand on both sides of the server's renewal: of its 90 days, 59 days on leaves
  // 31 and it is kept, while 61 days on leaves 29 and it is made again. The keyless and
  // damaged-key cases come in pairs, because the authority's key matters only once a new server's
  // certificate has to be signed.
  const std::vector<Case> cases{
      {"made the same day", nothing, days(0), false, std::nullopt},
      {"31 days before the server's end", nothing, days(59), false, std::nullopt},
      {"29 days before the server's end", nothing, days(61), true, std::nullopt},
      {"the server's ended", nothing, days(100), true, std::nullopt},
      {"years on", nothing, days(3000), true, std::nullopt},
      {"20 days before the authority's end", nothing, kAuthorityLife - days(20), true, "it ends on "},
      {"the authority's ended", nothing, kAuthorityLife + days(1), true, "it ended on "},
      {"the clock set back", nothing, days(-2), true, "it is not valid before "},
      {"keyless, its certificates lasting", keyless, days(10), false, std::nullopt},
      {"keyless, the server's due", keyless, days(70), true, "its key is not there"},
      {"a damaged server's certificate", [&](const auto& files) { garbage(files.certificate); }, days(1),
       true, std::nullopt},
      {"a damaged server's key", [&](const auto& files) { garbage(files.key); }, days(1), true, std::nullopt},
      {"a damaged authority", [&](const auto& files) { garbage(files.authority); }, days(1), true,
       "it cannot be read"},
      {"a damaged authority's key, the server's lasting",
       [&](const auto& files) { garbage(files.authority_key); }, days(1), false, std::nullopt},
      {"a damaged authority's key, the server's due",
       [&](const auto& files) { garbage(files.authority_key); }, days(70), true, "its key cannot be read"},
      {"another authority's key",
       [](const CertificateFiles& files) {
         // The key copied in is well formed and readable, so only comparing it with the
         // authority's certificate can tell that it is the wrong one. `other` goes when the lambda
         // returns, so the copy is made before that.
         CertificateFolder other;
         certificates_in(other.path, moment());
         fs::copy_file(other.path / "authority.key", files.authority_key,
                       fs::copy_options::overwrite_existing);
       },
       days(70), true, "its key is not its own"},
      {"a server's certificate of another authority",
       [](const CertificateFiles& files) {
         CertificateFolder other;
         certificates_in(other.path, moment());
         // Certificate and key are replaced together, so they still fit each other and neither has
         // expired; only the signature by a different authority is wrong.
         fs::copy_file(other.path / "server.pem", files.certificate, fs::copy_options::overwrite_existing);
         fs::copy_file(other.path / "server.key", files.key, fs::copy_options::overwrite_existing);
       },
       days(1), true, std::nullopt},
  };
  const CertificateClock::time_point made = moment();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CertificateFolder folder;
    // This folder does not exist yet, so the first call has to create it as well as the files.
    const fs::path tls = folder.path / "tls";
    const Renewal first = certificates_in(tls, made);
    EXPECT_TRUE(first.first);
    EXPECT_TRUE(first.server_made);
    EXPECT_EQ(first.authority_ends, made + kAuthorityLife);
    EXPECT_EQ(first.server_ends, made + kServerLife);
    EXPECT_EQ(told(first), "");
    c.change(first.files);
    // Read after the change, so the comparisons below are with what the second call found, damage
    // included, and not with what the first one wrote.
    const std::string authority = bytes_of(first.files.authority);
    const std::string server = bytes_of(first.files.certificate);

    const CertificateClock::time_point now = made + c.later;
    const Renewal renewal = certificates_in(tls, now);
    EXPECT_FALSE(renewal.first);
    EXPECT_EQ(renewal.server_made, c.server_made);
    // Holds the reported flag against the disk: the bytes must differ exactly when a new
    // certificate is reported.
    EXPECT_EQ(bytes_of(renewal.files.certificate) != server, c.server_made);
    EXPECT_EQ(renewal.authority_replaced.has_value(), c.authority_replaced.has_value());
    if (c.authority_replaced) {
      // Only the start is compared, since some reasons go on with a date.
      EXPECT_TRUE(renewal.authority_replaced->starts_with(*c.authority_replaced))
          << *renewal.authority_replaced;
      EXPECT_NE(bytes_of(renewal.files.authority), authority);
      // A new authority's life counts from the look that replaced it, not from the first making.
      EXPECT_EQ(renewal.authority_ends, now + kAuthorityLife);
      EXPECT_TRUE(told(renewal).starts_with("a new certificate authority, valid until ")) << told(renewal);
    } else {
      // Its clients see no change.
      EXPECT_EQ(bytes_of(renewal.files.authority), authority);
      EXPECT_EQ(renewal.authority_ends, made + kAuthorityLife);
      EXPECT_EQ(told(renewal).starts_with("the server's certificate in "), c.server_made) << told(renewal);
    }
    if (c.server_made) {
      // Never past its authority's end.
      EXPECT_EQ(renewal.server_ends, std::min(now + kServerLife, renewal.authority_ends));
    }
    EXPECT_TRUE(verifies(renewal.files, now));
    // Verifying now is not enough: whatever was kept or made must still hold when the whole
    // renewal window has passed.
    EXPECT_TRUE(verifies(renewal.files, now + kRenewalWindow));

    // Each key its owner's alone, and nothing left beside the four files.
    const fs::perms owner = fs::perms::owner_read | fs::perms::owner_write;
    EXPECT_EQ(permissions_of(renewal.files.key), owner);
    // The key may rightly be absent: in the keyless case whose certificates last, nothing needs
    // signing, so the authority stays without one.
    if (fs::exists(renewal.files.authority_key)) {
      EXPECT_EQ(permissions_of(renewal.files.authority_key), owner);
    }
    // The mask leaves only the read bit for others, which must be set; the file's other
    // permissions are not checked.
    EXPECT_EQ(permissions_of(renewal.files.authority) & fs::perms::others_read, fs::perms::others_read);
    for (const fs::directory_entry& entry : fs::directory_iterator(tls)) {
      const fs::path& file = entry.path();
      EXPECT_TRUE(file == renewal.files.authority || file == renewal.files.authority_key ||
                  file == renewal.files.certificate || file == renewal.files.key)
          << file;
    }

    // Made once: the next look at the same moment keeps all.
    const std::string renewed = bytes_of(renewal.files.certificate);
    // A new certificate that itself counted as due, or that could not be read back, would be made
    // again at every look; this call would show it.
    const Renewal again = certificates_in(tls, now);
    EXPECT_FALSE(again.server_made);
    EXPECT_FALSE(again.authority_replaced);
    EXPECT_EQ(bytes_of(again.files.certificate), renewed);
  }
}

TEST(AccountServiceCertificates, AFolderThatCannotBeWrittenIsAnError) {
  CertificateFolder folder;
  // A plain file in the place of a parent folder makes creation fail for every user, while
  // permission bits would not stop a test run as root.
  std::ofstream(folder.path / "file") << "a file, not a folder";
  EXPECT_THROW(certificates_in(folder.path / "file" / "tls", moment()), std::runtime_error);
}

// The certificate that the server on `port` presents to a new connection, verified against the authority.
CertificatePointer presented(int port, const fs::path& authority) {
  // Stays null when the connection, the handshake or the verification fails, so a caller that gets
  // a certificate knows it verified.
  CertificatePointer certificate(nullptr, &X509_free);
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free);
  SSL_CTX_load_verify_locations(context.get(), authority.c_str(), nullptr);
  SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::unique_ptr<SSL, decltype(&SSL_free)> tls(SSL_new(context.get()), &SSL_free);
  // The connection goes to the loopback address, so the name the certificate must carry is given
  // separately.
  SSL_set1_host(tls.get(), "localhost");
  if (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      SSL_set_fd(tls.get(), socket) == 1 && SSL_connect(tls.get()) == 1) {
    // This call takes a reference of its own, so the certificate outlives the connection, which is
    // freed on return.
    certificate.reset(SSL_get1_peer_certificate(tls.get()));
    SSL_shutdown(tls.get());
  }
  // SSL_set_fd leaves the descriptor with its caller, so freeing the connection would not close
  // it.
  close(socket);
  return certificate;
}

TEST(AccountServiceCertificates, ARunningServerPresentsItsRenewedCertificateToNewConnections) {
  CertificateFolder folder;
  // A server's certificate made 70 days ago ends in 20: the first look at today renews it.
  const CertificateClock::time_point today = moment();
  const Renewal made = certificates_in(folder.path, today - days(70));
  const std::string authority = bytes_of(made.files.authority);
  // Read into memory now, because the renewal later replaces the file at this path.
  const CertificatePointer first = read_certificate(made.files.certificate);

  HttpsServer server(made.files.certificate, made.files.key, [](const Asked&) {
    return Answer{.status = 200, .content_type = "text/plain", .body = "ok"};
  });
  ASSERT_TRUE(server.is_valid());
  const int port = server.bind_locally(0);
  ASSERT_GT(port, 0);
  std::thread serving;
  // Kept as a bare count so that it can be atomic: the renewal's clock callback may read it while
  // the test moves it. It starts at the making, when nothing is due.
  std::atomic<CertificateClock::rep> clock{(today - days(70)).time_since_epoch().count()};
  std::mutex lock;
  std::vector<std::string> told_lines;
  {
    // The callbacks refer to the clock, the lock and the lines, all declared outside this block,
    // so they outlive the renewal. The block also ends it before the server is stopped.
    CertificateRenewal renewal(
        server.ssl_context(), folder.path,
        [&](const std::string& line) {
          std::lock_guard guard(lock);
          told_lines.push_back(line);
        },
        [&] { return CertificateClock::time_point(CertificateClock::duration(clock.load())); },
        std::chrono::milliseconds(20));
    // Served once its certificate callback is set, as the program does.
    serving = std::thread([&] { server.listen_after_bind(); });
    // While the clock stands at the making, the certificate served is the one the server started with.
    const CertificatePointer before = presented(port, made.files.authority);
    ASSERT_TRUE(before);
    EXPECT_EQ(X509_cmp(before.get(), first.get()), 0);

    // The jump leaves 20 of the 90 days, inside the renewal window. The old certificate still
    // verifies on the system's clock, which is what `presented` checks against.
    clock = today.time_since_epoch().count();
    CertificatePointer after(nullptr, &X509_free);
    // The change comes some time after the clock moves, so new connections are tried until one
    // shows it: 500 tries with 20 ms between them, at least 10 s before giving up. A failed
    // connection is simply tried again.
    for (int tried = 0; tried < 500; ++tried) {
      after = presented(port, made.files.authority);
      if (after && X509_cmp(after.get(), first.get()) != 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(after);
    EXPECT_NE(X509_cmp(after.get(), first.get()), 0) << "the renewed certificate is not presented";
    // The file is read afresh, so the certificate served and the one on disk must be the same
    // renewed one.
    EXPECT_EQ(X509_cmp(after.get(), read_certificate(made.files.certificate).get()), 0);

    // The application's transport, trusting the authority it was given before, takes it.
    core_services::AuthorityTransport transport(authority);
    const auto answer =
        transport.send({"GET", "https://127.0.0.1:" + std::to_string(port) + "/v1/auth/me", {}, {}, 30});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(bytes_of(made.files.authority), authority);
  }
  // Stopping makes listen_after_bind return, without which the join would wait forever.
  server.stop();
  serving.join();
  std::lock_guard guard(lock);
  // One line for the one renewal: the looks before the clock moved and those after the renewal had
  // nothing to tell.
  ASSERT_EQ(told_lines.size(), 1u);
  EXPECT_TRUE(told_lines[0].starts_with("the server's certificate in ")) << told_lines[0];
}

}  // namespace
}  // namespace quillex::account_service
