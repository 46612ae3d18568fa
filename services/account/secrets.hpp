#pragma once

// The secrets of the local account service: passwords kept as salted scrypt hashes (OpenSSL), session
// tokens and e-mail codes drawn from OpenSSL's random generator, and tokens kept by their SHA-256 only.

#include <string>
#include <string_view>

namespace quillex::account_service::secrets {

// "scrypt$<salt hex>$<hash hex>", a new random salt each time.
std::string hash_password(std::string_view password);
// Whether the password gives the stored hash; the comparison takes the same time wherever it differs.
bool password_matches(std::string_view password, std::string_view stored);
// 64 lower-case hexadecimal characters of 32 random bytes.
std::string new_token();
// The hexadecimal SHA-256 under which a token is kept.
std::string token_digest(std::string_view token);
// Six random decimal digits.
std::string new_code();
// A random version-4 UUID in lower case.
std::string new_uuid();

}  // namespace quillex::account_service::secrets
