#pragma once

// The maker's blog as the news button knows it: where its manifest and feeds live on the news service, which
// feed to read for the interface language, which posts of a feed to list, and whether the newest post is news
// on this device. No input or output: the application downloads the manifest and the feed and hands their
// bytes in. Every function may be called from any thread; none fails on bad input.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillex::blog {

// The most posts `blog_posts` gives.
inline constexpr std::size_t kListedPosts = 5;

struct BlogPost {
  std::string title;               // trimmed, never empty
  std::string link;                // as the feed gives it, trimmed: what the application keeps once seen
  std::string opened;              // the link as a web address with the campaign query added
  std::optional<std::string> day;  // YYYY-MM-DD in UTC; absent when the feed's date does not read
  friend bool operator==(const BlogPost&, const BlogPost&) = default;
};

enum class BlogNovelty { Seen, FirstRun, NewPost };

// The blog's paths on the news service and its campaign, read once per process from the embedded application
// description; a description without them stops the core. The service's own address is the application's
// setting, handed to each call.
struct Addresses {
  std::string manifest;  // a path, "/quillex/blog.json"
  std::string feed;      // a path, with "{lang}" where the language goes
  std::string campaign;  // utm_source=…&utm_medium=…&utm_campaign=…
};
const Addresses& addresses();

// The manifest's address on the news service at `blog` ("https://news.example", a "/" at its end or not).
std::string blog_manifest_address(std::string_view blog);

// The feed on the news service at `blog` in `language` when the manifest lists it (exactly, then by its
// primary part), else in the manifest's default language ("en" without one); nothing when the bytes are not
// a JSON object.
std::optional<std::string> blog_feed_address(std::string_view blog, std::string_view manifest,
                                             std::string_view language);

// The first posts of an RSS feed in its order, at most kListedPosts, those with a title and a link that
// opens. A fault of the XML ends the reading and keeps the items finished before it.
std::vector<BlogPost> blog_posts(std::string_view feed);

// Whether `newest` is news, `last_seen` being the link kept when the list was last shown.
BlogNovelty blog_novelty(const std::optional<std::string>& newest,
                         const std::optional<std::string>& last_seen);

// The part of a link that names a post: its path, without scheme, host, query or fragment.
std::string link_key(std::string_view link);

// The address a browser opens for a post: `address` with the campaign query put before its fragment.
std::string opened_address(std::string_view address, std::string_view campaign);

// The offset of an RFC 822 zone in minutes east of UTC; nothing when it does not read.
std::optional<long long> zone_minutes(std::string_view zone);

// The UTC day (YYYY-MM-DD) of an RFC 822 date as RSS writes it; nothing when it does not read.
std::optional<std::string> day_of(std::string_view date);

// The text without Unicode White_Space at either end.
std::string_view trimmed(std::string_view text);

}  // namespace quillex::blog
