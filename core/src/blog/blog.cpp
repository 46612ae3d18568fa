// The blog's addresses, the choice of its feed, the key of a post's link and the address a post opens.
#include "blog/blog.hpp"

#include <cctype>

#include "foundation/embedded.hpp"
#include "foundation/fatal.hpp"
#include "foundation/made_once.hpp"
#include "json/reader.hpp"
#include "platform_text/unicode.hpp"
#include "platform_text/utf8.hpp"

namespace quillex::blog {
namespace {

// A text member of the description's object, or the stop that names it.
std::string described_text(const json::Read* object, std::string_view key, std::string_view named) {
  const json::Read* value = object ? object->get(key) : nullptr;
  if (!value || !value->as_string()) fatal("shared/app/domains.json gives blog." + std::string(named));
  return *value->as_string();
}

// Every missing piece ends in `fatal`, so the optional that comes back is filled. `described_text`
// accepts a null object, which is why an absent "blog" or "campaign" needs no test here: it stops
// with the name of the member that was looked for.
std::optional<Addresses> read_blog_addresses() {
  const std::optional<std::string_view> text = embedded::document("app/domains.json");
  std::optional<json::Read> document = text ? json::parse(*text) : std::nullopt;
  if (!document) fatal("shared/app/domains.json is JSON");
  const json::Read* blog = document->get("blog");
  const json::Read* campaign = blog ? blog->get("campaign") : nullptr;
  Addresses read;
  for (const std::string_view key : {"utm_source", "utm_medium", "utm_campaign"}) {
    const std::string value = described_text(campaign, key, "campaign." + std::string(key));
    // The separator goes before each pair but the first, so the three pairs join as
    // utm_source=a&utm_medium=b&utm_campaign=c. The values are appended as they stand, without
    // percent-encoding, so the description has to give them ready for a query.
    if (!read.campaign.empty()) read.campaign += '&';
    read.campaign.append(key).append("=").append(value);
  }
  read.manifest = described_text(blog, "manifest", "manifest");
  read.feed = described_text(blog, "feed", "feed");
  return read;
}

// A language code as a manifest may write it: ASCII letters, digits, "-" and "_", not empty.
bool is_language_code(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return true;
}

// The sizes are compared first, which keeps `b[at]` in range in the loop.
bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t at = 0; at < a.size(); ++at)
    if (std::tolower(static_cast<unsigned char>(a[at])) != std::tolower(static_cast<unsigned char>(b[at])))
      return false;
  return true;
}

// "pt-BR" and "pt_BR" both give "pt". Without a separator the search gives npos and `substr` keeps
// the whole code.
std::string_view primary_part(std::string_view code) { return code.substr(0, code.find_first_of("-_")); }

// A path of the description on the service at `blog`, whose own "/" at its end is not doubled.
std::string on_service(std::string_view blog, std::string_view path) {
  // A "/" is taken away only when both sides have one. None is added when both lack it, so the
  // paths in the description begin with their own.
  if (blog.ends_with('/') && path.starts_with('/')) blog.remove_suffix(1);
  return std::string(blog) + std::string(path);
}

// The result is spelled as the manifest spells it, not as the caller does, because it becomes part
// of the feed's address. With "en" and "pt-BR" listed, "pt_PT" gives "pt-BR" and "fr" gives the
// default.
std::string chosen_language(const json::Read& manifest, std::string_view language) {
  std::vector<std::string> listed;
  // Entries that are not text or not a language code are passed over one by one, so a bad entry
  // does not lose the others. The check also keeps characters such as "/" and "?" out of the
  // address.
  if (const json::Read* languages = manifest.get("languages"); languages && languages->as_array())
    for (const json::Read& entry : *languages->as_array())
      if (const std::string* code = entry.as_string(); code && is_language_code(*code))
        listed.push_back(*code);
  const json::Read* fallback = manifest.get("default_language");
  const std::string* fallback_code = fallback ? fallback->as_string() : nullptr;
  // The manifest's default passes the same check as the listed codes, but it need not be among
  // them.
  const std::string by_default = fallback_code && is_language_code(*fallback_code) ? *fallback_code : "en";
  const std::string_view wanted = trimmed(language);
  for (const std::string& code : listed)
    if (same_ignoring_ascii_case(code, wanted)) return code;
  // This is a second pass, not a second test in the first loop, so that an exact match wins
  // wherever it stands: with "en-GB" before "en", the language "EN" gives "en".
  for (const std::string& code : listed)
    if (same_ignoring_ascii_case(primary_part(code), primary_part(wanted))) return code;
  return by_default;
}

}  // namespace

const Addresses& addresses() {
  static MadeOnce<Addresses> kept(&read_blog_addresses, "shared/app/domains.json gives blog");
  return kept.get();
}

std::string blog_manifest_address(std::string_view blog) { return on_service(blog, addresses().manifest); }

std::optional<std::string> blog_feed_address(std::string_view blog, std::string_view manifest,
                                             std::string_view language) {
  const std::optional<json::Read> read = json::parse(manifest);
  if (!read || !read->as_object()) return std::nullopt;
  const std::string code = chosen_language(*read, language);
  std::string address = on_service(blog, addresses().feed);
  static constexpr std::string_view placeholder = "{lang}";
  // The search goes on after the inserted code, so inserted text is not searched again. Each
  // placeholder is replaced, and a path without one comes out unchanged.
  for (std::size_t at = address.find(placeholder); at != std::string::npos;
       at = address.find(placeholder, at + code.size()))
    address.replace(at, placeholder.size(), code);
  return address;
}

BlogNovelty blog_novelty(const std::optional<std::string>& newest,
                         const std::optional<std::string>& last_seen) {
  // This test comes first: with no newest post there is nothing to announce, even on a device that
  // has kept no link.
  if (!newest) return BlogNovelty::Seen;
  if (!last_seen || trimmed(*last_seen).empty()) return BlogNovelty::FirstRun;
  // Keys are compared, not whole links, so a post whose link changes only in scheme, host, query
  // or fragment stays seen.
  return link_key(*newest) == link_key(*last_seen) ? BlogNovelty::Seen : BlogNovelty::NewPost;
}

std::string link_key(std::string_view link) {
  std::string_view key = trimmed(link);
  if (const std::size_t scheme = key.find("://"); scheme != std::string_view::npos) {
    key.remove_prefix(scheme + 3);
    const std::size_t path = key.find('/');
    key = path == std::string_view::npos ? std::string_view() : key.substr(path);
  }
  return std::string(key.substr(0, key.find_first_of("?#")));
}

std::string opened_address(std::string_view address, std::string_view campaign) {
  const std::size_t hash = address.find('#');
  const std::string_view base = address.substr(0, hash);
  std::string opened(base);
  // The empty case is tested first because `back()` needs at least one character. A base that
  // already ends in "?" or "&" takes the campaign without another separator.
  if (base.empty())
    opened += '?';
  else if (base.back() != '&' && base.back() != '?')
    opened += base.find('?') == std::string_view::npos ? '?' : '&';
  opened += campaign;
  // The test is on the position of "#", so a fragment that is present but empty keeps its "#".
  if (hash != std::string_view::npos) opened.append("#").append(address.substr(hash + 1));
  return opened;
}

// The result is a view into `text`, valid only while the caller's characters live.
std::string_view trimmed(std::string_view text) {
  using platform_text::utf8::decode;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto decoded = decode(text, start);
    if (!platform_text::unicode::is_white_space(decoded.scalar)) break;
    start += decoded.length;
  }
  // The walk back goes by whole scalars, so a space of several bytes, such as U+00A0, is removed
  // complete. It stops at `start`, so a text of white space alone gives an empty view.
  std::size_t end = text.size();
  while (end > start) {
    const std::size_t previous = platform_text::utf8::previous_start(text, end);
    if (!platform_text::unicode::is_white_space(decode(text, previous).scalar)) break;
    end = previous;
  }
  return text.substr(start, end - start);
}

}  // namespace quillex::blog
