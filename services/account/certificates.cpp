/*
 * Keeps a small certificate authority and a server certificate signed by it in one folder, as PEM
 * files. `certificates_in` reads both pairs, decides from their dates, keys and signatures what
 * has to be made again, writes that and reports it in a `Renewal`, which `told` turns into a
 * message. Unreadable files count as a reason to make new ones, while failures to make or write
 * them are thrown.
 */
#include "certificates.hpp"

#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>

namespace quillex::account_service {

namespace {

namespace fs = std::filesystem;
using Key = KeyPointer;
using Certificate = CertificatePointer;

constexpr const char* kAuthorityName = "Quillex local account service authority";

// A time that cannot be parsed becomes the clock's epoch, so as an end date it reads as long past.
// `timegm` takes the parts as UTC, where `mktime` would shift them by the local zone.
CertificateClock::time_point time_of(const ASN1_TIME* time) {
  std::tm parts{};
  if (ASN1_TIME_to_tm(time, &parts) != 1) return {};
  return CertificateClock::from_time_t(timegm(&parts));
}

std::string date_of(CertificateClock::time_point time) {
  const std::time_t seconds = CertificateClock::to_time_t(time);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

// A certificate with its key, as read from the folder or made.
struct Pair {
  Certificate certificate{nullptr, &X509_free};
  Key key{nullptr, &EVP_PKEY_free};
};

Pair read_pair(const fs::path& certificate, const fs::path& key) {
  return {read_certificate(certificate), read_private_key(key)};
}

// Why a certificate cannot be kept at `now`: it is not valid then, or ends within the renewal window.
std::optional<std::string> time_fault(X509* certificate, CertificateClock::time_point now) {
  // The end is tested against `now` before the window, so that an expired certificate is told as
  // ended, not as ending. One that ends exactly at `now + kRenewalWindow` is already due.
  const auto begins = time_of(X509_get0_notBefore(certificate));
  const auto ends = time_of(X509_get0_notAfter(certificate));
  if (begins > now) return "it is not valid before " + date_of(begins);
  if (ends <= now) return "it ended on " + date_of(ends);
  if (ends <= now + kRenewalWindow) return "it ends on " + date_of(ends);
  return std::nullopt;
}

// Why the authority cannot serve at `now`, whatever it signs.
std::optional<std::string> lasting_fault(const Pair& authority, CertificateClock::time_point now) {
  if (!authority.certificate) return "it cannot be read";
  return time_fault(authority.certificate.get(), now);
}

// Why the authority cannot sign a new server's certificate.
std::optional<std::string> signing_fault(const Pair& authority, const CertificateFiles& files) {
  // Presence is asked separately only to give a more exact reason, since a missing file and a
  // damaged one both read as a null key. The authority's certificate must not be null here:
  // `lasting_fault` has to have passed first.
  if (!fs::exists(files.authority_key)) return "its key is not there";
  if (!authority.key) return "its key cannot be read";
  if (X509_check_private_key(authority.certificate.get(), authority.key.get()) != 1)
    return "its key is not its own";
  return std::nullopt;
}

// Needs a readable authority certificate, which the caller ensures by testing its fault first.
// `X509_verify` checks the signature alone, so the issuer's name and the dates are compared
// separately.
bool server_is_sound(const Pair& server, const Pair& authority, CertificateClock::time_point now) {
  if (!server.certificate || !server.key) return false;
  if (X509_check_private_key(server.certificate.get(), server.key.get()) != 1) return false;
  EVP_PKEY* signer = X509_get0_pubkey(authority.certificate.get());
  if (!signer || X509_verify(server.certificate.get(), signer) != 1) return false;
  if (X509_NAME_cmp(X509_get_issuer_name(server.certificate.get()),
                    X509_get_subject_name(authority.certificate.get())) != 0)
    return false;
  return !time_fault(server.certificate.get(), now);
}

void add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  // The context supplies the certificates that values such as "hash" and "keyid:always" are
  // computed from.
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (!extension) throw std::runtime_error("a certificate extension could not be made");
  // Adds a copy, so the extension made here still has to be freed.
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

// A random serial number: no two certificates of an authority share one, which some clients refuse.
void set_serial(X509* certificate) {
  std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(BN_new(), &BN_free);
  // At most 127 bits keep the number positive and within 16 bytes when encoded. The conversion
  // then writes into the certificate's own serial field.
  if (!serial || BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
      !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate)))
    throw std::runtime_error("a certificate's serial number could not be made");
}

// Signed by `issuer` (itself when none), valid from an hour before `now`, for clocks a little behind, to
// `ends`.
Pair signed_pair(const char* name, const Pair* issuer, CertificateClock::time_point now,
                 CertificateClock::time_point ends) {
  Pair made;
  made.key.reset(EVP_EC_gen("P-256"));
  made.certificate.reset(X509_new());
  if (!made.key || !made.certificate) throw std::runtime_error("no key could be made");
  X509* certificate = made.certificate.get();
  // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
  X509_set_version(certificate, 2);
  set_serial(certificate);
  ASN1_TIME_set(X509_getm_notBefore(certificate), CertificateClock::to_time_t(now - std::chrono::hours(1)));
  ASN1_TIME_set(X509_getm_notAfter(certificate), CertificateClock::to_time_t(ends));
  X509_set_pubkey(certificate, made.key.get());
  X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
  // For an authority the signer is the certificate itself, so its subject must be filled in before
  // it is copied as the issuer.
  X509* signer = issuer ? issuer->certificate.get() : certificate;
  X509_set_issuer_name(certificate, X509_get_subject_name(signer));
  if (!issuer) {
    add_extension(certificate, signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    // Hashes the public key, which must therefore be set by now. The server's authority key
    // identifier below is taken from this one; an issuer without it makes `add_extension` throw.
    add_extension(certificate, signer, NID_subject_key_identifier, "hash");
  } else {
    add_extension(certificate, signer, NID_basic_constraints, "critical,CA:FALSE");
    // Clients check the host they connect to against these entries, so a connection by another
    // name or address fails that check.
    add_extension(certificate, signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    add_extension(certificate, signer, NID_ext_key_usage, "serverAuth");
    add_extension(certificate, signer, NID_authority_key_identifier, "keyid:always");
  }
  EVP_PKEY* signing_key = issuer ? issuer->key.get() : made.key.get();
  // Signing comes last because the signature covers all the fields and extensions set above.
  if (X509_sign(certificate, signing_key, EVP_sha256()) == 0)
    throw std::runtime_error("a certificate could not be signed");
  return made;
}

// Written beside its name (made for its owner alone, then given `mode`), flushed, then renamed over it.
template <class Write>
void write_file(const fs::path& path, mode_t mode, Write write) {
  // In the same folder, so that the rename stays within one file system and replaces the file in
  // one step. For "server.pem" the pattern is ".server.pem.XXXXXX", whose last six characters
  // `mkstemp` fills in.
  std::string partial = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  const int descriptor = mkstemp(partial.data());
  if (descriptor < 0) throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
  std::FILE* file = fdopen(descriptor, "wb");
  // Without a stream nothing else would close the descriptor; with one, `fclose` does.
  if (!file) close(descriptor);
  // `fflush` must precede `fsync`, which only reaches data that has left the stream's buffer.
  // `write` has to return 1, as OpenSSL's PEM writers do on success.
  const bool written = file && fchmod(descriptor, mode) == 0 && write(file) == 1 && std::fflush(file) == 0 &&
                       fsync(descriptor) == 0;
  const bool closed = file && std::fclose(file) == 0;
  if (!written || !closed || std::rename(partial.c_str(), path.c_str()) != 0) {
    // Saved before `unlink`, which may overwrite `errno`.
    const std::string why = std::strerror(errno);
    unlink(partial.c_str());
    throw std::runtime_error("cannot write " + path.string() + ": " + why);
  }
}

void write_pair(const Pair& pair, const fs::path& certificate, const fs::path& key) {
  // The key first: a certificate is never beside a key that is not its own, but for a moment.
  write_file(key, 0600, [&](std::FILE* file) {
    // No cipher is given, so the key is stored unencrypted and the file's mode is what keeps other
    // users out.
    return PEM_write_PrivateKey(file, pair.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  write_file(certificate, 0644,
             [&](std::FILE* file) { return PEM_write_X509(file, pair.certificate.get()); });
}

// A rename is sure to outlast a power loss only once its folder is flushed. A failure here is
// ignored, as the files are already in place.
void flush_folder(const fs::path& folder) {
  const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  fsync(descriptor);
  close(descriptor);
}

}  // namespace

// A missing file and one without a readable certificate both give a null pointer, which callers
// must test.
CertificatePointer read_certificate(const std::filesystem::path& file) {
  std::unique_ptr<BIO, decltype(&BIO_free)> read(BIO_new_file(file.c_str(), "r"), &BIO_free);
  return {read ? PEM_read_bio_X509(read.get(), nullptr, nullptr, nullptr) : nullptr, &X509_free};
}

KeyPointer read_private_key(const std::filesystem::path& file) {
  std::unique_ptr<BIO, decltype(&BIO_free)> read(BIO_new_file(file.c_str(), "r"), &BIO_free);
  return {read ? PEM_read_bio_PrivateKey(read.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free};
}

CertificateFiles certificate_files(const std::filesystem::path& folder) {
  return {folder / "authority.pem", folder / "authority.key", folder / "server.pem", folder / "server.key"};
}

Renewal certificates_in(const std::filesystem::path& folder, CertificateClock::time_point now) {
  Renewal renewal{certificate_files(folder), {}, {}, false, false, std::nullopt};
  const CertificateFiles& files = renewal.files;
  std::filesystem::create_directories(folder);
  // Settled before anything is written, since the files made below would change the answer.
  renewal.first = !fs::exists(files.authority) && !fs::exists(files.certificate);
  Pair authority = read_pair(files.authority, files.authority_key);
  Pair server = read_pair(files.certificate, files.key);
  std::optional<std::string> fault = fs::exists(files.authority)
                                         ? lasting_fault(authority, now)
                                         : std::optional<std::string>("it is not there");
  // The fault is tested first, so `server_is_sound` never sees an authority without a certificate.
  // Any fault also makes the server's certificate due, because a new authority's key will not have
  // signed the old one.
  const bool server_due = fault || !server_is_sound(server, authority, now);
  // An authority that cannot sign (a folder kept before its key was) serves while the server's certificate
  // lasts: it is replaced only when it must sign.
  if (!fault && server_due) fault = signing_fault(authority, files);
  if (fault) {
    authority = signed_pair(kAuthorityName, nullptr, now, now + kAuthorityLife);
    // If writing the server's pair fails after this, the next call finds a server certificate the
    // new authority did not sign and makes it again.
    write_pair(authority, files.authority, files.authority_key);
    if (!renewal.first) renewal.authority_replaced = fault;
  }
  renewal.authority_ends = time_of(X509_get0_notAfter(authority.certificate.get()));
  if (server_due) {
    // Capped so that the server's certificate does not outlast its authority. An authority kept
    // until here has more than `kRenewalWindow` left, so the cap alone does not make the new
    // certificate due at once.
    server = signed_pair("localhost", &authority, now, std::min(now + kServerLife, renewal.authority_ends));
    write_pair(server, files.certificate, files.key);
    renewal.server_made = true;
    flush_folder(folder);
  }
  renewal.server_ends = time_of(X509_get0_notAfter(server.certificate.get()));
  return renewal;
}

std::string told(const Renewal& renewal) {
  // Tested first because a replaced authority brings a new server certificate too, and clients
  // need to hear of the authority. A first run leaves `authority_replaced` unset and so falls
  // through to the empty text, which `look` takes as nothing to tell.
  if (renewal.authority_replaced)
    return "a new certificate authority, valid until " + date_of(renewal.authority_ends) + ", is in " +
           renewal.files.authority.string() + " in place of the one there (" + *renewal.authority_replaced +
           "); Quillex reads that file again at its next request, and a client given a copy of the old one "
           "needs the new one";
  if (renewal.server_made && !renewal.first)
    return "the server's certificate in " + renewal.files.certificate.string() +
           " was made again, valid until " + date_of(renewal.server_ends) + ", under the same authority";
  return {};
}

}  // namespace quillex::account_service
