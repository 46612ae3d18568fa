/*
 * Converts a request's collection for the site files and prints a publish request in a debugging
 * form that masks the secret.
 */
#include "publish/records.hpp"

namespace quillex::publish {

site::files::Collection collection_from(const SiteCollection& collection) {
  // Filled by position, so the order must follow the fields of `site::files::Collection`.
  return {collection.name, collection.color, collection.currency, collection.illustration};
}

namespace {

// Escapes quotes and backslashes only, so a"b prints as "a\"b"; a line break goes out as it is.
void quoted(std::ostream& out, std::string_view text) {
  out << '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') out << '\\';
    out << c;
  }
  out << '"';
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const PublishRequest& request) {
  out << "PublishRequest { folder: ";
  quoted(out, request.folder);
  out << ", base: ";
  quoted(out, request.base);
  out << ", images: ";
  quoted(out, request.images);
  out << ", collection: ";
  quoted(out, request.collection.name);
  out << ", today: ";
  quoted(out, request.today);
  out << ", now: ";
  quoted(out, request.now);
  out << ", generator: ";
  quoted(out, request.generator);
  out << ", secret: " << (request.secret ? "Some(\"\u2026\")" : "None");
  out << ", resend_all: " << (request.resend_all ? "true" : "false") << " }";
  return out;
}

}  // namespace quillex::publish
