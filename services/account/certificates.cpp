#include "certificates.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace quillex::account_service {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

void add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (!extension) throw std::runtime_error("a certificate extension could not be made");
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

Certificate signed_certificate(EVP_PKEY* key, const char* name, X509* issuer, EVP_PKEY* issuer_key,
                               bool authority) {
  Certificate certificate(X509_new(), &X509_free);
  X509* made = certificate.get();
  X509_set_version(made, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(made), authority ? 1 : 2);
  X509_gmtime_adj(X509_getm_notBefore(made), -3600);
  X509_gmtime_adj(X509_getm_notAfter(made), 90L * 24 * 3600);
  X509_set_pubkey(made, key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(made), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
  X509* signer = issuer ? issuer : made;
  X509_set_issuer_name(made, X509_get_subject_name(signer));
  if (authority) {
    add_extension(made, signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(made, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_extension(made, signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    add_extension(made, signer, NID_ext_key_usage, "serverAuth");
  }
  if (X509_sign(made, issuer_key, EVP_sha256()) == 0)
    throw std::runtime_error("a certificate could not be signed");
  return certificate;
}

template <class Write>
void write_file(const std::filesystem::path& path, mode_t mode, Write write) {
  const std::filesystem::path partial = path.string() + ".partial";
  std::FILE* file = std::fopen(partial.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot write " + partial.string());
  chmod(partial.c_str(), mode);
  const bool written = write(file) == 1;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) throw std::runtime_error("cannot write " + partial.string());
  std::filesystem::rename(partial, path);
}

}  // namespace

CertificateFiles certificates_in(const std::filesystem::path& folder) {
  const CertificateFiles files{folder / "authority.pem", folder / "server.pem", folder / "server.key"};
  if (std::filesystem::exists(files.certificate) && std::filesystem::exists(files.key) &&
      std::filesystem::exists(files.authority)) {
    return files;
  }
  std::filesystem::create_directories(folder);
  Key authority_key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  Key server_key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  if (!authority_key || !server_key) throw std::runtime_error("no key could be made");
  Certificate authority = signed_certificate(authority_key.get(), "Quillex local account service authority",
                                             nullptr, authority_key.get(), true);
  Certificate server =
      signed_certificate(server_key.get(), "localhost", authority.get(), authority_key.get(), false);
  write_file(files.key, 0600, [&](std::FILE* file) {
    return PEM_write_PrivateKey(file, server_key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  write_file(files.certificate, 0644, [&](std::FILE* file) { return PEM_write_X509(file, server.get()); });
  write_file(files.authority, 0644, [&](std::FILE* file) { return PEM_write_X509(file, authority.get()); });
  return files;
}

}  // namespace quillex::account_service
