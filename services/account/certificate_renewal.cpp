/*
 * Reads the folder's certificate and key into a shared pair and hands the current pair to each TLS
 * handshake through an OpenSSL callback. A background thread looks at the folder at intervals and
 * swaps the pair when a new one was made. `lock_` guards the pair and the stop flag between that
 * thread, the handshakes and the destructor.
 */
#include "certificate_renewal.hpp"

#include <utility>

namespace quillex::account_service {

struct CertificateRenewal::Served {
  CertificatePointer certificate;
  KeyPointer key;
};

CertificateRenewal::CertificateRenewal(SSL_CTX* context, std::filesystem::path folder, Tell tell, Clock clock,
                                       std::chrono::milliseconds look_every)
    : context_(context),
      folder_(std::move(folder)),
      tell_(std::move(tell)),
      clock_(std::move(clock)),
      look_every_(look_every) {
  serve_files();
  // Called in each handshake before the server's certificate is chosen: the one served at that moment.
  SSL_CTX_set_cert_cb(context_, &CertificateRenewal::present, this);
  looking_ = std::thread([this] {
    std::unique_lock guard(lock_);
    // A timeout yields false and runs a look; the stop flag yields true and ends the loop.
    while (!stopping_changed_.wait_for(guard, look_every_, [this] { return stopping_; })) {
      // `look` may take `lock_` itself through `serve_files`, so holding it here would deadlock.
      guard.unlock();
      look();
      guard.lock();
    }
  });
}

CertificateRenewal::~CertificateRenewal() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  stopping_changed_.notify_all();
  // Waits for a look under way to finish, so the thread cannot touch members being destroyed.
  looking_.join();
  SSL_CTX_set_cert_cb(context_, nullptr, nullptr);
}

int CertificateRenewal::present(SSL* tls, void* self) {
  auto& renewal = *static_cast<CertificateRenewal*>(self);
  std::shared_ptr<const Served> served;
  {
    std::lock_guard guard(renewal.lock_);
    served = renewal.served_;
  }
  // None: the context's own certificate, which the server was made with.
  if (!served) return 1;
  // The connection takes its own references: a renewal during its handshake leaves it whole.
  return SSL_use_certificate(tls, served->certificate.get()) == 1 &&
                 SSL_use_PrivateKey(tls, served->key.get()) == 1
             ? 1
             : 0;
}

void CertificateRenewal::look() {
  // An exception leaving the thread's function would end the whole process.
  try {
    const Renewal renewal = certificates_in(folder_, clock_());
    if (const std::string what = told(renewal); !what.empty()) tell_(what);
    if (renewal.server_made && !serve_files())
      tell_("the new certificate in " + renewal.files.certificate.string() + " cannot be read");
  } catch (const std::exception& error) {
    tell_(std::string("the certificates could not be renewed: ") + error.what());
  }
}

bool CertificateRenewal::serve_files() {
  const CertificateFiles files = certificate_files(folder_);
  auto served = std::make_shared<Served>(read_certificate(files.certificate), read_private_key(files.key));
  // A failed read leaves `served_` as it was, so handshakes go on with the earlier pair.
  if (!served->certificate || !served->key) return false;
  std::lock_guard guard(lock_);
  served_ = std::move(served);
  return true;
}

}  // namespace quillex::account_service
